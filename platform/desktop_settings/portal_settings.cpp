/*
 * Keeps a local copy of three motion settings that the XDG settings portal tells over D-Bus. The
 * constructor subscribes to changes and sends one asynchronous question per key; the answers
 * arrive in `answered`, the changes in `settingChanged`, and both pass the value to `take`, the
 * one place that alters `motion_` and calls the listener. Nothing waits for the answers, so
 * `motion` gives unknown values at first. Questions may still be open when the object is
 * destroyed, which is why they share one cancellable.
 */
#include "platform/desktop_settings/portal_settings.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/desktop_settings/gio_desktop_settings.h"

namespace vandrel {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";

enum class Key { reducedMotion, animations, kdeFactor };

struct KeyName {
    Key key;
    const char* space;
    const char* name;
};

// Drives both the first questions and the matching of change signals. A new setting needs a row
// here, a `Key` and a case in `take`.
constexpr KeyName keys[] = {
    {Key::reducedMotion, "org.freedesktop.appearance", "reduced-motion"},
    {Key::animations, "org.gnome.desktop.interface", "enable-animations"},
    {Key::kdeFactor, "org.kde.kdeglobals.KDE", "AnimationDurationFactor"},
};

// A session bus is there to ask: GLib would otherwise try to start one of its own.
bool hasSessionBus() {
    // A set address is enough, without a test that it works. Otherwise the usual socket is looked
    // for, for example /run/user/1000/bus when the runtime folder is /run/user/1000.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// KDE's portal hands its settings over as the file's text; others as numbers.
std::optional<double> factorOf(GVariant* value) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
        const double factor = g_variant_get_double(value);
        return factor >= 0 ? std::optional<double>(factor) : std::nullopt;
    }
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
        const int factor = g_variant_get_int32(value);
        return factor >= 0 ? std::optional<double>(factor) : std::nullopt;
    }
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        // Wrapped in a group header so that the text goes through the same parser and the same
        // checks as the file: `0` gives 0 and `fast` gives none.
        const std::string line = std::string("[KDE]\nAnimationDurationFactor=") + g_variant_get_string(value, nullptr);
        return kdeAnimationFactor(line);
    }
    // A value of any other type counts as unknown, and `GioDesktopSettings` then falls back to the
    // factor it read from the file.
    return std::nullopt;
}

class GioPortalSettings final : public PortalSettings {
public:
    // Takes over the caller's reference to `bus`, which the destructor releases.
    GioPortalSettings(GDBusConnection* bus, std::function<void()> onChange)
        : bus_(bus), cancellable_(g_cancellable_new()), onChange_(std::move(onChange)) {
        // Subscribed before the first question is sent, so a change that happens while the answers
        // are on their way is not missed.
        changed_ = g_dbus_connection_signal_subscribe(bus_, portalName, settingsInterface, "SettingChanged", portalPath,
                                                      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                      &GioPortalSettings::settingChanged, this, nullptr);
        for (const KeyName& key : keys) read(key, "ReadOne");
    }

    ~GioPortalSettings() override {
        // The callback of an open question still runs later, with the cancelled error, after this
        // object is gone; that error is what keeps `answered` from using `self`.
        g_cancellable_cancel(cancellable_);
        g_dbus_connection_signal_unsubscribe(bus_, changed_);
        g_object_unref(cancellable_);
        g_object_unref(bus_);
    }

    PortalMotion motion() const override { return motion_; }

private:
    // What one question needs when its answer comes. Each call allocates its own, and `answered`
    // frees it on every path.
    struct Reading {
        GioPortalSettings* self;
        KeyName key;
        bool legacy;
    };

    void read(const KeyName& key, const char* method) {
        auto* reading = new Reading{this, key, std::string_view(method) == "Read"};
        // Waits at most 5000 milliseconds for the answer, without blocking the caller. The reply
        // type is checked by GLib, so any other shape arrives as an error.
        g_dbus_connection_call(bus_, portalName, portalPath, settingsInterface, method,
                               g_variant_new("(ss)", key.space, key.name), G_VARIANT_TYPE("(v)"),
                               G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_, &GioPortalSettings::answered, reading);
    }

    static void answered(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
            // Cancelled: the settings are gone. A portal older than ReadOne has only Read.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            const bool unknownMethod = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
            g_error_free(error);
            // Asks again under the older name, with a new `Reading`. `legacy` is then true, so a
            // second unknown method ends the attempt instead of repeating it. After other errors
            // the value stays unknown.
            if (!cancelled && unknownMethod && !reading->legacy) reading->self->read(reading->key, "Read");
            return;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // Read wraps the value in one more variant.
        if (reading->legacy && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
            GVariant* inner = g_variant_get_variant(value);
            g_variant_unref(value);
            value = inner;
        }
        reading->self->take(reading->key.key, value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }

    static void settingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, gpointer data) {
        // `g_variant_get` requires a value that matches its format string, so a signal of another
        // shape is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const char* space = nullptr;
        const char* name = nullptr;
        GVariant* value = nullptr;
        // The two names are borrowed from `parameters` and must not be freed or kept; `value` is a
        // new reference, released at the end.
        g_variant_get(parameters, "(&s&sv)", &space, &name, &value);
        for (const KeyName& key : keys) {
            if (std::string_view(space) == key.space && std::string_view(name) == key.name) {
                static_cast<GioPortalSettings*>(data)->take(key.key, value);
            }
        }
        g_variant_unref(value);
    }

    void take(Key key, GVariant* value) {
        const PortalMotion before = motion_;
        switch (key) {
            case Key::reducedMotion:
                // Unknown values mean no preference.
                if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
                    motion_.reducedMotion = g_variant_get_uint32(value) == 1;
                break;
            case Key::animations:
                if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
                    motion_.animations = g_variant_get_boolean(value);
                break;
            // Unlike the two cases above, a value that can't be used resets the factor to unknown.
            case Key::kdeFactor: motion_.kdeAnimationFactor = factorOf(value); break;
        }
        // Unknown and false differ, so a first answer of false is also reported. A repeated value
        // is not.
        if (motion_ != before && onChange_) onChange_();
    }

    GDBusConnection* bus_;
    GCancellable* cancellable_;
    guint changed_ = 0;
    PortalMotion motion_;
    std::function<void()> onChange_;
};

}  // namespace

// Null when there is no bus or connecting fails, so a caller has to test the result before using
// it. The connection itself is made synchronously; only the questions are asynchronous.
std::unique_ptr<PortalSettings> watchPortalSettings(std::function<void()> onChange) {
    if (!hasSessionBus()) return nullptr;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_error_free(error);
        return nullptr;
    }
    return std::make_unique<GioPortalSettings>(bus, std::move(onChange));
}

}  // namespace vandrel
