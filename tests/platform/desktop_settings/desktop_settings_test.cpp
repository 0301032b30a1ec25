/*
 * Checks that reduceMotion() follows GNOME's animation setting, KDE's kdeglobals file and the
 * settings portal, both at the start and when they change. main() first gives the process a
 * private home and a private D-Bus daemon, so everything is played out away from the real desktop.
 * The sources are then changed from outside: by the gsettings program, by renaming a file, or by
 * PortalStandIn on the bus. Changes arrive through GLib's main context, so a test sees them only
 * while runUntil turns it, and then checks the value and the count of callbacks.
 */
#include "platform/desktop_settings/gio_desktop_settings.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop_settings/portal_settings.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// Runs GLib's main context, where the changes arrive, until `done` holds or `limit` passes.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // The steady clock keeps the limit right when the system time is set during a run.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE), usleep(10000);
    // Asked once more, so that a change handled in the last round still counts. `done` may run
    // many times and must have no side effects. A `done` that stays false simply lets `limit` pass
    // while events are handled.
    return done();
}

// Another program changes the desktop's setting, as a settings panel would.
bool gsettingsSet(const std::string& value) {
    // The child inherits the environment set in main(), so gsettings writes to the private home.
    const pid_t child = fork();
    if (child == 0) {
        execl("/usr/bin/gsettings", "gsettings", "set", "org.gnome.desktop.interface", "enable-animations",
              value.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the exit handlers and
        // destructors copied from the test process, and the nonzero status makes the parent return
        // false.
        _exit(127);
    }
    int status = 0;
    // Waiting for the child means that gsettings has finished before the test goes on, and leaves
    // no zombie process.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A private session bus for this run, without any activatable service: no real portal starts on it.
class SessionBus {
public:
    SessionBus() {
        const fs::path config = folder_.path() / "session.conf";
        // `dir=` lets the daemon create a socket with a name of its own choosing in this folder,
        // so the address is known only once the daemon prints it. The temporary stream closes the
        // file before the daemon starts.
        std::ofstream(config)
            << "<busconfig><type>session</type><listen>unix:dir=" << folder_.path().string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        const std::string configArgument = "--config-file=" + config.string();
        GError* error = nullptr;
        daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "/usr/bin/dbus-daemon",
                                   configArgument.c_str(), "--nofork", "--print-address=1", nullptr);
        // On failure address_ stays empty, which the portal tests assert against before they
        // connect.
        if (!daemon_) {
            g_error_free(error);
            return;
        }
        GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
        // Blocks until the daemon has printed its address or closed its output. Without this wait
        // the constructor could return before there is anything to connect to.
        if (char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr)) {
            address_ = line;
            g_free(line);
        }
        g_object_unref(out);
    }
    ~SessionBus() {
        if (!daemon_) return;
        g_subprocess_force_exit(daemon_);
        // Waits for the process to end before folder_, destroyed after this body, takes the socket
        // and the configuration away.
        g_subprocess_wait(daemon_, nullptr, nullptr);
        g_object_unref(daemon_);
    }
    const std::string& address() const { return address_; }

private:
    testing::TempFolder folder_;
    GSubprocess* daemon_ = nullptr;
    std::string address_;
};

// Built on the first call, which main() makes, and shared by the tests until the process exits.
SessionBus& sessionBus() {
    static SessionBus bus;
    return bus;
}

constexpr const char* portalInterface = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

// The desktop's settings portal, played by the test on its own connection to the session bus:
// it owns the portal's name, answers Read and ReadOne from its values and tells changes.
class PortalStandIn {
public:
    using Values = std::map<std::pair<std::string, std::string>, GVariant*>;

    // `readOne`: a portal from before ReadOne knows Read only.
    explicit PortalStandIn(Values values, bool readOne = true) : values_(std::move(values)), readOne_(readOne) {
        // New GVariants carry a floating reference. Sinking it makes this object the owner, so a
        // value survives being packed into many replies until the destructor releases it.
        for (auto& [key, value] : values_) g_variant_ref_sink(value);
        // A connection of its own, not the shared one that g_bus_get gives out, so the destructor
        // can close it without cutting off others in this process.
        connection_ = g_dbus_connection_new_for_address_sync(sessionBus().address().c_str(),
                                                             GDBusConnectionFlags(
                                                                 G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                             nullptr, nullptr, nullptr);
        if (!connection_) return;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(portalInterface, nullptr);
        static const GDBusInterfaceVTable table = {&PortalStandIn::call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop", node->interfaces[0], &table,
                                          this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* owned = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                      nullptr);
        if (owned) {
            guint32 answer = 0;
            g_variant_get(owned, "(u)", &answer);
            // Only the bus's answer 1, primary owner, counts. With any other answer, or none,
            // owns_ stays false and the test stops at its assertion.
            owns_ = answer == 1;
            g_variant_unref(owned);
        }
    }
    ~PortalStandIn() {
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        for (auto& [key, value] : values_) g_variant_unref(value);
    }

    bool owns() const { return owns_; }

    // Stores the new value first and signals it afterwards, so a listener that reads the setting
    // again on the signal gets the same value. Takes over the floating reference of `value`.
    void change(const std::string& space, const std::string& name, GVariant* value) {
        g_variant_ref_sink(value);
        // try_emplace leaves an existing entry alone, so the old value can be released here before
        // the pointer is replaced. A key that is not there yet is simply added.
        auto [at, fresh] = values_.try_emplace({space, name}, value);
        if (!fresh) {
            g_variant_unref(at->second);
            at->second = value;
        }
        // A null destination makes this a broadcast, which reaches every connection that has
        // subscribed to the signal.
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", space.c_str(), name.c_str(), value), nullptr);
        // Emitting only queues the message; the flush returns once it has been written to the bus.
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

private:
    static void call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<PortalStandIn*>(data);
        const std::string_view name(method);
        // The same error a real service gives for a method it lacks, so the settings have to ask
        // again with Read.
        if (name == "ReadOne" && !self->readOne_) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "No ReadOne");
            return;
        }
        const char* space = nullptr;
        const char* key = nullptr;
        // The & forms borrow the strings from `parameters`, which stays alive for the duration of
        // this call.
        g_variant_get(parameters, "(&s&s)", &space, &key);
        const auto found = self->values_.find({space, key});
        if (found == self->values_.end()) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                       "Requested setting not found");
            return;
        }
        // Read wraps the value in one more variant than ReadOne: for a boolean the reply is a
        // variant in a variant in a boolean's place, against a single variant for ReadOne. The
        // reader has to unwrap both shapes.
        GVariant* value = name == "Read" ? g_variant_new_variant(found->second) : found->second;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    Values values_;
    bool readOne_;
    GDBusConnection* connection_ = nullptr;
    bool owns_ = false;
};

TEST(KdeGlobals, TheAnimationFactorIsReadFromTheKdeGroupOnly) {
    // Spaces around the equals sign and a carriage return at the line's end are tolerated. Text
    // that is no number, a negative factor and the same key in another group all count as no
    // answer, which is different from 0.
    const struct {
        const char* text;
        std::optional<double> factor;
    } cases[] = {
        {"[KDE]\nAnimationDurationFactor=0\n", 0.0},
        {"[General]\nColorScheme=Breeze\n\n[KDE]\nLookAndFeelPackage=x\nAnimationDurationFactor = 0.5\r\n", 0.5},
        {"[General]\nAnimationDurationFactor=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=fast\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=-1\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(kdeAnimationFactor(c.text), c.factor) << c.text;
}

TEST(GioDesktopSettings, ReduceMotionFollowsGnomesSettingChangedByAnotherProgram) {
    if (::access("/usr/bin/gsettings", X_OK) != 0) GTEST_SKIP() << "gsettings is missing (scripts/install-deps)";
    testing::TempFolder folder;
    // The kdeglobals path names a file that doesn't exist, so KDE has no say in this test.
    std::unique_ptr<DesktopSettings> settings = makeGioDesktopSettings(folder.path() / "kdeglobals");
    int changes = 0;
    settings->setOnChange([&] { ++changes; });
    EXPECT_FALSE(settings->reduceMotion()) << "animations are on by default";

    ASSERT_TRUE(gsettingsSet("false"));
    EXPECT_TRUE(runUntil([&] { return settings->reduceMotion(); }));
    EXPECT_GE(changes, 1);

    const int before = changes;
    ASSERT_TRUE(gsettingsSet("true"));
    // Requiring more than `before` proves that turning animations back on was told as well, and
    // not just the first change.
    EXPECT_TRUE(runUntil([&] { return !settings->reduceMotion() && changes > before; }));
}

TEST(GioDesktopSettings, ReduceMotionFollowsKdesAnimationSpeed) {
    testing::TempFolder folder;
    const fs::path kdeglobals = folder.path() / "kdeglobals";
    std::ofstream(kdeglobals) << "[KDE]\nAnimationDurationFactor=0\n";
    std::unique_ptr<DesktopSettings> settings = makeGioDesktopSettings(kdeglobals);
    // Checked without turning the main context, so the file must already have been read when the
    // settings are made.
    EXPECT_TRUE(settings->reduceMotion());
    int changes = 0;
    settings->setOnChange([&] { ++changes; });

    // KDE writes the file anew.
    const fs::path written = folder.path() / "kdeglobals.new";
    std::ofstream(written) << "[KDE]\nAnimationDurationFactor=1\n";
    // The rename puts a different file under the old name, so watching only the file that was
    // opened at the start would miss it. Factor 0 meant reduced motion; factor 1 ends it.
    fs::rename(written, kdeglobals);
    EXPECT_TRUE(runUntil([&] { return !settings->reduceMotion() && changes == 1; }));
}

// What a portal says decides, whatever GSettings and kdeglobals hold here (animations on, no file).
TEST(PortalSettings, ThePortalsAnswersDecideReduceMotion) {
    ASSERT_FALSE(sessionBus().address().empty()) << "dbus-daemon did not start";
    const struct {
        const char* name;
        std::function<PortalStandIn::Values()> values;
        bool readOne;
        bool reduce;
    } cases[] = {
        {"reduced motion",
         [] {
             return PortalStandIn::Values{{{"org.freedesktop.appearance", "reduced-motion"}, g_variant_new_uint32(1)}};
         },
         true, true},
        {"no preference",
         [] {
             return PortalStandIn::Values{{{"org.freedesktop.appearance", "reduced-motion"}, g_variant_new_uint32(0)}};
         },
         true, false},
        {"an unknown value",
         [] {
             return PortalStandIn::Values{{{"org.freedesktop.appearance", "reduced-motion"}, g_variant_new_uint32(7)}};
         },
         true, false},
        {"GNOME's animations off",
         [] {
             return PortalStandIn::Values{
                 {{"org.gnome.desktop.interface", "enable-animations"}, g_variant_new_boolean(FALSE)}};
         },
         true, true},
        {"GNOME's animations off, Read only",
         [] {
             return PortalStandIn::Values{
                 {{"org.gnome.desktop.interface", "enable-animations"}, g_variant_new_boolean(FALSE)}};
         },
         false, true},
        {"KDE's speed 0 as text",
         [] {
             return PortalStandIn::Values{
                 {{"org.kde.kdeglobals.KDE", "AnimationDurationFactor"}, g_variant_new_string("0")}};
         },
         true, true},
        {"KDE's speed 0 as a number",
         [] {
             return PortalStandIn::Values{
                 {{"org.kde.kdeglobals.KDE", "AnimationDurationFactor"}, g_variant_new_double(0)}};
         },
         true, true},
        {"KDE's speed 0.5",
         [] {
             return PortalStandIn::Values{
                 {{"org.kde.kdeglobals.KDE", "AnimationDurationFactor"}, g_variant_new_double(0.5)}};
         },
         true, false},
        {"a wrong type",
         [] {
             return PortalStandIn::Values{
                 {{"org.gnome.desktop.interface", "enable-animations"}, g_variant_new_string("false")}};
         },
         true, false},
    };
    for (const auto& c : cases) {
        // Made before the settings, so the portal is already on the bus when they ask. Both go at
        // the end of the round, and the next case starts afresh.
        PortalStandIn portal(c.values(), c.readOne);
        ASSERT_TRUE(portal.owns()) << c.name;
        testing::TempFolder folder;
        std::unique_ptr<DesktopSettings> settings = makeGioDesktopSettings(folder.path() / "kdeglobals");
        int changes = 0;
        settings->setOnChange([&] { ++changes; });
        // The answers come later than the start; a change is told when one changes the outcome.
        if (c.reduce) {
            EXPECT_TRUE(runUntil([&] { return settings->reduceMotion(); })) << c.name;
            EXPECT_GE(changes, 1) << c.name;
        } else {
            // An outcome that stays false gives no event to wait for, so the answers get 300 ms to
            // arrive before the value is checked.
            runUntil([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_FALSE(settings->reduceMotion()) << c.name;
        }
    }
}

TEST(PortalSettings, ReduceMotionFollowsThePortalsChangesLive) {
    ASSERT_FALSE(sessionBus().address().empty()) << "dbus-daemon did not start";
    PortalStandIn portal({{{"org.freedesktop.appearance", "reduced-motion"}, g_variant_new_uint32(0)},
                          {{"org.gnome.desktop.interface", "enable-animations"}, g_variant_new_boolean(TRUE)}});
    ASSERT_TRUE(portal.owns());
    testing::TempFolder folder;
    std::unique_ptr<DesktopSettings> settings = makeGioDesktopSettings(folder.path() / "kdeglobals");
    int changes = 0;
    settings->setOnChange([&] { ++changes; });
    // Lets the first answers come in, so that they are not mistaken for the effect of the first
    // step below.
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(settings->reduceMotion());

    // The steps come in pairs, one turning reduced motion on and the next turning it off again, so
    // each source is tested while the others are neutral. KDE's key is not among the portal's
    // starting values and is added by its first step.
    const struct {
        const char* space;
        const char* name;
        GVariant* (*value)();
        bool reduce;
    } steps[] = {
        {"org.freedesktop.appearance", "reduced-motion", [] { return g_variant_new_uint32(1); }, true},
        {"org.freedesktop.appearance", "reduced-motion", [] { return g_variant_new_uint32(0); }, false},
        {"org.gnome.desktop.interface", "enable-animations", [] { return g_variant_new_boolean(FALSE); }, true},
        {"org.gnome.desktop.interface", "enable-animations", [] { return g_variant_new_boolean(TRUE); }, false},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", [] { return g_variant_new_string("0"); }, true},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", [] { return g_variant_new_string("1"); }, false},
    };
    for (const auto& step : steps) {
        const int before = changes;
        portal.change(step.space, step.name, step.value());
        // Both conditions are needed: the value must match and a callback must have come since
        // this step began.
        EXPECT_TRUE(runUntil([&] { return changes > before && settings->reduceMotion() == step.reduce; }))
            << step.space << " " << step.name;
    }
    // Settings the portal passes on for others change nothing here.
    const int before = changes;
    portal.change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(changes, before);
}

}  // namespace
}  // namespace vandrel

// GSettings keeps its values in a key file of a private home, so the test sees what another
// program writes there and the user's own desktop is left alone.
int main(int argc, char** argv) {
    // Static and created before the bus, so it is destroyed after the daemon has stopped. The
    // variables are set before any test runs because GLib looks up the config folder, the settings
    // backend and the bus address on first use and then keeps them.
    static vandrel::testing::TempFolder home;
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    // The session bus GLib connects to is the first one it is told of: this run's own.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", vandrel::sessionBus().address().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
