/*
 * Drives the size, pages and dimensions groups of a MoreActionsView, and the number fields and
 * switch they use, with synthetic key presses and clicks. The group tests share one path: the
 * fixture's bar gets its files, the panel is built over it, widgets are looked up by object name,
 * and after an input and finish() the test compares the bar's recipe, the panel's draft and the
 * displayed text. The recipe is what applies, while the draft keeps values that are entered but
 * not applied, ready for a later switch or entry to use. The number field tests need no bar and
 * call the conversions and fields directly.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include "bar/views/dimensions_group.h"
#include "bar/views/more_actions_view.h"
#include "design/widgets/text_line.h"
#include "design/widgets/pickers.h"
#include "design/widgets/number_fields.h"
#include "bar/views/settings_rows.h"
#include "bar/views/pages_group.h"
#include "bar/views/settings_rows.h"
#include "bar/views/size_group.h"
#include "tests/bar/views/bar_view_fixture.h"
#include "tests/support/named_child.h"

namespace vandrel::testing {
namespace {

// Types into a field as a user does: focus, replace the text, then Return.
void typeInto(QLineEdit* field, const QString& text, bool pressReturn = true) {
    field->setFocus();
    field->selectAll();
    // Empty text sends no characters in the loop below, so the selected old text would stay;
    // Delete removes it.
    if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Delete);
    // Key events carry the characters themselves, dashes beyond ASCII too.
    for (const QChar character : text) {
        // The line edit inserts the event's text, so the key code can stay unknown. sendEvent
        // delivers before it returns, which lets the event live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
    }
    // Without Return the text stays in the field as typed but not confirmed, a state the page
    // tests rely on.
    if (pressReturn) QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Picks a menu entry as a user would. A Qt combo box does not emit activated when code changes its
// index, so the signal is sent by hand, and only after the index is set, so that a slot reading
// the menu finds the new entry.
void choose(MenuPicker* menu, int index) {
    menu->setCurrentIndex(index);
    Q_EMIT menu->activated(index);
}

// Adds the panel to the bar and renderer that the base fixture provides. As a member of the
// derived class, the panel is destroyed before the members of BarViewTest are.
class GroupsTest : public BarViewTest {
protected:
    // Call this after the bar has its files and rules, since the tests read the panel's first
    // display. A second call destroys the earlier panel, and pointers to its children with it.
    MoreActionsView& makePanel() {
        panel = std::make_unique<MoreActionsView>(*bar, 560);
        panel->show();
        // Qt gives keyboard focus only within the active window, so typeInto depends on this.
        QApplication::setActiveWindow(panel.get());
        processEvents();
        return *panel;
    }

    std::unique_ptr<MoreActionsView> panel;
};

TEST_F(GroupsTest, FitBetweenTakesEntriesOnlyWhenTheyMakeARange) {
    // The facts are keyed by path and have to be in place before select() names that path.
    renderer->factsOf["/pics/photo.jpg"] = pictureFacts(FileFormat::jpeg, 300000, 1200, 800);
    bar->begin(Destination::website("example.org"), UploadRules{});
    bar->select({"/pics/photo.jpg"});
    finish();
    // The recipe counts bytes and the fields count thousands of them: 50000 to 150000 shows as 50
    // and 150.
    bar->setSizeTarget(ClosedRange::make(50000, 150000));
    finish();
    SizeGroup& group = *shownNamedChild<SizeGroup>(makePanel(), "sizeGroup");
    auto* fitBetweenSwitch = namedChild<RowSwitch>(group, "fitBetweenSwitch");
    auto* fitUnderSwitch = namedChild<RowSwitch>(group, "fitUnderSwitch");
    auto* minimumSizeField = namedChild<IntField>(group, "minimumSizeField");
    auto* maximumSizeField = namedChild<IntField>(group, "maximumSizeField");
    // The lookups give null for a name that is not found, so this stops the test before a pointer
    // is used.
    ASSERT_TRUE(fitBetweenSwitch && fitUnderSwitch && minimumSizeField && maximumSizeField);
    EXPECT_TRUE(fitBetweenSwitch->isChecked());
    EXPECT_FALSE(fitUnderSwitch->isChecked());
    EXPECT_EQ(minimumSizeField->text(), QStringLiteral("50"));
    EXPECT_EQ(maximumSizeField->text(), QStringLiteral("150"));

    // 200 against the applied maximum of 150 is no range, so the recipe keeps 50000 to 150000. The
    // draft remembers 200000, yet the field goes back to 50 because it shows what applies.
    typeInto(minimumSizeField, "200");
    finish();
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(50000, 150000));
    EXPECT_EQ(panel->draft().betweenMinimum, 200000);
    EXPECT_EQ(minimumSizeField->text(), QStringLiteral("50"));
    EXPECT_EQ(maximumSizeField->text(), QStringLiteral("150"));

    // The new maximum pairs with the minimum waiting in the draft, not with the 50 on show: 200000
    // and 300000 make a range, and both apply at once.
    typeInto(maximumSizeField, "300");
    finish();
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(200000, 300000));
    EXPECT_EQ(minimumSizeField->text(), QStringLiteral("200"));
    EXPECT_EQ(maximumSizeField->text(), QStringLiteral("300"));

    // An unchanged revision proves more than an equal target: the bad entries must not even apply
    // the same range again. The first one, about 10^17, would be about 10^20 in bytes, beyond a
    // 64-bit integer.
    const auto revision = bar->revision();
    typeInto(minimumSizeField, "99999999999999999");
    typeInto(maximumSizeField, "-4");
    typeInto(maximumSizeField, "");
    finish();
    EXPECT_EQ(bar->revision(), revision);
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(200000, 300000));
    EXPECT_EQ(minimumSizeField->text(), QStringLiteral("200"));
    EXPECT_EQ(maximumSizeField->text(), QStringLiteral("300"));
}

TEST_F(GroupsTest, SwitchingSizesOnAndOff) {
    selectPhotoForSite();
    // Starts with no target, whatever the selection set up, so that both switches begin off.
    bar->setSizeTarget(std::nullopt);
    finish();
    SizeGroup& group = *shownNamedChild<SizeGroup>(makePanel(), "sizeGroup");
    auto* fitUnderSwitch = namedChild<RowSwitch>(group, "fitUnderSwitch");
    auto* fitUnderMenu = namedChild<MenuPicker>(group, "fitUnderMenu");
    auto* fitBetweenSwitch = namedChild<RowSwitch>(group, "fitBetweenSwitch");
    auto* minimumSizeField = namedChild<IntField>(group, "minimumSizeField");
    auto* maximumSizeField = namedChild<IntField>(group, "maximumSizeField");
    ASSERT_TRUE(fitUnderSwitch && fitUnderMenu && fitBetweenSwitch && minimumSizeField && maximumSizeField);
    EXPECT_FALSE(fitUnderSwitch->isChecked());

    // A menu choice while "Fit under" is off fills only the draft.
    choose(fitUnderMenu, 0);
    finish();
    EXPECT_FALSE(bar->recipe().sizeTarget);
    EXPECT_EQ(panel->draft().fitLimit, 20000);
    // Switching on applies the limit waiting in the draft. "Fit under" is stored as a range
    // starting at 1 byte, here 1 to 20000.
    fitUnderSwitch->click();
    finish();
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(1, 20000));

    // "Fit between" replaces it.
    fitBetweenSwitch->click();
    finish();
    // Both switches write the same sizeTarget, so turning one on turns the other off; isBetween
    // tells the two kinds of range apart.
    EXPECT_TRUE(SizeGroup::isBetween(bar->recipe().sizeTarget));
    EXPECT_FALSE(fitUnderSwitch->isChecked());
    // Switching off the active kind clears the target and does not bring back the earlier "Fit
    // under" limit.
    fitBetweenSwitch->click();
    finish();
    EXPECT_FALSE(bar->recipe().sizeTarget);

    // Bounds of 0 KB would make a target no file can meet: nothing applies.
    typeInto(minimumSizeField, "0");
    typeInto(maximumSizeField, "0");
    // Taken after the typing, so that only the click is measured.
    const auto revision = bar->revision();
    fitBetweenSwitch->click();
    finish();
    EXPECT_FALSE(bar->recipe().sizeTarget);
    // The click itself checks the switch; it has to go back to unchecked because the recipe took
    // no target.
    EXPECT_FALSE(fitBetweenSwitch->isChecked());
    EXPECT_EQ(bar->revision(), revision);
}

TEST_F(GroupsTest, CompressionForPDFs) {
    selectPDFs({"/docs/a.pdf"});
    SizeGroup& group = *shownNamedChild<SizeGroup>(makePanel(), "sizeGroup");
    auto* compressRow = namedChild<SettingsRow>(group, "compressRow");
    auto* compressionMenu = namedChild<MenuPicker>(group, "compressionMenu");
    auto* compressSwitch = namedChild<RowSwitch>(group, "compressSwitch");
    auto* fitUnderSwitch = namedChild<RowSwitch>(group, "fitUnderSwitch");
    auto* fitUnderRow = namedChild<SettingsRow>(group, "fitUnderRow");
    auto* goSmallerRow = namedChild<SettingsRow>(group, "goSmallerRow");
    ASSERT_TRUE(compressRow && compressionMenu && compressSwitch && fitUnderSwitch && fitUnderRow && goSmallerRow);
    EXPECT_FALSE(compressRow->isHidden());
    // The menu proposes a level while compression is off.
    EXPECT_EQ(compressionMenu->currentText(), QStringLiteral("Medium"));
    EXPECT_EQ(rowSubtitle(*compressRow)->text(), QStringLiteral("Smaller file, softer pictures"));
    // Entry 2 is the strong level. With the switch off it is only remembered, so the recipe still
    // has no compression until the click below.
    choose(compressionMenu, 2);
    finish();
    EXPECT_FALSE(bar->recipe().pdf.compression);
    compressSwitch->click();
    finish();
    EXPECT_EQ(bar->recipe().pdf.compression, Recipe::PDFOptions::Compression::strong);
    // A size limit takes over the choice of level, so the subtitle of the compress row has to
    // change although its own switch was not touched.
    fitUnderSwitch->click();
    finish();
    EXPECT_EQ(rowSubtitle(*compressRow)->text(), QStringLiteral("Fit under picks the level"));
    EXPECT_EQ(rowSubtitle(*fitUnderRow)->text(), QStringLiteral("Tries to get under your limit"));
    EXPECT_TRUE(goSmallerRow->isHidden());
}

TEST_F(GroupsTest, PagesTakeOnlyValidPageText) {
    selectPDFs({"/docs/a.pdf"});
    PagesGroup& group = *shownNamedChild<PagesGroup>(makePanel(), "pagesGroup");
    auto* mergeRow = namedChild<SettingsRow>(group, "mergeRow");
    auto* pageField = namedChild<PageField>(group, "pageField");
    auto* extractSwitch = namedChild<RowSwitch>(group, "extractSwitch");
    auto* extractRow = namedChild<SettingsRow>(group, "extractRow");
    auto* splitSwitch = namedChild<RowSwitch>(group, "splitSwitch");
    ASSERT_TRUE(mergeRow && pageField && extractSwitch && extractRow && splitSwitch);
    // With a single file there is nothing to merge, so the row is hidden.
    EXPECT_TRUE(mergeRow->isHidden());
    EXPECT_EQ(pageField->text(), QStringLiteral("1-3"));

    // The range runs backwards and Return is not pressed. A click() from code does not move the
    // focus, so the switch meets text that was never confirmed and has to refuse it.
    typeInto(pageField, "2-1", false);
    extractSwitch->click();
    finish();
    EXPECT_FALSE(bar->recipe().pdf.pages);
    EXPECT_FALSE(extractSwitch->isChecked());
    // The outline marks text that cannot be read as pages; it drops to 0 once valid text is
    // entered below.
    EXPECT_EQ(pageField->outlineWidth(), 1.5);
    EXPECT_EQ(rowSubtitle(*extractRow)->text(), QStringLiteral("Use page numbers like 1-3, 5"));

    // Valid pages confirmed with Return apply at once and turn the switch on, with no second click
    // after the refused one.
    typeInto(pageField, "1-2");
    finish();
    ASSERT_TRUE(bar->recipe().pdf.pages);
    // ClosedRange::make gives an optional, empty when the bounds make no range; 1 to 2 does, so it
    // can be dereferenced.
    EXPECT_EQ(bar->recipe().pdf.pages, Recipe::PDFOptions::PageJob::extract({*ClosedRange::make(1, 2)}));
    EXPECT_TRUE(extractSwitch->isChecked());
    EXPECT_EQ(pageField->outlineWidth(), 0);
    EXPECT_EQ(rowSubtitle(*extractRow)->text(), QStringLiteral("Keeps just these, in order"));

    // An en dash, spaces and a semicolon are all accepted, and the field rewrites them in its own
    // form: "1 – 3;5" becomes "1-3, 5".
    typeInto(pageField, "1 \u2013 3;5");
    finish();
    EXPECT_EQ(pageField->text(), QStringLiteral("1-3, 5"));

    // Without Return the recipe keeps pages 1 to 3 and 5, and the refresh must not overwrite the
    // unfinished "4" in the field.
    typeInto(pageField, "4", false);
    finish();
    EXPECT_EQ(bar->recipe().pdf.pages,
              Recipe::PDFOptions::PageJob::extract({*ClosedRange::make(1, 3), *ClosedRange::make(5, 5)}));
    EXPECT_EQ(pageField->text(), QStringLiteral("4"));
    QTest::keyClick(pageField, Qt::Key_Return);
    finish();
    EXPECT_EQ(bar->recipe().pdf.pages, Recipe::PDFOptions::PageJob::extract({*ClosedRange::make(4, 4)}));

    // Extract and split share the single pages value, so split replaces extract, and switching
    // split off leaves no page job rather than going back to page 4.
    splitSwitch->click();
    finish();
    EXPECT_FALSE(extractSwitch->isChecked());
    EXPECT_TRUE(splitSwitch->isChecked());
    splitSwitch->click();
    finish();
    EXPECT_FALSE(bar->recipe().pdf.pages);
}

// "Go smaller", pressed from the keyboard, goes away with its row: the keyboard goes on to the next
// control in order, the page field, with nothing selected, so the next key typed adds to its pages
// rather than replacing them.
TEST_F(GroupsTest, GoSmallerHandsTheKeyboardToTheNextControlWithNothingSelected) {
    selectPDFAboveItsTarget();
    ASSERT_TRUE(bar->offersBelowReadable());
    // Built here and not by makePanel() because the test must stop if the window does not become
    // active: the focus checks below would mean nothing.
    panel = std::make_unique<MoreActionsView>(*bar, 560);
    ASSERT_TRUE(showActive(*panel));
    processEvents();
    auto* goSmaller = namedChild<QPushButton>(*panel, "goSmallerButton");
    auto* pageField = namedChild<PageField>(*panel, "pageField");
    ASSERT_TRUE(goSmaller && pageField);
    ASSERT_TRUE(goSmaller->isVisible());
    // The text must not be empty, or a comma that replaces it could not be told from one added to
    // it.
    const QString pages = pageField->text();
    ASSERT_FALSE(pages.isEmpty());

    // Focus has to be on the button before the press, since what is tested is where it goes when
    // the button disappears.
    goSmaller->setFocus(Qt::TabFocusReason);
    QTest::keyClick(goSmaller, Qt::Key_Space);
    finish();
    EXPECT_TRUE(bar->recipe().pdf.allowBelowReadable);
    EXPECT_FALSE(goSmaller->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), pageField);
    // A line edit that gets focus by Tab normally selects all its text, and the next key would
    // then replace the pages.
    EXPECT_FALSE(pageField->hasSelectedText()) << pageField->selectedText().toStdString();
    // The key goes to whichever widget has the focus. The comma must land at the end, so the
    // cursor position is checked as well: "1-3" would become "1-3,".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma);
    EXPECT_EQ(pageField->text(), pages + QStringLiteral(","));
}

TEST_F(GroupsTest, MergeOnlyWithSeveralFiles) {
    selectPDFs({"/docs/a.pdf", "/docs/b.pdf"});
    PagesGroup& group = *shownNamedChild<PagesGroup>(makePanel(), "pagesGroup");
    auto* mergeRow = namedChild<SettingsRow>(group, "mergeRow");
    auto* splitSwitch = namedChild<RowSwitch>(group, "splitSwitch");
    auto* mergeSwitch = namedChild<RowSwitch>(group, "mergeSwitch");
    ASSERT_TRUE(mergeRow && splitSwitch && mergeSwitch);
    ASSERT_FALSE(mergeRow->isHidden());
    // Both clicks come before finish(), so the merge has to win over a split that was switched on
    // just before it.
    splitSwitch->click();
    mergeSwitch->click();
    finish();
    EXPECT_EQ(bar->recipe().pdf.pages, Recipe::PDFOptions::PageJob::merge());
    EXPECT_FALSE(splitSwitch->isChecked());
}

// On the workbench a large PDF gets an offered "Fit under 2 MB" chip; More actions proposes the very
// limit the chip names, and switching "Fit under" on there applies it.
TEST_F(GroupsTest, FitUnderProposesTheLimitTheSizeChipOffers) {
    const std::filesystem::path document = "/docs/scan.pdf";
    renderer->factsOf[document] = pdfFacts(2400000, 12);
    bar->begin(Destination::workbench(), UploadRules{});
    bar->select({document});
    finish();
    const auto chips = bar->chips();
    const auto sizeChip = std::find_if(chips.begin(), chips.end(),
                                       [](const BarChip& chip) { return chip.id == BarOption::size(); });
    // Guards the iterator, which is dereferenced next.
    ASSERT_NE(sizeChip, chips.end());
    // The chip is an offer only: it names a limit while the recipe has not taken one.
    EXPECT_FALSE(sizeChip->isOn);
    EXPECT_EQ(sizeChip->title, "Fit under 2 MB");

    SizeGroup& group = *shownNamedChild<SizeGroup>(makePanel(), "sizeGroup");
    auto* fitUnderMenu = namedChild<MenuPicker>(group, "fitUnderMenu");
    auto* fitUnderSwitch = namedChild<RowSwitch>(group, "fitUnderSwitch");
    ASSERT_TRUE(fitUnderMenu && fitUnderSwitch);
    EXPECT_FALSE(fitUnderSwitch->isChecked());
    // The menu must show the limit of the chip before anything is switched on, or the two places
    // would offer different sizes.
    EXPECT_EQ(fitUnderMenu->currentText(), QStringLiteral("2 MB"));
    fitUnderSwitch->click();
    finish();
    // 2 MB counts in thousands, so the range ends at 2000000 bytes, not 2097152.
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(1, 2000000));
}

// In German the print size takes "2.5" as the sizes elsewhere are written, and shows it as German writes it.
TEST_F(GroupsTest, PrintSizeTakesEitherDecimalMarkInGerman) {
    // The default locale is shared by the whole process. A destructor puts it back even when a
    // failed ASSERT leaves the test early, so later tests are not run in German.
    struct LocaleRestorer {
        QLocale before;
        ~LocaleRestorer() { QLocale::setDefault(before); }
    } restorer{QLocale()};
    // Set before the panel is built, so that its fields are created under the German locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    selectPhotoForSite();
    DimensionsGroup& group = *shownNamedChild<DimensionsGroup>(makePanel(), "dimensionsGroup");
    auto* printWidthField = namedChild<DecimalField>(group, "printWidthField");
    auto* printHeightField = namedChild<DecimalField>(group, "printHeightField");
    ASSERT_TRUE(printWidthField && printHeightField);
    // The dot groups thousands in German, but one digit after it makes no group, so "2.5" reads as
    // 2.5 and is shown again as "2,5".
    typeInto(printWidthField, "2.5");
    typeInto(printHeightField, "3,25");
    finish();
    EXPECT_EQ(panel->draft().physicalWidth, 2.5);
    EXPECT_EQ(panel->draft().physicalHeight, 3.25);
    EXPECT_EQ(printWidthField->text(), QStringLiteral("2,5"));
    EXPECT_EQ(printHeightField->text(), QStringLiteral("3,25"));
}

TEST_F(GroupsTest, DimensionsSwitchOneResizeAtATime) {
    selectPhotoForSite();
    DimensionsGroup& group = *shownNamedChild<DimensionsGroup>(makePanel(), "dimensionsGroup");
    auto* exactFitBlock = namedChild<QWidget>(group, "exactFitBlock");
    auto* exactWidthField = namedChild<IntField>(group, "exactWidthField");
    auto* exactSizeSwitch = namedChild<RowSwitch>(group, "exactSizeSwitch");
    auto* exactFitHelp = namedChild<TextLine>(group, "exactFitHelp");
    auto* exactFitPicker = namedChild<SegmentedPicker>(group, "exactFitPicker");
    auto* printSizeSwitch = namedChild<RowSwitch>(group, "printSizeSwitch");
    auto* printUnitMenu = namedChild<MenuPicker>(group, "printUnitMenu");
    auto* printWidthField = namedChild<DecimalField>(group, "printWidthField");
    auto* printHeightField = namedChild<DecimalField>(group, "printHeightField");
    auto* longestSideSwitch = namedChild<RowSwitch>(group, "longestSideSwitch");
    auto* rotationMenu = namedChild<MenuPicker>(group, "rotationMenu");
    ASSERT_TRUE(exactFitBlock && exactWidthField && exactSizeSwitch && exactFitHelp && exactFitPicker &&
                printSizeSwitch && printUnitMenu && printWidthField && printHeightField && longestSideSwitch &&
                rotationMenu);
    EXPECT_TRUE(exactFitBlock->isHidden());
    // The field proposes a width before any resize is applied.
    EXPECT_EQ(exactWidthField->text(), QStringLiteral("1200"));

    // A width typed while exact size is off goes to the draft only.
    typeInto(exactWidthField, "640");
    finish();
    EXPECT_FALSE(bar->recipe().resize);
    exactSizeSwitch->click();
    finish();
    // The typed 640 joins the height already in the draft, 1200, and the fit starts as crop.
    EXPECT_EQ(bar->recipe().resize, Recipe::Resize::exact(PixelSize{640, 1200}, Recipe::ExactFit::crop));
    EXPECT_FALSE(exactFitBlock->isHidden());
    EXPECT_EQ(exactFitHelp->text(), QStringLiteral("Crop fills the size and trims the overflow."));

    exactFitPicker->button(2)->click();  // Pad
    finish();
    EXPECT_EQ(bar->recipe().resize, Recipe::Resize::exact(PixelSize{640, 1200}, Recipe::ExactFit::pad));
    EXPECT_EQ(exactFitHelp->text(), QStringLiteral("Pad keeps the whole picture and adds a border."));

    printSizeSwitch->click();
    finish();
    EXPECT_FALSE(exactSizeSwitch->isChecked());
    // Turning on the print size replaces the exact size, since a recipe holds one resize, but the
    // pad chosen there carries over.
    EXPECT_EQ(bar->recipe().resize,
              Recipe::Resize::physical(3.5, 4.5, Recipe::LengthUnit::centimeters, 300, Recipe::ExactFit::pad));
    // Changing the unit keeps the numbers: 3.5 by 4.5 centimeters becomes 3.5 by 4.5 inches and is
    // not converted.
    choose(printUnitMenu, 1);  // in
    finish();
    EXPECT_EQ(bar->recipe().resize,
              Recipe::Resize::physical(3.5, 4.5, Recipe::LengthUnit::inches, 300, Recipe::ExactFit::pad));

    // The whole recipe is compared, so the unusable entries may not change anything else either.
    // "nan" and "inf" matter because number parsers often accept them as floating-point values.
    const Recipe before = bar->recipe();
    typeInto(printWidthField, "");
    typeInto(printWidthField, "nan");
    typeInto(printHeightField, "inf");
    finish();
    EXPECT_EQ(bar->recipe(), before);
    EXPECT_EQ(printWidthField->text(), QStringLiteral("3.5"));

    // The longest side has no choice between crop and pad, so the fit block is hidden again.
    longestSideSwitch->click();
    finish();
    EXPECT_EQ(bar->recipe().resize, Recipe::Resize::longestSide(1600));
    EXPECT_TRUE(exactFitBlock->isHidden());
    EXPECT_FALSE(printSizeSwitch->isChecked());

    choose(rotationMenu, 2);  // 180°
    finish();
    EXPECT_EQ(bar->recipe().rotation, Recipe::Rotation::half);
    EXPECT_EQ(rotationMenu->currentText(), QStringLiteral("180\u00b0"));
}

TEST_F(GroupsTest, AFitWithinResizeShowsNoSwitchOn) {
    selectPhotoForSite();
    // None of the three switches stands for this kind of resize. The recipe has one all the same,
    // so the group may not take "a resize is set" to mean that a switch is on.
    bar->setResize(Recipe::Resize::fitWithin(PixelSize{100, 100}));
    finish();
    DimensionsGroup& group = *shownNamedChild<DimensionsGroup>(makePanel(), "dimensionsGroup");
    auto* exactSizeSwitch = namedChild<RowSwitch>(group, "exactSizeSwitch");
    auto* printSizeSwitch = namedChild<RowSwitch>(group, "printSizeSwitch");
    auto* longestSideSwitch = namedChild<RowSwitch>(group, "longestSideSwitch");
    auto* exactFitBlock = namedChild<QWidget>(group, "exactFitBlock");
    ASSERT_TRUE(exactSizeSwitch && printSizeSwitch && longestSideSwitch && exactFitBlock);
    EXPECT_FALSE(exactSizeSwitch->isChecked());
    EXPECT_FALSE(printSizeSwitch->isChecked());
    EXPECT_FALSE(longestSideSwitch->isChecked());
    EXPECT_TRUE(exactFitBlock->isHidden());
}

// Shown numbers have at most two decimals, drop a zero fraction and are never grouped here: 1200
// stays "1200" in German and English alike. Text that is no finite number reads as nullopt, which
// keeps an empty field apart from zero.
TEST(NumberFieldsTest, ShowAndReadNumbersInTheLocale) {
    const QLocale c(QLocale::C);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(decimalText(3.5, c), QStringLiteral("3.5"));
    EXPECT_EQ(decimalText(3.5, german), QStringLiteral("3,5"));
    EXPECT_EQ(decimalText(4.0, c), QStringLiteral("4"));
    EXPECT_EQ(decimalText(3.14159, c), QStringLiteral("3.14"));
    EXPECT_EQ(decimalText(1200.5, german), QStringLiteral("1200,5"));
    EXPECT_EQ(integerText(1200, c), QStringLiteral("1200"));
    EXPECT_EQ(integerText(1200, german), QStringLiteral("1200"));
    EXPECT_EQ(integerText(1200, QLocale(QLocale::English, QLocale::UnitedStates)), QStringLiteral("1200"));
    EXPECT_EQ(readDecimal("2,5", german), 2.5);
    EXPECT_EQ(readDecimal("2.5", c), 2.5);
    EXPECT_EQ(readDecimal("", c), std::nullopt);
    EXPECT_EQ(readDecimal("nan", c), std::nullopt);
    EXPECT_EQ(readDecimal("inf", c), std::nullopt);
    EXPECT_EQ(readDecimal("abc", c), std::nullopt);
    EXPECT_EQ(readInteger("1600", german), 1600);
    EXPECT_EQ(readInteger("", c), std::nullopt);
}

// Every size the program shows is written with ".", and "," is a decimal mark in much of the world:
// a decimal typed with either is taken in every locale, while the locale's own grouping still reads.
TEST(NumberFieldsTest, ADecimalTakesEitherMarkInEveryLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // A mark that could group digits does so only where the digits fit: "1.500" in German is 1500,
    // but "1.5" is 1.5. "10,004" in English is 10004, while "0,004" is 0.004 because of its
    // leading zero. Text that fits neither reading, such as "1.2.3", gives nullopt.
    const struct {
        const char* text;
        QLocale locale;
        std::optional<double> read;
    } cases[] = {
        {"1.5", german, 1.5},
        {"1,5", german, 1.5},
        {"1,5", english, 1.5},
        {"1.5", english, 1.5},
        {"1.500", german, 1500},
        {"1,500", english, 1500},
        {"1.234,5", german, 1234.5},
        {"1,234.5", english, 1234.5},
        {" 0.25 ", german, 0.25},
        {"1.2.3", german, std::nullopt},
        {"1,2,3", english, std::nullopt},
        {"1.5 MB", german, std::nullopt},
        // No one groups the digits of a number below one: a group mark after a leading zero is a decimal mark.
        {"0,004", english, 0.004},
        {"0,0001", english, 0.0001},
        {"-0,5", english, -0.5},
        {"0.004", german, 0.004},
        {"0,004", german, 0.004},
        {"0,004,5", english, std::nullopt},
        {"10,004", english, 10004},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readDecimal(QString::fromUtf8(c.text), c.locale), c.read)
            << c.text << " in " << c.locale.name().toStdString();
    }
}

TEST(NumberFieldsTest, AFieldFollowsItsLocaleAndCommitsTypedValues) {
    DecimalField field(QStringLiteral("Width"), 46);
    std::vector<std::optional<double>> commits;
    field.setOnCommit([&](std::optional<double> value) { commits.push_back(value); });
    field.setLocale(QLocale(QLocale::C));
    field.setValue(3.5);
    EXPECT_EQ(field.text(), QStringLiteral("3.5"));
    // A new locale rewrites the text of the value already set, 3.5 to "3,5". Neither this nor
    // setValue may call the commit handler, as the exact list below shows.
    field.setLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(field.text(), QStringLiteral("3,5"));
    field.show();
    QApplication::setActiveWindow(&field);
    typeInto(&field, "2,5");
    typeInto(&field, "");
    typeInto(&field, "nan");
    typeInto(&field, "1.5");
    // Empty and unreadable text are both committed as nullopt, once for each entry; what to do
    // with them is left to the handler.
    EXPECT_THAT(commits, ::testing::ElementsAre(2.5, std::nullopt, std::nullopt, 1.5));
    // Leaving the box without typing commits nothing.
    Q_EMIT field.editingFinished();
    EXPECT_EQ(commits.size(), 4u);
}

TEST(NumberFieldsTest, AValueSetWhileTheUserTypesWaits) {
    IntField field(QStringLiteral("Width in pixels"), 48);
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    // Focus alone does not hold a value back: nothing has been typed yet, so 1200 is shown at
    // once.
    field.setValue(1200);
    QTest::keyClicks(&field, "5");
    // The typed 5 makes the text "12005", an edit in progress, and 800 must not replace it under
    // the user's hands.
    field.setValue(800);
    EXPECT_EQ(field.text(), QStringLiteral("12005"));
}

// A switch with the keyboard focus shows it, off and on, as the chips and the combo do.
class RowSwitchTest : public BarViewTest {};

TEST_F(RowSwitchTest, TheKeyboardFocusShowsOnAndOff) {
    QWidget window;
    // Takes the focus away from the switch, so that the two pictures differ in focus only and not
    // in the on or off state.
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    auto* toggle = new RowSwitch(QStringLiteral("Remove location"), &window);
    toggle->move(0, 40);
    window.resize(120, 80);
    window.show();
    QApplication::setActiveWindow(&window);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        toggle->display(on);
        other->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage unfocused = toggle->grab().toImage();
        toggle->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // Without focus the two pictures would match, and the failure would wrongly point at the
        // drawing.
        ASSERT_TRUE(toggle->hasFocus());
        const QImage focused = toggle->grab().toImage();
        EXPECT_NE(focused, unfocused);
        // The ring lies along the track's edge, where the knob is not.
        const QPoint edge(focused.width() / 2, qRound(focused.devicePixelRatio()));
        // The image is measured in device pixels, so the row is scaled by the pixel ratio: 1 on a
        // plain screen, 2 on a doubled one.
        EXPECT_NE(focused.pixelColor(edge), unfocused.pixelColor(edge));
        screenshot(*toggle, on ? "switch-focused-on" : "switch-focused-off", false);
    }
}

}  // namespace
}  // namespace vandrel::testing
