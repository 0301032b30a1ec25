#include "bar/views/bar_actions_view.h"

#include <gmock/gmock.h>

#include <QMenu>
#include <QTest>

#include "bar/views/bar_view.h"
#include "bar/views/chip_button.h"
#include "bar/views/file_view_menu.h"
#include "tests/bar/views/bar_view_fixture.h"
#include "tests/support/named_child.h"

namespace vandrel::testing {
namespace {

using ::testing::ElementsAre;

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
        EXPECT_EQ(button->accessibleName(),
                  QString::fromStdString(chips[i].title) + (chips[i].isOn ? ", on" : ", off"));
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
    EXPECT_EQ(after[0]->accessibleName(), QString::fromStdString(bar->chips()[0].title) + (wasOn ? ", off" : ", on"));
    EXPECT_TRUE(bar->touched().contains(chips[0].id));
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
    EXPECT_EQ(confirms, 2);

    EXPECT_EQ(close->toolTip(), QStringLiteral("Hide Vandrel for this dialog"));
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Close Vandrel"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(ActionsTest, MoreActionsOpensThePopoverAndEscapeClosesIt) {
    selectPhotoForSite();
    int closed = 0;
    bar->setOnMoreActionsClosed([&] { ++closed; });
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
    EXPECT_EQ(closed, 1);

    // The model can open and close it too.
    bar->setIsShowingMore(true);
    finish();
    EXPECT_TRUE(popup->isVisible());
    bar->setIsShowingMore(false);
    finish();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(closed, 2);
}

}  // namespace
}  // namespace vandrel::testing
