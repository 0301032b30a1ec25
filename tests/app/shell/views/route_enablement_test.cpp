// The object graph pushes the pause to every connected page: one status frame per
// client with the new value; with no bridge nothing is pushed.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/shell/app_environment.h"
#include "app/shell/shell_runtime.h"
#include "app/shell/views/tray_icon.h"
#include "browser/framing.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "tests/support/private_home.h"
#include "tests/support/qt_application.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A page's connection that said hello; reads its status frames.
class Page {
public:
    // Connects, waits for the byte 'A', then sends the hello. `ok_` carries through each step, so
    // it is true only if the whole exchange worked. The read blocks without turning the event
    // loop, so the accepting side has to answer from another thread.
    explicit Page(const std::filesystem::path& socket) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path longer than `sun_path` is cut to fit and still terminated; it then names another
        // file and the connect fails.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        ok_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        char accepted = 0;
        ok_ = ok_ && ::read(fd_, &accepted, 1) == 1 && accepted == 'A';
        const std::string hello = R"({"type":"hello","v":1,"extension":"test"})";
        const auto length = static_cast<std::uint32_t>(hello.size());
        // A frame is a four-byte length in the machine's own byte order, followed by the JSON.
        // This hello is 41 bytes long, so 45 bytes go out in one write.
        std::string bytes(reinterpret_cast<const char*>(&length), sizeof length);
        bytes += hello;
        ok_ = ok_ && ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // The connection lasts as long as the object, so a page stays a client of the bridge until its
    // test ends.
    ~Page() { ::close(fd_); }
    bool ok() const { return ok_; }

    // Status frames that arrive while the event loop turns for `span`.
    std::vector<json> statuses(std::chrono::milliseconds span) {
        std::vector<json> frames;
        QElapsedTimer timer;
        timer.start();
        // Runs for the whole span even after a frame has come, so a count of one also shows that
        // no second frame followed. Each round gives the application's events up to 10 ms and then
        // waits up to 5 ms for the socket.
        while (timer.elapsed() < span.count()) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd watched{fd_, POLLIN, 0};
            if (::poll(&watched, 1, 5) != 1) continue;
            FrameRead read = readFrame(fd_, 2'097'152);
            // Without a payload there is nothing more to parse; the frames gathered so far are
            // returned.
            if (!read.payload) break;
            json frame = json::parse(*read.payload);
            // Other frame types are read and dropped, so callers can compare the count directly.
            if (frame["type"] == "status") frames.push_back(frame);
        }
        return frames;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// The dialog watcher's calls, as the other-apps route makes them.
struct WatcherCalls {
    // In the order made. The log is shared between the fixture and the watcher, so it can still be
    // read after the watcher is gone.
    std::vector<std::string> calls;
    // Filled in when the environment makes its watcher; a test calls it to play the watcher's part
    // and report an event.
    std::function<void(const OtherAppsRoute::Event&)> onEvent;

    // Searches from the newest call back, passing over the exclusions that follow a switch. With
    // no switch at all the result is empty and compares unequal to either word.
    std::optional<std::string> lastSwitch() const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (*it == "enabled" || *it == "disabled") return *it;
        }
        return std::nullopt;
    }
    std::optional<std::string> lastStartingWith(std::string_view prefix) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->starts_with(prefix)) return *it;
        }
        return std::nullopt;
    }
};

// Does none of the real work: each call becomes a line of text in the shared log, so tests can
// check both which calls came and in what order.
class RecordingWatcher final : public OtherAppsRoute::Watcher {
public:
    explicit RecordingWatcher(std::shared_ptr<WatcherCalls> log) : log_(std::move(log)) {}
    void start() override { log_->calls.push_back("start"); }
    void stop() override { log_->calls.push_back("stop"); }
    void interruptReads() override { log_->calls.push_back("interruptReads"); }
    void setEnabled(bool enabled) override { log_->calls.push_back(enabled ? "enabled" : "disabled"); }
    void setExclusions(AppExclusions exclusions) override {
        std::string text = "exclusions";
        // Only ids outside the standard set are written, so expected texts need not repeat that
        // set. With no extra apps the entry is the bare word "exclusions".
        for (const std::string& id : exclusions.bundleIDs) {
            if (!AppExclusions::standard().contains(id)) text += " " + id;
        }
        log_->calls.push_back(text);
    }
    void requestPermission() override { log_->calls.push_back("requestPermission"); }
    void raiseDialog() override { log_->calls.push_back("raiseDialog"); }
    void handOff(std::filesystem::path, bool, Handoff::StillCurrent,
                 std::function<void(HandoffOutcome)> completion) override {
        // Answers at once, inside the call, with a failure; a caller is never left waiting for its
        // completion.
        completion(HandoffOutcome::notDelivered(HandoffOutcome::Problem::dialogNotFocused));
    }

private:
    std::shared_ptr<WatcherCalls> log_;
};

// Keeps going for 50 ms rather than making one pass, so that work which queues further work is
// also done before a test looks at the log.
void turnEventLoop() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 50) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

class RouteEnablementTest : public ::testing::Test {
protected:
    // Every environment made in one test shares the same home, settings store and watcher log.
    // What an earlier one wrote is still there for the next, which is why the test that loops over
    // cases clears the log itself.
    std::unique_ptr<AppEnvironment> makeEnvironment() {
        return std::make_unique<AppEnvironment>(
            executor_, settings_,
            AppEnvironment::Options{.readyFolder = root_.path() / "ready",
                                    .socketPath = socket(),
                                    .appVersion = "test",
                                    .requestQuit = {},
                                    .peerCheck = [](int) { return true; },
                                    .makeWatcher =
                                        [log = watcher_](AppExclusions,
                                                         std::function<void(const OtherAppsRoute::Event&)> onEvent) {
                                            // The callback goes into the log and not into the
                                            // watcher, because the tests hold only the log.
                                            log->onEvent = std::move(onEvent);
                                            return std::make_shared<RecordingWatcher>(log);
                                        },
                                    .accessibilityActor = &executor_});
    }
    std::filesystem::path socket() const { return root_.path() / "bridge.sock"; }

    // Comes first so that the application object exists before the other members are built.
    QApplication& app_ = testing::application();
    testing::PrivateHome root_;
    MainExecutor executor_;
    InMemorySettingsStore settings_;
    std::shared_ptr<WatcherCalls> watcher_ = std::make_shared<WatcherCalls>();
};

// Only the switch on without a pause gives "enabled"; the other three combinations must all end in
// "disabled".
TEST_F(RouteEnablementTest, TheRouteSwitchAndThePauseDecideTheWatcher) {
    struct Case {
        bool switchOn;
        bool paused;
        const char* watcher;
    };
    const Case cases[] = {
        {true, false, "enabled"},
        {true, true, "disabled"},
        {false, false, "disabled"},
        {false, true, "disabled"},
    };
    for (const Case& c : cases) {
        auto environment = makeEnvironment();
        // The switch is set before the start and the pause only after it, so a case covers both
        // the state read at start and a later change.
        environment->preferences().setOtherAppsRouteOn(c.switchOn);
        environment->runtime().start();
        turnEventLoop();
        EXPECT_EQ(watcher_->calls.front(), "start");
        if (c.paused) environment->pause().pause(3600);
        turnEventLoop();
        EXPECT_EQ(watcher_->lastSwitch(), c.watcher) << "switch " << c.switchOn << ", paused " << c.paused;
        // "exclusions" is ten letters long. As the log's last entry, it shows that the list is
        // sent after the switch and not before it.
        EXPECT_EQ(watcher_->calls.back().substr(0, 10), "exclusions") << "each switch comes with the exclusions";
        environment->runtime().stop();
        // The old environment goes, and the loop turns, before the log is cleared. Calls made
        // while shutting down would otherwise land in the next case, where the first entry has to
        // be "start".
        environment.reset();
        turnEventLoop();
        watcher_->calls.clear();
    }
}

TEST_F(RouteEnablementTest, ResumingTurnsTheWatcherBackOnOnlyWithTheSwitchOn) {
    auto environment = makeEnvironment();
    environment->runtime().start();
    environment->pause().pause(3600);
    // No turn of the event loop lies between pause and resume, yet both must reach the watcher:
    // the expected list has "disabled" between the two "enabled" entries.
    environment->pause().resume();
    turnEventLoop();
    std::vector<std::string> switches;
    for (const std::string& call : watcher_->calls) {
        if (call == "enabled" || call == "disabled") switches.push_back(call);
    }
    EXPECT_EQ(switches, (std::vector<std::string>{"enabled", "disabled", "enabled"}));

    environment->preferences().setOtherAppsRouteOn(false);
    environment->runtime().applyRouteEnablement();  // what the settings' route change does
    environment->pause().pause(3600);
    environment->pause().resume();
    turnEventLoop();
    EXPECT_EQ(watcher_->lastSwitch(), "disabled") << "resumed with the switch off";
}

TEST_F(RouteEnablementTest, ExcludedAppsReachTheWatcherWithTheStandardOnes) {
    auto environment = makeEnvironment();
    environment->runtime().start();
    // Given with org.gimp.GIMP first but expected with gedit first: the order in which the apps
    // were entered does not survive to the watcher.
    environment->preferences().setExcludedApps({"org.gimp.GIMP", "gedit"});
    environment->runtime().applyRouteEnablement();
    turnEventLoop();
    EXPECT_EQ(watcher_->lastStartingWith("exclusions"), "exclusions gedit org.gimp.GIMP");
}

TEST_F(RouteEnablementTest, PermissionReportsAndRequestsGoThroughTheRoute) {
    auto environment = makeEnvironment();
    environment->runtime().start();
    turnEventLoop();
    // Calling an empty `std::function` throws, so the test stops here if no callback was handed
    // over.
    ASSERT_TRUE(watcher_->onEvent);
    EXPECT_FALSE(environment->accessibility().isGranted());
    watcher_->onEvent(DialogWatcher::Permission{true});
    turnEventLoop();
    EXPECT_EQ(environment->accessibility().isGranted(), true);

    environment->accessibility().request();
    turnEventLoop();
    EXPECT_EQ(watcher_->calls.back(), "requestPermission") << "the first request prompts through the watcher";
    EXPECT_TRUE(environment->preferences().didPromptAccessibility());
}

// A left click on the tray icon opens its menu, as a right click does.
TEST_F(RouteEnablementTest, ALeftClickOnTheTrayIconOpensTheMenu) {
    auto environment = makeEnvironment();
    environment->runtime().start();
    ASSERT_NE(environment->runtime().tray(), nullptr);
    QMenu* menu = environment->runtime().tray()->menu();
    EXPECT_FALSE(menu->isVisible());
    // The `Context` reason is the right click; our code must leave the menu closed for it, while
    // `Trigger` below has to open it.
    environment->runtime().tray()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(menu->isVisible()) << "the right click's menu is the tray host's to show";
    environment->runtime().tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(menu->isVisible());
    // Closes the popup so that it is not left open when the test ends.
    menu->hide();
}

// A tray menu here takes no keys, so it shows none; the icon's tip tells of a pause and its end.
TEST_F(RouteEnablementTest, TheTrayMenuShowsNoShortcutsAndTheTipTellsOfAPause) {
    auto environment = makeEnvironment();
    environment->runtime().start();
    TrayIcon* tray = environment->runtime().tray();
    ASSERT_NE(tray, nullptr);
    for (QAction* action : tray->menu()->actions()) {
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    }
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Vandrel"));
    environment->pause().pause(3600);
    turnEventLoop();
    const QStringList lines = tray->toolTip().split('\n');
    // Asserted, not just expected, because the lines are indexed next. Paused, the tip reads
    // "Vandrel", a line break, then "Paused until" and the time.
    ASSERT_EQ(lines.size(), 2) << tray->toolTip().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Vandrel"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Paused until "))) << lines[1].toStdString();
    // Relies on the status line being the menu's first action.
    EXPECT_EQ(lines[1], tray->menu()->actions().front()->text()) << "the menu's own status line";
    environment->pause().resume();
    turnEventLoop();
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Vandrel"));
}

TEST_F(RouteEnablementTest, PausingAndResumingPushOneStatusFramePerPage) {
    auto environment = makeEnvironment();
    environment->runtime().start();
    Page first(socket());
    Page second(socket());
    ASSERT_TRUE(first.ok() && second.ok());
    // Takes the answer to the hello out of the socket, so that later counts hold only what the
    // pause pushed. The 300 ms spent here also turn the loop for the second page, which therefore
    // needs only 50 ms.
    ASSERT_EQ(first.statuses(300ms).size(), 1u) << "the hello's own status";
    ASSERT_EQ(second.statuses(50ms).size(), 1u);

    environment->pause().pause(3600);
    for (Page* page : {&first, &second}) {
        // While the first page is being read, the second page's frame waits in its own socket, so
        // reading them one after the other loses nothing.
        std::vector<json> frames = page->statuses(300ms);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0]["paused"], true);
    }
    environment->pause().resume();
    for (Page* page : {&first, &second}) {
        std::vector<json> frames = page->statuses(300ms);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0]["paused"], false);
    }
}

TEST_F(RouteEnablementTest, WithoutABridgeNothingIsPushedAndNothingStarts) {
    // An ordinary file at the socket's path keeps the bridge from starting, while the rest of the
    // runtime still starts.
    std::ofstream(socket()) << "in the way";
    auto environment = makeEnvironment();
    environment->runtime().start();
    EXPECT_FALSE(environment->browserRoute().isBridgeRunning());
    environment->pause().pause(3600);
    environment->pause().resume();
    EXPECT_FALSE(environment->browserRoute().isBridgeRunning()) << "enablement does not start the bridge";
}

}  // namespace
}  // namespace vandrel
