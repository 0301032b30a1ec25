/*
 * Builds the browser lists from the installed desktop entries and turns what connections report
 * into observable properties. refresh makes the rows from scratch out of the application lookup,
 * the manifest links and the remembered connected kinds, while setConnected updates only the
 * connection marks on rows already there. Both hand their results to assign together with the
 * property concerned. openExtensionPage starts the browser through the launch function given at
 * construction.
 */
#include "app/state/browser_status.h"

#include <algorithm>

#include "app/state/bundle_info.h"
#include "browser/peer_check.h"
#include "platform/paths/paths.h"

namespace vandrel {
namespace {

constexpr std::string_view storeItemPage = "https://chromewebstore.google.com/detail/";
// The handler type under which the desktop's default application for https pages is looked up;
// refresh uses the answer to pick the first row.
constexpr std::string_view webPages = "x-scheme-handler/https";

struct OtherBrowser {
    std::string_view name;
    std::vector<std::string_view> desktopFileIds;
};

// Browsers the extension cannot serve. Safari has no Linux build and is never found.
const std::vector<OtherBrowser>& otherBrowsers() {
    static const std::vector<OtherBrowser> browsers = {
        {"Safari", {}},
        {"Firefox", {"firefox.desktop", "firefox-esr.desktop"}},
    };
    return browsers;
}

}  // namespace

BrowserStatus::BrowserStatus(Preferences& preferences, BrowserConnections connections, DesktopApplications applications,
                             Launch launch)
    : preferences_(preferences),
      connections_(std::move(connections)),
      applications_(std::move(applications)),
      launch_(std::move(launch)) {}

BrowserConnections BrowserStatus::makeConnections() {
    return BrowserConnections{
        .configFolder = paths::configFolder(),
        .helperPath = SigningIdentity::helper(),
        .extensionIDs = ExtensionIDs::allowed(),
    };
}

// Accepts only lowercase ASCII letters and digits, so "abc1" is appended to the item page and
// "Abc" or "a/b" gives nullopt. The empty check is needed because all_of is true for an empty
// range.
std::optional<std::string> BrowserStatus::storeURL(std::string_view extensionID) {
    const bool plausible = !extensionID.empty() && std::all_of(extensionID.begin(), extensionID.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    if (!plausible) return std::nullopt;
    return std::string(storeItemPage) + std::string(extensionID);
}

bool BrowserStatus::needsRepair() const {
    if (!isBridgeRunning_) return true;
    return std::any_of(rows_.begin(), rows_.end(),
                       [](const Row& row) { return row.link == BrowserConnections::Link::needsRepair; });
}

Task<void> BrowserStatus::installAndRefresh(BrowserConnections connections) {
    // Held in a local: GCC 12 mishandles a lambda temporary inside co_await.
    auto installing = onPool([connections = std::move(connections)] { connections.installAll(); });
    co_await installing;
    refresh();
}

// Asks the desktop again for each kind, so a browser without an entry gets no row. connected_
// supplies the connection mark, which therefore survives a rebuild.
void BrowserStatus::refresh() {
    std::vector<Row> found;
    for (BrowserKind kind : allCases<BrowserKind>()) {
        // Arc has no Linux build; an entry of that name is some other program.
        if (kind == BrowserKind::arc) continue;
        std::optional<std::filesystem::path> entry = applications_.find(desktopFileId(kind));
        if (!entry) continue;
        found.push_back(Row{kind, std::string(displayName(kind)), std::move(*entry), connections_.link(kind),
                            connected_.contains(kind)});
    }
    const std::optional<std::string> defaultBrowser = applications_.defaultApplication(webPages);
    // Moves the default browser's row to the front and keeps the others in order: A, B, C with C
    // as default becomes C, A, B. Without a known default the predicate is false for every row and
    // nothing moves.
    std::stable_partition(found.begin(), found.end(),
                          [&](const Row& row) { return defaultBrowser && desktopFileId(row.kind) == *defaultBrowser; });
    assign(rows_, std::move(found), Property::rows);

    std::vector<std::string> others;
    for (const OtherBrowser& browser : otherBrowsers()) {
        if (std::any_of(browser.desktopFileIds.begin(), browser.desktopFileIds.end(),
                        [&](std::string_view id) { return applications_.find(id).has_value(); })) {
            others.emplace_back(browser.name);
        }
    }
    assign(others_, std::move(others), Property::others);
}

// Keeps the kinds for later refreshes as well as marking the present rows. The stored preference
// is only ever turned on here, so it still tells of a past connection after `any` falls back to
// false.
void BrowserStatus::setConnected(std::set<BrowserKind> kinds, bool any) {
    connected_ = std::move(kinds);
    assign(anyConnected_, any, Property::anyConnected);
    if (any && !preferences_.hasConnectedExtension()) preferences_.setHasConnectedExtension(true);
    // Edited as a copy, so that assign receives the new rows while rows_ still holds the old ones.
    std::vector<Row> rows = rows_;
    for (Row& row : rows) row.isConnected = connected_.contains(row.kind);
    assign(rows_, std::move(rows), Property::rows);
}

bool BrowserStatus::openExtensionPage(const Row& row) const {
    const std::vector<std::string>& ids = ExtensionIDs::allowed();
    // Only the first allowed identifier is used; with none, or one storeURL rejects, the support
    // page opens instead.
    std::optional<std::string> url = ids.empty() ? std::nullopt : storeURL(ids.front());
    if (!url) url = "https://" + supportDomain() + "/support#extension";
    const auto command = DesktopApplications::commandFor(row.appURL, {*url});
    if (!command) return false;
    // The command's first element is the program and the rest are its arguments.
    return launch_(command->front(), std::vector<std::string>(command->begin() + 1, command->end()));
}

}  // namespace vandrel
