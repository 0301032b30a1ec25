// The shell's small views, offscreen: the drag handle's gesture and look, the
// file panels' modality, and pictures of the handle and of our Open panel.

#include <gtest/gtest.h>

#include "tests/support/named_child.h"
#include "tests/support/qt_application.h"

#include <QApplication>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "app/shell/attached_bar_panel.h"
#include "app/shell/views/app_windows.h"
#include "app/shell/views/attached_bar_window.h"
#include "design/widgets/drag_handle.h"
#include "platform/file_panels/qt_file_panels.h"
#include "app/shell/views/open_panel.h"
#include "app/shell/views/tray_icon.h"
#include "bar/views/bar_actions_view.h"
#include "bar/views/bar_view.h"
#include "bar/views/chip_button.h"
#include "platform/async/manual_executor.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/named_child.h"
#include "tests/support/sample_facts.h"

namespace vandrel {
namespace {

using testing::application;

std::filesystem::path artifacts() {
    const std::filesystem::path folder = std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    return folder;
}

void send(QWidget& widget, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

class DragHandleTest : public ::testing::Test {
protected:
    DragHandleTest() {
        application();
        handle_.setCount(2);
        handle_.setDragEnabled(true);
        handle_.setUrls([this] {
            ++asked_;
            return files_;
        });
        handle_.setFinished([this](bool dropped) { finished_.push_back(dropped); });
        handle_.setStartDrag([this](const std::vector<std::filesystem::path>& files) {
            drags_.push_back(files);
            return dropAccepted_;
        });
        handle_.resize(handle_.sizeHint());
    }

    DragHandle handle_;
    std::vector<std::filesystem::path> files_ = {"/tmp/a.jpg", "/tmp/b.jpg"};
    std::vector<std::vector<std::filesystem::path>> drags_;
    std::vector<bool> finished_;
    bool dropAccepted_ = true;
    int asked_ = 0;
};

TEST_F(DragHandleTest, TwoPixelsStartNothingFourStartOneDragPerPress) {
    send(handle_, QEvent::MouseButtonPress, {10, 10});
    send(handle_, QEvent::MouseMove, {12, 10});
    EXPECT_TRUE(drags_.empty());
    send(handle_, QEvent::MouseMove, {10, 14});
    send(handle_, QEvent::MouseMove, {20, 20});
    EXPECT_EQ(drags_.size(), 1u);
    EXPECT_EQ(drags_[0], files_);
    EXPECT_EQ(finished_, (std::vector<bool>{true}));
    send(handle_, QEvent::MouseButtonRelease, {20, 20});

    dropAccepted_ = false;
    send(handle_, QEvent::MouseButtonPress, {10, 10});
    send(handle_, QEvent::MouseMove, {15, 10});
    EXPECT_EQ(drags_.size(), 2u);
    EXPECT_EQ(finished_, (std::vector<bool>{true, false})) << "a refused drop reports false";
}

TEST_F(DragHandleTest, NoFilesOrADisabledHandleStartNothing) {
    files_.clear();
    send(handle_, QEvent::MouseButtonPress, {10, 10});
    send(handle_, QEvent::MouseMove, {20, 10});
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(drags_.empty());
    EXPECT_TRUE(finished_.empty());

    files_ = {"/tmp/a.jpg"};
    handle_.setDragEnabled(false);
    send(handle_, QEvent::MouseButtonPress, {10, 10});
    send(handle_, QEvent::MouseMove, {20, 10});
    EXPECT_TRUE(drags_.empty());
    EXPECT_EQ(static_cast<QGraphicsOpacityEffect*>(handle_.graphicsEffect())->opacity(), 0.5);
    EXPECT_NE(handle_.cursor().shape(), Qt::OpenHandCursor);
    handle_.setDragEnabled(true);
    EXPECT_EQ(handle_.cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(DragHandleTest, IconsStackFourPixelsApartUpToTheFifth) {
    std::vector<int> offsets;
    for (std::size_t i = 0; i < 7; ++i) offsets.push_back(DragHandle::iconOffset(i));
    EXPECT_EQ(offsets, (std::vector<int>{0, 4, 8, 12, 16, 16, 16}));
}

TEST_F(DragHandleTest, TheLabelCountsFiles) {
    handle_.setCount(1);
    EXPECT_EQ(handle_.accessibleName(), "Drag result, 1 file");
    handle_.setCount(0);
    EXPECT_EQ(handle_.accessibleName(), "Drag result, 0 files");
    handle_.setCount(12);
    EXPECT_EQ(handle_.accessibleName(), "Drag result, 12 files");

    QWidget strip;
    strip.setStyleSheet("background: white;");
    auto* layout = new QVBoxLayout(&strip);
    auto* enabled = new DragHandle(&strip);
    enabled->setCount(3);
    enabled->setDragEnabled(true);
    auto* single = new DragHandle(&strip);
    single->setCount(0);
    single->setDragEnabled(false);
    layout->addWidget(enabled);
    layout->addWidget(single);
    strip.resize(220, 90);
    strip.show();
    EXPECT_TRUE(strip.grab().save(QString::fromStdString((artifacts() / "drag_handle.png").string())));
}

TEST(FilePanels, AreWindowModalOnAnActiveWindowAndFreeStandingWithout) {
    application();
    QFileDialog* alone = chooseFiles(std::nullopt, "Add files", [](auto) {});
    EXPECT_EQ(alone->parentWidget(), nullptr);
    EXPECT_EQ(alone->windowModality(), Qt::NonModal);
    EXPECT_EQ(alone->fileMode(), QFileDialog::ExistingFiles);
    alone->reject();

    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    std::optional<std::filesystem::path> folder = std::filesystem::path("/unset");
    QFileDialog* sheet = chooseSaveFolder(std::filesystem::path("/tmp"), [&](auto chosen) { folder = chosen; });
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowTitle(), "Choose where to save the files");
    EXPECT_EQ(sheet->labelText(QFileDialog::Accept), "Save");
    sheet->reject();
    EXPECT_EQ(folder, std::nullopt) << "a cancelled panel gives nothing";

    std::vector<std::filesystem::path> files = {"/unset"};
    QFileDialog* typed = chooseFiles(QStringList{"image/png"}, "Add files", [&](auto chosen) { files = chosen; });
    ASSERT_EQ(typed->nameFilters().size(), 2);
    EXPECT_EQ(typed->nameFilters().front(), QStringLiteral("All supported files (*.png)"));
    EXPECT_EQ(typed->nameFilters().back(), QMimeDatabase().mimeTypeForName("image/png").comment() + " (*.png)");
    EXPECT_EQ(typed->labelText(QFileDialog::Accept), "Add");
    typed->reject();
    EXPECT_TRUE(files.empty());
}

TEST(ScreenFit, WindowsShrinkAndMoveToLieWhollyOnTheScreen) {
    const QMargins frame(2, 30, 2, 4);
    struct Case {
        const char* what;
        QRect available;
        QSize wanted;
        std::optional<QPoint> kept;
        ScreenFit expected;
    };
    const std::vector<Case> cases = {
        {"room enough: centred at the size wanted",
         {0, 0, 1920, 1080},
         {960, 644},
         std::nullopt,
         {{960, 644}, {960, 620}, {478, 201}}},
        {"scale 2 on 1920x1080: cut to the screen, at its top",
         {0, 0, 960, 540},
         {960, 644},
         std::nullopt,
         {{956, 506}, {956, 506}, {0, 0}}},
        {"1366x768 at 125 % below a top panel",
         {0, 27, 1093, 587},
         {960, 644},
         std::nullopt,
         {{960, 553}, {960, 553}, {64, 27}}},
        {"a kept place that fits stays",
         {0, 0, 1920, 1080},
         {960, 644},
         QPoint(100, 80),
         {{960, 644}, {960, 620}, {100, 80}}},
        {"a kept place off the screen comes back",
         {0, 0, 1366, 768},
         {960, 644},
         QPoint(900, -40),
         {{960, 644}, {960, 620}, {402, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitOnScreen(c.available, c.wanted, QSize(960, 620), frame, c.kept), c.expected) << c.what;
    }
}

TEST(QuitQuestion, AsksOnlyWithAnUnsavedResult) {
    int asked = 0;
    EXPECT_TRUE(confirmQuit(false, [&] { return ++asked, 1; }));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(confirmQuit(true, [&] { return ++asked, 1; }));
    EXPECT_TRUE(confirmQuit(true, [&] { return ++asked, 0; }));
    EXPECT_EQ(asked, 2);
}

TEST(OpenPanelPicture, ShowsTheMessageFilesAndAccessory) {
    application();
    const std::filesystem::path folder = artifacts() / "open-panel-folder";
    std::filesystem::create_directories(folder / "Holiday");
    for (const char* name : {"beach.png", "notes.txt", "scan.pdf"}) std::ofstream(folder / name) << "x";
    std::ofstream(folder / "scan.pdf") << std::string(2500, 'x');
    auto* accessory = new QWidget;
    accessory->setStyleSheet("background: #e8eefc; border-radius: 10px;");
    OpenPanel panel(accessory);
    panel.setDelegate({.shouldEnable = [](const std::filesystem::path& path) { return path.extension() != ".txt"; },
                       .selectionChanged = {},
                       .validate = {},
                       .ended = {}});
    panel.setMessage("Choose a file to upload to example.com");
    panel.setPrompt("Convert & Upload");
    panel.present();
    panel.showFolder(QString::fromStdString(folder.string()));
    const QString notes = QString::fromStdString((folder / "notes.txt").string());
    const QString scan = QString::fromStdString((folder / "scan.pdf").string());
    const QString beach = QString::fromStdString((folder / "beach.png").string());
    for (int turn = 0; turn < 300 && !(panel.isShownEnabled(beach) && panel.isShownEnabled(scan)); ++turn) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const QString holiday = QString::fromStdString((folder / "Holiday").string());
    for (int turn = 0; turn < 300 && !panel.isShownEnabled(holiday); ++turn) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(panel.isShownEnabled(holiday)) << "folders stay enabled";
    EXPECT_FALSE(panel.isShownEnabled(notes));
    // Sizes read as the bar writes them.
    EXPECT_EQ(panel.shownSize(notes), "1 B");
    EXPECT_EQ(panel.shownSize(scan), "2.5 KB");
    EXPECT_EQ(testing::namedChild<QPushButton>(panel, "confirm")->text(), "Convert && Upload");
    EXPECT_TRUE(testing::namedChild<QLineEdit>(panel, "path")->hasFocus() || !panel.isActiveWindow());
    EXPECT_TRUE(panel.grab().save(QString::fromStdString((artifacts() / "open_panel.png").string())));
    panel.cancel();
}

// The attached bar under another program's dialog: a frameless tool window shown without
// activation, placed below the dialog, its card as wide as the dialog.
TEST(AttachedBarWindow, FloatsBelowTheDialogWithoutTakingActivation) {
    application();
    using namespace std::chrono_literals;
    ManualExecutor executor;
    auto renderer = std::make_shared<testing::FakeRenderer>();
    const std::filesystem::path photo = "/pictures/IMG_2041.heic";
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 3'400'000, 4032, 3024, true);
    BarViewModel bar(executor, renderer, SuggestionDefaults{.removeLocation = true}, 120ms, 1s);
    bar.begin(Destination::app("zenity"), UploadRules::noRules());
    bar.select({photo});
    executor.advance(10s);

    int confirmed = 0;
    int closed = 0;
    auto owned = std::make_unique<QtAttachedPanelWindow>(
        bar, [&] { ++confirmed; }, [&] { ++closed; });
    QtAttachedPanelWindow* window = owned.get();
    AttachedBarPanel panel(executor, std::move(owned));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const Rect dialog{double(screen.x() + 40), double(screen.y() + 30), 720, 420};
    panel.show(dialog);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    QWidget* widget = window->widget();
    ASSERT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(widget->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(widget->size(), QSize(720, 168));
    EXPECT_EQ(widget->pos(), QPoint(screen.x() + 40, screen.y() + 30 + 420 + 6));
    EXPECT_EQ(window->card()->width(), 720);
    EXPECT_EQ(window->card()->effectiveSurface(), BarSurface::solid) << "no compositor offscreen";

    BarActionsView* actions = window->card()->bar()->actions();
    auto* close = testing::namedChild<ChipButton>(*actions, "closeButton");
    ASSERT_TRUE(close);
    close->click();
    EXPECT_EQ(closed, 1);
    auto* confirm = testing::namedChild<ChipButton>(*actions, "confirmButton");
    ASSERT_TRUE(confirm);
    confirm->click();
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString((artifacts() / "attached_bar.png").string())));

    panel.hide();
    EXPECT_FALSE(widget->isVisible());
}

}  // namespace
}  // namespace vandrel
