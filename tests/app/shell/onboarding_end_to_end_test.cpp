// The welcome window in the real object graph, offscreen: temporary home and XDG folders, the
// real renderer and bridge socket, a chromium entry with a data folder. The test clicks through
// as a user would, from the first start to "Done".

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/onboarding/onboarding_view_model.h"
#include "app/onboarding/practice_dialog_controller.h"
#include "app/onboarding/views/onboarding_view.h"
#include "app/onboarding/views/try_it_step_view.h"
#include "app/onboarding/views/welcome_step_views.h"
#include "design/widgets/status_label.h"
#include "app/shell/app_environment.h"
#include "app/shell/shell_runtime.h"
#include "app/shell/views/open_panel.h"
#include "platform/accessibility/fake_accessibility.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/json_settings_store.h"
#include "tests/app/onboarding/views/onboarding_screenshot.h"
#include "tests/support/named_child.h"
#include "tests/support/shown_onboarding_step.h"
#include "tests/support/qt_application.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Step = OnboardingFlow::Step;

using testing::namedChild;
using testing::ScopedVariable;

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds within) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > within.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void turn(std::chrono::milliseconds span) {
    waitUntil([] { return false; }, span);
}

// Taken once a step change's cross-fade has ended, so the picture shows the step itself.
void screenshot(QWidget* window, const QString& name) {
    waitUntil(
        [&] {
            // A finished fade deletes itself later, which plain event processing never reaches.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window->findChild<QWidget*>("fadingPicture") == nullptr;
        },
        2s);
    testing::saveScreenshot(*window, QStringLiteral("end-to-end-") + name);
}

// A page's connection saying hello on the bridge socket.
class HelloClient {
public:
    explicit HelloClient(const fs::path& socket) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        ok_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~HelloClient() { ::close(fd_); }
    bool sayHello() {
        char accepted = 0;
        if (!ok_ || ::read(fd_, &accepted, 1) != 1 || accepted != 'A') return false;
        const std::string hello = R"({"type":"hello","v":1,"extension":"test","browser":"chromium"})";
        const auto length = static_cast<std::uint32_t>(hello.size());
        std::string bytes(reinterpret_cast<const char*>(&length), sizeof length);
        bytes += hello;
        return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

QWidget* welcomeWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("onboarding") && window->isVisible()) return window;
    }
    return nullptr;
}

QWidget* mainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("main") && window->isVisible()) return window;
    }
    return nullptr;
}

class OnboardingEndToEndTest : public ::testing::Test {
protected:
    OnboardingEndToEndTest() {
        fs::create_directories(root_.path() / "data" / "applications");
        std::ofstream(root_.path() / "data" / "applications" / "chromium.desktop")
            << "[Desktop Entry]\nType=Application\nName=Chromium\nIcon=chromium\nExec=/bin/true %U\n";
        fs::create_directories(root_.path() / "config" / "chromium");
        settings_.releaseWrites();
    }

    fs::path socket() const { return root_.path() / "bridge.sock"; }

    QApplication& app_ = testing::application();
    testing::TempFolder root_;
    ScopedVariable home_{"HOME", root_.path().string()};
    ScopedVariable data_{"XDG_DATA_HOME", (root_.path() / "data").string()};
    ScopedVariable dataDirs_{"XDG_DATA_DIRS", (root_.path() / "system").string()};
    ScopedVariable config_{"XDG_CONFIG_HOME", (root_.path() / "config").string()};
    ScopedVariable cache_{"XDG_CACHE_HOME", (root_.path() / "cache").string()};
    fs::path settingsFile_ = root_.path() / "config" / "Vandrel" / "settings.json";
    MainExecutor executor_;
    JsonSettingsStore settings_{settingsFile_};
};

TEST_F(OnboardingEndToEndTest, FirstStartWalksToThePracticeAndFinishes) {
    auto environment = std::make_unique<AppEnvironment>(
        executor_, settings_,
        AppEnvironment::Options{.readyFolder = root_.path() / "cache" / "Vandrel" / "Ready",
                                .socketPath = socket(),
                                .appVersion = "test",
                                .requestQuit = {},
                                .peerCheck = [](int) { return true; },
                                // An X11 desktop with its accessibility bus: the other-apps step is shown.
                                .sessionFacts = SessionFacts{}});
    // The dialog watcher's part, until it joins the graph: asking turns the in-memory
    // desktop's accessibility on, and the watcher reports what it sees.
    FakeAccessibility desktop;
    desktop.setAvailability(AccessibilityReason::accessibilityOff);
    AccessibilityAccess& access = environment->accessibility();
    access.setIsGranted(false);
    access.promptSystem = [&desktop, &access] {
        desktop.requestPermission();
        access.setIsGranted(desktop.availability() == AccessibilityReason::available);
    };

    environment->runtime().start();
    environment->runtime().launch(LaunchRequest{});
    ASSERT_TRUE(waitUntil([] { return welcomeWindow() != nullptr; }, 2s));
    QWidget* window = welcomeWindow();
    // The view declares no meta-object of its own, so it is found by name, not by class.
    auto* view = dynamic_cast<OnboardingView*>(window->findChild<QWidget*>(QStringLiteral("onboardingView")));
    ASSERT_NE(view, nullptr) << "the welcome window has its content";
    OnboardingViewModel& model = environment->onboarding();
    auto pressMain = [&] {
        namedChild<QPushButton>(*view, "main")->click();
        turn(50ms);
    };
    screenshot(window, "1-welcome");

    // Welcome: Continue writes the autostart entry.
    pressMain();
    EXPECT_TRUE(fs::exists(root_.path() / "config" / "autostart" / "vandrel.desktop"));
    ASSERT_EQ(model.flow().step, Step::howItWorks);
    for (int page = 0; page < 3; ++page) {
        turn(800ms);
        screenshot(window, QStringLiteral("2-how-it-works-%1").arg(page));
        pressMain();
    }

    // Browser: the manifest is written for chromium, naming the real helper.
    ASSERT_EQ(model.flow().step, Step::browser);
    const fs::path manifest = root_.path() / "config" / "chromium" / "NativeMessagingHosts" /
                              "app.vandrel.browser.json";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(manifest); }, 5s));
    {
        std::ifstream in(manifest);
        const nlohmann::json written = nlohmann::json::parse(in);
        EXPECT_EQ(fs::path(written["path"].get<std::string>()).filename(), "vandrel-browser-helper");
    }
    turn(400ms);
    screenshot(window, "3-browser");
    HelloClient page(socket());
    ASSERT_TRUE(page.sayHello());
    ASSERT_TRUE(waitUntil([&] { return environment->browsers().anyConnected(); }, 3s));
    turn(300ms);
    screenshot(window, "3-browser-connected");
    EXPECT_EQ(model.flow().step, Step::browser);
    ASSERT_TRUE(waitUntil([&] { return model.flow().step == Step::otherApps; }, 3s)) << "on by itself";

    // Other apps: Turn On, then the permission arrives and the step moves on.
    turn(400ms);
    screenshot(window, "4-other-apps");
    pressMain();
    EXPECT_TRUE(desktop.permissionRequested());
    ASSERT_TRUE(model.flow().isAdvancePending());
    turn(100ms);
    auto* otherApps = testing::shownOnboardingStep<OtherAppsStepView>(*view);
    ASSERT_NE(otherApps, nullptr);
    auto* granted = dynamic_cast<StatusLabel*>(namedChild<QWidget>(*otherApps, "accessibilityOn"));
    ASSERT_NE(granted, nullptr);
    EXPECT_TRUE(granted->isVisibleTo(window));
    EXPECT_EQ(granted->text(), "Accessibility is on");
    screenshot(window, "4-other-apps-on");
    ASSERT_TRUE(waitUntil([&] { return model.flow().step == Step::tryIt; }, 3s));

    // The practice: the panel shows the practice folder; pick the sample and confirm.
    turn(400ms);
    screenshot(window, "5-try-it");
    pressMain();
    // The panel shows once the sample photo is made: its HEIC encode takes long on a busy machine.
    // The panel itself is made earlier, still showing the home folder.
    const auto practicePanel = [&] { return dynamic_cast<OpenPanel*>(environment->practiceDialog().panel()); };
    ASSERT_TRUE(waitUntil([&] { return practicePanel() && practicePanel()->isVisible(); }, 90s));
    auto* panel = practicePanel();
    const fs::path practiceFolder = environment->practiceDialog().practiceFolder();
    QTreeView* files = testing::namedChild<QTreeView>(*panel, "files");
    ASSERT_NE(files, nullptr);
    // The file list reads its folder on Qt's own thread: wait for it to reach the practice folder.
    const auto shownFolder = [&] {
        return fs::path(files->rootIndex().data(QFileSystemModel::FilePathRole).toString().toStdString());
    };
    EXPECT_TRUE(waitUntil([&] { return shownFolder() == practiceFolder; }, 10s)) << shownFolder();
    QModelIndex sample;
    ASSERT_TRUE(waitUntil(
        [&] {
            QAbstractItemModel* entries = files->model();
            for (int row = 0; row < entries->rowCount(files->rootIndex()); ++row) {
                const QModelIndex index = entries->index(row, 0, files->rootIndex());
                if (index.data().toString() == QLatin1String(PracticeDialogController::sampleFileName)) sample = index;
            }
            return sample.isValid();
        },
        5s));
    files->setCurrentIndex(sample);
    ASSERT_TRUE(waitUntil([&] { return testing::namedChild<QPushButton>(*panel, "confirm")->isEnabled(); }, 60s));
    ASSERT_TRUE(waitUntil([&] { return environment->practiceBar().confirmTitle() == "Convert & Upload"; }, 60s));
    testing::namedChild<QPushButton>(*panel, "confirm")->click();
    ASSERT_TRUE(
        waitUntil([&] { return model.practice().kind == OnboardingViewModel::PracticeState::Kind::accepted; }, 60s))
        << "practice state " << static_cast<int>(model.practice().kind) << ": " << model.practice().text;
    EXPECT_EQ(fs::path(model.practice().name).extension(), ".jpg");
    EXPECT_LE(model.practice().bytes, 50'000);
    turn(100ms);
    auto* tryIt = testing::shownOnboardingStep<TryItStepView>(*view);
    ASSERT_NE(tryIt, nullptr);
    EXPECT_EQ(namedChild<QLabel>(*tryIt, "practiceTitle")->text(), "Accepted");
    screenshot(window, "5-try-it-accepted");
    EXPECT_FALSE(fs::exists(practiceFolder));
    const fs::path ready = root_.path() / "cache" / "Vandrel" / "Ready";
    EXPECT_TRUE(!fs::exists(ready) || fs::is_empty(ready)) << "the rendered results are gone";

    // Continue, then Done: the window closes, onboarding is stored, no main window.
    pressMain();
    ASSERT_EQ(model.flow().step, Step::done);
    screenshot(window, "6-done");
    pressMain();
    ASSERT_TRUE(waitUntil([] { return welcomeWindow() == nullptr; }, 2s));
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_TRUE(environment->preferences().didFinishOnboarding());
    EXPECT_TRUE(waitUntil(
        [&] {
            std::ifstream in(settingsFile_);
            const nlohmann::json stored = nlohmann::json::parse(in, nullptr, false);
            return stored.is_object() && stored.value("didFinishOnboarding", false);
        },
        3s))
        << "didFinishOnboarding is in the settings file";
    environment->runtime().stop();
    environment.reset();
    turn(50ms);
}

}  // namespace
}  // namespace vandrel
