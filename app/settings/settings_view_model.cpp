/*
 * Connects the settings pages to the shell's objects. Changes in those objects arrive through
 * observers and leave as this model's own notifications, while the state kept here, such as the
 * exclusion notice, is changed through assign() with the property it belongs to. Setters store the
 * new value first and then call the hook that makes it take effect. An app to exclude passes from
 * the chooser through addExcludedDesktopFile() to addExcludedID(), and either step can refuse it
 * with a notice.
 */
#include "app/settings/settings_view_model.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>

#include "app/settings/settings_texts.h"
#include "other_dialogs/app_exclusions.h"
#include "platform/desktop_entry/desktop_entry.h"
#include "platform/process/process_identity.h"
#include "platform/texts/text_format.h"
#include "platform/texts/texts.h"

namespace vandrel {
namespace {

// How long diagnosticsCopied stays true after a copy.
constexpr auto copiedFor = std::chrono::seconds(2);

// The preferences the pages show, as this model announces them.
std::optional<SettingsViewModelProperty> forwardedPreference(PreferencesProperty property) {
    switch (property) {
        case PreferencesProperty::showsTrayIcon: return SettingsViewModelProperty::showsTrayIcon;
        case PreferencesProperty::showsTaskbarEntry: return SettingsViewModelProperty::showsTaskbarEntry;
        case PreferencesProperty::otherAppsRouteOn: return SettingsViewModelProperty::otherAppsRouteOn;
        case PreferencesProperty::excludedApps: return SettingsViewModelProperty::excludedApps;
        // Other preferences are not announced. One that a page starts to show needs a case above,
        // or the page will not hear of its changes.
        default: return std::nullopt;
    }
}

bool isUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // ICU counts in 32-bit integers. A text too long for that changes its size in the cast (2^32 +
    // 5 bytes would become 5) and is refused here rather than checked in part.
    if (text.size() != static_cast<std::size_t>(length)) return false;
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 c = 0;
        // U8_NEXT moves the offset past one character and gives a negative value for an ill-formed
        // sequence.
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string orQuestionMark(const std::string& value) { return value.empty() ? "?" : value; }

}  // namespace

DiagnosticsReport::BrowserStatus diagnosticsStatus(const BrowserStatus::Row& row) {
    // Being connected is tested first, so it wins even if the link also asks for repair.
    if (row.isConnected) return DiagnosticsReport::BrowserStatus::connected;
    if (row.link == BrowserConnections::Link::needsRepair) return DiagnosticsReport::BrowserStatus::needsRepair;
    return DiagnosticsReport::BrowserStatus::notConnected;
}

std::optional<SettingsViewModel::AppEntry> readAppEntry(const std::filesystem::path& desktopFile) {
    const auto file = DesktopFile::read(desktopFile);
    if (!file || file->string(DesktopFile::entryGroup, "Type") != "Application") return std::nullopt;
    SettingsViewModel::AppEntry entry;
    entry.name = file->string(DesktopFile::entryGroup, "Name").value_or("");
    entry.iconName = file->string(DesktopFile::entryGroup, "Icon").value_or("");
    if (const auto exec = file->string(DesktopFile::entryGroup, "Exec")) {
        // An Exec of "/usr/bin/example --new %U" gives the program "example". A missing or
        // unsplittable Exec leaves the program empty, and the entry is still returned.
        if (const auto arguments = splitExec(*exec); arguments && !arguments->empty()) {
            entry.program = std::filesystem::path(arguments->front()).filename().string();
        }
    }
    return entry;
}

SettingsViewModel::SettingsViewModel(Executor& executor, Preferences& preferences, BrowserStatus& browsers,
                                     UpdateController& updates, AccessibilityAccess& access, Ports ports)
    : executor_(executor),
      preferences_(preferences),
      browsers_(browsers),
      updates_(updates),
      access_(access),
      ports_(std::move(ports)) {
    // The callbacks capture `this`, so the subscriptions are kept as members and go when the model
    // does.
    forwarding_.push_back(preferences_.observe([this](Preferences::Property property) {
        if (const std::optional<Property> forwarded = forwardedPreference(property)) notify(*forwarded);
    }));
    forwarding_.push_back(updates_.observe([this](UpdateController::Property) { notify(Property::updates); }));
    forwarding_.push_back(access_.observe([this](AccessibilityAccess::Property) { notify(Property::accessibility); }));
    forwarding_.push_back(browsers_.observe([this](BrowserStatus::Property) { notify(Property::browsers); }));
}

SettingsViewModel::~SettingsViewModel() {}

void SettingsViewModel::setSession(DesktopSession& session) {
    session_ = &session;
    // Assigning replaces the observation of an earlier session. The model keeps just a pointer, so
    // the session must stay alive while it is set.
    sessionObservation_ = session.observe([this](DesktopSession::Property) { notify(Property::desktop); });
    notify(Property::desktop);
}

std::optional<std::string> SettingsViewModel::noTrayNote() const {
    // Before a session is set nothing is known about the tray, so no note is given.
    if (!session_ || session_->hasTrayHost()) return std::nullopt;
    return std::string(texts::platformText(texts::PlatformText::noTrayNote));
}

std::optional<std::string> SettingsViewModel::routeUnavailableReason() const {
    if (!session_) return std::nullopt;
    std::optional<std::string_view> reason = dialogRouteBlockReason(session_->routeBlock());
    return reason ? std::optional<std::string>(*reason) : std::nullopt;
}

bool SettingsViewModel::showsAccessibilityState() const {
    // Without a session the state is shown, in line with routeUnavailableReason(), which then
    // names no obstacle.
    return !session_ || seesDesktopAccessibility(session_->routeBlock());
}

std::string SettingsViewModel::accessibilityScopeNote() const {
    return std::string(texts::platformText(texts::PlatformText::accessibilityWholeDesktop));
}

void SettingsViewModel::setOtherAppsRouteOn(bool on) {
    // Stored before the hook runs, because the hook gets no argument and has to find the new value
    // in the preferences.
    preferences_.setOtherAppsRouteOn(on);
    onRouteChange();
}

void SettingsViewModel::setShowsTaskbarEntry(bool on) {
    preferences_.setShowsTaskbarEntry(on);
    updateTaskbarPresence();
}

std::vector<SettingsViewModel::ExcludedApp> SettingsViewModel::excludedApps() const {
    std::vector<ExcludedApp> apps;
    for (const auto& id : preferences_.excludedApps()) apps.push_back(excludedApp(id));
    return apps;
}

SettingsViewModel::ExcludedApp SettingsViewModel::excludedApp(const std::string& id) const {
    // An entry without a name shows its id. Its icon name may be an empty string, which differs
    // from the nullopt given when there is no entry at all.
    if (auto entry = ports_.findApp(id)) return {id, entry->name.empty() ? id : entry->name, entry->iconName};
    return {id, id, std::nullopt};
}

std::string SettingsViewModel::versionText() const {
    return texts::format(settingsTexts::version,
                         {{"version", orQuestionMark(ports_.appVersion)}, {"build", orQuestionMark(ports_.build)}});
}

DiagnosticsReport SettingsViewModel::diagnosticsReport() const {
    DiagnosticsReport report;
    report.appVersion = orQuestionMark(ports_.appVersion);
    report.build = orQuestionMark(ports_.build);
    report.systemVersion = ports_.systemVersion;
    report.chip = ports_.processor;
    // Where the pages do not show the accessibility state, the report's field is left at its
    // default instead of claiming on or off.
    if (showsAccessibilityState()) report.accessibilityOn = ports_.accessibilityGranted();
    report.otherAppsRouteOn = preferences_.otherAppsRouteOn();
    report.isPaused = isPaused();
    for (const auto& row : browsers_.rows()) report.browsers.push_back({row.name, diagnosticsStatus(row)});
    return report;
}

void SettingsViewModel::copyDiagnostics() {
    ports_.copyText(diagnosticsReport().text());
    assign(diagnosticsCopied_, true, Property::diagnosticsCopied);
    ports_.announce(std::string(settingsTexts::diagnosticsCopied));
    // The model may be destroyed within the two seconds, hence the guard around a callback that
    // captures `this`.
    executor_.postAfter(copiedFor,
                        lifetime_.guard([this] { assign(diagnosticsCopied_, false, Property::diagnosticsCopied); }));
}

void SettingsViewModel::loadAcknowledgements() {
    // Anything already held counts as loaded, including the sentence for unreadable notices, so
    // the file is not read again.
    if (!acknowledgements_.empty()) return;
    std::optional<std::string> text = ports_.readNotices();
    if (!text || text->empty() || !isUtf8(*text)) text = std::string(settingsTexts::noticesUnreadable);
    assign(acknowledgements_, std::move(*text), Property::acknowledgements);
}

void SettingsViewModel::refreshAutostartEntry() {
    const AutostartEntry::Status status = ports_.loginStatus();
    const bool needsApproval = status == AutostartEntry::Status::requiresApproval;
    assign(loginNeedsApproval_, needsApproval, Property::loginNeedsApproval);
    // An entry waiting for approval counts as switched on: requiresApproval sets both flags,
    // enabled sets this one alone, and other statuses clear both.
    assign(launchesAtLogin_, status == AutostartEntry::Status::enabled || needsApproval, Property::launchesAtLogin);
}

void SettingsViewModel::setLaunchAtLogin(bool on) {
    (void)ports_.setLaunchAtLogin(on);  // a refusal is logged there and shows in the re-read
    refreshAutostartEntry();
}

void SettingsViewModel::setExclusionNotice(std::optional<std::string> notice) {
    assign(exclusionNotice_, std::move(notice), Property::exclusionNotice);
}

void SettingsViewModel::addExcludedApp() {
    if (const auto chosen = ports_.chooseApp()) addExcludedDesktopFile(*chosen);
}

void SettingsViewModel::addExcludedDesktopFile(const std::filesystem::path& desktopFile) {
    const auto entry = readAppEntry(desktopFile);
    if (!entry) {
        setExclusionNotice(std::string(settingsTexts::unknownApp));
        return;
    }
    // The built-in exclusions are checked by program name here and by desktop-file id in
    // addExcludedID(). An entry without a program goes straight to the second check.
    if (!entry->program.empty() && AppExclusions::standard().contains(entry->program)) {
        setExclusionNotice(std::string(settingsTexts::alreadySkipped));
        return;
    }
    addExcludedID(ProcessIdentity::desktopFileIdFromPath(desktopFile));
}

void SettingsViewModel::addExcludedID(const std::string& id) {
    if (AppExclusions::standard().contains(id)) {
        setExclusionNotice(std::string(settingsTexts::alreadySkipped));
        return;
    }
    // An id is stored once at most through this path. Both refusals return before the preferences
    // are changed or the route is told.
    const auto& stored = preferences_.excludedApps();
    if (std::find(stored.begin(), stored.end(), id) != stored.end()) {
        setExclusionNotice(std::string(settingsTexts::alreadyListed));
        return;
    }
    preferences_.changeExcludedApps([&](std::vector<std::string>& apps) { apps.push_back(id); });
    // Clears the notice an earlier refusal may have left.
    setExclusionNotice(std::nullopt);
    onRouteChange();
}

void SettingsViewModel::removeExcludedApp(const std::string& id) {
    const auto& stored = preferences_.excludedApps();
    // Checked before the erase, after which the id could no longer be found. For an id that was
    // not listed, the steps below still run but nothing is announced.
    const bool listed = std::find(stored.begin(), stored.end(), id) != stored.end();
    const std::string name = listed ? excludedApp(id).name : std::string();
    preferences_.changeExcludedApps([&](std::vector<std::string>& apps) { std::erase(apps, id); });
    setExclusionNotice(std::nullopt);
    onRouteChange();
    // The row goes from under the keyboard without a word otherwise.
    if (listed) ports_.announce(texts::format(settingsTexts::appRemoved, {{"name", name}}));
}

std::string SettingsViewModel::removalMessage() const {
    // The same flag decides in removeApp() whether the folder is opened, so the message and the
    // action have to change together.
    return std::string(texts::platformText(ports_.programFolderWritable ? texts::PlatformText::removalMessageOwnFolder
                                                                        : texts::PlatformText::removalMessagePackage));
}

void SettingsViewModel::removeApp() {
    browsers_.connections().removeAll();
    (void)ports_.setLaunchAtLogin(false);  // a failure is logged there; the removal goes on
    if (ports_.programFolderWritable) ports_.openFolder(ports_.programFolder);
    // Quitting comes last, since the clean-up above needs the program still running.
    quit();
}

}  // namespace vandrel
