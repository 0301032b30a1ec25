/*
 * Drives the settings controls of a tool as a user would and checks both sides: the rows, texts
 * and problem line on show, and the settings stored in the batch. make() builds a batch and the
 * controls over it; the helpers then act on child widgets found by object name and let the event
 * loop turn once, because the controls redraw later than the batch stores a value. The batch runs
 * on a manual executor and a fake renderer. Screenshots are written along the way for people to
 * look at and are not compared with anything.
 */
#include "app/main_window/views/tool_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "design/widgets/widget_support.h"
#include "design/widgets/pickers.h"
#include "platform/async/manual_executor.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/looks.h"
#include "tests/support/next_turn.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using testing::nextTurn;

// GoogleTest builds a new fixture for each test, so batch and controls start out null. A test must
// call make() before the other helpers, which use controls without checking it.
class ToolControlsTest : public ::testing::Test {
protected:
    // Some tests change the default locale, which belongs to the whole process. TearDown() also
    // runs after a failed assertion, so the next test again reads "1.5" and shows "1,000" in the
    // US English way.
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Replaces both the batch and the controls, so a loop over cases carries nothing from one case
    // to the next. Pointers taken from find() before the call dangle afterwards.
    ToolControls& make(Tool tool, ToolJob job) {
        controls.reset();  // the old controls still watch the old batch
        batch = std::make_unique<ToolBatch>(executor, std::move(job), renderer, 300ms);
        controls = std::make_unique<ToolControls>(tool, *batch);
        // The height is the larger of the plain hint and the height needed at this width, since
        // wrapped rows can need more than the hint says. heightForWidth() gives -1 when the layout
        // has no such dependency, and the hint then wins.
        const int width = std::max(640, controls->sizeHint().width());
        controls->resize(width, std::max(controls->sizeHint().height(), controls->heightForWidth(width)));
        return *controls;
    }

    template <class T>
    T* find(const char* name) const {
        // A missing child is recorded as a failure but null is still returned, so a caller that
        // uses it at once crashes; the name in the message tells which lookup it was.
        T* found = controls->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Types text into a field and leaves it, as a user does; the controls show the result on the
    // next turn of the event loop.
    void type(const char* name, const QString& text) {
        auto* field = find<QLineEdit>(name);
        field->setText(text);
        // setText() clears the modified flag and does not send editingFinished, so both are
        // supplied by hand to make the change look like a finished edit.
        field->setModified(true);
        Q_EMIT field->editingFinished();
        nextTurn();
    }

    // Types into a field through the keys and leaves it with Tab, as a person does.
    const QLineEdit* typeAndLeave(const char* name, const QString& text) {
        // Keyboard focus needs a visible widget in the active window. Without these two calls the
        // field may not gain focus, and Tab would then not finish an edit.
        controls->show();
        QApplication::setActiveWindow(controls.get());
        auto* field = find<QLineEdit>(name);
        field->setFocus(Qt::TabFocusReason);
        // The typed keys replace the selection. Without it "1.5" would be added to the starting
        // "1" of the size limit.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
        nextTurn();
        // A field that still had focus would mean that Tab did not end the edit, and its text
        // could be what was typed rather than what the controls wrote back.
        EXPECT_FALSE(field->hasFocus());
        return field;
    }

    // index is the segment's position counted from 0, so the numbers in the tests depend on the
    // order of the picker's segments.
    void choose(const char* name, int index) {
        find<SegmentedPicker>(name)->button(index)->click();
        nextTurn();
    }

    // Picks a unit from the size field's menu, as a user does.
    void chooseUnit(int index) {
        // The index changes before activated is sent, so a handler that reads the current choice
        // finds the new one. Index 0 is KB and 1 is MB.
        find<MenuPicker>("sizeUnit")->setCurrentIndex(index);
        Q_EMIT find<MenuPicker>("sizeUnit")->activated(index);
        nextTurn();
    }

    // Works out the size again, since rows may have come or gone since make(), and runs events
    // before the grab so the layout is up to date. It leaves the controls shown and laid out,
    // which later measurements in a test can build on.
    void screenshot(const QString& name) {
        controls->show();
        QApplication::processEvents();
        const int width = std::max(640, controls->sizeHint().width());
        controls->resize(width, std::max(controls->sizeHint().height(), controls->heightForWidth(width)));
        QApplication::processEvents();
        const QString folder = QString(VANDREL_BINARY_DIR) + "/test-artifacts/main_window";
        QDir().mkpath(folder);
        controls->grab().save(folder + "/" + name + ".png");
    }

    // Members are destroyed in reverse order: the controls go before the batch they watch, and the
    // batch before the renderer and the executor it was given. Keep this order when adding
    // members.
    ManualExecutor executor;
    std::shared_ptr<testing::FakeRenderer> renderer = std::make_shared<testing::FakeRenderer>();
    std::unique_ptr<ToolBatch> batch;
    std::unique_ptr<ToolControls> controls;
};

TEST_F(ToolControlsTest, ConvertRowsFollowTheTarget) {
    make(Tool::convert, ToolJob::convert());
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Format", "Quality", "Background", "Clean up"}));
    EXPECT_EQ(find<QLabel>("qualityText")->text(), "85%");
    // A screen reader reads the quality in percent, not the slider's step.
    QAccessibleInterface* quality = QAccessible::queryAccessibleInterface(find<QSlider>("quality"));
    ASSERT_NE(quality->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(quality->valueInterface()->currentValue().toDouble(), 85);
    EXPECT_EQ(quality->text(QAccessible::Value), QStringLiteral("85 percent"));
    screenshot("convert-controls");
    struct Case {
        int target;
        QStringList rows;
    };
    // Target 0 comes last on purpose: its Quality and Background rows were hidden along the way
    // and must come back.
    const std::vector<Case> cases = {
        {1, {"Format", "Clean up"}}, {2, {"Format", "Quality", "Clean up"}},
        {3, {"Format", "Clean up"}}, {4, {"Format", "Quality", "Clean up"}},
        {5, {"Format", "Clean up"}}, {0, {"Format", "Quality", "Background", "Clean up"}},
    };
    // Black is chosen while the Background row is on show. The targets that follow hide that row,
    // and the checks after the loop prove that a hidden row keeps its setting.
    choose("background", 1);
    for (const Case& c : cases) {
        choose("format", c.target);
        EXPECT_EQ(controls->visibleRows(), c.rows) << c.target;
    }
    EXPECT_EQ(batch->convertSettings().background, BackgroundChoice::black);
    EXPECT_EQ(batch->convertSettings().quality, 85);
}

TEST_F(ToolControlsTest, TheQualitySliderStoresOnlyStepsOfFive) {
    make(Tool::convert, ToolJob::convert());
    auto* slider = find<QSlider>("quality");
    std::set<std::int64_t> stored;
    // The batch is read right after setValue(), with no turn of the event loop in between, so the
    // quality must be stored at once. Only the label may wait for nextTurn().
    for (int value = slider->minimum(); value <= slider->maximum(); ++value) {
        slider->setValue(value);
        stored.insert(batch->convertSettings().quality);
    }
    nextTurn();
    // The set is sorted, so its ends are the lowest and highest stored quality. Together with the
    // check for multiples of 5 this allows 10, 15 and so on up to 100, but does not demand that
    // every step occurs.
    EXPECT_EQ(*stored.begin(), 10);
    EXPECT_EQ(*stored.rbegin(), 100);
    for (std::int64_t quality : stored) EXPECT_EQ(quality % 5, 0);
    EXPECT_EQ(find<QLabel>("qualityText")->text(), "100%");
}

TEST_F(ToolControlsTest, CleanUpRowsOfEachTool) {
    struct Case {
        Tool tool;
        ToolJob job;
        QStringList boxes;
    };
    const std::vector<Case> cases = {
        {Tool::compress, ToolJob::compress(), {"Remove location", "Remove all metadata", "Safe filenames"}},
        {Tool::pdfTools, ToolJob::pdf(), {"Remove metadata", "Safe filenames"}},
        {Tool::zip, ToolJob::zip(), {"Safe filenames"}},
    };
    for (const Case& c : cases) {
        make(c.tool, c.job);
        QStringList titles;
        // findChildren() also returns hidden boxes, so a tool must not even create a box it does
        // not offer. The order of creation counts too, as the titles are compared as a list.
        for (QCheckBox* box : controls->findChildren<QCheckBox*>()) titles.push_back(box->text());
        EXPECT_EQ(titles, c.boxes) << rawValue(c.tool);
    }
    // The controls of the last case, ZIP, are still in place after the loop, so the click lands on
    // them.
    find<QCheckBox>("safeFilenames")->click();
    EXPECT_TRUE(batch->zipSettings().cleanUp.safeFilenames);
}

TEST_F(ToolControlsTest, TheSizeLimitField) {
    make(Tool::compress, ToolJob::compress());
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Make smaller", "Fit under", "Clean up"}));
    EXPECT_EQ(find<QLineEdit>("sizeLimit")->text(), "1");
    EXPECT_EQ(find<MenuPicker>("sizeUnit")->currentText(), "MB");
    // A screen reader hears the menu's title with its choice, not the choice alone.
    const auto labels = QAccessible::queryAccessibleInterface(find<MenuPicker>("sizeUnit"))
                            ->relations(QAccessible::Label);
    // An assertion that stops the test, because first() on an empty list is not allowed.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->text(QAccessible::Name), "Unit, MB");
    screenshot("compress-controls");

    // A megabyte is 1,000,000 bytes here, not 1,048,576: 1.5 gives 1500000 and 0.0015 gives 1500.
    type("sizeLimit", "1.5");
    EXPECT_EQ(batch->compressSettings().limitBytes, 1500000);
    type("sizeLimit", "0.0015");
    EXPECT_EQ(batch->compressSettings().limitBytes, 1500);
    EXPECT_EQ(find<QLineEdit>("sizeLimit")->text(), "0.0015");

    // Unreadable or overflowing text keeps the limit.
    type("sizeLimit", "2");
    // Three ways to fail: no number at all, a number far beyond any byte count, and 99999999999999
    // MB, about 10^20 bytes, where a signed 64-bit integer ends near 9.2 × 10^18. Each time the
    // field goes back to the limit in force.
    for (const QString& text : {QString("lots"), QString("1e300"), QString("99999999999999")}) {
        type("sizeLimit", text);
        EXPECT_EQ(batch->compressSettings().limitBytes, 2000000) << text.toStdString();
        EXPECT_EQ(find<QLineEdit>("sizeLimit")->text(), "2");
    }

    // A common limit switches the unit.
    find<QPushButton>("commonLimits")->menu()->actions().at(4)->trigger();
    nextTurn();
    EXPECT_EQ(batch->compressSettings().limitBytes, 500000);
    EXPECT_EQ(find<MenuPicker>("sizeUnit")->currentText(), "KB");
    EXPECT_EQ(find<QLineEdit>("sizeLimit")->text(), "500");
    QStringList titles;
    for (QAction* action : find<QPushButton>("commonLimits")->menu()->actions()) titles.push_back(action->text());
    EXPECT_EQ(titles, (QStringList{"20 KB", "50 KB", "100 KB", "200 KB", "500 KB", "1 MB", "2 MB", "5 MB", "10 MB"}));

    // KB -> MB keeps the number shown.
    chooseUnit(1);
    // The bytes follow the unit: 500 × 1,000,000, a thousand times the limit before.
    EXPECT_EQ(batch->compressSettings().limitBytes, 500000000);
    EXPECT_EQ(find<QLineEdit>("sizeLimit")->text(), "500");

    // Zero is a readable number, so it is not put back silently like "lots" but brings up the
    // problem line.
    type("sizeLimit", "0");
    EXPECT_EQ(controls->problemText(), "Type a size bigger than zero.");
    controls->show();
    QApplication::processEvents();
    EXPECT_GE(controls->captionWidth(), 92);
    // The message lines up with the fields rather than the captions: the captions' column plus a
    // gap of 12, so x = 104 when the column is 92 wide.
    EXPECT_EQ(controls->problemLabel()->mapTo(controls.get(), QPoint(0, 0)).x(), controls->captionWidth() + 12);
    chooseUnit(0);
    type("sizeLimit", "20");
    EXPECT_EQ(batch->compressSettings().limitBytes, 20000);
    EXPECT_EQ(controls->problemText(), "");

    choose("mode", 1);
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Make smaller", "Strength", "Clean up"}));
    // Switching to Strength hides the limit's row but keeps its value for a later switch back.
    EXPECT_EQ(batch->compressSettings().limitBytes, 20000);
}

TEST_F(ToolControlsTest, LimitsShowWithTheLocalesGrouping) {
    for (const auto& [locale, shown] : {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), "1,000"},
                                        std::pair{QLocale(QLocale::German, QLocale::Germany), "1.000"}}) {
        // The locale is set before make(), so the new controls are built under it.
        QLocale::setDefault(locale);
        CompressSettings settings;
        settings.limitBytes = 1000000;
        make(Tool::compress, ToolJob::compress(settings));
        chooseUnit(0);
        // 1 MB shown in KB keeps the number: 1 KB. Type 1000 to see the grouping.
        type("sizeLimit", "1000");
        EXPECT_EQ(find<QLineEdit>("sizeLimit")->text(), shown);
        // The change to KB had brought the limit down to 1000 bytes; 1000 KB brings it back to
        // 1000 × 1000. The group mark in the field is display only.
        EXPECT_EQ(batch->compressSettings().limitBytes, 1000000);
    }
}

// A decimal typed with "." (as every size in the program is written) or with "," is taken as typed in
// German and in English alike, through the keys and Tab as a person leaves a field; the field then
// shows it in the locale's way.
TEST_F(ToolControlsTest, TypedDecimalsTakeEitherMarkInEveryLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        QLocale locale;
        const char* typed;
        const char* shown;
    } cases[] = {{german, "1.5", "1,5"}, {german, "1,5", "1,5"}, {english, "1,5", "1.5"}, {english, "1.5", "1.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.typed);
        QLocale::setDefault(c.locale);
        make(Tool::compress, ToolJob::compress());
        const QLineEdit* limit = typeAndLeave("sizeLimit", QString::fromLatin1(c.typed));
        // Taken as a group mark, the point in the German "1.5" would vanish and the limit would be
        // 15 MB.
        EXPECT_EQ(batch->compressSettings().limitBytes, 1500000);
        EXPECT_EQ(limit->text(), QString::fromLatin1(c.shown));

        ResizeSettings printed;
        // The printed width has a row only in this mode, and a hidden field cannot take the
        // keyboard focus that typeAndLeave() needs.
        printed.mode = ResizeSettings::Mode::printed;
        make(Tool::resize, ToolJob::resize(printed));
        const QLineEdit* width = typeAndLeave("printedWidth", QString::fromLatin1(c.typed));
        // 1.5 has an exact binary form, so plain equality is enough.
        EXPECT_EQ(batch->resizeSettings().printedWidth, 1.5);
        EXPECT_EQ(width->text(), QString::fromLatin1(c.shown));
    }
}

// A limit below one unit shows every decimal it has, so the field never reads 0 while files are
// fitted under 100 bytes; a group mark right after a leading zero is a decimal mark in any locale.
TEST_F(ToolControlsTest, ALimitBelowOneUnitShowsAsItIsInForce) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        QLocale locale;
        int unit;  // in the unit menu: 0 KB, 1 MB
        const char* typed;
        // The typed number times 1000 for KB or 1,000,000 for MB: "0,0001" MB is 100 bytes even in
        // English. In "1,234.5" no zero leads, so the comma stays a group mark and the limit is
        // 1,234,500,000. The smallest cases come to a single byte.
        std::int64_t bytes;
        const char* shown;
    } cases[] = {
        {english, 1, "0,0001", 100, "0.0001"},   {english, 1, "0,004", 4000, "0.004"},
        {english, 1, "0.000001", 1, "0.000001"}, {english, 1, "1,234.5", 1234500000, "1,234.5"},
        {english, 0, "0,1", 100, "0.1"},         {english, 0, "0.001", 1, "0.001"},
        {german, 1, "0,0001", 100, "0,0001"},    {german, 1, "0.004", 4000, "0,004"},
        {german, 0, "0,25", 250, "0,25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.typed);
        QLocale::setDefault(c.locale);
        make(Tool::compress, ToolJob::compress());
        // New controls start in MB, so only the KB cases switch. That must happen before typing,
        // as a change of unit also changes the limit.
        if (c.unit == 0) chooseUnit(0);
        const QLineEdit* limit = typeAndLeave("sizeLimit", QString::fromLatin1(c.typed));
        EXPECT_EQ(batch->compressSettings().limitBytes, c.bytes);
        EXPECT_EQ(limit->text(), QString::fromLatin1(c.shown));
        // Even one byte is more than zero, so none of these limits may bring up the problem line.
        EXPECT_EQ(controls->problemText(), "");
    }
}

TEST_F(ToolControlsTest, ResizeRowsByModeAndTheIDPhotoMenu) {
    make(Tool::resize, ToolJob::resize());
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Resize by", "Pixels", "Clean up"}));
    EXPECT_EQ(find<QLineEdit>("longestSide")->text(), "1600");
    choose("resizeMode", 1);
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Resize by", "Fit within", "Clean up"}));
    choose("resizeMode", 2);
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Resize by", "Size", "When shapes differ", "Clean up"}));
    // The third way to fit brings the Background row, which the starting choice does not show.
    choose("fit", 2);
    EXPECT_EQ(controls->visibleRows(),
              (QStringList{"Resize by", "Size", "When shapes differ", "Background", "Clean up"}));
    screenshot("resize-controls");

    type("width", "12000");
    // Pixel fields show plain digits, without the group mark that the size limit gets in "1,000".
    EXPECT_EQ(find<QLineEdit>("width")->text(), "12000");
    type("height", "0");
    EXPECT_EQ(controls->problemText(), "Type a size bigger than zero.");
    type("height", "800");
    EXPECT_EQ(controls->problemText(), "");

    // The menu buttons leave their arrow room beside the text.
    for (const char* name : {"idPhotoExact", "idPhotoPrinted"}) {
        auto* button = find<QPushButton>(name);
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
        // The room may come from the hint or from a minimum width, so the larger of the two has to
        // hold the text, the style's arrow and 20 pixels more.
        EXPECT_GE(std::max(button->sizeHint().width(), button->minimumWidth()), text + arrow + 20) << name;
    }
    // The entry replaces the size, unit and DPI and moves the mode from exact size to printed. The
    // fit chosen above stays, which is why the Background row is still listed below.
    find<QPushButton>("idPhotoExact")->menu()->actions().at(1)->trigger();
    nextTurn();
    const ResizeSettings settings = batch->resizeSettings();
    EXPECT_EQ(settings.mode, ResizeSettings::Mode::printed);
    EXPECT_EQ(settings.printedWidth, 2);
    EXPECT_EQ(settings.unit, ResizeSettings::Unit::inches);
    EXPECT_EQ(settings.dpi, 300);
    EXPECT_EQ(controls->visibleRows(),
              (QStringList{"Resize by", "Printed size", "DPI", "When shapes differ", "Background", "Clean up"}));
    EXPECT_EQ(find<QLineEdit>("printedWidth")->text(), "2");
    type("dpi", "0");
    EXPECT_EQ(controls->problemText(), "Type a size bigger than zero.");
    // The message stands right under the field it is about.
    controls->show();
    QApplication::processEvents();
    // The label's own geometry is relative to the row that holds it, so the row's is compared.
    // Rows carry their caption as object name. bottom() is the last pixel inside a row, so a row
    // directly beneath starts at least one further down.
    const int problemTop = controls->problemLabel()->parentWidget()->geometry().top();
    EXPECT_GE(problemTop, find<QWidget>("DPI")->geometry().bottom());
    EXPECT_LT(problemTop, find<QWidget>("When shapes differ")->geometry().top());
}

// At a larger desktop font every caption and control shows its whole text:
// the captions' column grows past its 92 to the widest caption.
TEST_F(ToolControlsTest, NothingIsCutAtALargerFont) {
    // Set before the first make(), so the controls are built and measured with the larger font.
    const testing::LookScope look(testing::largeFontLook);
    struct Case {
        Tool tool;
        ToolJob job;
        const char* name;
    };
    const Case cases[] = {
        {Tool::convert, ToolJob::convert(), "convert"},
        {Tool::compress, ToolJob::compress(), "compress"},
        {Tool::resize, ToolJob::resize(), "resize"},
        {Tool::pdfTools, ToolJob::pdf(), "pdf"},
        {Tool::zip, ToolJob::zip(), "zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.tool, c.job);
        if (c.tool == Tool::resize) {
            choose("resizeMode", 3);  // printed: the most rows, "When shapes differ" among them
            // Adds the Background row, so that its caption and choices are measured as well.
            choose("fit", 2);
        }
        // Needed for more than the picture: it shows the controls and runs their layout, without
        // which the widths below would not be final.
        screenshot(QString::fromLatin1(c.name) + "-controls-large");
        EXPECT_GE(controls->captionWidth(), 92);
        for (QLabel* label : controls->findChildren<QLabel*>()) {
            // Labels in hidden rows are not laid out, so their sizes say nothing about cut text.
            if (!label->isVisibleTo(controls.get())) continue;
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
            EXPECT_LE(label->sizeHint().height(), label->height()) << label->text().toStdString();
        }
        // QAbstractButton covers check boxes as well as push buttons.
        for (QAbstractButton* button : controls->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(controls.get())) continue;
            EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
        }
    }
}

TEST_F(ToolControlsTest, AJobReplacedFromOutsideRedrawsEveryControl) {
    make(Tool::resize, ToolJob::resize());
    ResizeSettings settings;
    settings.mode = ResizeSettings::Mode::printed;
    settings.printedWidth = 3.5;
    settings.dpi = 600;
    settings.cleanUp.removeMetadata = true;
    // The job changes on the living batch and the controls are not rebuilt, so the checks below
    // pass only if the controls watch the batch and redraw themselves.
    batch->setJob(ToolJob::resize(settings));
    nextTurn();
    EXPECT_EQ(find<QLineEdit>("printedWidth")->text(), "3.5");
    EXPECT_EQ(find<QLineEdit>("dpi")->text(), "600");
    EXPECT_TRUE(find<QCheckBox>("removeMetadata")->isChecked());
    EXPECT_EQ(find<SegmentedPicker>("resizeMode")->current(), 3);
}

TEST_F(ToolControlsTest, PDFJobsAndTheirProblemLine) {
    make(Tool::pdfTools, ToolJob::pdf());
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Job", "Page size", "Clean up"}));
    choose("job", 1);
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Job", "Pages", "Clean up"}));
    // An empty pages field is a problem as soon as the job is chosen, before anything is typed.
    EXPECT_EQ(controls->problemText(), "Type pages like 1-3, 5");
    screenshot("pdf-controls");
    auto* pages = find<QLineEdit>("pagesText");
    pages->setText("1-3, 5");
    // Sends textEdited, not the editingFinished that type() sends, so the pages must be taken
    // while the user is still typing. setText() alone does not send it.
    Q_EMIT pages->textEdited("1-3, 5");
    nextTurn();
    EXPECT_EQ(controls->problemText(), "");
    EXPECT_EQ(batch->pdfSettings().pagesText, "1-3, 5");

    choose("job", 2);
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Job", "Split", "Clean up"}));
    EXPECT_EQ(controls->problemText(), "");
    choose("splitMode", 1);
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Job", "Split", "Pages", "Clean up"}));
    // The pages typed for the earlier job do not count for the split, so the problem line returns
    // along with the Pages row.
    EXPECT_EQ(controls->problemText(), "Type pages like 1-3, 5");
    choose("job", 3);
    EXPECT_EQ(controls->visibleRows(), (QStringList{"Job", "Make", "Page size", "Clean up"}));
    EXPECT_EQ(find<SegmentedPicker>("oneForAll")->current(), 0);
}

TEST_F(ToolControlsTest, TheZipPlaceholderFollowsTheFirstRowAndIgnoresSafeFilenames) {
    make(Tool::zip, ToolJob::zip());
    // With no files in the list the name falls back to "files".
    EXPECT_EQ(find<QLineEdit>("zipName")->placeholderText(), "files-bundle.zip");
    // The name comes from the path alone, with no work run on the executor: the folder and ".jpg"
    // are dropped and "-bundle.zip" is added.
    batch->add({"/photos/Holiday snap.jpg"});
    nextTurn();
    EXPECT_EQ(find<QLineEdit>("zipName")->placeholderText(), "Holiday snap-bundle.zip");
    // The file name has a space in it, so that a placeholder cleaned up by this box could look
    // different.
    find<QCheckBox>("safeFilenames")->click();
    nextTurn();
    EXPECT_EQ(find<QLineEdit>("zipName")->placeholderText(), "Holiday snap-bundle.zip");
    screenshot("zip-controls");
}

}  // namespace
}  // namespace vandrel
