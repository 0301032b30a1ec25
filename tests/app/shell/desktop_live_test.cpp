// Vandrel's windows on a private X11 desktop with a real window manager (Xvfb and openbox): a later
// start brings the running copy forward, the attached bar stays out of the taskbar whatever the
// taskbar presence, and a tray that starts later (trayer) is noticed as it comes and goes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/onboarding/onboarding_view_model.h"
#include "app/settings/settings_view_model.h"
#include "app/settings/views/general_settings_view.h"
#include "app/settings/views/settings_section_view.h"
#include "app/shell/app_environment.h"
#include "app/shell/settings_graph.h"
#include "app/shell/shell_runtime.h"
#include "app/shell/views/app_windows.h"
#include "app/shell/views/tray_icon.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "tests/support/named_child.h"
#include "tests/support/wait_until.h"
#include "tests/support/private_home.h"
#include "platform/window_system/qt_x11_window_system.h"
#include "tests/other_dialogs/live/live_desktop.h"
#include "tests/support/live_desktop_main.h"

// After Qt: Xlib's macros would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/support/x_window_states.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::LiveDesktop;

LiveDesktop* desktop = nullptr;
const std::filesystem::path xdotool = "/usr/bin/xdotool";

Display* display() { return qApp->nativeInterface<QNativeInterface::QX11Application>()->display(); }

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The _NET_WM_PID of an X window; 0 for none.
long windowPid(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display(), window, XInternAtom(display(), "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1) {
        pid = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return pid;
}

// The pid of the window the window manager shows as active; 0 for none.
long activePid() {
    const std::optional<NativeWindow> active = x11WindowSystem().activeWindow();
    return active ? windowPid(static_cast<Window>(*active)) : 0;
}

std::vector<std::string> states(NativeWindow window) { return testing::windowStates(display(), window); }

bool has(const std::vector<std::string>& names, const std::string& name) { return testing::hasState(names, name); }

// Lets the window manager and the programs answer until `done` holds, with the patience of a loaded
// machine.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < testing::guarded(limit).count()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        XSync(display(), False);
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

std::map<std::string, std::string> programEnvironment(const std::filesystem::path& log) {
    std::map<std::string, std::string> environment = desktop->environment();
    environment["QT_QPA_PLATFORM"] = "xcb";
    environment["VANDREL_LOG_FILE"] = log.string();
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment[name] = value;
    }
    return environment;
}

TEST(DesktopLive, ASecondStartBringsTheRunningCopyForwardFromBehindAnotherProgram) {
    const std::filesystem::path log = desktop->home() / "vandrel.log";
    const auto environment = programEnvironment(log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    // A fresh home with no tray host: the welcome window opens.
    Child vandrel({std::string(VANDREL_TEST_BIN) + "/vandrel"}, environment);
    ASSERT_TRUE(waitFor([&] { return activePid() == vandrel.pid(); })) << showLog();

    auto other = desktop->run({"/usr/bin/zenity", "--info", "--text=Another program"});
    ASSERT_TRUE(waitFor([&] { return activePid() == other->child.pid(); }))
        << "zenity never became active; active pid " << activePid();

    Child again({std::string(VANDREL_TEST_BIN) + "/vandrel"}, environment);
    std::optional<int> status = again.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << showLog();
    EXPECT_TRUE(waitFor([&] { return activePid() == vandrel.pid(); }))
        << "the active window belongs to pid " << activePid() << ", not vandrel's " << vandrel.pid() << "\n"
        << showLog();

    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(60s).has_value());
}

// Asks the window manager to close a window, as its close button does.
void closeThroughWindowManager(NativeWindow window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(display(), "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;
    XSendEvent(display(), DefaultRootWindow(display()), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display());
}

// Whether a window of process `inner` lies inside a top-level window of process `outer`, as a tray
// icon lies inside the tray that embedded it.
bool embeds(pid_t outer, pid_t inner) {
    std::function<bool(Window, bool)> search = [&](Window window, bool insideOuter) {
        if (insideOuter && windowPid(window) == inner) return true;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display(), window, &root, &parent, &children, &count)) return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i) {
            found = search(children[i], insideOuter || windowPid(children[i]) == outer);
        }
        if (children) XFree(children);
        return found;
    };
    return search(DefaultRootWindow(display()), false);
}

// Vandrel starts on a desktop without a tray and says so; trayer starts later and is noticed at once:
// the icon goes into it and the "no tray" texts go; when trayer ends they come back.
TEST(DesktopLive, ATrayThatStartsLaterIsNoticedAsItComesAndGoes) {
    testing::PrivateHome home;
    MainExecutor executor;
    InMemorySettingsStore settings;
    auto environment = std::make_unique<AppEnvironment>(
        executor, settings,
        AppEnvironment::Options{.readyFolder = home.path() / "cache/Vandrel/Ready",
                                .socketPath = home.path() / "bridge.sock",
                                .appVersion = "test",
                                .requestQuit = {},
                                .peerCheck = [](int) { return false; }});
    environment->preferences().setDidFinishOnboarding(true);
    environment->runtime().start();
    ASSERT_FALSE(environment->session().hasTrayHost()) << "openbox alone shows no tray";
    ASSERT_NE(environment->runtime().tray(), nullptr);
    EXPECT_FALSE(environment->runtime().tray()->isShowing());

    std::unique_ptr<QWidget> general(environment->settings().makePage(SettingsTab::general));
    auto* page = dynamic_cast<GeneralSettingsView*>(testing::namedChild<QWidget>(*general, "settingsPage"));
    ASSERT_NE(page, nullptr);
    general->resize(700, 600);
    general->show();
    auto* note = testing::namedChild<QLabel>(*page, "noTrayNote");
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(waitFor([&] { return note->isVisible(); }));
    EXPECT_EQ(note->text().toStdString(), *environment->settings().model.noTrayNote());
    EXPECT_FALSE(environment->onboarding().hasTrayHost());

    for (int round = 0; round < 2; ++round) {
        Child trayer({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                      "--height", "24"},
                     desktop->environment());
        // Noticed as the tray takes its selection: nothing else looks for a tray after the start, so
        // without the window system's news it is never noticed at all. No time bound: a loaded
        // machine delivers the news late, and late is still the news.
        const Atom selection = XInternAtom(display(), "_NET_SYSTEM_TRAY_S0", False);
        ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(display(), selection) != None; }));
        EXPECT_TRUE(waitFor([&] { return environment->session().hasTrayHost(); })) << "round " << round;
        EXPECT_TRUE(
            waitFor([&] { return environment->runtime().tray()->isShowing() && embeds(trayer.pid(), ::getpid()); },
                    10s))
            << "the icon is not in the tray, round " << round;
        EXPECT_TRUE(waitFor([&] { return !note->isVisible(); }));
        EXPECT_FALSE(environment->settings().model.noTrayNote().has_value());
        EXPECT_TRUE(environment->onboarding().hasTrayHost());

        trayer.kill(SIGTERM);
        EXPECT_TRUE(trayer.wait(60s).has_value());
        EXPECT_TRUE(waitFor([&] { return !environment->session().hasTrayHost(); })) << "round " << round;
        EXPECT_TRUE(waitFor([&] { return note->isVisible(); }));
        EXPECT_FALSE(environment->runtime().tray()->isShowing());
    }
    general.reset();
    environment->runtime().stop();
    environment.reset();
}

// openbox shows no tray: closing the last window would leave nothing to come back by, so it is minimised.
TEST(DesktopLive, WithoutATrayClosingTheLastWindowMinimisesIt) {
    const std::filesystem::path log = desktop->home() / "vandrel-close.log";
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    Child vandrel({std::string(VANDREL_TEST_BIN) + "/vandrel"}, programEnvironment(log));
    ASSERT_TRUE(waitFor([&] { return activePid() == vandrel.pid(); })) << showLog();
    const NativeWindow window = *x11WindowSystem().activeWindow();

    closeThroughWindowManager(window);
    EXPECT_TRUE(waitFor([&] { return has(states(window), "_NET_WM_STATE_HIDDEN"); }))
        << "the window was not minimised\n"
        << showLog();
    EXPECT_TRUE(vandrel.running());

    // Starting Vandrel again brings the minimised window back.
    Child again({std::string(VANDREL_TEST_BIN) + "/vandrel"}, programEnvironment(log));
    EXPECT_TRUE(again.wait(60s).has_value());
    EXPECT_TRUE(waitFor([&] { return activePid() == vandrel.pid() && !has(states(window), "_NET_WM_STATE_HIDDEN"); }))
        << showLog();

    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(60s).has_value());
}

TEST(DesktopLive, TheAttachedBarStaysOutOfTheTaskbarWhenAWindowMakesTheProgramRegular) {
    // The bar as the attached panel makes it: a frameless tool window, floating, shown without activation.
    QWidget bar(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    bar.setAttribute(Qt::WA_ShowWithoutActivating);
    bar.resize(300, 52);
    x11WindowSystem().setFloating(bar.winId());
    bar.show();
    ASSERT_TRUE(waitFor([&] { return has(states(bar.winId()), "_NET_WM_STATE_SKIP_TASKBAR"); }));

    QMainWindow main;
    main.setWindowTitle("Vandrel");
    main.resize(400, 300);
    main.show();
    ASSERT_TRUE(waitFor([&] { return main.isVisible(); }));

    for (TaskbarPresence presence : {TaskbarPresence::shown, TaskbarPresence::trayOnly, TaskbarPresence::shown}) {
        taskbarPresencePort().set(presence);
        const bool mainSkips = presence == TaskbarPresence::trayOnly;
        EXPECT_TRUE(waitFor([&] { return has(states(main.winId()), "_NET_WM_STATE_SKIP_TASKBAR") == mainSkips; }));
        const std::vector<std::string> barStates = states(bar.winId());
        EXPECT_TRUE(has(barStates, "_NET_WM_STATE_SKIP_TASKBAR")) << "presence " << int(presence);
        EXPECT_TRUE(has(barStates, "_NET_WM_STATE_SKIP_PAGER")) << "presence " << int(presence);
        EXPECT_TRUE(has(barStates, "_NET_WM_STATE_ABOVE"));
    }
}

}  // namespace
}  // namespace vandrel

int main(int argc, char** argv) {
    return vandrel::testing::runTestsOnALiveDesktop(argc, argv, [](vandrel::testing::LiveDesktop& live) {
        vandrel::desktop = &live;
    });
}
