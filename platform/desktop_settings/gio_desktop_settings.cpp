/*
 * Answers whether the user wants less motion by combining three sources: the settings portal,
 * GSettings and KDE's settings file. The constructor connects to each source that is there, and
 * every later change ends in `tell`, which carries no value, so the listener has to ask
 * `reduceMotion` again. GSettings is read at the moment of asking, while the KDE factor is kept in
 * `kdeFactor_` and refreshed when the file changes. The handlers hold a plain pointer to the
 * object, so the destructor has to disconnect them first.
 */
#include "platform/desktop_settings/gio_desktop_settings.h"

#include <gio/gio.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/desktop_settings/portal_settings.h"

namespace vandrel {

namespace {

constexpr const char* interfaceSchema = "org.gnome.desktop.interface";
constexpr const char* animationsKey = "enable-animations";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// A file that can't be opened gives an empty text, which `kdeAnimationFactor` answers with none,
// so a missing kdeglobals needs no case of its own.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text;
    // A settings file is small; a huge one is not read past what a person could have written.
    constexpr std::size_t largest = 1 << 20;
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (text.size() > largest) text.resize(largest);
    return text;
}

class GioDesktopSettings final : public DesktopSettings {
public:
    explicit GioDesktopSettings(std::filesystem::path kdeGlobals) : kdeGlobals_(std::move(kdeGlobals)) {
        // Only where the schema is installed: GSettings ends the program on an unknown schema.
        if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
            if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, interfaceSchema, TRUE)) {
                if (g_settings_schema_has_key(schema, animationsKey)) {
                    settings_ = g_settings_new_full(schema, nullptr, nullptr);
                    g_signal_connect(settings_, "changed::enable-animations", G_CALLBACK(&GioDesktopSettings::changed),
                                     this);
                    // GSettings announces a change only of a key read since the handler was connected.
                    (void)g_settings_get_boolean(settings_, animationsKey);
                }
                // The settings object holds its own reference to the schema, so the one from the
                // lookup is released whether or not the key was found.
                g_settings_schema_unref(schema);
            }
        }
        GFile* file = g_file_new_for_path(kdeGlobals_.c_str());
        // Watching works for a file that does not exist yet. Failure leaves a null monitor: the
        // file is then read once below and not followed.
        kdeMonitor_ = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        g_object_unref(file);
        if (kdeMonitor_) g_signal_connect(kdeMonitor_, "changed", G_CALLBACK(&GioDesktopSettings::fileChanged), this);
        // Read after the monitor is set up, so a write in between is still reported.
        readKde();
        portal_ = watchPortalSettings([this] { tell(); });
    }

    ~GioDesktopSettings() override {
        if (settings_) {
            // Disconnected before the reference is dropped: if something else still held the
            // settings, a later change would call into a destroyed object.
            g_signal_handlers_disconnect_by_data(settings_, this);
            g_object_unref(settings_);
        }
        if (kdeMonitor_) {
            g_signal_handlers_disconnect_by_data(kdeMonitor_, this);
            g_file_monitor_cancel(kdeMonitor_);
            g_object_unref(kdeMonitor_);
        }
    }

    // What the portal tells wins over what this process reads itself: in a sandbox only the portal
    // sees the desktop's own settings.
    bool reduceMotion() const override {
        const PortalMotion portal = portal_ ? portal_->motion() : PortalMotion{};
        // Only a clear yes decides here. False or unknown falls through, since animations may
        // still be turned off in one of the other settings.
        if (portal.reducedMotion.value_or(false)) return true;
        // The portal's value, else GSettings, else animations count as on. With neither of them
        // known and a KDE factor of 0, this is true and the last line still answers yes.
        const bool animations = portal.animations ? *portal.animations
                                                  : !settings_ || g_settings_get_boolean(settings_, animationsKey);
        if (!animations) return true;
        const std::optional<double> kdeFactor = portal.kdeAnimationFactor ? portal.kdeAnimationFactor : kdeFactor_;
        // An unknown factor is not zero: without a value motion stays on, and so it does for a
        // small one such as 0.1.
        return kdeFactor && *kdeFactor == 0;
    }

    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

private:
    static void changed(GSettings*, const char*, gpointer self) { static_cast<GioDesktopSettings*>(self)->tell(); }

    static void fileChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
        // Plain change events, which can come many times during one write, are passed over in
        // favour of the hint that the changes are done. The other events cover a file that is
        // replaced, created or removed.
        if (event != G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT && event != G_FILE_MONITOR_EVENT_CREATED &&
            event != G_FILE_MONITOR_EVENT_DELETED && event != G_FILE_MONITOR_EVENT_RENAMED &&
            event != G_FILE_MONITOR_EVENT_MOVED_IN) {
            return;
        }
        auto* self = static_cast<GioDesktopSettings*>(data);
        const std::optional<double> before = self->kdeFactor_;
        self->readKde();
        // The file holds many other settings, so most writes leave the factor as it was and are
        // not passed on. A removed file turns 0 into none, which counts as a change.
        if (self->kdeFactor_ != before) self->tell();
    }

    void readKde() { kdeFactor_ = kdeAnimationFactor(readFile(kdeGlobals_)); }

    void tell() {
        if (onChange_) onChange_();
    }

    std::filesystem::path kdeGlobals_;
    GSettings* settings_ = nullptr;
    GFileMonitor* kdeMonitor_ = nullptr;
    std::optional<double> kdeFactor_;
    std::unique_ptr<PortalSettings> portal_;
    std::function<void()> onChange_;
};

}  // namespace

std::optional<double> kdeAnimationFactor(std::string_view text) {
    bool inKde = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with('[')) {
            // Any other header ends the group, so the same key in another group is not picked up.
            inKde = line == "[KDE]";
            continue;
        }
        if (!inKde) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != "AnimationDurationFactor") continue;
        const std::string_view value = trimmed(line.substr(equals + 1));
        double factor = 0;
        const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), factor);
        // The whole value has to be a number that is not negative: `0.5x` stops early and gives
        // none, as does an empty value. The first such key in the group decides, and a bad one
        // does not make the search go on.
        if (error != std::errc() || stop != value.data() + value.size() || factor < 0) return std::nullopt;
        return factor;
    }
    return std::nullopt;
}

std::unique_ptr<DesktopSettings> makeGioDesktopSettings(const std::filesystem::path& kdeGlobals) {
    return std::make_unique<GioDesktopSettings>(kdeGlobals);
}

}  // namespace vandrel
