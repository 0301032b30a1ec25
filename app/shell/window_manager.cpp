/*
 * Holds the open windows by kind, sets the taskbar presence from them, and sorts what the program
 * is asked to open into files and links. AppCoordinator makes a window through the factory when
 * its kind is missing, hands it to WindowManager, updates the presence and then presents it. A
 * closing window reports back to windowWillClose, which forgets it. Files that come before
 * onboarding is finished wait in filesAfterOnboarding_ until finishOnboarding opens them.
 */
#include "app/shell/window_manager.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/file_name.h"
#include "platform/async/executor.h"
#include "platform/log/log.h"

namespace vandrel {

namespace {

const log::Logger& appLog() {
    static const log::Logger logger("app");
    return logger;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes byte by byte: "a%20b" gives "a b", and a plus sign stays a plus sign. A cut or wrong
// escape, such as "%4" or "%zz", fails the whole text rather than passing through half decoded.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        result += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step skips the percent sign.
        i += 2;
    }
    return result;
}

struct Link {
    std::string scheme;
    std::string host;  // as written, percent-encoded
};

// scheme://host/...; none without a scheme or a host.
std::optional<Link> parseLink(std::string_view item) {
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view scheme = item.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        })) {
        return std::nullopt;
    }
    std::string_view rest = item.substr(colon + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (const std::size_t port = host.rfind(':'); port != std::string_view::npos) host = host.substr(0, port);
    if (host.empty()) return std::nullopt;
    return Link{std::string(scheme), std::string(host)};
}

}  // namespace

std::string_view rawValue(WindowKind kind) { return kind == WindowKind::main ? "main" : "onboarding"; }

std::optional<std::string> openedFilePath(std::string_view item) {
    // An absolute path is taken as it stands: a "%20" in it belongs to the name and isn't decoded.
    if (item.starts_with("/")) return std::string(item);
    if (lowercasedASCII(item.substr(0, 7)) == "file://") {
        std::string_view rest = item.substr(7);
        // file:///path or file://localhost/path
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string host = lowercasedASCII(rest.substr(0, slash));
        if (!host.empty() && host != "localhost") return std::nullopt;
        return percentDecoded(rest.substr(slash));
    }
    if (item.find("://") != std::string_view::npos || item.empty()) return std::nullopt;
    if (parseLink(item)) return std::nullopt;
    // A relative path, as a shell gives it.
    const std::size_t colon = item.find(':');
    // A colon before the first slash marks a scheme, and with no slash find returns npos, which is
    // larger than any position. So "mailto:x" is refused, while "dir/a:b" is a path.
    if (colon != std::string_view::npos && item.find('/') > colon) return std::nullopt;  // scheme:thing
    return std::string(item);
}

WindowManager::WindowManager(Executor& executor, Preferences& preferences, TaskbarPresencePort& taskbar)
    : executor_(executor), preferences_(preferences), taskbar_(taskbar) {}

// Ends the lifetime that guards the update posted by windowWillClose, as that task holds `this`.
WindowManager::~WindowManager() { lifetime_.end(); }

AppWindow* WindowManager::window(WindowKind kind) const {
    auto found = windows_.find(kind);
    return found == windows_.end() ? nullptr : found->second.get();
}

void WindowManager::setWindow(std::unique_ptr<AppWindow> window, WindowKind kind) {
    if (window) {
        windows_[kind] = std::move(window);
    } else {
        // Kinds without a window are removed, not stored as null, so the map's size is the number
        // of windows and its entries can be used unchecked.
        windows_.erase(kind);
    }
}

void WindowManager::close(WindowKind kind) {
    if (AppWindow* window = this->window(kind)) window->close();
}

void WindowManager::updateTaskbarPresence() {
    TaskbarPresence wanted = TaskbarPresence::trayOnly;
    if (!windows_.empty() && preferences_.showsTaskbarEntry()) wanted = TaskbarPresence::shown;
    // The port is told only of a change, so this can be called as often as needed.
    if (taskbar_.current() != wanted) taskbar_.set(wanted);
}

void WindowManager::presentAll() {
    updateTaskbarPresence();
    // Goes in the order of the enum, so the welcome window is presented after the main one.
    // present() must not add or remove windows while this loop runs.
    for (const auto& [kind, window] : windows_) window->present();
}

void WindowManager::windowWillClose(const AppWindow* window) {
    // Looks for the window itself, not its kind, so a late report from a replaced window doesn't
    // remove the one that took its place.
    auto found = std::find_if(windows_.begin(), windows_.end(),
                              [window](const auto& entry) { return entry.second.get() == window; });
    if (found == windows_.end()) return;
    // Destroys the AppWindow while its close report is still running; `window` and pointers got
    // from window() are invalid from here on.
    windows_.erase(found);
    executor_.post(lifetime_.guard([this] { updateTaskbarPresence(); }));
}

AppCoordinator::AppCoordinator(WindowManager& windows, Preferences& preferences, WindowFactory& factory)
    : windows_(windows), preferences_(preferences), factory_(factory) {}

void AppCoordinator::show(WindowKind kind) {
    AppWindow* window = windows_.window(kind);
    if (!window) {
        // The close report names the window it came from, known once it is made.
        auto made = std::make_shared<const AppWindow*>(nullptr);
        WindowManager* windows = &windows_;
        // The callback holds the manager and not the coordinator. A report that comes while the
        // window is still being made passes null, which matches no window and does nothing.
        std::unique_ptr<AppWindow> created = factory_.make(kind, [windows, made] { windows->windowWillClose(*made); });
        *made = created.get();
        window = created.get();
        windows_.setWindow(std::move(created), kind);
    }
    // Comes after the window is stored, because the presence depends on whether there are windows,
    // and before it is presented.
    windows_.updateTaskbarPresence();
    window->present();
}

void AppCoordinator::showMainWindow(std::optional<MainSection> section) {
    // The section is chosen first, so the window comes up showing it.
    if (section && hooks_.selectSection) hooks_.selectSection(*section);
    show(WindowKind::main);
}

void AppCoordinator::showOnboarding() { show(WindowKind::onboarding); }

void AppCoordinator::showMainOrOnboarding() {
    if (preferences_.didFinishOnboarding()) {
        showMainWindow();
    } else {
        showOnboarding();
    }
}

void AppCoordinator::addFiles() {
    if (!preferences_.didFinishOnboarding()) {
        // The welcome window comes up instead; the request to add files is not remembered, unlike
        // files given to handleOpenedURLs.
        showMainOrOnboarding();
        return;
    }
    showMainWindow();
    if (hooks_.addFiles) hooks_.addFiles();
}

void AppCoordinator::openTool(Tool tool) { showMainWindow(MainSection::tool(tool)); }

void AppCoordinator::handleOpenedURLs(const std::vector<std::string>& items) {
    std::vector<std::string> files;
    for (const std::string& item : items) {
        if (std::optional<std::string> path = openedFilePath(item)) files.push_back(std::move(*path));
    }
    if (!files.empty()) {
        if (!preferences_.didFinishOnboarding()) {
            // Adds to what is already waiting, so files from several calls open together, in the
            // order they came.
            filesAfterOnboarding_.insert(filesAfterOnboarding_.end(), files.begin(), files.end());
            showOnboarding();
            return;
        }
        openInFixFiles(std::move(files));
        return;
    }
    for (const std::string& item : items) {
        std::optional<Link> link = parseLink(item);
        if (link && lowercasedASCII(link->scheme) == "vandrel" && lowercasedASCII(link->host) == "open") {
            showMainOrOnboarding();
            return;
        }
    }
    // The link's text is left out of the log.
    if (!items.empty()) appLog().notice("ignored a link it doesn't know");
}

void AppCoordinator::openInFixFiles(std::vector<std::string> files) {
    if (hooks_.openFiles) hooks_.openFiles(std::move(files));
    showMainWindow(MainSection::tool(Tool::fixFiles));
}

void AppCoordinator::finishOnboarding(bool openMain) {
    // Set before the window closes, so whatever asks during the close already finds onboarding
    // finished.
    preferences_.setDidFinishOnboarding(true);
    windows_.close(WindowKind::onboarding);
    // Files given while the welcome showed were asked for: they open whichever way it ended.
    if (!filesAfterOnboarding_.empty()) {
        // The exchange empties the list before the files open, so a second call can't open them
        // again.
        openInFixFiles(std::exchange(filesAfterOnboarding_, {}));
    } else if (openMain) {
        showMainWindow(MainSection::tool(Tool::fixFiles));
    }
}

}  // namespace vandrel
