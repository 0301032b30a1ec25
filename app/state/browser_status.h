#pragma once

// The browsers' set-up as the settings, the menu and the welcome window show it.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_kind.h"
#include "browser/manifests.h"
#include "app/state/preferences.h"
#include "platform/async/observer_list.h"
#include "platform/async/task.h"
#include "platform/desktop_entry/desktop_applications.h"

namespace vandrel {

// The properties BrowserStatus announces to its observers.
enum class BrowserStatusProperty { rows, others, anyConnected, isBridgeRunning };

// The observable account of the browser set-up for the settings, the menu and
// onboarding: which supported browsers are installed (the default one first),
// whether each one's helper manifest is current, which have a live extension
// connection, which unsupported browsers are installed, and whether the bridge
// runs. Rows are rebuilt only by refresh (after each manifest installation), not
// when browsers come and go. Main executor only.
class BrowserStatus : public Observable<BrowserStatusProperty> {
public:
    struct Row {
        BrowserKind kind;
        std::string name;
        std::filesystem::path appURL;  // the browser's desktop entry
        BrowserConnections::Link link;
        bool isConnected = false;

        friend bool operator==(const Row&, const Row&) = default;
    };

    using Property = BrowserStatusProperty;
    // Starts a program detached; process::launchDetached in the application.
    using Launch = std::function<bool(const std::filesystem::path&, const std::vector<std::string>&)>;

    BrowserStatus(Preferences& preferences, BrowserConnections connections, DesktopApplications applications,
                  Launch launch);
    BrowserStatus(const BrowserStatus&) = delete;
    BrowserStatus& operator=(const BrowserStatus&) = delete;

    // The connections of this installation: the user's config folder, the helper
    // beside the application, the extension's identifiers.
    static BrowserConnections makeConnections();
    // The extension's page in the Chrome Web Store; absent for an identifier that
    // cannot be one.
    static std::optional<std::string> storeURL(std::string_view extensionID);

    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<std::string>& others() const { return others_; }
    bool anyConnected() const { return anyConnected_; }
    bool isBridgeRunning() const { return isBridgeRunning_; }
    const BrowserConnections& connections() const { return connections_; }
    // The bridge is down, or some installed browser's manifest needs writing again.
    bool needsRepair() const;

    // Installs the manifests on the pool, then refreshes here.
    Task<void> installAndRefresh(BrowserConnections connections);
    void refresh();
    // The browsers whose extension said hello, and whether any connection did.
    void setConnected(std::set<BrowserKind> kinds, bool any);
    void setBridgeRunning(bool running) { assign(isBridgeRunning_, running, Property::isBridgeRunning); }
    // Opens the extension's page in that row's browser; false when it could not start.
    bool openExtensionPage(const Row& row) const;

    // The Repair button's action, set by the object graph.
    std::function<void()> repairRoute = [] {};

private:
    Preferences& preferences_;
    BrowserConnections connections_;
    DesktopApplications applications_;
    Launch launch_;
    std::vector<Row> rows_;
    std::vector<std::string> others_;
    bool anyConnected_ = false;
    bool isBridgeRunning_ = true;
    std::set<BrowserKind> connected_;
};

}  // namespace vandrel
