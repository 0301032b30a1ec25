// One real drag on a private X server: xdotool presses on the Fix files drag
// handle of the real main window and drops on a window of the test, which
// must receive the result's file URL; the result then counts as handed over.

#include <gtest/gtest.h>

#include <vips/vips8>

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include "app/main_window/views/workbench_view.h"
#include "app/shell/app_environment.h"
#include "app/shell/shell_runtime.h"
#include "app/shell/main_window_graph.h"
#include "design/widgets/drag_handle.h"
#include "engines/picture/picture_libraries.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/private_home.h"
#include "tests/support/x_display.h"
#include "tests/support/named_child.h"
#include "tests/support/wait_until.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > testing::guarded(limit).count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A window that takes dropped files and keeps their URLs.
class DropTarget final : public QWidget {
public:
    DropTarget() {
        setAcceptDrops(true);
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setAutoFillBackground(true);
    }
    QList<QUrl> received;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        received = event->mimeData()->urls();
        event->acceptProposedAction();
    }
};

TEST(MainWindowLiveDrag, TheHandleDeliversTheResultsFileURLToAnotherWindow) {
    if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is missing (scripts/install-deps)";
    testing::PrivateHome root;
    initializePictureLibraries();
    const fs::path photo = root.path() / "photo.jpg";
    testing::writeFile(photo, testing::withLocation(testing::saveAs(testing::noisyPhoto(320, 240, 20.0), "jpegsave")));

    MainExecutor executor;
    InMemorySettingsStore settings;
    auto environment = std::make_unique<AppEnvironment>(
        executor, settings,
        AppEnvironment::Options{.readyFolder = root.path() / "cache/Vandrel/Ready",
                                .socketPath = root.path() / "bridge.sock",
                                .appVersion = "test",
                                .requestQuit = {},
                                .peerCheck = [](int) { return false; }});
    environment->preferences().setDidFinishOnboarding(true);
    environment->coordinator().handleOpenedURLs({photo.string()});
    WorkbenchView* page = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "main")
            page = dynamic_cast<WorkbenchView*>(window->findChild<QWidget*>("workbench"));
    }
    ASSERT_NE(page, nullptr);
    WorkbenchViewModel& workbench = environment->mainWindow().workbench;
    ASSERT_TRUE(waitFor(
        [&] { return testing::namedChild<DragHandle>(*page, "dragHandle")->isDragEnabled() && page->isVisible(); },
        60s));
    ASSERT_TRUE(environment->runtime().hasUnsavedResult());
    const fs::path result = workbench.currentReadyFiles().front().location;

    DropTarget target;
    target.setGeometry(QGuiApplication::primaryScreen()->geometry().right() - 150, 40, 140, 140);
    target.show();
    ASSERT_TRUE(waitFor([&] { return target.isVisible(); }, 60s));
    waitFor([] { return false; }, 300ms);  // both windows mapped and painted

    DragHandle* handle = testing::namedChild<DragHandle>(*page, "dragHandle");
    const QPoint from = handle->mapToGlobal(handle->rect().center());
    const QPoint to = target.mapToGlobal(target.rect().center());
    auto point = [](QPoint at) { return QStringList{QString::number(at.x()), QString::number(at.y())}; };
    QStringList steps = QStringList{"mousemove"} + point(from) +
                        QStringList{"sleep", "0.3", "mousedown", "1", "sleep", "0.2", "mousemove"} +
                        point(from + QPoint(12, 0)) + QStringList{"sleep", "0.3", "mousemove"} + point(to) +
                        QStringList{"sleep", "0.4", "mousemove"} + point(to + QPoint(4, 4)) +
                        QStringList{"sleep", "0.4", "mouseup", "1"};
    QProcess xdotool;
    xdotool.start("/usr/bin/xdotool", steps);
    ASSERT_TRUE(xdotool.waitForStarted(5000));
    EXPECT_TRUE(waitFor([&] { return !target.received.isEmpty(); }, 60s));
    waitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 10s);

    ASSERT_EQ(target.received.size(), 1);
    EXPECT_EQ(target.received.front(), QUrl::fromLocalFile(QString::fromStdString(result.string())));
    EXPECT_TRUE(waitFor([&] { return !environment->runtime().hasUnsavedResult(); }, 60s))
        << "the dropped result is handed over";
    environment.reset();
}

}  // namespace
}  // namespace vandrel

// Its own X server, so that the drag is a real one of the window system.
int main(int argc, char** argv) {
    vandrel::testing::XDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // No session bus of its own: GSettings' dconf backend would find the bus gone and end the process
    // with SIGTERM (the program itself turns that signal into a clean stop). Settings in memory here.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
