/*
 * Checks what the panel of extra actions offers, shows and writes back, along with a few rules of
 * the bar and the attached card that draw the same model. The first tests use plain values: a
 * recipe, site rules and perhaps an offered range go in, and a draft or a size range comes out.
 * The rest use a fixture whose bar model, renderer facts and executor are shared by the views a
 * test builds. They change the model or click a control, call finish() to let pending work run,
 * then read texts, visibility and the recipe back. Facts for a path are set before it is selected.
 */
#include "bar/views/more_actions_view.h"

#include <gmock/gmock.h>

#include <functional>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include "bar/views/bar_view.h"
#include "bar/views/clean_up_group.h"
#include "bar/views/file_face_view.h"
#include "bar/views/dimensions_group.h"
#include "bar/views/format_group.h"
#include "bar/views/pages_group.h"
#include "bar/views/size_group.h"
#include "design/display_preferences.h"
#include "tests/bar/views/bar_view_fixture.h"
#include "tests/support/named_child.h"

namespace vandrel::testing {
namespace {

using Kind = BarViewModel::Kind;

// ---- The draft

TEST(MoreActionsDraftTest, BuildsFromTheSiteRangeTheRecipeAndTheRules) {
    // `minimum` and `maximum` are the expected "Fit between" ends and `fitLimit` the expected "fit
    // under" limit, all in bytes. `offered` comes last with a default, so rows without an offer
    // can leave it out.
    struct Case {
        std::string name;
        std::optional<ClosedRange> siteRange;
        std::optional<ClosedRange> target;
        std::int64_t fitLimit, minimum, maximum;
        std::optional<ClosedRange> offered = std::nullopt;
    };
    // A range that starts at 1 byte acts as a "fit under" target: 1 to 300000 sets the limit to
    // 300000 and leaves the between ends to the site, giving 20000 to 200000. A range that starts
    // higher, such as 50000 to 150000, fills the between ends and leaves the limit at 1000000.
    // With a site minimum of 600000000 the maximum stops at 500000000, so a draft may hold a
    // minimum above its maximum.
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, 1000000, 20000, 50000},
        {"site up to 200 KB", ClosedRange::make(1, 200000), std::nullopt, 200000, 20000, 200000},
        {"site minimum only", ClosedRange::make(2000000, 10000000000), std::nullopt, 1000000, 2000000, 2000000},
        {"site minimum above the cap", ClosedRange::make(600000000, 10000000000), std::nullopt, 1000000, 600000000,
         500000000},
        {"fit-under target", ClosedRange::make(1, 200000), ClosedRange::make(1, 300000), 300000, 20000, 200000},
        {"between target", std::nullopt, ClosedRange::make(50000, 150000), 1000000, 50000, 150000},
        {"offered fit-under", std::nullopt, std::nullopt, 2000000, 20000, 50000, ClosedRange::make(1, 2000000)},
        {"offered between", std::nullopt, std::nullopt, 1000000, 30000, 90000, ClosedRange::make(30000, 90000)},
        {"target before the offer", std::nullopt, ClosedRange::make(1, 300000), 300000, 20000, 50000,
         ClosedRange::make(1, 2000000)},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        UploadRules rules;
        rules.sizeRange = item.siteRange;
        Recipe recipe;
        recipe.sizeTarget = item.target;
        // The recipe's own target wins over the offered range: with a target up to 300000 and an
        // offer up to 2000000, the limit becomes 300000. An offer counts only when the recipe has
        // no target.
        const MoreActionsDraft draft = MoreActionsDraft::make(recipe, rules, item.offered);
        EXPECT_EQ(draft.fitLimit, item.fitLimit);
        EXPECT_EQ(draft.betweenMinimum, item.minimum);
        EXPECT_EQ(draft.betweenMaximum, item.maximum);
    }
}

TEST(MoreActionsDraftTest, TakesSizesFromTheRulesAndTheRecipesResize) {
    UploadRules rules;
    // With both an exact size and a maximum in the rules, the draft must take the exact one, so
    // 600 by 800 is expected and not 2000 by 2000.
    rules.dimensions = DimensionRule{.max = PixelSize{2000, 2000}, .exact = PixelSize{600, 800}};
    Recipe recipe;
    recipe.resize = Recipe::Resize::physical(2, 2, Recipe::LengthUnit::inches, 300, Recipe::ExactFit::pad);
    MoreActionsDraft draft = MoreActionsDraft::make(recipe, rules);
    EXPECT_EQ(draft.exact, (PixelSize{600, 800}));
    EXPECT_EQ(draft.physicalWidth, 2);
    EXPECT_EQ(draft.unit, Recipe::LengthUnit::inches);
    EXPECT_EQ(draft.fit, Recipe::ExactFit::pad);
    // A physical resize says nothing about the longest side, so that field keeps its default of
    // 1600.
    EXPECT_EQ(draft.longestSide, 1600);

    // These rules replace the earlier ones and hold a minimum alone, which then becomes the
    // suggested exact size of 800 by 600.
    rules.dimensions = DimensionRule{.min = PixelSize{800, 600}};
    recipe.resize = Recipe::Resize::longestSide(2048);
    // Page ranges are written back as text a person could type: 1 to 3 becomes "1-3", while 5 to 5
    // collapses to "5".
    recipe.pdf.pages = Recipe::PDFOptions::PageJob::extract({*ClosedRange::make(1, 3), *ClosedRange::make(5, 5)});
    recipe.pdf.compression = Recipe::PDFOptions::Compression::strong;
    draft = MoreActionsDraft::make(recipe, rules);
    EXPECT_EQ(draft.exact, (PixelSize{800, 600}));
    // The draft is built anew and not updated, so with a longest-side resize the width and the fit
    // return to their defaults, 3.5 and crop. Nothing is left over from the physical resize above.
    EXPECT_EQ(draft.physicalWidth, 3.5);
    EXPECT_EQ(draft.longestSide, 2048);
    EXPECT_EQ(draft.fit, Recipe::ExactFit::crop);
    EXPECT_EQ(draft.pageText, "1-3, 5");
    EXPECT_EQ(draft.compression, Recipe::PDFOptions::Compression::strong);

    // A merge carries no page ranges, so the page text falls back to its default instead of
    // keeping "1-3, 5".
    recipe.pdf.pages = Recipe::PDFOptions::PageJob::merge();
    EXPECT_EQ(MoreActionsDraft::make(recipe, rules).pageText, "1-3");
}

TEST(SizeChoicesTest, LimitsAndBetweenRanges) {
    // The current limit is merged into nine standard choices in ascending order. 300000 is not
    // among them and makes ten, while 1000000 already is, so the list stays at nine without a
    // duplicate.
    EXPECT_THAT(SizeGroup::limitChoices(300000), ::testing::ElementsAre(20000, 50000, 100000, 200000, 300000, 500000,
                                                                        1000000, 2000000, 5000000, 10000000));
    EXPECT_EQ(SizeGroup::limitChoices(1000000).size(), 9u);
    // The same rule holds for the pixel sizes: 1000 is put between 800 and 1200 to make six items,
    // and 1600 is already one of the standard five.
    EXPECT_THAT(DimensionsGroup::sizeMenuItems(1000), ::testing::ElementsAre(800, 1000, 1200, 1600, 2048, 4096));
    EXPECT_EQ(DimensionsGroup::sizeMenuItems(1600).size(), 5u);

    MoreActionsDraft draft;
    // Crossed ends must still give a valid range. The maximum is raised to the minimum, so 80000
    // and 30000 become 80000 to 80000.
    draft.betweenMinimum = 80000;
    draft.betweenMaximum = 30000;
    EXPECT_EQ(SizeGroup::betweenRange(Recipe{}, draft), *ClosedRange::make(80000, 80000));

    // Typing while "Fit between" is off only fills the draft.
    EXPECT_FALSE(SizeGroup::setBetween(draft, Recipe{}, 10, std::nullopt));
    // Typed entries count in thousands of bytes, so 10 is stored as 10000. No range came back
    // because the recipe has no size target to change.
    EXPECT_EQ(draft.betweenMinimum, 10000);
    // Entries that cannot be counted in bytes change nothing.
    Recipe between;
    between.sizeTarget = ClosedRange::make(50000, 150000);
    draft = MoreActionsDraft{.betweenMinimum = 50000, .betweenMaximum = 150000};
    // 99999999999999999 times 1000 is about 10 to the 20th, beyond the largest 64-bit integer of
    // about 9.2 times 10 to the 18th. The entry has to be refused before it reaches the draft.
    EXPECT_FALSE(SizeGroup::setBetween(draft, between, 99999999999999999, std::nullopt));
    EXPECT_FALSE(SizeGroup::setBetween(draft, between, std::nullopt, -5));
    EXPECT_EQ(draft.betweenMinimum, 50000);
    EXPECT_EQ(draft.betweenMaximum, 150000);
    // An end that is not passed keeps its value from the draft: the new maximum of 300000 joins
    // the stored minimum of 50000.
    EXPECT_EQ(SizeGroup::setBetween(draft, between, std::nullopt, 300), ClosedRange::make(50000, 300000));
    // A range needs a maximum above zero, while a minimum of zero is accepted.
    EXPECT_FALSE(SizeGroup::usable(0, 0));
    EXPECT_EQ(SizeGroup::usable(0, 5), ClosedRange::make(0, 5));
}

// ---- The panel

// The clean-up switch a person finds beside the shown row titled `title`.
RowSwitch* cleanUpSwitch(const QWidget& panel, const QString& title) {
    // Hidden rows are skipped, so the title must be the one shown for the current kind of file:
    // pictures have "Remove all metadata" where a mixed selection has "Remove metadata". Titles
    // are compared exactly.
    for (SettingsRow* row : shownNamedChildren<SettingsRow>(panel, "cleanUpRow")) {
        if (rowTitle(*row)->text() == title) return namedChild<RowSwitch>(*row, "cleanUpSwitch");
    }
    // ADD_FAILURE marks the test as failed but lets it run on, so a caller can receive null here.
    ADD_FAILURE() << "no clean-up row " << title.toStdString();
    return nullptr;
}

// Adds a panel to the shared bar fixture. The panel is a member of this derived class, so it is
// destroyed before the members of the base class, such as the model it refers to.
class PanelTest : public BarViewTest {
protected:
    MoreActionsView& makePanel(std::optional<int> scrollLimit = 560) {
        // A second call replaces the panel and destroys the previous one, which leaves references
        // and child pointers taken from it dangling.
        panel = std::make_unique<MoreActionsView>(*bar, scrollLimit);
        panel->show();
        // Activates the window within Qt itself, so that focus and active state do not depend on a
        // window manager during the run.
        QApplication::setActiveWindow(panel.get());
        processEvents();
        return *panel;
    }

    // The titles of the groups shown, top to bottom.
    static std::vector<QString> groupTitles(const MoreActionsView& view) {
        std::vector<QString> titles;
        // The cast is unchecked. It relies on each name listed in shownGroups() belonging to a
        // SettingsGroup, so a widget of another type must not be added to that list.
        for (QWidget* group : shownGroups(view)) titles.push_back(static_cast<SettingsGroup*>(group)->shownTitle());
        return titles;
    }

    static std::vector<QWidget*> shownGroups(const MoreActionsView& view) {
        static const QStringList names{"formatGroup", "sizeGroup", "dimensionsGroup", "pagesGroup", "cleanUpGroup"};
        std::vector<QWidget*> shown;
        // The children come in the order of the object tree, not by position on screen. The result
        // reads top to bottom only while the groups are children in the same order as they are
        // laid out.
        for (QWidget* part : view.findChildren<QWidget*>()) {
            // isHidden() tells whether this widget itself was hidden. Unlike !isVisible(), it does
            // not count a group as hidden merely because the panel around it is not on screen.
            if (names.contains(part->objectName()) && !part->isHidden()) shown.push_back(part);
        }
        return shown;
    }

    // Selects a picture and a PDF together under empty rules, so what the panel offers depends on
    // the mixed kinds and not on a site's limits.
    void selectMixed() {
        renderer->factsOf["/pics/photo.jpg"] = pictureFacts(FileFormat::jpeg, 300000, 1200, 800);
        renderer->factsOf["/docs/a.pdf"] = pdfFacts(2400000, 12);
        bar->begin(Destination::website("example.org"), UploadRules{});
        bar->select({"/pics/photo.jpg", "/docs/a.pdf"});
        finish();
    }

    std::unique_ptr<MoreActionsView> panel;
};

TEST_F(PanelTest, TitlesAndGroupsFollowWhatIsSelected) {
    // The panel is made before anything is selected and kept through all the selections below, so
    // this also covers refreshing a live panel, not just building one.
    MoreActionsView& view = makePanel();
    auto* title = namedChild<TextLine>(view, "moreActionsTitle");
    auto* subtitle = namedChild<TextLine>(view, "moreActionsSubtitle");
    ASSERT_TRUE(title && subtitle);
    EXPECT_EQ(title->text(), QStringLiteral("More actions"));
    EXPECT_EQ(subtitle->text(), QStringLiteral("Select a file first."));
    EXPECT_TRUE(shownGroups(view).empty());
    EXPECT_TRUE(namedChild<TextLine>(view, "footerText")->isHidden());
    EXPECT_FALSE(namedChild<QPushButton>(view, "resetButton")->isHidden());

    const QString ordinary = QStringLiteral("Switch on as many as you need. They're applied together.");
    selectPhotoForSite();
    EXPECT_EQ(title->text(), QStringLiteral("Image actions"));
    EXPECT_EQ(subtitle->text(), ordinary);
    EXPECT_EQ(groupTitles(view), (std::vector<QString>{"FORMAT", "SIZE", "DIMENSIONS", "CLEAN UP"}));

    selectPDFs({"/docs/a.pdf"});
    EXPECT_EQ(title->text(), QStringLiteral("PDF actions"));
    EXPECT_EQ(groupTitles(view), (std::vector<QString>{"SIZE", "PAGES", "CLEAN UP"}));

    // Format and dimensions apply to pictures and pages to PDFs, so a mixed selection keeps the
    // two groups that suit both. Inside the size group the rows for "Fit between" and compression
    // go away as well.
    selectMixed();
    EXPECT_EQ(title->text(), QStringLiteral("File actions"));
    EXPECT_EQ(groupTitles(view), (std::vector<QString>{"SIZE", "CLEAN UP"}));
    auto* size = shownNamedChild<SizeGroup>(view, "sizeGroup");
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(namedChild<SettingsRow>(*size, "fitBetweenRow")->isHidden());
    EXPECT_TRUE(namedChild<SettingsRow>(*size, "compressRow")->isHidden());
}

TEST_F(PanelTest, TheGroupsScrollWithinTheLimit) {
    selectPhotoForSite();
    MoreActionsView& view = makePanel(560);
    auto* scrollArea = namedChild<QScrollArea>(view, "groupsScrollArea");
    ASSERT_NE(scrollArea, nullptr);
    // The two height checks belong together: the area stays within 560 while its content wants
    // more, which proves that the limit is in force and the groups are not simply short.
    EXPECT_LE(scrollArea->height(), 560);
    EXPECT_GT(scrollArea->widget()->sizeHint().height(), 560);
    EXPECT_EQ(view.width(), MoreActionsView::standardWidth);

    // Without a limit the groups sit in the panel directly, so no scroll area may exist at all.
    MoreActionsView unlimited(*bar, std::nullopt);
    EXPECT_EQ(unlimited.findChild<QScrollArea*>(QStringLiteral("groupsScrollArea")), nullptr);
}

TEST_F(PanelTest, TheFooterShowsPreparingThenTheResult) {
    selectPhotoForSite();
    MoreActionsView& view = makePanel();
    bar->setCleanUp(Recipe::CleanUp::flatten, true);
    // Moves the executor's clock just far enough for work to be under way. Calling finish() here
    // would run it to the end, and the "Preparing" state could not be seen.
    executor.advance(150ms);
    processEvents();
    ASSERT_TRUE(bar->resultFace()->isWorking);
    auto* footerText = namedChild<TextLine>(view, "footerText");
    auto* footerSymbol = namedChild<SymbolView>(view, "footerSymbol");
    ASSERT_TRUE(footerText && footerSymbol);
    EXPECT_EQ(footerText->text(), QStringLiteral("Preparing\u2026"));
    EXPECT_EQ(footerText->toolTip(), QString());
    EXPECT_EQ(footerSymbol->symbol(), "hourglass");

    finish();
    const auto face = bar->resultFace();
    ASSERT_FALSE(face->isWorking);
    EXPECT_EQ(footerText->text(), metaAndNote(*face).meta);
    EXPECT_EQ(footerSymbol->symbol(), "arrow.up.circle.fill");
    // The tooltip holds what the one-line footer may have to cut: the full facts first, then each
    // note on a line of its own. While work was running it had to be empty.
    QStringList lines{QString::fromStdString(face->meta)};
    for (const auto& note : face->notes) lines << QString::fromStdString(note);
    EXPECT_EQ(footerText->toolTip(), lines.join('\n'));
}

// The footer's facts are cut to the panel's width; the result's first note wraps on a line of its own.
TEST_F(PanelTest, TheFooterShowsTheResultsFirstNoteWhole) {
    selectPDFAboveItsTarget();
    MoreActionsView& view = makePanel();
    auto* note = namedChild<QLabel>(view, "footerNote");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("Smallest possible is 3.34 MB"));
    EXPECT_TRUE(note->wordWrap());
    EXPECT_EQ(namedChild<TextLine>(view, "footerText")->text(), QStringLiteral("PDF · 3.34 MB"));
    EXPECT_TRUE(view.rect().contains(QRect(note->mapTo(&view, QPoint(0, 0)), note->size())));
    // heightForWidth() gives the height the wrapped text needs at the label's actual width, so a
    // shorter label would clip its last line.
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    screenshot(view, "panel-footer-note", false);
}

TEST_F(PanelTest, ResetToSuggestedResetsTheRecipe) {
    selectPhotoForSite();
    // Taken before the rotation, as the recipe that the reset has to bring back.
    const Recipe suggested = bar->recipe();
    MoreActionsView& view = makePanel();
    bar->setRotation(Recipe::Rotation::half);
    finish();
    namedChild<QPushButton>(view, "resetButton")->click();
    finish();
    EXPECT_EQ(bar->recipe(), suggested);
    // A reset must also forget which options were chosen by hand, not only restore their values.
    EXPECT_TRUE(bar->touched().empty());
}

// The same steps on a twin bar that no view draws must leave the same
// options marked as chosen: only the test's own click marks one.
TEST_F(PanelTest, RefreshingNeverMarksAnOptionAsChosen) {
    // The twin shares the executor and the renderer with the fixture's bar, so one finish()
    // settles both. Its defaults have to match that bar's, or the comparisons of recipes below
    // would differ for reasons unrelated to the views.
    BarViewModel twin(executor, renderer, SuggestionDefaults{.removeLocation = true}, 120ms, 1s, ProtectedFolders{},
                      "/home/user");
    const auto both = [&](const std::function<void(BarViewModel&)>& step) {
        step(*bar);
        step(twin);
        finish();
    };
    renderer->factsOf["/pics/photo.heic"] = pictureFacts(FileFormat::heic, 3000000, 4000, 3000, true);
    both([](BarViewModel& model) {
        model.begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
        model.select({"/pics/photo.heic"});
    });
    MoreActionsView& view = makePanel();
    // The bar and the panel now both draw the same model. A control that reported a value set
    // during a refresh as if it were a click would add to touched() here but not on the twin.
    BarView barView(*bar);
    barView.show();
    finish();
    EXPECT_TRUE(bar->touched().empty());

    // The one step that differs between the two: a real click on this side, the equivalent model
    // call on the twin. After it exactly one option may be marked.
    cleanUpSwitch(view, QStringLiteral("Safe filename"))->click();
    twin.setCleanUp(Recipe::CleanUp::safeFilename, true);
    finish();
    EXPECT_EQ(bar->touched(), (std::set<BarOption>{BarOption::cleanUp(Recipe::CleanUp::safeFilename)}));

    both([](BarViewModel& model) { model.toggle(model.chips()[0].id); });
    EXPECT_EQ(bar->touched(), twin.touched());
    both([](BarViewModel& model) { model.resetToSuggested(); });
    EXPECT_EQ(bar->touched(), twin.touched());
    both([](BarViewModel& model) {
        // Sets format, quality, size, resize and rotation at once, so that many controls are moved
        // by a refresh and none by a person.
        Recipe preset;
        preset.format = FileFormat::png;
        preset.quality = 0.7;
        preset.sizeTarget = ClosedRange::make(50000, 150000);
        preset.resize = Recipe::Resize::exact(PixelSize{800, 600}, Recipe::ExactFit::pad);
        preset.rotation = Recipe::Rotation::clockwise90;
        model.applyRecipe(preset);
    });
    EXPECT_EQ(bar->touched(), twin.touched());
    EXPECT_EQ(bar->recipe(), twin.recipe());

    renderer->factsOf["/docs/a.pdf"] = pdfFacts(2400000, 12);
    both([](BarViewModel& model) { model.select({"/docs/a.pdf"}); });
    EXPECT_EQ(groupTitles(view), (std::vector<QString>{"SIZE", "PAGES", "CLEAN UP"}));
    EXPECT_EQ(bar->touched(), twin.touched());
    EXPECT_EQ(bar->recipe(), twin.recipe());
    // Equal revisions show that the views caused no extra change to the model, even one that left
    // the recipe as it was.
    EXPECT_EQ(bar->revision(), twin.revision());
}

TEST_F(PanelTest, RowsAreAtLeast38HighAndKeepTheirControlsWhole) {
    selectPhotoForSite();
    MoreActionsView& view = makePanel();
    for (SettingsRow* row : shownNamedChildren<SettingsRow>(view, "cleanUpRow")) EXPECT_GE(row->height(), 38);
    // In a row 200 wide, a control fixed at 120 leaves at most 80 for the symbol and the texts.
    // The title has to give way and end in an ellipsis, and the control must keep its full width.
    auto* tight = new QWidget;
    SettingsRow row("eye.slash.fill", SystemTint::gray(),
                    QStringLiteral("A title far too long to fit beside its control in this narrow row"),
                    QStringLiteral("And a subtitle that is longer still, so that it must be cut"), tight);
    tight->setFixedSize(120, 20);
    row.resize(200, 38);
    row.show();
    processEvents();
    EXPECT_EQ(tight->width(), 120);
    EXPECT_LT(rowTitle(row)->width(), rowTitle(row)->fullWidth());
    EXPECT_TRUE(rowTitle(row)->displayedText().endsWith(QChar(0x2026)));
}

TEST_F(PanelTest, CleanUpRowsFollowTheKind) {
    selectPhotoForSite();
    MoreActionsView& view = makePanel();
    QList<SettingsRow*> rows = shownNamedChildren<SettingsRow>(view, "cleanUpRow");
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rowTitle(*rows[1])->text(), QStringLiteral("Remove all metadata"));
    EXPECT_EQ(rowSubtitle(*rows[1])->text(), QStringLiteral("Camera, date, location and more"));
    EXPECT_TRUE(cleanUpSwitch(view, QStringLiteral("Remove location"))->isChecked());

    selectMixed();
    rows = shownNamedChildren<SettingsRow>(view, "cleanUpRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rowTitle(*rows[0])->text(), QStringLiteral("Remove metadata"));
    EXPECT_EQ(rowSubtitle(*rows[0])->text(), QStringLiteral("Author, dates and more"));
    RowSwitch* removeMetadata = cleanUpSwitch(view, QStringLiteral("Remove metadata"));
    ASSERT_NE(removeMetadata, nullptr);
    removeMetadata->click();
    EXPECT_TRUE(bar->recipe().cleanUp.contains(Recipe::CleanUp::removeMetadata));
    removeMetadata->click();
    EXPECT_FALSE(bar->recipe().cleanUp.contains(Recipe::CleanUp::removeMetadata));
    // Switching on and off again returns the recipe to its earlier value, yet the option stays
    // marked as chosen, because the person has decided on it.
    EXPECT_TRUE(bar->touched().contains(BarOption::cleanUp(Recipe::CleanUp::removeMetadata)));
}

TEST_F(PanelTest, TheFormatGroupsTextsAndQualityRow) {
    renderer->factsOf["/pics/photo.png"] = pictureFacts(FileFormat::png, 300000, 1200, 800);
    bar->begin(Destination::website("example.org"), UploadRules{});
    bar->select({"/pics/photo.png"});
    finish();
    // With no rules and a PNG file nothing asks for a conversion. An empty format means that the
    // original is kept, which is segment 0 of the picker.
    ASSERT_FALSE(bar->recipe().format);
    MoreActionsView& view = makePanel();
    FormatGroup& group = *shownNamedChild<FormatGroup>(view, "formatGroup");
    auto* formatRow = namedChild<SettingsRow>(group, "formatRow");
    auto* picker = namedChild<SegmentedPicker>(group, "formatPicker");
    auto* qualityRow = namedChild<SettingsRow>(group, "qualityRow");
    auto* slider = namedChild<QSlider>(group, "qualitySlider");
    auto* qualityLabel = namedChild<TextLine>(group, "qualityLabel");
    ASSERT_TRUE(formatRow && picker && qualityRow && slider && qualityLabel);
    EXPECT_EQ(rowSubtitle(*formatRow)->text(), QStringLiteral("Keeps the original format"));
    EXPECT_EQ(picker->current(), 0);
    EXPECT_FALSE(!qualityRow->isHidden());

    picker->button(1)->click();  // JPG
    finish();
    EXPECT_EQ(bar->recipe().format, FileFormat::jpeg);
    EXPECT_EQ(rowSubtitle(*formatRow)->text(), QStringLiteral("Uploads as JPG"));
    ASSERT_TRUE(!qualityRow->isHidden());
    EXPECT_EQ(rowSubtitle(*qualityRow)->text(), QStringLiteral("Automatic"));
    EXPECT_EQ(qualityLabel->text(), QStringLiteral("Auto"));
    // The slider counts in thousandths, so 850 stands for 85 percent. The accessible value below
    // has to be scaled to 85, or a screen reader would announce 850.
    EXPECT_EQ(slider->value(), 850);
    // A screen reader reads the quality in percent.
    QAccessibleInterface* quality = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(quality->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(quality->valueInterface()->currentValue().toDouble(), 85);
    EXPECT_EQ(quality->text(QAccessible::Value), QStringLiteral("85 percent"));

    // triggerAction() moves the slider as a key press would, so the change counts as the person's
    // own and turns the automatic quality into a set one.
    slider->triggerAction(QAbstractSlider::SliderPageStepSub);
    finish();
    ASSERT_TRUE(bar->recipe().quality);
    EXPECT_EQ(rowSubtitle(*qualityRow)->text(), QStringLiteral("Set by you"));
    // Compared with the recipe and not with a fixed number, so the check holds whatever the page
    // step is.
    EXPECT_EQ(qualityLabel->text(), QString::number(std::lround(*bar->recipe().quality * 100)) + "%");

    picker->button(2)->click();  // PNG: the quality set stays, so does its row
    finish();
    EXPECT_TRUE(!qualityRow->isHidden());
    EXPECT_EQ(qualityText(0.85), QStringLiteral("85%"));
    EXPECT_EQ(formatLabel(FileFormat::webp), QStringLiteral("WebP"));
    EXPECT_EQ(formatLabel(FileFormat::heic), QStringLiteral("HEIC"));
    EXPECT_EQ(formatLabel(FileFormat::otherImage), QStringLiteral("Image"));

    const auto revision = bar->revision();
    picker->button(2)->click();  // already chosen
    finish();
    // Choosing the current segment again must not count as a change, so the revision stays the
    // same.
    EXPECT_EQ(bar->revision(), revision);
}

TEST_F(PanelTest, AnAttachedCardIsExactly680WideOnTheSurfaceChosen) {
    // A surface chosen explicitly wins over the display preference. Reduced transparency leads to
    // the solid surface only when none was chosen.
    EXPECT_EQ(chooseSurface(std::nullopt, {}), BarSurface::glass);
    EXPECT_EQ(chooseSurface(std::nullopt, {.reduceTransparency = true}), BarSurface::solid);
    EXPECT_EQ(chooseSurface(BarSurface::glass, {.reduceTransparency = true}), BarSurface::glass);

    AttachedBarCard card(*bar);
    card.show();
    finish();
    EXPECT_EQ(card.width(), 680);
    EXPECT_EQ(card.effectiveSurface(), BarSurface::glass);
    card.setDisplayPreferences({.reduceTransparency = true});
    EXPECT_EQ(card.effectiveSurface(), BarSurface::solid);
    card.setSurface(BarSurface::glass);
    EXPECT_EQ(card.effectiveSurface(), BarSurface::glass);

    BarView view(*bar);
    view.show();
    selectPhotoForSite();
    EXPECT_EQ(view.width(), 680);
    EXPECT_EQ(view.height(), BarView::standardHeight);
    // A title and a detail of 400 wide letters each would stretch a layout that follows its
    // content. The bar has to stay at 680.
    bar->setNotice(BarNotice{.title = std::string(400, 'W'), .detail = std::string(400, 'w'), .symbol = "hand.raised"});
    finish();
    EXPECT_EQ(view.width(), 680);
}

TEST_F(PanelTest, AChangeFadesFromTheBarAsItWasEasingInOutUnderReduceMotion) {
    BarView view(*bar);
    view.show();
    selectPhotoForSite();
    EXPECT_FALSE(view.isFading());  // animations are off in tests

    // No events are processed between the change and the check, so the fade has to start within
    // the call to setRotation() itself.
    setAnimationsEnabled(true);
    bar->setRotation(Recipe::Rotation::half);
    EXPECT_TRUE(view.isFading());
    EXPECT_FALSE(view.fadeEasesInOut());
    view.setDisplayPreferences({.reduceMotion = true});
    // The first fade must end before the next change, or isFading() could still be reporting the
    // old one. This waits in real time, for 2000 ms at the most, and not on the test executor.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isFading(); }, 2000));
    bar->setRotation(Recipe::Rotation::none);
    EXPECT_TRUE(view.isFading());
    EXPECT_TRUE(view.fadeEasesInOut());
    // The switch does not belong to this view, so it has to be turned off again for the tests that
    // follow. The wait keeps events running for the fade just started before the view is
    // destroyed.
    setAnimationsEnabled(false);
    QTest::qWait(400);
}

}  // namespace
}  // namespace vandrel::testing
