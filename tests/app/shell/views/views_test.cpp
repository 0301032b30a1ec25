// The shell's small views, offscreen: the drag handle's gesture and look, the
// file panels' modality, and pictures of the handle and of our Open panel.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/named_child.h"
#include "tests/support/qt_application.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QDir>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/shell/attached_bar_panel.h"
#include "app/shell/other_apps_route.h"
#include "app/shell/views/app_windows.h"
#include "app/shell/views/attached_bar_window.h"
#include "design/widgets/drag_handle.h"
#include "platform/file_panels/mount_places.h"
#include "platform/file_panels/qt_file_panels.h"
#include "app/shell/views/open_panel.h"
#include "app/shell/views/tray_icon.h"
#include "bar/views/bar_actions_view.h"
#include "bar/views/bar_view.h"
#include "bar/views/chip_button.h"
#include "bar/views/file_card_view.h"
#include "design/tokens.h"
#include "design/widgets/widget_support.h"
#include "platform/async/manual_executor.h"
#include "platform/log/log.h"
#include "platform/settings/in_memory_settings_store.h"
#include "platform/window_system/fake_window_system.h"
#include "tests/support/cut_texts.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/looks.h"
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
    QFileDialog* alone = chooseFiles(std::nullopt, std::nullopt, "Add files", [](auto) {});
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
    QFileDialog* typed = chooseFiles(std::filesystem::path("/tmp"), std::vector<QStringList>{{"png"}}, "Add files",
                                     [&](auto chosen) { files = chosen; });
    ASSERT_EQ(typed->nameFilters().size(), 2);
    EXPECT_EQ(typed->nameFilters().front(), QStringLiteral("All supported files (*.png)"));
    EXPECT_EQ(typed->nameFilters().back(), QMimeDatabase().mimeTypeForName("image/png").comment() + " (*.png)");
    EXPECT_EQ(typed->directory().absolutePath(), QStringLiteral("/tmp"));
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

// The welcome window is 560 by 480 at the standard font and grows with a larger desktop font, so
// that its pages keep fitting without scrolling.
TEST(WelcomeWindow, GrowsWithTheDesktopFont) {
    testing::application();
    const QFont before = QApplication::font();
    QFont standard(QStringLiteral("DejaVu Sans"));
    standard.setPixelSize(13);
    QApplication::setFont(standard);
    InMemorySettingsStore settings;
    QtWindowFactory factory(settings, {});
    auto welcomeSize = [&] {
        std::unique_ptr<AppWindow> window = factory.make(WindowKind::onboarding, {});
        QSize size;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("onboarding")) size = widget->size();
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return size;
    };
    EXPECT_EQ(welcomeSize(), QSize(560, 480));
    {
        const testing::LookScope look(testing::largeFontLook);
        const QSize large = welcomeSize();
        EXPECT_GT(large.width(), 560);
        EXPECT_GT(large.height(), 480);
    }
    QApplication::setFont(before);
}

// Ctrl+W closes the welcome window and Ctrl+Q quits, as they do in the main window.
TEST(WelcomeWindow, CtrlWClosesItAndCtrlQQuits) {
    testing::application();
    InMemorySettingsStore settings;
    int quits = 0;
    MainWindowCommands commands;
    commands.quit = [&] { ++quits; };
    QtWindowFactory factory(settings, commands);
    struct Case {
        Qt::Key key;
        int closing, quits;
        bool visible;
    };
    for (const Case& c : {Case{Qt::Key_W, 1, 0, false}, Case{Qt::Key_Q, 0, 1, true}}) {
        SCOPED_TRACE(QKeySequence(Qt::CTRL | c.key).toString().toStdString());
        quits = 0;
        int closing = 0;
        std::unique_ptr<AppWindow> window = factory.make(WindowKind::onboarding, [&] { ++closing; });
        window->present();
        QWidget* shown = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("onboarding") && widget->isVisible()) shown = widget;
        }
        ASSERT_TRUE(shown);
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
        QTest::keyClick(shown, c.key, Qt::ControlModifier);
        EXPECT_EQ(closing, c.closing);
        EXPECT_EQ(quits, c.quits);
        EXPECT_EQ(shown->isVisible(), c.visible);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

// A listener hears the panel's parts by name, and Down in the list selects its only file.
TEST(OpenPanelReading, NamesItsPartsAndDownSelectsTheOnlyFile) {
    application();
    const std::filesystem::path folder = artifacts() / "open-panel-one-file";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "only.png") << "x";
    std::vector<std::filesystem::path> chosen;
    OpenPanel panel(nullptr);
    panel.setDelegate({.shouldEnable = {},
                       .selectionChanged = [&](const std::vector<std::filesystem::path>& urls) { chosen = urls; },
                       .validate = {},
                       .ended = {}});
    panel.setMessage("Choose a file to upload to example.com");
    panel.present();
    panel.showFolder(QString::fromStdString(folder.string()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    auto* list = testing::namedChild<QTreeView>(panel, "files");
    const QString only = QString::fromStdString((folder / "only.png").string());
    for (int turn = 0; turn < 300 && !panel.isShownEnabled(only); ++turn) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(panel.isShownEnabled(only));
    for (const auto& [name, spoken] : std::vector<std::pair<const char*, const char*>>{{"path", "Location"},
                                                                                       {"places", "Places"},
                                                                                       {"files", "Files"}}) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(testing::namedChild<QWidget>(panel, name));
        EXPECT_EQ(read->text(QAccessible::Name), spoken) << name;
    }
    list->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(chosen, std::vector<std::filesystem::path>{folder / "only.png"}) << "Down selects the only row";
    panel.cancel();
}

// The panel's places are the home folder, the person's folders, the mounts the desktop's own panels
// list, and the whole computer: none for a file system the desktop keeps out of sight (the
// system's own, a read-only one a program mounted in /mnt), which would open on an empty folder.
TEST(OpenPanelPlaces, ListTheMountsTheDesktopListsAndNoOther) {
    application();
    OpenPanel panel(nullptr);
    std::set<std::string> listed;
    const auto* places = testing::namedChild<QListWidget>(panel, "places");
    for (int row = 0; row < places->count(); ++row) {
        listed.insert(places->item(row)->data(Qt::UserRole).toString().toStdString());
    }
    std::set<std::string> folders = {QDir::homePath().toStdString(), "/"};
    for (auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
          QStandardPaths::PicturesLocation, QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation}) {
        folders.insert(QStandardPaths::writableLocation(location).toStdString());
    }
    const std::vector<Mount> mounts = currentMounts();
    const std::vector<Mount> shown = mountPlaces(mounts, PlaceViewer::current());
    for (const Mount& mount : mounts) {
        if (folders.contains(mount.path)) continue;
        const bool place = std::find(shown.begin(), shown.end(), mount) != shown.end();
        EXPECT_EQ(listed.contains(mount.path), place && std::filesystem::is_directory(mount.path))
            << mount.path << " (" << mount.fileSystem << " from " << mount.source << ")";
    }
}

// A photo with its location chosen in zenity's dialog, the bar's model settled.
class AttachedBarWindow : public ::testing::Test {
protected:
    AttachedBarWindow() {
        using namespace std::chrono_literals;
        application();
        const std::filesystem::path photo = "/pictures/IMG_2041.heic";
        renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 3'400'000, 4032, 3024, true);
        bar.begin(Destination::app("zenity"), UploadRules::noRules());
        bar.select({photo});
        executor.advance(10s);
    }

    // The same photo for a site taking JPEG or PNG under 500 KB: the row offers three chips.
    void selectForSite() {
        UploadRules rules;
        rules.formats = FormatRule::only({FileFormat::jpeg, FileFormat::png});
        rules.sizeRange = ClosedRange::make(1, 500'000);
        rules.source = RuleSource::markup;
        bar.begin(Destination::website("example.org"), rules);
        bar.select({"/pictures/IMG_2041.heic"});
        executor.advance(std::chrono::seconds(10));
    }

    // The bar's window, its callbacks doing nothing, under a panel that places it as the route does.
    std::unique_ptr<AttachedBarPanel> placed(QtAttachedPanelWindow*& window) {
        auto owned = std::make_unique<QtAttachedPanelWindow>(
            bar, [] {}, [] {}, [] {}, &desktopKeys);
        window = owned.get();
        return std::make_unique<AttachedBarPanel>(executor, std::move(owned));
    }

    ManualExecutor executor;
    std::shared_ptr<testing::FakeRenderer> renderer = std::make_shared<testing::FakeRenderer>();
    BarViewModel bar{executor, renderer, SuggestionDefaults{.removeLocation = true}, std::chrono::milliseconds(120),
                     std::chrono::seconds(1)};
    FakeWindowSystem desktopKeys;
};

// Every control of the bar's action row that shows lies inside its window.
void expectEveryControlInside(const QWidget& window, const BarActionsView& actions) {
    const QList<QAbstractButton*> controls = actions.findChildren<QAbstractButton*>();
    ASSERT_FALSE(controls.empty());
    for (const QAbstractButton* control : controls) {
        if (!control->isVisibleTo(&window)) continue;
        EXPECT_TRUE(window.rect().contains(QRect(control->mapTo(&window, QPoint(0, 0)), control->size())))
            << control->objectName().toStdString();
    }
}

// The attached bar under another program's dialog: a frameless tool window shown without
// activation, placed below the dialog, its card as wide as the dialog.
TEST_F(AttachedBarWindow, FloatsBelowTheDialogWithoutTakingActivation) {
    int confirmed = 0;
    int closed = 0;
    int left = 0;
    FakeWindowSystem windowSystem;
    auto owned = std::make_unique<QtAttachedPanelWindow>(
        bar, [&] { ++confirmed; }, [&] { ++closed; }, [&] { ++left; }, &windowSystem);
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

    // While it shows, F12 takes the keyboard into the bar, as of the key's press; Escape gives it back.
    // The dialog has the keyboard, not the bar (the offscreen platform activates what it shows).
    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(window->hasKeyboard());
    ASSERT_TRUE(windowSystem.press("F12", 4242));
    // A screen reader reads the window's description as it becomes active: the verdict, then the keys.
    EXPECT_EQ(widget->accessibleDescription(),
              QString::fromStdString(bar.verdictLine().value_or("?")) +
                  ". Press F12 in the dialog to move into this bar, and Escape to go back to the dialog.");
    ASSERT_EQ(windowSystem.activations.size(), 1u);
    EXPECT_EQ(windowSystem.activations[0],
              (FakeWindowSystem::Activation{widget->winId(), {ActivationRequest::Source::pager, 4242}}));
    ASSERT_TRUE(widget->focusWidget());
    EXPECT_TRUE(widget->isAncestorOf(widget->focusWidget()));
    EXPECT_TRUE(widget->focusWidget()->focusPolicy() & Qt::TabFocus) << "the focus is on the bar's first control";
    widget->activateWindow();
    for (int i = 0; i < 5 && !widget->isActiveWindow(); ++i) QApplication::processEvents();
    QTest::keyClick(widget->focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(left, 1);

    panel.hide();
    EXPECT_FALSE(widget->isVisible());
    EXPECT_FALSE(windowSystem.press("F12")) << "the key is the dialog's again once the bar is gone";
    panel.show(dialog);
    EXPECT_TRUE(windowSystem.press("F12")) << "and the bar's while it shows again";
    // Faded out while the dialog moves, the bar is not there to take the keyboard.
    panel.follow(Rect{dialog.x + 60, dialog.y + 40, dialog.width, dialog.height});
    EXPECT_FALSE(windowSystem.press("F12")) << "the key is the dialog's while the bar is faded out";
    executor.advance(AttachedBarPanel::settleDelay);
    EXPECT_TRUE(windowSystem.press("F12")) << "and the bar's once it has settled";
    panel.hide();
}

// At a larger desktop font the bar under a narrow dialog keeps the room its file card needs.
TEST_F(AttachedBarWindow, UnderANarrowDialogAtALargerFontTheBarWidensWithItsType) {
    const testing::LookScope look(testing::largeFontLook);
    selectForSite();
    QtAttachedPanelWindow* window = nullptr;
    const std::unique_ptr<AttachedBarPanel> panel = placed(window);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    panel->show(Rect{double(screen.x() + 40), double(screen.y() + 30), 600, 420});
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // As wide as the card's lines need, on a screen that has the room (the bar's view tests show
    // them whole at that width).
    const int least = AttachedBarCard::leastWidthAtDesktopFont();
    ASSERT_GT(least, 600);
    QWidget* widget = window->widget();
    EXPECT_EQ(widget->width(), std::min(least, screen.width() - int(BarPlacement::screenMargin)));
    EXPECT_GT(widget->width(), 600);
    // At that width the action row takes a second line, and the window is as tall as the bar then
    // is: every control of the row lies inside it, and the window on the screen, below the dialog.
    BarActionsView* actions = window->card()->bar()->actions();
    EXPECT_GT(actions->height(), Sizes::actionRowHeight) << "the row wraps";
    EXPECT_GT(widget->height(), BarView::standardHeight);
    expectEveryControlInside(*widget, *actions);
    EXPECT_THAT(testing::cutTexts(*widget), ::testing::IsEmpty());
    EXPECT_TRUE(screen.contains(widget->geometry()));
    EXPECT_EQ(widget->y(), screen.y() + 30 + 420 + 6);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString((artifacts() / "attached_bar_large.png").string())));
    panel->hide();
}

// The notices the route gives the bar beside another program's dialog read whole in the card at
// its narrowest, at the standard font and at a larger one.
TEST_F(AttachedBarWindow, TheRoutesNoticesReadWholeUnderTheNarrowestDialog) {
    const std::vector<BarNotice> notices = {
        OtherAppsRoute::changedNotice(),
        OtherAppsRoute::notHandedOverNotice(),
        OtherAppsRoute::outcomeNotice(HandoffOutcome::leftForUser(HandoffOutcome::Problem::openButtonDisabled)),
        OtherAppsRoute::outcomeNotice(HandoffOutcome::leftForUser(HandoffOutcome::Problem::noLocationField)),
    };
    for (const testing::Look& shown : {testing::allLooks[0], testing::largeFontLook}) {
        const testing::LookScope look(shown);
        AttachedBarCard card(bar, BarSurface::solid);
        card.setCardWidth(AttachedBarCard::leastWidthAtDesktopFont());
        card.show();
        for (std::size_t index = 0; index < notices.size(); ++index) {
            SCOPED_TRACE(notices[index].title);
            bar.setNotice(notices[index]);
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            // The card fades from what it showed before.
            for (int i = 0; i < 300 && card.bar()->isFading(); ++i) QTest::qWait(10);
            EXPECT_THAT(testing::cutTextLines(card), ::testing::IsEmpty());
            EXPECT_THAT(testing::cutTexts(card), ::testing::IsEmpty());
            if (index == 0) {
                const std::string name = std::string("attached_changed_notice-") + shown.name + ".png";
                EXPECT_TRUE(card.grab().save(QString::fromStdString((artifacts() / name).string())));
            }
        }
    }
}

// A confirm refused because the file changed: the notice sits above the file as it is now, never in
// its place. Under the narrowest dialog, at the standard font and at a larger one, both read whole
// and the bar grows to hold them, its controls inside its window.
TEST_F(AttachedBarWindow, TheChangedNoticeSitsAboveTheFileCheckedAgain) {
    for (const testing::Look& shown : {testing::allLooks[0], testing::largeFontLook}) {
        SCOPED_TRACE(shown.name);
        const testing::LookScope look(shown);
        bar.setNotice(std::nullopt);
        QtAttachedPanelWindow* window = nullptr;
        const std::unique_ptr<AttachedBarPanel> panel = placed(window);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        panel->show(Rect{double(screen.x() + 40), double(screen.y() + 30), 600, 420});
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QWidget* widget = window->widget();
        const int alone = widget->height();

        bar.setNoticeBesideCard(OtherAppsRoute::changedNotice());
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        BarView* view = window->card()->bar();
        for (int i = 0; i < 300 && view->isFading(); ++i) QTest::qWait(10);
        FileCardView* card = view->card();
        for (const char* shownPart : {"noticeLine", "facesPage", "sourceFace", "resultFace"}) {
            EXPECT_TRUE(testing::namedChild<QWidget>(*card, shownPart)->isVisible()) << shownPart;
        }
        EXPECT_FALSE(testing::namedChild<QWidget>(*card, "noticePage")->isVisible());
        EXPECT_GT(widget->height(), alone) << "the bar grows to hold the notice and the card";
        EXPECT_THAT(testing::cutTextLines(*card), ::testing::IsEmpty());
        EXPECT_THAT(testing::cutTexts(*card), ::testing::IsEmpty());
        expectEveryControlInside(*widget, *view->actions());
        EXPECT_TRUE(card->accessibleName().startsWith("The file changed after Vandrel checked it"))
            << card->accessibleName().toStdString();
        const std::string name = std::string("attached_changed_beside_card-") + shown.name + ".png";
        EXPECT_TRUE(widget->grab().save(QString::fromStdString((artifacts() / name).string())));

        // The check the notice tells of ends: the notice goes, and the bar is as it was.
        bar.replan();
        bar.scheduleRender();
        executor.advance(std::chrono::seconds(10));
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_FALSE(bar.notice());
        EXPECT_FALSE(testing::namedChild<QWidget>(*card, "noticeLine")->isVisible());
        panel->hide();
    }
}

// Our upload panel at a larger desktop font opens before a file is chosen, as a page's pick opens
// it; the photo then chosen brings its file card and three chips, which take a second line, and the
// bar grows to hold them: the row stays below the file card, every chip inside the bar, rather than
// the card's edge running through the chips.
TEST_F(AttachedBarWindow, TheUploadPanelsBarHoldsItsRowsAtALargerFont) {
    const testing::LookScope look(testing::largeFontLook);
    UploadRules rules;
    rules.formats = FormatRule::only({FileFormat::jpeg, FileFormat::png});
    rules.sizeRange = ClosedRange::make(1, 500'000);
    rules.source = RuleSource::markup;
    bar.begin(Destination::website("example.org"), rules);
    executor.advance(std::chrono::seconds(10));
    const std::unique_ptr<OpenPanel> panel = makeOpenPanelWithBar(bar);
    panel->present();
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    };
    settle();
    BarView* view = nullptr;
    for (QWidget* child : panel->findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<BarView*>(child)) view = found;
    }
    ASSERT_NE(view, nullptr);
    const int empty = view->height();

    bar.select({"/pictures/IMG_2041.heic"});
    executor.advance(std::chrono::seconds(10));
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isFading(); }, 2000));
    EXPECT_TRUE(panel->grab().save(QString::fromStdString((artifacts() / "open_panel_large.png").string())));
    BarActionsView* actions = view->actions();
    EXPECT_GE(view->height(), view->sizeHint().height());
    const QRect card(view->card()->mapTo(view, QPoint(0, 0)), view->card()->size());
    EXPECT_GT(actions->mapTo(view, QPoint(0, 0)).y(), card.bottom()) << "the row starts below the file card";
    expectEveryControlInside(*view, *actions);

    // Back to no file: the bar is as short as before.
    bar.begin(Destination::website("example.org"), rules);
    executor.advance(std::chrono::seconds(10));
    settle();
    EXPECT_EQ(view->height(), empty);
    panel->cancel();
}

// The page's rules change while the bar shows (another upload field, the same dialog): the chips the
// row then offers take a second line, and the window grows to hold them, placed again by that height.
TEST_F(AttachedBarWindow, FollowsItsCardsHeightWhileItShows) {
    const testing::LookScope look(testing::largeFontLook);
    QtAttachedPanelWindow* window = nullptr;
    const std::unique_ptr<AttachedBarPanel> panel = placed(window);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int least = AttachedBarCard::leastWidthAtDesktopFont();
    const Rect dialog{double(screen.x() + 40), double(screen.y() + 30), double(least), 420};
    panel->show(dialog);
    // The rows refresh a turn after the model, and each layout asks the one it sits in a turn later.
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    };
    settle();
    QWidget* widget = window->widget();
    BarActionsView* actions = window->card()->bar()->actions();
    ASSERT_EQ(actions->height(), Sizes::actionRowHeight) << "one chip: one line";
    const int oneLine = widget->height();

    selectForSite();
    settle();
    ASSERT_GT(actions->height(), Sizes::actionRowHeight) << "three chips: a second line";
    EXPECT_EQ(widget->width(), std::min(least, screen.width() - int(BarPlacement::screenMargin)));
    EXPECT_EQ(widget->height(), window->card()->sizeHint().height());
    EXPECT_GT(widget->height(), oneLine);
    expectEveryControlInside(*widget, *actions);
    EXPECT_EQ(widget->y(), screen.y() + 30 + 420 + 6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->card()->bar()->isFading(); }, 2000));
    EXPECT_TRUE(widget->grab().save(QString::fromStdString((artifacts() / "attached_bar_grown.png").string())));

    // Back to the one chip: the window is as short as before.
    bar.begin(Destination::app("zenity"), UploadRules::noRules());
    bar.select({"/pictures/IMG_2041.heic"});
    executor.advance(std::chrono::seconds(10));
    settle();
    EXPECT_EQ(widget->height(), oneLine);
    panel->hide();
}

// When another program holds F12 the bar cannot take it: its description promises no key, and the
// log says which key it could not take, once. Once the key is free again the bar takes it again.
TEST_F(AttachedBarWindow, AKeyAnotherProgramHoldsIsNeitherPromisedNorTakenSilently) {
    const auto sink = std::make_shared<log::CapturingSink>();
    const std::shared_ptr<log::Sink> before = log::setSink(sink);
    desktopKeys.heldElsewhere = "F12";
    QtAttachedPanelWindow* window = nullptr;
    std::unique_ptr<AttachedBarPanel> panel = placed(window);
    const Rect dialog{40, 30, 720, 420};
    const std::string verdict = bar.verdictLine().value_or("?");
    const auto description = [&] { return window->widget()->accessibleDescription().toStdString(); };
    const auto refusals = [&] {
        const std::vector<log::Record> records = sink->records();
        return std::count_if(records.begin(), records.end(), [](const log::Record& record) {
            return record.message.find("could not take the key F12") != std::string::npos;
        });
    };
    for (int shown = 0; shown < 2; ++shown) {
        panel->show(dialog);
        EXPECT_EQ(description(), verdict);
        EXPECT_FALSE(desktopKeys.press("F12"));
        panel->hide();
    }
    EXPECT_EQ(refusals(), 1) << "the log says it once";

    desktopKeys.heldElsewhere.clear();
    panel->show(dialog);
    EXPECT_EQ(description(),
              verdict + ". Press F12 in the dialog to move into this bar, and Escape to go back to the dialog.");
    EXPECT_TRUE(desktopKeys.press("F12"));
    panel->hide();
    log::setSink(before);
}

// What the card shows in place of its faces is read with the bar as the keyboard enters it, in place
// of a verdict: a screen reader too busy with the dialog to say it as it came (thousands of files
// chosen at once) says it then.
TEST_F(AttachedBarWindow, WhatTheCardSaysInPlaceOfItsFacesIsReadAsTheKeyboardEntersTheBar) {
    QtAttachedPanelWindow* window = nullptr;
    std::unique_ptr<AttachedBarPanel> panel = placed(window);
    panel->show(Rect{40, 30, 720, 420});
    const auto description = [&] {
        QApplication::processEvents();
        return window->widget()->accessibleDescription().toStdString();
    };
    const std::string keys = "Press F12 in the dialog to move into this bar, and Escape to go back to the dialog.";
    bar.select({});
    bar.setNotice(BarNotice{.title = "Reading the selection\u2026",
                            .detail = "Vandrel shows what it can fix once it has read every file.",
                            .symbol = "hourglass",
                            .action = std::nullopt});
    EXPECT_EQ(description(),
              "Reading the selection\u2026 Vandrel shows what it can fix once it has read every file. " + keys);
    bar.setNotice(std::nullopt);
    EXPECT_EQ(description(), keys);
    panel->hide();
}

// A keyboard or screen-reader user in the bar presses the focused button with Return or Enter, as
// in a GTK dialog, in the bar and in its More-actions panel; a chip is a button too.
TEST_F(AttachedBarWindow, ReturnPressesTheFocusedButton) {
    pressButtonsOnReturn();
    int confirmed = 0;
    int closed = 0;
    FakeWindowSystem windowSystem;
    QtAttachedPanelWindow window(
        bar, [&] { ++confirmed; }, [&] { ++closed; }, [] {}, &windowSystem);
    window.setCardWidth(720);
    window.showAbove();
    QWidget* widget = window.widget();
    widget->activateWindow();
    for (int i = 0; i < 5 && !widget->isActiveWindow(); ++i) QApplication::processEvents();
    ASSERT_TRUE(widget->isActiveWindow());

    BarActionsView* actions = window.card()->bar()->actions();
    const auto press = [](QWidget* control, Qt::Key key) {
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        QTest::keyClick(control, key);
    };
    press(testing::namedChild<ChipButton>(*actions, "confirmButton"), Qt::Key_Return);
    EXPECT_EQ(confirmed, 1);
    press(testing::namedChild<ChipButton>(*actions, "closeButton"), Qt::Key_Enter);
    EXPECT_EQ(closed, 1);

    auto* chip = testing::namedChild<ChipButton>(*actions, "suggestionChip");
    ASSERT_TRUE(chip);
    const auto chipIsOn = [&] { return bar.chips().at(0).isOn; };
    ASSERT_TRUE(chipIsOn());
    press(chip, Qt::Key_Return);
    EXPECT_FALSE(chipIsOn()) << "Return switches a chip";

    press(testing::namedChild<ChipButton>(*actions, "moreActionsButton"), Qt::Key_Return);
    EXPECT_TRUE(bar.isShowingMore());
    MorePopup* popup = actions->morePopup();
    for (int i = 0; i < 5 && !popup->isVisible(); ++i) QApplication::processEvents();
    ASSERT_TRUE(popup->isVisible());
    press(testing::namedChild<QPushButton>(*popup, "resetButton"), Qt::Key_Return);
    EXPECT_TRUE(chipIsOn()) << "Reset to suggested was pressed";
    popup->close();
    window.hide();
}

// F12 while the bar reads its photo again, when nothing in its row acts but Close Vandrel: the
// keyboard is not put on Close, where a key meant for the bar would hide it. The card holds it, and
// Apply & Use has it once it is offered.
TEST_F(AttachedBarWindow, F12WhileThePhotoIsReadAgainNeverPutsTheKeyboardOnClose) {
    FakeWindowSystem windowSystem;
    QtAttachedPanelWindow window(
        bar, [] {}, [] {}, [] {}, &windowSystem);
    window.setCardWidth(720);
    window.showAbove();
    QWidget* widget = window.widget();
    BarActionsView* actions = window.card()->bar()->actions();
    auto* confirm = testing::namedChild<ChipButton>(*actions, "confirmButton");
    auto* close = testing::namedChild<ChipButton>(*actions, "closeButton");
    ASSERT_TRUE(confirm && close);
    bar.checkAgain({"/pictures/IMG_2041.heic"});
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_FALSE(confirm->isEnabled());
    ASSERT_TRUE(close->isEnabled());

    // The dialog has the keyboard, not the bar (the offscreen platform activates what it shows).
    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(window.hasKeyboard());
    ASSERT_TRUE(windowSystem.press("F12", 4242));
    // Where the focus is as the window becomes active.
    EXPECT_NE(widget->focusWidget(), close) << "F12 put the keyboard on Close Vandrel";
    EXPECT_EQ(widget->focusWidget(), window.card()->bar()->card());

    executor.advance(std::chrono::seconds(10));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_TRUE(confirm->isEnabled());
    EXPECT_EQ(widget->focusWidget(), confirm) << "Apply & Use does not have the keyboard once it is offered";
    window.hide();
}

// Escape closes the innermost thing only: in the bar's More-actions panel it closes the panel and the
// keyboard stays in the bar, on More actions; the next Escape gives it back to the dialog.
TEST_F(AttachedBarWindow, EscapeClosesThePanelBeforeLeavingTheBar) {
    int left = 0;
    FakeWindowSystem windowSystem;
    QtAttachedPanelWindow window(
        bar, [] {}, [] {}, [&] { ++left; }, &windowSystem);
    window.setCardWidth(720);
    window.showAbove();
    QWidget* widget = window.widget();
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget));

    BarActionsView* actions = window.card()->bar()->actions();
    auto* more = testing::namedChild<ChipButton>(*actions, "moreActionsButton");
    more->setFocus(Qt::TabFocusReason);
    QTest::keyClick(more, Qt::Key_Space);
    MorePopup* popup = actions->morePopup();
    for (int i = 0; i < 5 && !popup->isVisible(); ++i) QApplication::processEvents();
    ASSERT_TRUE(popup->isVisible());
    QWidget* inside = QApplication::focusWidget();
    ASSERT_TRUE(inside && popup->isAncestorOf(inside));

    QTest::keyClick(inside, Qt::Key_Escape);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(left, 0) << "the keyboard stays in the bar";
    EXPECT_TRUE(more->hasFocus());

    QTest::keyClick(more, Qt::Key_Escape);
    EXPECT_EQ(left, 1);
    window.hide();
}

}  // namespace
}  // namespace vandrel
