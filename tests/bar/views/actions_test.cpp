#include "bar/views/bar_actions_view.h"

#include <gmock/gmock.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "bar/views/bar_view.h"
#include "bar/views/chip_button.h"
#include "bar/views/file_card_view.h"
#include "bar/views/file_view_menu.h"
#include "bar/views/more_actions_view.h"
#include "bar/views/settings_rows.h"
#include "design/widgets/widget_support.h"
#include "bar/views/view_support.h"
#include "tests/bar/views/bar_view_fixture.h"
#include "tests/support/named_child.h"

namespace vandrel::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

TEST(ChipLookTest, PressedChipsShrinkOrDimAndDisabledOnesFade) {
    EXPECT_EQ(pressLook(true, false, false), (PressLook{1.0, 1.0}));
    EXPECT_EQ(pressLook(true, true, false), (PressLook{0.95, 1.0}));
    EXPECT_EQ(pressLook(true, true, true), (PressLook{1.0, 0.7}));
    EXPECT_EQ(pressLook(false, false, false), (PressLook{1.0, 0.4}));

    ChipButton chip(false, 11);
    chip.setTitle(QStringLiteral("Convert to JPG"));
    chip.resize(chip.sizeHint());
    int clicks = 0;
    QObject::connect(&chip, &QAbstractButton::clicked, [&] { ++clicks; });
    chip.setEnabled(false);
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(chip.drawnOpacity(), 0.4);
    chip.setEnabled(true);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(4, chip.height() / 2));
    EXPECT_EQ(clicks, 1);
    // Outside the capsule's rounded end there is nothing to press.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 1);
}

class ActionsTest : public BarViewTest {};

TEST_F(ActionsTest, ChipsShowTheModelsChipsAndToggleThem) {
    selectPhotoForSite();
    BarActionsView row(*bar, BarStyle::dialog);
    row.resize(640, 28);
    row.show();
    finish();
    const auto chips = bar->chips();
    const QList<ChipButton*> buttons = shownNamedChildren<ChipButton>(row, "suggestionChip");
    ASSERT_EQ(std::size_t(buttons.size()), chips.size());
    ASSERT_FALSE(chips.empty());
    for (std::size_t i = 0; i < chips.size(); ++i) {
        ChipButton* button = buttons[qsizetype(i)];
        EXPECT_EQ(button->title(), QString::fromStdString(chips[i].title));
        EXPECT_EQ(button->accessibleName(), QString::fromStdString(chips[i].title));
        EXPECT_EQ(button->isChecked(), chips[i].isOn);
        EXPECT_EQ(button->symbol(), chips[i].isOn ? "checkmark.circle.fill" : chips[i].symbol);
        EXPECT_EQ(button->toolTip(), QString::fromStdString(chips[i].reason));
        EXPECT_TRUE(button->isEnabled());
    }

    // A click in the chip's padding, left of its symbol, still counts.
    ChipButton* first = buttons[0];
    const bool wasOn = chips[0].isOn;
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, first->height() / 2));
    finish();
    EXPECT_EQ(bar->chips()[0].isOn, !wasOn);
    const QList<ChipButton*> after = shownNamedChildren<ChipButton>(row, "suggestionChip");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0]->isOn(), !wasOn);
    EXPECT_EQ(after[0]->accessibleName(), QString::fromStdString(bar->chips()[0].title));
    EXPECT_EQ(after[0]->isChecked(), !wasOn);
    EXPECT_TRUE(bar->touched().contains(chips[0].id));
}

// A screen reader's Toggle on a chip is a click: the fix switches, and the chip
// then reads as what the model has, not merely as flipped.
TEST_F(ActionsTest, AChipsAccessibleToggleSwitchesItsFix) {
    // As with a screen reader running: interfaces are made as the widgets are.
    struct ActiveAccessibility {
        ActiveAccessibility() { QAccessible::setActive(true); }
        ~ActiveAccessibility() { QAccessible::setActive(false); }
    } active;
    selectPhotoForSite();
    BarActionsView row(*bar, BarStyle::dialog);
    row.resize(640, 28);
    row.show();
    finish();
    const QList<ChipButton*> buttons = shownNamedChildren<ChipButton>(row, "suggestionChip");
    ASSERT_FALSE(buttons.empty());
    const BarOption id = bar->chips()[0].id;
    const bool wasOn = bar->chips()[0].isOn;
    QAccessibleInterface* chip = QAccessible::queryAccessibleInterface(buttons[0]);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->role(), QAccessible::CheckBox);
    EXPECT_EQ(chip->text(QAccessible::Name), QString::fromStdString(bar->chips()[0].title));
    QAccessibleActionInterface* actions = chip->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    for (const bool expected : {!wasOn, wasOn}) {
        actions->doAction(QAccessibleActionInterface::toggleAction());
        finish();
        EXPECT_EQ(bar->chips()[0].isOn, expected);
        const QList<ChipButton*> now = shownNamedChildren<ChipButton>(row, "suggestionChip");
        ASSERT_FALSE(now.empty());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(now[0])->state().checked, expected);
    }
    EXPECT_TRUE(bar->touched().contains(id));
}

TEST_F(ActionsTest, WithoutChangeableFilesEverythingButCloseIsDisabled) {
    renderer->factsOf["/pics/photo.heic"] = pictureFacts(FileFormat::heic, 3000000, 4000, 3000, true);
    bar->begin(Destination::app("Mail"), jpgOrPngUpTo(500000));
    bar->select({"/pics/photo.heic"});
    int closes = 0;
    BarActionsView row(*bar, BarStyle::attached);
    row.setOnClose([&] { ++closes; });
    row.show();
    processEvents();  // facts still being read
    ASSERT_TRUE(bar->changeableFiles().empty());
    auto* more = namedChild<ChipButton>(row, "moreActionsButton");
    auto* close = namedChild<ChipButton>(row, "closeButton");
    ASSERT_TRUE(more && close);
    EXPECT_FALSE(more->isEnabled());
    for (ChipButton* chip : shownNamedChildren<ChipButton>(row, "suggestionChip")) EXPECT_FALSE(chip->isEnabled());
    EXPECT_TRUE(close->isEnabled());

    const auto revision = bar->revision();
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_FALSE(bar->isShowingMore());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(bar->revision(), revision);
}

TEST_F(ActionsTest, TheMoreButtonCountsOptionsWithoutChips) {
    selectPhotoForSite();
    BarActionsView row(*bar, BarStyle::dialog);
    row.show();
    finish();
    auto* more = namedChild<ChipButton>(row, "moreActionsButton");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->badge(), 0);
    EXPECT_EQ(more->accessibleName(), QStringLiteral("More actions"));

    bar->setRotation(Recipe::Rotation::half);
    bar->setCleanUp(Recipe::CleanUp::flatten, true);
    bar->setResize(Recipe::Resize::longestSide(1600));
    finish();
    ASSERT_EQ(bar->moreCount(), 3);
    EXPECT_EQ(more->badge(), 3);
    EXPECT_EQ(more->accessibleName(), QStringLiteral("More actions, 3 on"));
}

TEST_F(ActionsTest, TheFileViewMenuShowsOnlyInTheDialogStyleWithViews) {
    selectPhotoForSite();
    BarActionsView dialog(*bar, BarStyle::dialog);
    BarActionsView attached(*bar, BarStyle::attached);
    dialog.show();
    attached.show();
    finish();
    auto* menu = namedChild<FileViewMenu>(dialog, "fileViewMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isHidden());
    EXPECT_EQ(attached.findChild<QWidget*>(QStringLiteral("fileViewMenu")), nullptr);
    EXPECT_EQ(dialog.findChild<ChipButton*>(QStringLiteral("confirmButton")), nullptr);
    EXPECT_EQ(dialog.findChild<ChipButton*>(QStringLiteral("closeButton")), nullptr);

    bar->begin(Destination::website("example.org"), UploadRules{});  // accepts any format: no views
    finish();
    EXPECT_TRUE(menu->isHidden());
}

TEST_F(ActionsTest, TheFileViewMenuReadsAndWritesTheFileView) {
    selectPhotoForSite();
    FileViewMenu menu(*bar);
    menu.show();
    bar->setFileView(FileView::accepted);
    finish();
    EXPECT_EQ(menu.symbol(), "line.3.horizontal.decrease.circle.fill");
    EXPECT_EQ(menu.color(), DesignColor::accent().resolve(menu.palette()));
    EXPECT_EQ(menu.toolTip(),
              QStringLiteral("Showing files this site accepts. Click to change which files you can select"));
    EXPECT_EQ(menu.accessibleName(), QStringLiteral("File view: Files this site accepts"));
    // The title mid-sentence, the product's name still capitalised.
    EXPECT_EQ(fileViewToolTip(FileView::fixable),
              QStringLiteral("Showing files Vandrel can fit. Click to change which files you can select"));
    EXPECT_EQ(fileViewToolTip(FileView::all),
              QStringLiteral("Showing all files. Click to change which files you can select"));

    QStringList titles;
    QAction* fixable = nullptr;
    QAction* accepted = nullptr;
    for (QAction* action : menu.menu()->actions()) {
        if (action->isSeparator()) continue;
        titles << action->text();
        if (action->text() == "Files Vandrel can fit") fixable = action;
        if (action->text() == "Files this site accepts") accepted = action;
    }
    EXPECT_EQ(titles, (QStringList{"Files this site accepts", "Files Vandrel can fit", "All files"}));
    ASSERT_TRUE(fixable && accepted);
    EXPECT_TRUE(accepted->isChecked());

    const auto revision = bar->revision();
    accepted->trigger();
    EXPECT_EQ(bar->revision(), revision);

    fixable->trigger();
    finish();
    EXPECT_EQ(bar->fileView(), FileView::fixable);
    EXPECT_EQ(menu.symbol(), "line.3.horizontal.decrease.circle");
    EXPECT_EQ(menu.color(), DesignColor::secondary().resolve(menu.palette()));
}

TEST_F(ActionsTest, AttachedConfirmAndClose) {
    renderer->factsOf["/pics/photo.jpg"] = pictureFacts(FileFormat::jpeg, 300000, 1200, 800, true);
    bar->begin(Destination::app("Mail"), UploadRules{});
    int confirms = 0;
    int closes = 0;
    BarView view(*bar, BarStyle::attached);
    view.setOnConfirm([&] { ++confirms; });
    view.setOnClose([&] { ++closes; });
    view.show();
    QApplication::setActiveWindow(&view);
    finish();
    auto* confirm = namedChild<ChipButton>(view, "confirmButton");
    auto* close = namedChild<ChipButton>(view, "closeButton");
    ASSERT_TRUE(confirm && close);
    EXPECT_FALSE(bar->canConfirm());
    EXPECT_FALSE(confirm->isEnabled());
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(confirms, 0);

    bar->select({"/pics/photo.jpg"});
    finish();
    ASSERT_TRUE(bar->canConfirm());
    EXPECT_EQ(confirm->title(), QString::fromStdString(bar->confirmTitle()));
    EXPECT_TRUE(confirm->isOn());
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(confirms, 2);

    // Pressed as a screen reader presses it, the click comes a moment later: the bar has moved on
    // meanwhile, and the press still reaches the surface, which answers it.
    confirm->animateClick();
    bar->select({});
    finish();
    ASSERT_FALSE(bar->canConfirm());
    EXPECT_TRUE(QTest::qWaitFor([&] { return confirms == 3; }, 2000)) << "the press did nothing";
    bar->select({"/pics/photo.jpg"});
    finish();

    bar->setIsHandingOff(true);
    finish();
    auto* spinner = confirm->findChild<QWidget*>(QStringLiteral("chipSpinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(confirm->title(), QStringLiteral("Handing over\u2026"));
    EXPECT_EQ(confirm->accessibleName(), QStringLiteral("Handing over"));
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(confirm->drawnOpacity(), 1.0);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(confirms, 3);

    EXPECT_EQ(close->toolTip(), QStringLiteral("Hide Vandrel for this dialog"));
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Close Vandrel"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

// The keyboard on Apply & Use while Apply & Use goes grey for a moment: the bar reads its photo again,
// or a click on its chip switches the only fix off and then on again. Qt would hand the keyboard on
// to the next control, Close Vandrel, where a Space meant for Apply & Use hides the bar. It waits on
// the card instead, which reads what the file becomes, and is on Apply & Use again once that is
// offered again.
TEST_F(ActionsTest, TheKeyboardOnApplyAndUseWaitsOnTheCardWhileItIsOutOfReachAndNeverOnClose) {
    const std::filesystem::path photo = "/pics/photo.jpg";
    renderer->factsOf[photo] = pictureFacts(FileFormat::jpeg, 300000, 1200, 800, true);
    bar->begin(Destination::app("zenity"), UploadRules{});
    bar->select({photo});
    std::vector<QWidget*> focused;  // outlives the view, whose end moves the focus too
    BarView view(*bar, BarStyle::attached);
    ASSERT_TRUE(showActive(view));
    finish();
    auto* confirm = namedChild<ChipButton>(view, "confirmButton");
    auto* close = namedChild<ChipButton>(view, "closeButton");
    auto* card = namedChild<FileCardView>(view, "fileCard");
    ASSERT_TRUE(confirm && close && card);
    ASSERT_TRUE(confirm->isEnabled());
    QObject::connect(qApp, &QApplication::focusChanged, &view, [&](QWidget*, QWidget* now) { focused.push_back(now); });
    const auto clickTheChip = [&] {
        // Remove location, the only fix: a click moves no keyboard, the chip being a Tab stop only.
        ChipButton* chip = shownNamedChild<ChipButton>(view, "suggestionChip");
        ASSERT_TRUE(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        finish();
    };

    struct Step {
        const char* what;
        std::function<void()> takeAway;
        std::function<void()> offerAgain;
    };
    const Step steps[] = {
        {"checked_again",
         [&] {
             bar->checkAgain({photo});
             processEvents();
         },
         [&] { finish(); }},
        {"only_fix_switched_off_by_a_click", clickTheChip, clickTheChip},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        confirm->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(confirm->hasFocus());
        focused.clear();

        step.takeAway();
        ASSERT_FALSE(confirm->isEnabled()) << "Apply & Use stayed offered: nothing took the keyboard from it";
        EXPECT_EQ(QApplication::focusWidget(), card) << "the keyboard is not on the card";
        screenshot(view, std::string("keyboard_waiting_") + step.what, false);

        step.offerAgain();
        ASSERT_TRUE(confirm->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), confirm) << "Apply & Use does not have the keyboard again";
        EXPECT_THAT(focused, Not(Contains(close))) << "the keyboard was on Close Vandrel";
        screenshot(view, std::string("keyboard_back_") + step.what, false);
    }

    // On a control that stays offered, the keyboard stays where it is through both clicks.
    auto* more = namedChild<ChipButton>(view, "moreActionsButton");
    more->setFocus(Qt::TabFocusReason);
    focused.clear();
    clickTheChip();
    clickTheChip();
    EXPECT_TRUE(more->hasFocus());
    EXPECT_TRUE(focused.empty());
}

// The keyboard on a notice's button when the notice goes, nothing in the row acting but Close
// Vandrel: it stays on the card, never on Close.
TEST_F(ActionsTest, TheKeyboardOnANoticesButtonStaysOnTheCardWhenTheNoticeGoes) {
    bar->begin(Destination::app("zenity"), UploadRules{});
    BarView view(*bar, BarStyle::attached);
    ASSERT_TRUE(showActive(view));
    bar->setNotice(BarNotice{.title = "Couldn't select the file",
                             .detail = "Select it yourself.",
                             .symbol = "exclamationmark.circle",
                             .action = BarNotice::Action{.title = "Help & tips", .url = "https://example.org/help"}});
    finish();
    auto* button = namedChild<QPushButton>(view, "noticeButton");
    auto* close = namedChild<ChipButton>(view, "closeButton");
    ASSERT_TRUE(button && close);
    for (const std::optional<BarNotice>& next :
         {std::optional<BarNotice>(), std::optional(BarNotice{.title = "Done", .symbol = "cursorarrow.click"})}) {
        bar->setNotice(
            BarNotice{.title = "Couldn't select the file",
                      .symbol = "exclamationmark.circle",
                      .action = BarNotice::Action{.title = "Help & tips", .url = "https://example.org/help"}});
        finish();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        bar->setNotice(next);
        finish();
        ASSERT_FALSE(button->isVisible());
        EXPECT_FALSE(close->hasFocus()) << "the keyboard went to Close Vandrel";
        EXPECT_EQ(QApplication::focusWidget(), namedChild<FileCardView>(view, "fileCard"));
    }
}

TEST_F(ActionsTest, MoreActionsOpensThePopoverAndEscapeClosesIt) {
    selectPhotoForSite();
    using Closing = BarViewModel::MoreActionsClosing;
    std::vector<Closing> closed;
    bar->setOnMoreActionsClosed([&](Closing closing) { closed.push_back(closing); });
    BarView view(*bar);
    view.show();
    finish();
    auto* more = namedChild<ChipButton>(view, "moreActionsButton");
    auto* popup = namedChild<MorePopup>(view, "moreActionsPopup");
    ASSERT_TRUE(more && popup);

    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_TRUE(bar->isShowingMore());
    finish();
    ASSERT_TRUE(popup->isVisible());
    ASSERT_NE(namedChild<MoreActionsView>(*popup, "moreActionsPanel"), nullptr);

    QTest::keyClick(popup, Qt::Key_Escape);
    finish();
    EXPECT_FALSE(bar->isShowingMore());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(closed, std::vector<Closing>{Closing::byEscape});

    // The model can open and close it too.
    bar->setIsShowingMore(true);
    finish();
    EXPECT_TRUE(popup->isVisible());
    bar->setIsShowingMore(false);
    finish();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(closed, (std::vector<Closing>{Closing::byEscape, Closing::otherwise}));

    // Closed otherwise than by Escape, as by a click elsewhere.
    bar->setIsShowingMore(true);
    finish();
    ASSERT_TRUE(popup->isVisible());
    popup->close();
    finish();
    EXPECT_FALSE(bar->isShowingMore());
    EXPECT_EQ(closed, (std::vector<Closing>{Closing::byEscape, Closing::otherwise, Closing::otherwise}));
}

// Escape closes the innermost thing only: an open menu of the panel closes alone, with the keyboard
// on it again; the next Escape closes the panel and gives the keyboard back to More actions.
TEST_F(ActionsTest, EscapeInAnOpenMenuOfThePanelClosesTheMenuOnly) {
    selectPhotoForSite();
    BarView view(*bar);
    ASSERT_TRUE(showActive(view));
    finish();
    auto* more = namedChild<ChipButton>(view, "moreActionsButton");
    auto* popup = namedChild<MorePopup>(view, "moreActionsPopup");
    ASSERT_TRUE(more && popup);
    more->setFocus(Qt::TabFocusReason);
    QTest::keyClick(more, Qt::Key_Space);
    finish();
    ASSERT_TRUE(popup->isVisible());
    auto* menu = namedChild<QComboBox>(*popup, "fitUnderMenu");
    ASSERT_TRUE(menu);
    menu->setFocus(Qt::TabFocusReason);
    QTest::keyClick(menu, Qt::Key_Down, Qt::AltModifier);
    finish();
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_TRUE(list && list != popup) << "the menu's list is open";
    const int choice = menu->currentIndex();

    // As the window system's key goes: offered for shortcuts where the focus is, in the list, then
    // pressed where the focus is once that is done.
    QKeyEvent offered(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(list->focusWidget() ? list->focusWidget() : list, &offered);
    QWidget* innermost = QApplication::activePopupWidget();
    ASSERT_TRUE(innermost);
    QTest::keyClick(innermost->focusWidget() ? innermost->focusWidget() : innermost, Qt::Key_Escape);
    finish();
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(popup->isVisible()) << "the panel stays";
    EXPECT_TRUE(bar->isShowingMore());
    EXPECT_EQ(menu->currentIndex(), choice);
    EXPECT_TRUE(menu->hasFocus());

    QTest::keyClick(menu, Qt::Key_Escape);
    finish();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(bar->isShowingMore());
    EXPECT_TRUE(more->hasFocus());
}

// A listener hears the panel's title and subtitle as it opens, starts on its first control, and
// hears every menu and field by its own title with its row's title and subtitle, every switch by its row.
TEST_F(ActionsTest, MoreActionsIsReadByItsTitlesFromItsFirstControl) {
    selectPhotoForSite();
    BarView view(*bar);
    ASSERT_TRUE(showActive(view));
    finish();
    auto* popup = namedChild<MorePopup>(view, "moreActionsPopup");
    bar->setIsShowingMore(true);
    finish();
    ASSERT_TRUE(popup->isVisible());
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(popup);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), "Image actions");
    EXPECT_EQ(dialog->text(QAccessible::Description), "Switch on as many as you need. They're applied together.");
    auto* panel = namedChild<MoreActionsView>(*popup, "moreActionsPanel");
    EXPECT_EQ(QApplication::focusWidget(), firstTabStop(namedChild<QWidget>(*panel, "formatPicker")))
        << "the focus starts on the panel's first control, not on Reset to Suggested";

    // Each menu's own title, then its choice: a menu reads as its choice, so the title is its label.
    const auto labelOf = [](QWidget* control) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control);
        const auto labels = read->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    };
    const auto descriptionOf = [](QWidget* control) {
        return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description);
    };
    std::map<QString, QString> menus;
    for (auto* menu : panel->findChildren<QComboBox*>()) {
        if (!menu->isVisibleTo(panel)) continue;
        EXPECT_EQ(labelOf(menu), menu->accessibleName() + ", " + menu->currentText());
        menus[menu->accessibleName()] = descriptionOf(menu);
    }
    EXPECT_EQ(menus, (std::map<QString, QString>{
                         {"Fit under", "Fit under, Lowers quality first, then pixels"},
                         {"Unit", "Print size, At 300 dpi"},
                         {"Longest side", "Longest side, Scales down, never up"},
                         {"Rotate", "Rotate, Applied before resizing"},
                     }));
    auto* unit = panel->findChild<QComboBox*>(QString(), Qt::FindChildrenRecursively);
    for (auto* menu : panel->findChildren<QComboBox*>()) {
        if (menu->accessibleName() == "Unit") unit = menu;
    }
    unit->setCurrentIndex(1 - unit->currentIndex());
    EXPECT_EQ(labelOf(unit), "Unit, " + unit->currentText()) << "the label follows the choice";
    for (const char* field : {"printWidthField", "printHeightField"}) {
        auto* control = namedChild<QWidget>(*panel, field);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name),
                  field == std::string("printWidthField") ? "Width" : "Height");
        EXPECT_EQ(descriptionOf(control), "Print size, At 300 dpi");
    }
    for (auto* toggle : panel->findChildren<RowSwitch*>()) {
        if (!toggle->isVisibleTo(panel)) continue;
        EXPECT_EQ(descriptionOf(toggle).section(", ", 0, 0), toggle->accessibleName())
            << "a switch is named by its row";
    }
}

// The panel 402 by 677 on the screens it ran off: scale 2 on 1920×1080 (960×540 free) and 1.25 on
// 1366×768 below a top panel. It stays at its button, on the screen, and only as high as the room.
TEST(MorePanelPlaceTest, StaysAtItsButtonWithinTheScreen) {
    const QSize panel(402, 677);
    struct Case {
        const char* what;
        QRect area;
        QRect button;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {"room under the button", {0, 0, 1920, 1080}, {800, 200, 120, 28}, {658, 232, 402, 677}},
        {"room over it only", {0, 0, 1920, 1080}, {800, 900, 120, 28}, {658, 219, 402, 677}},
        {"scale 2 on 1920x1080: the roomier side, as high as it is",
         {0, 0, 960, 540},
         {600, 300, 120, 28},
         {458, 0, 402, 296}},
        {"1366x768 at 1.25: kept to the screen's right edge",
         {0, 27, 1093, 587},
         {980, 500, 120, 28},
         {691, 27, 402, 469}},
        {"a button near the top of a short screen: under it",
         {0, 0, 960, 540},
         {600, 40, 120, 28},
         {458, 72, 402, 468}},
    };
    for (const Case& c : cases) {
        const QRect place = morePanelPlace(c.area, c.button, panel);
        EXPECT_EQ(place, c.expected) << c.what;
        EXPECT_TRUE(c.area.contains(place)) << c.what;
        EXPECT_TRUE(place.top() == c.button.bottom() + 5 || place.bottom() == c.button.top() - 5) << c.what;
    }
}

// On a screen too short for it, More actions opens beside its button, within the screen, with
// its groups scrolling and its footer in reach.
TEST_F(ActionsTest, MoreActionsFitsTheScreenBesideItsButton) {
    selectPhotoForSite();
    BarView view(*bar);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    view.resize(std::min(680, area.width()), view.sizeHint().height());
    view.move(area.left(), area.top() + area.height() / 3);
    view.show();
    finish();
    auto* more = namedChild<ChipButton>(view, "moreActionsButton");
    auto* popup = namedChild<MorePopup>(view, "moreActionsPopup");
    ASSERT_TRUE(more && popup);
    QTest::mouseClick(more, Qt::LeftButton);
    finish();
    ASSERT_TRUE(popup->isVisible());

    const QRect button(more->mapToGlobal(QPoint(0, 0)), more->size());
    const QRect shown = popup->frameGeometry();
    EXPECT_TRUE(area.contains(shown)) << "panel " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                      << shown.height() << " on " << area.x() << "," << area.y() << " " << area.width()
                                      << "x" << area.height() << "; button " << button.x() << "," << button.y() << " "
                                      << button.width() << "x" << button.height();
    EXPECT_TRUE(shown.top() == button.bottom() + 5 || shown.bottom() == button.top() - 5)
        << "at its button: " << shown.y() << "+" << shown.height() << ", button " << button.y();
    auto* reset = namedChild<QPushButton>(*popup, "resetButton");
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(popup->rect().contains(QRect(reset->mapTo(popup, QPoint(0, 0)), reset->size())));
    auto* scroll = namedChild<QScrollArea>(*popup, "groupsScrollArea");
    ASSERT_NE(scroll, nullptr);
    const int whole = scroll->widget()->sizeHint().height();
    if (whole > scroll->height()) {
        EXPECT_GE(scroll->verticalScrollBar()->maximum(), whole - scroll->height() - 1) << "the rest scrolls";
    }
    screenshot(*popup, "panel-on-the-screen", false);
    bar->setIsShowingMore(false);
    finish();
}

// Counts the paints of a widget and everything in it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& root) {
        root.installEventFilter(this);
        for (QWidget* child : root.findChildren<QWidget*>()) child->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// Thousands of photos chosen in another program's dialog come in one at a time and the attached
// bar draws after each: what it reads for that must not go over every file each time.
TEST_F(ActionsTest, AnAttachedBarDrawingThousandsOfFilesLooksAtEachAFewTimes) {
    constexpr int count = 300;
    std::vector<std::filesystem::path> chosen;
    for (int index = 0; index < count; ++index) {
        const std::filesystem::path file = "/pics/many/m" + std::to_string(index) + ".jpg";
        renderer->factsOf[file] = pictureFacts(FileFormat::jpeg, 200000, 640, 480, true);
        chosen.push_back(file);
    }
    bar->begin(Destination::app("zenity"), UploadRules{});
    BarView view(*bar, BarStyle::attached);
    view.show();
    finish();
    const std::uint64_t before = bar->factsLookups();
    bar->select(chosen);
    executor.advance(renderer->factsDelay);
    processEvents();
    // One file's facts at a time, each drawn before the next comes; what the bar shows stays the
    // same meanwhile, and so nothing of it is painted again.
    PaintCounter paints(view);
    for (int index = 1; index < count - 1; ++index) {
        executor.advance(renderer->factsDelay);
        processEvents();
    }
    EXPECT_LT(paints.count, count / 10);
    finish();
    // Every file read and checked: the dialog takes one of them, and the bar says so.
    ASSERT_TRUE(bar->stage().is<BarViewModel::Stage::Ready>());
    ASSERT_TRUE(bar->refusesSeveralFiles()) << "zenity takes one file";
    EXPECT_LE(bar->factsLookups() - before, 30u * count);
}

}  // namespace
}  // namespace vandrel::testing
