#include <gmock/gmock.h>

#include <QKeyEvent>
#include <QTest>

#include "bar/views/dimensions_group.h"
#include "bar/views/more_actions_view.h"
#include "bar/views/number_fields.h"
#include "bar/views/pages_group.h"
#include "bar/views/size_group.h"
#include "tests/bar/views/bar_view_fixture.h"

namespace vandrel::testing {
namespace {

// Types into a field as a user does: focus, replace the text, then Return.
void typeInto(QLineEdit* field, const QString& text, bool pressReturn = true) {
    field->setFocus();
    field->selectAll();
    if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Delete);
    // Key events carry the characters themselves, dashes beyond ASCII too.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
    }
    if (pressReturn) QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
}

void choose(MenuPicker* menu, int index) {
    menu->setCurrentIndex(index);
    Q_EMIT menu->activated(index);
}

class GroupsTest : public BarViewTest {
protected:
    MoreActionsView& makePanel() {
        panel = std::make_unique<MoreActionsView>(*bar, 560);
        panel->show();
        QApplication::setActiveWindow(panel.get());
        processEvents();
        return *panel;
    }

    std::unique_ptr<MoreActionsView> panel;
};

TEST_F(GroupsTest, FitBetweenTakesEntriesOnlyWhenTheyMakeARange) {
    renderer->factsOf["/pics/photo.jpg"] = pictureFacts(FileFormat::jpeg, 300000, 1200, 800);
    bar->begin(Destination::website("example.org"), UploadRules{});
    bar->select({"/pics/photo.jpg"});
    finish();
    bar->setSizeTarget(ClosedRange::make(50000, 150000));
    finish();
    SizeGroup& group = *makePanel().sizeGroup();
    EXPECT_TRUE(group.betweenSwitch()->isChecked());
    EXPECT_FALSE(group.fitSwitch()->isChecked());
    EXPECT_EQ(group.minimumField()->text(), QStringLiteral("50"));
    EXPECT_EQ(group.maximumField()->text(), QStringLiteral("150"));

    typeInto(group.minimumField(), "200");
    finish();
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(50000, 150000));
    EXPECT_EQ(panel->draft().betweenMinimum, 200000);
    EXPECT_EQ(group.minimumField()->text(), QStringLiteral("50"));
    EXPECT_EQ(group.maximumField()->text(), QStringLiteral("150"));

    typeInto(group.maximumField(), "300");
    finish();
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(200000, 300000));
    EXPECT_EQ(group.minimumField()->text(), QStringLiteral("200"));
    EXPECT_EQ(group.maximumField()->text(), QStringLiteral("300"));

    const auto revision = bar->revision();
    typeInto(group.minimumField(), "99999999999999999");
    typeInto(group.maximumField(), "-4");
    typeInto(group.maximumField(), "");
    finish();
    EXPECT_EQ(bar->revision(), revision);
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(200000, 300000));
    EXPECT_EQ(group.minimumField()->text(), QStringLiteral("200"));
    EXPECT_EQ(group.maximumField()->text(), QStringLiteral("300"));
}

TEST_F(GroupsTest, SwitchingSizesOnAndOff) {
    selectPhotoForSite();
    bar->setSizeTarget(std::nullopt);
    finish();
    SizeGroup& group = *makePanel().sizeGroup();
    EXPECT_FALSE(group.fitSwitch()->isChecked());

    // A menu choice while "Fit under" is off fills only the draft.
    choose(group.fitMenu(), 0);
    finish();
    EXPECT_FALSE(bar->recipe().sizeTarget);
    EXPECT_EQ(panel->draft().fitLimit, 20000);
    group.fitSwitch()->click();
    finish();
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(1, 20000));

    // "Fit between" replaces it.
    group.betweenSwitch()->click();
    finish();
    EXPECT_TRUE(SizeGroup::isBetween(bar->recipe().sizeTarget));
    EXPECT_FALSE(group.fitSwitch()->isChecked());
    group.betweenSwitch()->click();
    finish();
    EXPECT_FALSE(bar->recipe().sizeTarget);

    // Bounds of 0 KB would make a target no file can meet: nothing applies.
    typeInto(group.minimumField(), "0");
    typeInto(group.maximumField(), "0");
    const auto revision = bar->revision();
    group.betweenSwitch()->click();
    finish();
    EXPECT_FALSE(bar->recipe().sizeTarget);
    EXPECT_FALSE(group.betweenSwitch()->isChecked());
    EXPECT_EQ(bar->revision(), revision);
}

TEST_F(GroupsTest, CompressionForPDFs) {
    selectPDFs({"/docs/a.pdf"});
    SizeGroup& group = *makePanel().sizeGroup();
    EXPECT_FALSE(group.compressRow()->isHidden());
    EXPECT_EQ(group.compressionMenu()->currentText(), QStringLiteral("Medium"));
    EXPECT_EQ(group.compressRow()->subtitleLine()->text(), QStringLiteral("Smaller file, softer pictures"));
    choose(group.compressionMenu(), 2);
    finish();
    EXPECT_FALSE(bar->recipe().pdf.compression);
    group.compressSwitch()->click();
    finish();
    EXPECT_EQ(bar->recipe().pdf.compression, Recipe::PDFOptions::Compression::strong);
    group.fitSwitch()->click();
    finish();
    EXPECT_EQ(group.compressRow()->subtitleLine()->text(), QStringLiteral("Fit under picks the level"));
    EXPECT_EQ(group.fitUnderRow()->subtitleLine()->text(), QStringLiteral("Tries to get under your limit"));
    EXPECT_TRUE(group.goSmallerRow()->isHidden());
}

TEST_F(GroupsTest, PagesTakeOnlyValidPageText) {
    selectPDFs({"/docs/a.pdf"});
    PagesGroup& group = *makePanel().pagesGroup();
    EXPECT_TRUE(group.mergeRow()->isHidden());
    EXPECT_EQ(group.pageField()->text(), QStringLiteral("1-3"));

    typeInto(group.pageField(), "2-1", false);
    group.extractSwitch()->click();
    finish();
    EXPECT_FALSE(bar->recipe().pdf.pages);
    EXPECT_FALSE(group.extractSwitch()->isChecked());
    EXPECT_EQ(group.pageField()->outlineWidth(), 1.5);
    EXPECT_EQ(group.extractRow()->subtitleLine()->text(), QStringLiteral("Use page numbers like 1-3, 5"));

    typeInto(group.pageField(), "1-2");
    finish();
    ASSERT_TRUE(bar->recipe().pdf.pages);
    EXPECT_EQ(bar->recipe().pdf.pages, Recipe::PDFOptions::PageJob::extract({*ClosedRange::make(1, 2)}));
    EXPECT_TRUE(group.extractSwitch()->isChecked());
    EXPECT_EQ(group.pageField()->outlineWidth(), 0);
    EXPECT_EQ(group.extractRow()->subtitleLine()->text(), QStringLiteral("Keeps just these, in order"));

    typeInto(group.pageField(), "1 \u2013 3;5");
    finish();
    EXPECT_EQ(group.pageField()->text(), QStringLiteral("1-3, 5"));

    typeInto(group.pageField(), "4", false);
    finish();
    EXPECT_EQ(bar->recipe().pdf.pages,
              Recipe::PDFOptions::PageJob::extract({*ClosedRange::make(1, 3), *ClosedRange::make(5, 5)}));
    EXPECT_EQ(group.pageField()->text(), QStringLiteral("4"));
    QTest::keyClick(group.pageField(), Qt::Key_Return);
    finish();
    EXPECT_EQ(bar->recipe().pdf.pages, Recipe::PDFOptions::PageJob::extract({*ClosedRange::make(4, 4)}));

    group.splitSwitch()->click();
    finish();
    EXPECT_FALSE(group.extractSwitch()->isChecked());
    EXPECT_TRUE(group.splitSwitch()->isChecked());
    group.splitSwitch()->click();
    finish();
    EXPECT_FALSE(bar->recipe().pdf.pages);
}

TEST_F(GroupsTest, MergeOnlyWithSeveralFiles) {
    selectPDFs({"/docs/a.pdf", "/docs/b.pdf"});
    PagesGroup& group = *makePanel().pagesGroup();
    ASSERT_FALSE(group.mergeRow()->isHidden());
    group.splitSwitch()->click();
    group.mergeSwitch()->click();
    finish();
    EXPECT_EQ(bar->recipe().pdf.pages, Recipe::PDFOptions::PageJob::merge());
    EXPECT_FALSE(group.splitSwitch()->isChecked());
}

TEST_F(GroupsTest, DimensionsSwitchOneResizeAtATime) {
    selectPhotoForSite();
    DimensionsGroup& group = *makePanel().dimensionsGroup();
    EXPECT_TRUE(group.fitBlock()->isHidden());
    EXPECT_EQ(group.exactWidth()->text(), QStringLiteral("1200"));

    // A width typed while exact size is off goes to the draft only.
    typeInto(group.exactWidth(), "640");
    finish();
    EXPECT_FALSE(bar->recipe().resize);
    group.exactSwitch()->click();
    finish();
    EXPECT_EQ(bar->recipe().resize, Recipe::Resize::exact(PixelSize{640, 1200}, Recipe::ExactFit::crop));
    EXPECT_FALSE(group.fitBlock()->isHidden());
    EXPECT_EQ(group.fitHelp()->text(), QStringLiteral("Crop fills the size and trims the overflow."));

    group.fitPicker()->button(2)->click();  // Pad
    finish();
    EXPECT_EQ(bar->recipe().resize, Recipe::Resize::exact(PixelSize{640, 1200}, Recipe::ExactFit::pad));
    EXPECT_EQ(group.fitHelp()->text(), QStringLiteral("Pad keeps the whole picture and adds a border."));

    group.printSwitch()->click();
    finish();
    EXPECT_FALSE(group.exactSwitch()->isChecked());
    EXPECT_EQ(bar->recipe().resize,
              Recipe::Resize::physical(3.5, 4.5, Recipe::LengthUnit::centimeters, 300, Recipe::ExactFit::pad));
    choose(group.unitMenu(), 1);  // in
    finish();
    EXPECT_EQ(bar->recipe().resize,
              Recipe::Resize::physical(3.5, 4.5, Recipe::LengthUnit::inches, 300, Recipe::ExactFit::pad));

    const Recipe before = bar->recipe();
    typeInto(group.printWidth(), "");
    typeInto(group.printWidth(), "nan");
    typeInto(group.printHeight(), "inf");
    finish();
    EXPECT_EQ(bar->recipe(), before);
    EXPECT_EQ(group.printWidth()->text(), QStringLiteral("3.5"));

    group.longestSwitch()->click();
    finish();
    EXPECT_EQ(bar->recipe().resize, Recipe::Resize::longestSide(1600));
    EXPECT_TRUE(group.fitBlock()->isHidden());
    EXPECT_FALSE(group.printSwitch()->isChecked());

    choose(group.rotationMenu(), 2);  // 180°
    finish();
    EXPECT_EQ(bar->recipe().rotation, Recipe::Rotation::half);
    EXPECT_EQ(group.rotationMenu()->currentText(), QStringLiteral("180\u00b0"));
}

TEST_F(GroupsTest, AFitWithinResizeShowsNoSwitchOn) {
    selectPhotoForSite();
    bar->setResize(Recipe::Resize::fitWithin(PixelSize{100, 100}));
    finish();
    DimensionsGroup& group = *makePanel().dimensionsGroup();
    EXPECT_FALSE(group.exactSwitch()->isChecked());
    EXPECT_FALSE(group.printSwitch()->isChecked());
    EXPECT_FALSE(group.longestSwitch()->isChecked());
    EXPECT_TRUE(group.fitBlock()->isHidden());
}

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

TEST(NumberFieldsTest, AFieldFollowsItsLocaleAndCommitsTypedValues) {
    DecimalField field(QStringLiteral("Width"), 46);
    std::vector<std::optional<double>> commits;
    field.setOnCommit([&](std::optional<double> value) { commits.push_back(value); });
    field.setLocale(QLocale(QLocale::C));
    field.setValue(3.5);
    EXPECT_EQ(field.text(), QStringLiteral("3.5"));
    field.setLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(field.text(), QStringLiteral("3,5"));
    field.show();
    QApplication::setActiveWindow(&field);
    typeInto(&field, "2,5");
    typeInto(&field, "");
    typeInto(&field, "nan");
    EXPECT_THAT(commits, ::testing::ElementsAre(2.5, std::nullopt, std::nullopt));
    // Leaving the box without typing commits nothing.
    Q_EMIT field.editingFinished();
    EXPECT_EQ(commits.size(), 3u);
}

TEST(NumberFieldsTest, AValueSetWhileTheUserTypesWaits) {
    IntField field(QStringLiteral("Width in pixels"), 48);
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    field.setValue(1200);
    QTest::keyClicks(&field, "5");
    field.setValue(800);
    EXPECT_EQ(field.text(), QStringLiteral("12005"));
}

}  // namespace
}  // namespace vandrel::testing
