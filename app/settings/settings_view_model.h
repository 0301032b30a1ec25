#pragma once

// The model behind every settings page, plain C++ over the shell's objects, so that the pages'
// behaviour is testable without a display.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/state/accessibility_access.h"
#include "app/state/browser_status.h"
#include "app/state/autostart_entry.h"
#include "app/state/preferences.h"
#include "app/state/update_controller.h"
#include "core/diagnostics_report.h"
#include "platform/async/executor.h"
#include "platform/async/lifetime.h"
#include "app/state/desktop_session.h"
#include "platform/async/observer_list.h"

namespace vandrel {

// The properties SettingsViewModel announces to its observers.
enum class SettingsViewModelProperty {
    launchesAtLogin,
    loginNeedsApproval,
    exclusionNotice,
    diagnosticsCopied,
    acknowledgements,
    desktop,  // what the desktop session offers: a tray, the dialog route
    // Announced again from the objects behind the pages whenever they change.
    showsTrayIcon,
    showsTaskbarEntry,
    otherAppsRouteOn,
    excludedApps,
    updates,        // the automatic-check switch and whether a check can start
    accessibility,  // whether other programs' windows may be read
    browsers,       // the browsers found and the state of their connection
};

// The model behind every settings page. It stores no settings of its own: it forwards
// the shell's switches, updates, accessibility access and browser status, announcing
// their changes as its own so that each page follows this model alone. It also
// shows the autostart entry's state, copies the diagnostics report,
// loads the open-source notices, keeps the user's excluded apps and removes Vandrel's
// own files. What it needs from outside comes in through `Ports`. Main executor only.
class SettingsViewModel : public Observable<SettingsViewModelProperty> {
public:
    using Property = SettingsViewModelProperty;

    // What an installed app looks like in the Apps list.
    struct AppEntry {
        std::string name;
        std::string iconName;  // the entry's Icon=, resolved by the view
        // The first word of Exec=, without its folder: the program's name.
        std::string program;
        friend bool operator==(const AppEntry&, const AppEntry&) = default;
    };

    struct ExcludedApp {
        std::string id;                       // the desktop-file id as stored
        std::string name;                     // the entry's name, else the id
        std::optional<std::string> iconName;  // none when no entry has that id
        friend bool operator==(const ExcludedApp&, const ExcludedApp&) = default;
    };

    struct Ports {
        std::function<AutostartEntry::Status()> loginStatus = [] { return AutostartEntry::Status::notRegistered; };
        std::function<std::error_code(bool)> setLaunchAtLogin = [](bool) { return std::error_code(); };
        std::function<void(const std::string&)> copyText = [](const std::string&) {};
        std::function<void(const std::string&)> announce = [](const std::string&) {};
        std::function<std::optional<bool>()> accessibilityGranted = [] { return std::optional<bool>(); };
        std::string appVersion;
        std::string build;
        std::string systemVersion;
        std::string processor;
        // The notices' bytes; none when missing or unreadable.
        std::function<std::optional<std::string>()> readNotices = [] { return std::optional<std::string>(); };
        // The entry of an installed app by its desktop-file id.
        std::function<std::optional<AppEntry>(const std::string&)> findApp = [](const std::string&) {
            return std::optional<AppEntry>();
        };
        // The desktop file the user picked; none when cancelled.
        std::function<std::optional<std::filesystem::path>()> chooseApp = [] {
            return std::optional<std::filesystem::path>();
        };
        std::function<void(const std::filesystem::path&)> openFolder = [](const std::filesystem::path&) {};
        // The folder the vandrel executable is in, and whether the user may change it.
        std::filesystem::path programFolder;
        bool programFolderWritable = false;
    };

    SettingsViewModel(Executor& executor, Preferences& preferences, BrowserStatus& browsers, UpdateController& updates,
                      AccessibilityAccess& access, Ports ports);
    ~SettingsViewModel();
    SettingsViewModel(const SettingsViewModel&) = delete;
    SettingsViewModel& operator=(const SettingsViewModel&) = delete;

    // Set by the object graph.
    std::function<void()> onRouteChange = [] {};
    std::function<bool()> isPaused = [] { return false; };
    std::function<void()> quit = [] {};
    // Shows or hides the taskbar entry at once after the switch changes.
    std::function<void()> updateTaskbarPresence = [] {};

    bool launchesAtLogin() const { return launchesAtLogin_; }
    bool loginNeedsApproval() const { return loginNeedsApproval_; }
    const std::optional<std::string>& exclusionNotice() const { return exclusionNotice_; }
    bool diagnosticsCopied() const { return diagnosticsCopied_; }
    const std::string& acknowledgements() const { return acknowledgements_; }

    bool otherAppsRouteOn() const { return preferences_.otherAppsRouteOn(); }
    void setOtherAppsRouteOn(bool on);
    bool showsTrayIcon() const { return preferences_.showsTrayIcon(); }
    void setShowsTrayIcon(bool on) { preferences_.setShowsTrayIcon(on); }
    bool showsTaskbarEntry() const { return preferences_.showsTaskbarEntry(); }
    void setShowsTaskbarEntry(bool on);
    std::vector<ExcludedApp> excludedApps() const;

    bool automaticallyChecksForUpdates() const { return updates_.automaticallyChecks(); }
    void setAutomaticallyChecksForUpdates(bool on) { updates_.setAutomaticallyChecks(on); }
    bool canCheckForUpdatesAutomatically() const { return updates_.canCheckAutomatically(); }
    bool canCheckForUpdates() const { return updates_.canCheck(); }
    std::optional<std::string_view> updatesUnavailableReason() const { return updates_.unavailableReason(); }
    void checkForUpdates() { updates_.checkForUpdates(); }

    // None until the dialog watcher has reported.
    const std::optional<bool>& accessibilityGranted() const { return access_.isGranted(); }
    // Whether the page says if accessibility is on: not where the session keeps the desktop's setting
    // from Vandrel, which `routeUnavailableReason` then names.
    bool showsAccessibilityState() const;
    void requestAccessibility() { access_.request(); }

    const std::vector<BrowserStatus::Row>& browserRows() const { return browsers_.rows(); }
    // Installed browsers that work through other apps' dialogs.
    const std::vector<std::string>& otherBrowsers() const { return browsers_.others(); }
    bool browserConnectionNeedsRepair() const { return browsers_.needsRepair(); }
    void repairBrowserConnection() { browsers_.repairRoute(); }
    bool openExtensionPage(const BrowserStatus::Row& row) const { return browsers_.openExtensionPage(row); }

    // The desktop session the pages describe; a changed tray host is announced as `desktop`.
    void setSession(DesktopSession& session);
    // General's note where the desktop shows no tray for the icon; none where it does.
    std::optional<std::string> noTrayNote() const;
    // The Apps page's line on why the dialog route cannot run here; none where it can.
    std::optional<std::string> routeUnavailableReason() const;
    // Whether "Turn On…" is offered: only where the route can run at all.
    bool offersAccessibility() const { return !routeUnavailableReason(); }
    // Said beside "Turn On…": it switches the whole desktop's accessibility on.
    std::string accessibilityScopeNote() const;

    // "Version 1.0 (42)", with "?" for a missing value.
    std::string versionText() const;
    DiagnosticsReport diagnosticsReport() const;
    void copyDiagnostics();
    void loadAcknowledgements();
    void refreshAutostartEntry();
    // Switches the autostart entry and re-reads it; a refusal shows as the re-read state.
    void setLaunchAtLogin(bool on);

    void addExcludedApp();
    void addExcludedDesktopFile(const std::filesystem::path& desktopFile);
    void addExcludedID(const std::string& id);
    // Takes the app off the list and says so: "Example Wallet removed".
    void removeExcludedApp(const std::string& id);

    // The removal alert's message, by whether the program's folder is the user's.
    std::string removalMessage() const;
    // Deletes the browser connection files and the autostart entry, shows the program's
    // folder when the user can delete it, then quits. Nothing else is touched.
    void removeApp();

private:
    void setExclusionNotice(std::optional<std::string> notice);
    // The row of a stored id: the installed app's name and icon, else the bare id.
    ExcludedApp excludedApp(const std::string& id) const;

    Executor& executor_;
    Preferences& preferences_;
    BrowserStatus& browsers_;
    UpdateController& updates_;
    AccessibilityAccess& access_;
    Ports ports_;
    bool launchesAtLogin_ = false;
    bool loginNeedsApproval_ = false;
    std::optional<std::string> exclusionNotice_;
    bool diagnosticsCopied_ = false;
    std::string acknowledgements_;
    DesktopSession* session_ = nullptr;
    Subscription sessionObservation_;
    std::vector<Subscription> forwarding_;
    Lifetime lifetime_;
};

// The diagnostics status of one browser row.
DiagnosticsReport::BrowserStatus diagnosticsStatus(const BrowserStatus::Row& row);

// The Apps list's facts from a desktop file: its Name=, Icon= and Exec program;
// none unless it is a [Desktop Entry] of type Application.
std::optional<SettingsViewModel::AppEntry> readAppEntry(const std::filesystem::path& desktopFile);

}  // namespace vandrel
