#include "bar/model/bar_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engines/safe_filename.h"
#include "platform/async/manual_executor.h"
#include "rules/core_texts.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/sample_facts.h"

namespace vandrel {
namespace {

using testing::FakeRenderer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Property = BarViewModel::Property;
using Stage = BarViewModel::Stage;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

UploadRules jpgOrPngUpTo(std::int64_t maximum) {
    UploadRules rules;
    rules.formats = FormatRule::only({FileFormat::jpeg, FileFormat::png});
    rules.sizeRange = ClosedRange::make(1, maximum);
    rules.source = RuleSource::markup;
    return rules;
}

UploadRules oneFile() {
    UploadRules rules;
    rules.maxFileCount = 1;
    rules.source = RuleSource::markup;
    return rules;
}

class BarTest : public ::testing::Test {
protected:
    BarTest() { renderer->factsOf = {}; }

    void makeBar(ProtectedFolders folders = {}, fs::path home = "/home/user") {
        bar = std::make_unique<BarViewModel>(executor, renderer, SuggestionDefaults{.removeLocation = true}, 120ms,
                                             1s, std::move(folders), std::move(home));
        bar->observe([this](Property property) { announced.push_back(property); });
    }

    void SetUp() override { makeBar(); }

    // Runs every task to its end.
    void finish() { executor.advance(10s); }

    int count(Property property) const {
        return static_cast<int>(std::count(announced.begin(), announced.end(), property));
    }

    // A HEIC photo with location for a site taking JPG or PNG up to 500 KB: the
    // rules suggest converting, fitting and removing the location.
    void selectHeicForSite() {
        renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 3000000, 4000, 3000, true);
        bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
        bar->select({photo});
        finish();
    }

    std::vector<std::string> discards() const { return renderer->entries("discard"); }

    ManualExecutor executor;
    std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
    std::unique_ptr<BarViewModel> bar;
    std::vector<Property> announced;
    const fs::path photo = "/pics/photo.heic";
};

// ---- State and lifecycle

TEST_F(BarTest, NewBarStartsEmpty) {
    EXPECT_EQ(bar->destination(), Destination::workbench());
    EXPECT_EQ(bar->rules(), UploadRules::noRules());
    EXPECT_FALSE(bar->fileViewFilter());
    EXPECT_EQ(bar->fileView(), FileView::fixable);
    EXPECT_EQ(bar->stage(), Stage::idle());
    EXPECT_EQ(bar->revision(), 0);
    EXPECT_EQ(bar->generation(), 0);
    EXPECT_EQ(bar->recipe(), Recipe::untouched());
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST_F(BarTest, BeginGivesAFilterForWebsitesOnly) {
    const UploadRules rules = jpgOrPngUpTo(500000);
    bar->begin(Destination::website("example.org"), rules);
    ASSERT_TRUE(bar->fileViewFilter());
    EXPECT_EQ(bar->fileViewFilter()->rules, rules);
    EXPECT_EQ(bar->fileViews(), (std::vector<FileView>{FileView::accepted, FileView::fixable, FileView::all}));

    bar->begin(Destination::app("Mail"), rules);
    EXPECT_FALSE(bar->fileViewFilter());
    EXPECT_THAT(bar->fileViews(), IsEmpty());
}

TEST_F(BarTest, BeginForgetsEverythingAndDeletesKeptResults) {
    selectHeicForSite();
    bar->setFormat(FileFormat::png);
    finish();
    ASSERT_TRUE(bar->latest());
    ASSERT_TRUE(bar->older());
    bar->toggle(BarOption::cleanUp(Recipe::CleanUp::removeLocation));
    ASSERT_FALSE(bar->remembered().empty());
    const std::int64_t revision = bar->revision();

    bar->begin(Destination::app("Mail"), UploadRules::noRules());
    executor.runPending();

    EXPECT_THAT(bar->selection(), IsEmpty());
    EXPECT_EQ(bar->recipe(), Recipe::untouched());
    EXPECT_THAT(bar->touched(), IsEmpty());
    EXPECT_THAT(bar->remembered(), IsEmpty());
    EXPECT_THAT(bar->facts(), IsEmpty());
    EXPECT_FALSE(bar->latest());
    EXPECT_FALSE(bar->older());
    EXPECT_GT(bar->revision(), revision);
    EXPECT_THAT(discards(), ElementsAre("discard r2/photo.png r1/photo.jpg"));
}

TEST_F(BarTest, BeginDropsTheLateResultOfARunningRender) {
    selectHeicForSite();
    bar->setFormat(FileFormat::png);
    executor.advance(150ms);  // debounce over, render running
    ASSERT_EQ(renderer->renders, 2);
    bar->begin(Destination::workbench(), UploadRules::noRules());
    finish();
    EXPECT_FALSE(bar->latest());
    EXPECT_EQ(bar->stage(), Stage::idle());
}

TEST_F(BarTest, FileViewChangeAnnouncesOnceAndCallsBack) {
    int calls = 0;
    bar->setOnFileViewChanged([&] { calls += 1; });
    bar->setFileView(FileView::all);
    EXPECT_EQ(calls, 1);
    const std::int64_t revision = bar->revision();
    announced.clear();

    bar->begin(Destination::website("example.org"), UploadRules::noRules());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(count(Property::fileView), 1);
    EXPECT_EQ(bar->fileView(), FileView::fixable);
    // One each for the view, the cleared notice and begin itself.
    EXPECT_EQ(bar->revision(), revision + 3);

    bar->setFileView(FileView::fixable);
    EXPECT_EQ(calls, 2);
}

TEST_F(BarTest, AnnouncementsOnlyWhenTheValueDiffers) {
    const BarNotice notice{.title = "Handed over", .detail = "", .symbol = "checkmark", .action = std::nullopt};
    bar->setNotice(notice);
    EXPECT_EQ(count(Property::notice), 1);
    const std::int64_t revision = bar->revision();
    announced.clear();

    bar->setNotice(notice);  // equal: no announcement, still a visible change
    EXPECT_EQ(count(Property::notice), 0);
    EXPECT_EQ(bar->revision(), revision + 1);

    bar->setIsHandingOff(false);
    EXPECT_EQ(count(Property::isHandingOff), 0);
    bar->setIsHandingOff(true);
    EXPECT_EQ(count(Property::isHandingOff), 1);

    // Callbacks always announce.
    bar->setOnMoreActionsClosed({});
    bar->setOnMoreActionsClosed({});
    EXPECT_EQ(count(Property::onMoreActionsClosed), 2);
}

TEST_F(BarTest, ReadyStageSetAgainAnnouncesNothing) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::jpeg, 1000, 10, 10);
    bar->select({photo});
    finish();
    ASSERT_EQ(bar->stage(), Stage::ready());
    announced.clear();
    bar->switchAllOff();  // settles at once: ready again
    EXPECT_EQ(bar->stage(), Stage::ready());
    EXPECT_EQ(count(Property::stage), 0);
    EXPECT_GT(count(Property::revision), 0);
}

TEST_F(BarTest, ClosingMoreActionsCallsBackOnce) {
    int closed = 0;
    bar->setOnMoreActionsClosed([&] { closed += 1; });
    bar->setIsShowingMore(false);
    EXPECT_EQ(closed, 0);
    bar->setIsShowingMore(true);
    bar->setIsShowingMore(false);
    EXPECT_EQ(closed, 1);
    bar->setIsShowingMore(false);
    EXPECT_EQ(closed, 1);
}

TEST_F(BarTest, DiscardWithoutKeptResultsStartsNoTask) {
    bar->discard();
    EXPECT_EQ(executor.pendingCount(), 0u);
    EXPECT_THAT(discards(), IsEmpty());
}

TEST_F(BarTest, DiscardOfADraftOnlyClearsIt) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::png, 9000000, 4001, 2000);
    bar->select({photo});
    finish();
    bar->setFormat(FileFormat::webp);
    bar->setSizeTarget(ClosedRange::make(1, 500000));
    executor.advance(120ms + 200ms + 5ms + 1ms);  // debounce, draft render, its thumbnail
    ASSERT_TRUE(bar->draft());
    const std::size_t discardsBefore = discards().size();
    bar->cancelWork();
    bar->discard();
    executor.runPending();
    EXPECT_FALSE(bar->draft());
    EXPECT_EQ(discards().size(), discardsBefore);
}

// ---- Selection, facts and permission wait

TEST_F(BarTest, FactsAreReadOneAtATimeAndCached) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png", c = "/pics/c.png";
    for (const auto& url : {a, b, c}) renderer->factsOf[url] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    bar->select({a, b, c});
    executor.runPending();
    EXPECT_THAT(renderer->entries("facts"), ElementsAre("facts a.png"));
    executor.advance(10ms);
    EXPECT_THAT(renderer->entries("facts"), ElementsAre("facts a.png", "facts b.png"));
    finish();
    EXPECT_THAT(renderer->entries("facts"), ElementsAre("facts a.png", "facts b.png", "facts c.png"));
    EXPECT_THAT(renderer->entries("thumbnail"), ElementsAre("thumbnail a.png"));

    bar->select({c, a});
    finish();
    bar->select({a, b, c});
    finish();
    EXPECT_EQ(renderer->entries("facts").size(), 3u);
    EXPECT_EQ(renderer->entries("thumbnail").size(), 2u);  // c's, as first file once
    EXPECT_EQ(bar->stage(), Stage::ready());
}

TEST_F(BarTest, SameSelectionAgainChangesNothing) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::jpeg, 1000, 10, 10);
    bar->select({photo});
    finish();
    const std::int64_t revision = bar->revision();
    const std::int64_t generation = bar->generation();
    bar->select({photo});
    EXPECT_EQ(bar->revision(), revision);
    EXPECT_EQ(bar->generation(), generation);
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST_F(BarTest, EmptySelectionPlansAndStartsNothing) {
    bar->select({photo});
    finish();
    const std::int64_t revision = bar->revision();
    bar->select({});
    EXPECT_EQ(bar->stage(), Stage::idle());
    EXPECT_THAT(bar->suggestions(), IsEmpty());
    EXPECT_GT(bar->revision(), revision);
    EXPECT_FALSE(bar->hasWorkTask());
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST_F(BarTest, ReplacedSelectionStopsReadingFacts) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png", c = "/pics/c.png", x = "/pics/x.png";
    for (const auto& url : {a, b, c, x}) renderer->factsOf[url] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    bar->select({a, b, c});
    executor.advance(15ms);  // a read, b in flight
    bar->select({x});
    finish();
    EXPECT_TRUE(bar->facts().contains(a));
    EXPECT_FALSE(bar->facts().contains(b));
    EXPECT_THAT(renderer->entries("facts"), ElementsAre("facts a.png", "facts b.png", "facts x.png"));
}

TEST_F(BarTest, AbsentThumbnailChangesNothing) {
    renderer->noThumbnail.insert(photo);
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::jpeg, 1000, 10, 10);
    renderer->factsDelay = 1s;
    bar->select({photo});
    executor.runPending();
    const std::int64_t revision = bar->revision();
    executor.advance(10ms);  // the thumbnail came back empty
    EXPECT_THAT(bar->thumbnails(), IsEmpty());
    EXPECT_EQ(bar->revision(), revision);
}

TEST_F(BarTest, PermissionWaitOnlyForAProtectedFolder) {
    makeBar(ProtectedFolders::standard(), "/home/user");
    renderer->factsDelay = 3s;
    const fs::path downloaded = "/home/user/Downloads/photo.heic";
    renderer->factsOf[downloaded] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);
    bar->select({downloaded});
    executor.advance(999ms);
    EXPECT_FALSE(bar->isWaitingForMacOS());
    executor.advance(1ms);
    EXPECT_TRUE(bar->isWaitingForMacOS());
    ASSERT_TRUE(bar->permissionNotice());
    EXPECT_EQ(bar->permissionNotice()->title, "Waiting for Linux permission\u2026");
    EXPECT_EQ(bar->permissionNotice()->detail, "Choose Allow when Linux asks, so Vandrel can show the fix.");
    EXPECT_FALSE(bar->verdictLine());
    finish();
    EXPECT_FALSE(bar->isWaitingForMacOS());
    EXPECT_FALSE(bar->permissionNotice());

    bar->begin(Destination::workbench(), UploadRules::noRules());
    const fs::path elsewhere = "/tmp/photo.heic";
    bar->select({elsewhere});
    executor.advance(2s);
    EXPECT_FALSE(bar->isWaitingForMacOS());
}

TEST_F(BarTest, ReadBlockedFileGetsTheSettingsNotice) {
    FileFacts blocked = FileFacts::sizeOnly(1234);
    blocked.isReadBlocked = true;
    renderer->factsOf[photo] = blocked;
    bar->select({photo});
    finish();
    EXPECT_TRUE(bar->hasReadBlockedFile());
    EXPECT_THAT(bar->changeableFiles(), IsEmpty());
    const auto notice = bar->permissionNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Linux didn't let Vandrel read this folder");
    EXPECT_EQ(notice->detail, "Allow it in Settings to fix this file.");
    EXPECT_EQ(notice->symbol, "hand.raised.slash");
    ASSERT_TRUE(notice->action);
    EXPECT_EQ(notice->action->title, "Allow in Settings");
    EXPECT_EQ(notice->action->url, ProtectedFolders::settingsURL());
    for (const RuleTag& tag : bar->ruleTags()) EXPECT_EQ(tag.state, RuleTag::State::neutral);
}

// ---- Planning and recipe editing

TEST_F(BarTest, PlanningFollowsTheSuggestions) {
    selectHeicForSite();
    EXPECT_EQ(bar->recipe().format, FileFormat::jpeg);
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(1, 500000));
    EXPECT_TRUE(bar->recipe().cleanUp.contains(Recipe::CleanUp::removeLocation));
    const auto chips = bar->chips();
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].id, BarOption::format());
    EXPECT_EQ(chips[0].title, "Convert to JPG");
    EXPECT_TRUE(chips[0].isOn);
    EXPECT_EQ(chips[1].id, BarOption::size());
    EXPECT_EQ(chips[2].id, BarOption::cleanUp(Recipe::CleanUp::removeLocation));
}

TEST_F(BarTest, ChipSwitchedBackOnRestoresTheEditedAction) {
    selectHeicForSite();
    bar->setSizeTarget(ClosedRange::make(1, 300000));
    bar->toggle(BarOption::size());
    EXPECT_FALSE(bar->recipe().sizeTarget);
    EXPECT_EQ(bar->remembered().at(BarOption::size()), Suggestion::Action::fitSize(*ClosedRange::make(1, 300000)));
    EXPECT_FALSE(bar->chips()[1].isOn);
    EXPECT_EQ(bar->chips()[1].title, title(Suggestion::Action::fitSize(*ClosedRange::make(1, 300000))));
    bar->toggle(BarOption::size());
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(1, 300000));
}

TEST_F(BarTest, TouchedOptionsSurviveANewSelection) {
    selectHeicForSite();
    bar->setFormat(FileFormat::png);
    const fs::path plain = "/pics/plain.heic";  // no location: the clean-up chip goes
    renderer->factsOf[plain] = testing::pictureFacts(FileFormat::heic, 3000000, 4000, 3000, false);
    bar->select({plain});
    finish();
    EXPECT_EQ(bar->recipe().format, FileFormat::png);
    EXPECT_FALSE(bar->recipe().cleanUp.contains(Recipe::CleanUp::removeLocation));
}

TEST_F(BarTest, ToggleOfZipTouchesPagesToo) {
    selectHeicForSite();
    bar->toggle(BarOption::zip());
    EXPECT_TRUE(bar->touched().contains(BarOption::zip()));
    EXPECT_TRUE(bar->touched().contains(BarOption::pages()));
    EXPECT_FALSE(bar->recipe().bundleAsZip);  // nothing suggested a ZIP
}

TEST_F(BarTest, EqualEditCostsNoRevisionAndNoRender) {
    selectHeicForSite();
    const int renders = renderer->renders;
    const std::int64_t revision = bar->revision();
    bar->setFormat(FileFormat::jpeg);
    EXPECT_TRUE(bar->touched().contains(BarOption::format()));
    EXPECT_EQ(bar->revision(), revision);
    finish();
    EXPECT_EQ(renderer->renders, renders);
}

TEST_F(BarTest, ApplyRecipeKeepsThePageJobAndZipFlag) {
    selectHeicForSite();
    Recipe preset;
    preset.format = FileFormat::webp;
    preset.pdf.pages = Recipe::PDFOptions::PageJob::merge();
    preset.bundleAsZip = true;
    bar->applyRecipe(preset);
    EXPECT_EQ(bar->recipe().format, FileFormat::webp);
    EXPECT_FALSE(bar->recipe().pdf.pages);
    EXPECT_FALSE(bar->recipe().bundleAsZip);
    EXPECT_THAT(bar->remembered(), IsEmpty());
    for (BarOption option : BarOption::suggestible()) EXPECT_TRUE(bar->touched().contains(option));

    const std::int64_t revision = bar->revision();
    bar->toggle(BarOption::format());  // something to remember
    finish();
    const Recipe current = bar->recipe();
    const int renders = renderer->renders;
    bar->applyRecipe(current);
    EXPECT_THAT(bar->remembered(), IsEmpty());
    finish();
    EXPECT_EQ(renderer->renders, renders);
    EXPECT_GT(bar->revision(), revision);
}

TEST_F(BarTest, SwitchAllOffKeepsRememberedAndResetForgetsIt) {
    selectHeicForSite();
    bar->toggle(BarOption::format());
    bar->switchAllOff();
    EXPECT_EQ(bar->recipe(), Recipe::untouched());
    EXPECT_TRUE(bar->remembered().contains(BarOption::format()));
    EXPECT_EQ(bar->stage(), Stage::ready());  // nothing to change

    bar->resetToSuggested();
    EXPECT_THAT(bar->remembered(), IsEmpty());
    EXPECT_THAT(bar->touched(), IsEmpty());
    EXPECT_EQ(bar->recipe().format, FileFormat::jpeg);
}

TEST_F(BarTest, MoreCountsOptionsWithoutAChip) {
    selectHeicForSite();
    bar->setQuality(0.5);
    bar->setRotation(Recipe::Rotation::half);
    // format, size and location have chips; quality and rotation do not.
    EXPECT_EQ(bar->moreCount(), 2);
}

TEST_F(BarTest, BelowReadableOfferedOnlyForTheCurrentResult) {
    const fs::path document = "/docs/report.pdf";
    renderer->factsOf[document] = testing::pdfFacts(3000000, 3);
    renderer->onRender = [](const FakeRenderer::Files&, const Recipe&, int run) -> RenderResult<std::vector<OutputFile>> {
        OutputFile output = FakeRenderer::output(run, "report.pdf", FileFormat::pdf, 900000);
        output.notes.push_back(OutputNote::targetNotReached(900000));
        return std::vector<OutputFile>{output};
    };
    bar->select({document});
    finish();
    bar->setSizeTarget(ClosedRange::make(1, 500000));
    finish();
    EXPECT_TRUE(bar->offersBelowReadable());
    bar->setCompression(Recipe::PDFOptions::Compression::strong);
    EXPECT_FALSE(bar->offersBelowReadable());  // latest belongs to the older recipe
    finish();
    EXPECT_TRUE(bar->offersBelowReadable());
    bar->acceptBelowReadable();
    EXPECT_FALSE(bar->offersBelowReadable());
}

// ---- Render scheduling and reuse

TEST_F(BarTest, BurstOfEditsRendersOnceAfterTheLast) {
    selectHeicForSite();
    ASSERT_EQ(renderer->renders, 1);
    bar->setQuality(0.5);
    executor.advance(50ms);
    bar->setQuality(0.6);
    executor.advance(119ms);
    EXPECT_EQ(renderer->renders, 1);
    executor.advance(1ms);
    EXPECT_EQ(renderer->renders, 2);
    finish();
    EXPECT_EQ(renderer->renders, 2);
    EXPECT_EQ(bar->latest()->recipe.quality, 0.6);
}

TEST_F(BarTest, ChipOffAndOnSwapsKeptResultsWithoutRendering) {
    selectHeicForSite();
    bar->toggle(BarOption::cleanUp(Recipe::CleanUp::removeLocation));
    finish();
    ASSERT_EQ(renderer->renders, 2);
    const auto latestOutputs = bar->latest()->outputs;
    const auto olderOutputs = bar->older()->outputs;

    bar->toggle(BarOption::cleanUp(Recipe::CleanUp::removeLocation));
    EXPECT_EQ(bar->stage(), Stage::ready());
    finish();
    EXPECT_EQ(renderer->renders, 2);
    EXPECT_EQ(bar->latest()->outputs, olderOutputs);
    EXPECT_EQ(bar->older()->outputs, latestOutputs);
    EXPECT_THAT(discards(), IsEmpty());
}

TEST_F(BarTest, ThirdRecipeDropsTheFirstResult) {
    selectHeicForSite();  // A: r1
    bar->setQuality(0.5);  // B: r2
    finish();
    bar->setQuality(0.6);  // C: r3, A's files go
    finish();
    EXPECT_THAT(discards(), ElementsAre("discard r1/photo.jpg"));
    bar->setQuality(std::nullopt);  // A again: rendered anew, B's files go when it is stored
    executor.advance(120ms + 100ms);
    EXPECT_EQ(renderer->renders, 4);
    EXPECT_EQ(discards().size(), 1u);
    finish();
    EXPECT_THAT(discards(), ElementsAre("discard r1/photo.jpg", "discard r2/photo.jpg"));
    EXPECT_EQ(bar->latest()->outputs.front().location, "/ready/r4/photo.jpg");
    EXPECT_EQ(bar->older()->outputs.front().location, "/ready/r3/photo.jpg");
}

TEST_F(BarTest, NoChangeSettlesAtOnceAndKeepsResults) {
    selectHeicForSite();
    bar->switchAllOff();
    EXPECT_EQ(bar->stage(), Stage::ready());
    EXPECT_TRUE(bar->latest());
    finish();
    EXPECT_EQ(renderer->renders, 1);
    EXPECT_THAT(discards(), IsEmpty());
}

TEST_F(BarTest, BackgroundAloneIsNoChange) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::jpeg, 1000, 10, 10);
    bar->select({photo});
    finish();
    bar->setBackground(RGBColor::black);
    EXPECT_EQ(bar->stage(), Stage::ready());
    finish();
    EXPECT_EQ(renderer->renders, 0);
}

TEST_F(BarTest, ZipRendersEveryFileInSelectionOrder) {
    const fs::path locked = "/docs/locked.pdf", image = "/pics/a.png";
    FileFacts lockedFacts = testing::pdfFacts(1000, 1);
    lockedFacts.isLocked = true;
    renderer->factsOf[locked] = lockedFacts;
    renderer->factsOf[image] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    bar->select({locked, image});
    finish();
    bar->setZip(true);
    EXPECT_EQ(bar->renderURLs(), (std::vector<fs::path>{locked, image}));
    EXPECT_EQ(bar->changeableFiles(), (std::vector<fs::path>{image}));
}

TEST_F(BarTest, ScheduleWithEmptySelectionOnlyCancels) {
    const std::int64_t generation = bar->generation();
    const std::int64_t revision = bar->revision();
    bar->scheduleRender();
    EXPECT_EQ(bar->generation(), generation + 1);
    EXPECT_EQ(bar->revision(), revision);
    EXPECT_EQ(bar->stage(), Stage::idle());
}

TEST_F(BarTest, EditWhileFactsAreReadRendersWhatWasRead) {
    const fs::path a = "/pics/a.heic", b = "/pics/b.heic";
    for (const auto& url : {a, b}) renderer->factsOf[url] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);
    bar->select({a, b});
    executor.advance(15ms);  // a read, b in flight
    bar->setFormat(FileFormat::png);
    finish();
    EXPECT_THAT(renderer->entries("render"), ElementsAre("render a.heic"));
    EXPECT_FALSE(bar->facts().contains(b));
}

// ---- Results and hand-off

TEST_F(BarTest, FailedRenderShowsTheFirstFileSentence) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);
    renderer->onRender = [this](const FakeRenderer::Files&, const Recipe&, int run) -> RenderResult<std::vector<OutputFile>> {
        return RenderFailure{.outputs = {FakeRenderer::output(run, "other.jpg", FileFormat::jpeg)},
                             .failures = {FileFailure{photo, FileFailureReason::unreadable()}}};
    };
    bar->select({photo});
    finish();
    bar->setFormat(FileFormat::jpeg);
    finish();
    const std::string sentence = FileFailure{photo, FileFailureReason::unreadable()}.message();
    EXPECT_EQ(bar->stage(), Stage::failed(sentence));
    EXPECT_THAT(discards(), ElementsAre("discard r1/other.jpg"));
    EXPECT_EQ(bar->verdictLine(), "Couldn't prepare");
    const auto face = bar->resultFace();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->title, "Couldn't prepare this file");
    EXPECT_EQ(face->notes, std::vector<std::string>{sentence});
}

TEST_F(BarTest, FailureWithoutFilesKeepsTheOriginalSentence) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);
    renderer->onRender = [](const FakeRenderer::Files&, const Recipe&, int) -> RenderResult<std::vector<OutputFile>> {
        return RenderFailure{};
    };
    bar->select({photo});
    finish();
    bar->setFormat(FileFormat::jpeg);
    finish();
    EXPECT_EQ(bar->stage(), Stage::failed("The original can still be used."));
}

TEST_F(BarTest, CancelledRunChangesNothing) {
    selectHeicForSite();
    bar->setQuality(0.5);
    executor.advance(150ms);  // rendering
    const std::int64_t revision = bar->revision();
    announced.clear();
    bar->cancelWork();
    const std::int64_t afterCancel = bar->revision();
    finish();
    EXPECT_EQ(afterCancel, revision);
    EXPECT_EQ(bar->revision(), revision);
    EXPECT_EQ(bar->stage(), Stage::working());
    EXPECT_EQ(bar->latest()->recipe.quality, std::nullopt);
    EXPECT_EQ(count(Property::latest), 0);
}

TEST_F(BarTest, ReadyFilesWaitForTheRunningRender) {
    selectHeicForSite();
    bar->setFormat(FileFormat::png);
    std::optional<std::vector<ReadyFile>> received;
    bar->readyFiles([&](std::vector<ReadyFile> files) { received = std::move(files); });
    executor.advance(200ms);
    EXPECT_FALSE(received);
    finish();
    ASSERT_TRUE(received);
    EXPECT_THAT(*received, ElementsAre(ReadyFile{"photo.png", "/ready/r2/photo.png", false}));
}

TEST_F(BarTest, WithoutAReadyResultTheOriginalsGo) {
    const fs::path a = "/pics/a.png", b = "/pics/b.txt";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    bar->select({a, b});
    finish();
    std::vector<ReadyFile> received;
    bar->readyFiles([&](std::vector<ReadyFile> files) { received = std::move(files); });
    EXPECT_THAT(received, ElementsAre(ReadyFile{"a.png", a, true}, ReadyFile{"b.txt", b, true}));
}

TEST_F(BarTest, HandedOverFilesAreNeverDeleted) {
    selectHeicForSite();  // r1
    bar->setFormat(FileFormat::png);  // r2
    finish();
    std::vector<ReadyFile> taken;
    bar->takeReadyFiles([&](std::vector<ReadyFile> files) { taken = std::move(files); });
    ASSERT_THAT(taken, ElementsAre(ReadyFile{"photo.png", "/ready/r2/photo.png", false}));
    EXPECT_FALSE(bar->latest());

    bar->setFormat(FileFormat::jpeg);  // older r1 is reused: no render
    bar->setQuality(0.5);              // r3 stored, r1 kept as the older result
    finish();
    bar->begin(Destination::workbench(), UploadRules::noRules());
    finish();
    for (const auto& entry : discards()) EXPECT_EQ(entry.find("r2/"), std::string::npos) << entry;
    EXPECT_THAT(discards(), ElementsAre("discard r3/photo.jpg r1/photo.jpg"));
}

TEST_F(BarTest, BundleListsRenderedFilesAndOriginalsInSelectionOrder) {
    const fs::path a = "/pics/a.png", notes = "/pics/My Notes.TXT", c = "/pics/c.heic";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    renderer->factsOf[notes] = FileFacts::sizeOnly(500);
    renderer->factsOf[c] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);
    bar->select({a, notes, c});
    finish();
    bar->setFormat(FileFormat::jpeg);
    bar->setZip(true);
    finish();
    ASSERT_EQ(renderer->zipped.size(), 1u);
    EXPECT_THAT(renderer->zipped[0], ElementsAre(ReadyFile{"a.jpg", "/ready/r1/a.jpg", false},
                                                 ReadyFile{"My Notes.TXT", notes, true},
                                                 ReadyFile{"c.jpg", "/ready/r1/c.jpg", false}));
    EXPECT_THAT(renderer->entries("zip"), ElementsAre("zip a-bundle.zip: a.jpg My Notes.TXT c.jpg"));
    // The intermediate files go once the archive is made.
    EXPECT_THAT(discards(), ElementsAre("discard r1/a.jpg r1/c.jpg"));
    ASSERT_TRUE(bar->latest());
    EXPECT_EQ(bar->latest()->outputs.front().type, FileFormat::zip);
    EXPECT_EQ(bar->latest()->urls, (std::vector<fs::path>{a, notes, c}));

    bar->setCleanUp(Recipe::CleanUp::safeFilename, true);
    finish();
    ASSERT_EQ(renderer->zipped.size(), 2u);
    EXPECT_EQ(renderer->zipped[1][1].name, SafeFilename::make("My Notes") + ".txt");
}

TEST_F(BarTest, MergedPDFStandsOnceInTheBundle) {
    const fs::path a = "/docs/a.pdf", b = "/docs/b.pdf", c = "/docs/c.pdf";
    for (const auto& url : {a, b, c}) renderer->factsOf[url] = testing::pdfFacts(1000, 1);
    renderer->onRender = [](const FakeRenderer::Files&, const Recipe&, int run) -> RenderResult<std::vector<OutputFile>> {
        return std::vector<OutputFile>{FakeRenderer::output(run, "a.pdf", FileFormat::pdf)};
    };
    bar->select({a, b, c});
    finish();
    bar->setZip(true);
    bar->setPages(Recipe::PDFOptions::PageJob::merge());
    finish();
    ASSERT_FALSE(renderer->zipped.empty());
    EXPECT_THAT(renderer->zipped.back(), ElementsAre(ReadyFile{"a.pdf", "/ready/r1/a.pdf", false}));
}

TEST_F(BarTest, FailedZipFailsTheStageAndDropsIntermediateFiles) {
    const fs::path a = "/pics/a.png";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    renderer->onZip = [a](const std::vector<ReadyFile>&, const std::string&) -> RenderResult<OutputFile> {
        return RenderFailure{.outputs = {}, .failures = {FileFailure{a, FileFailureReason::fileNotFound()}}};
    };
    bar->select({a});
    finish();
    bar->setFormat(FileFormat::jpeg);
    bar->setZip(true);
    finish();
    EXPECT_EQ(bar->stage(), Stage::failed(FileFailure{a, FileFailureReason::fileNotFound()}.message()));
    EXPECT_THAT(discards(), ElementsAre("discard r1/a.jpg"));
}

TEST_F(BarTest, BundleSizeTargetSharesTheBudget) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png", c = "/pics/c.txt";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 3000000, 10, 10);
    renderer->factsOf[b] = testing::pictureFacts(FileFormat::png, 3000000, 10, 10);
    renderer->factsOf[c] = FileFacts::sizeOnly(1000000);
    bar->select({a, b, c});
    finish();
    EXPECT_EQ(bar->bundleSizeTarget(ClosedRange::make(1, 5000000), {a, b}), ClosedRange::make(1, 1999719));
    EXPECT_EQ(bar->bundleSizeTarget(ClosedRange::make(4000, 1000565), {a, b}), ClosedRange::make(4000, 1000565));
    EXPECT_EQ(bar->bundleSizeTarget(std::nullopt, {a, b}), std::nullopt);
    EXPECT_EQ(bar->bundleSizeTarget(ClosedRange::make(10, 20), {}), ClosedRange::make(10, 20));
}

TEST_F(BarTest, DraftOnlyForALargeWebPFit) {
    struct Case {
        std::int64_t width;
        bool drafts;
    };
    for (const Case& c : {Case{4001, true}, Case{4000, false}}) {
        renderer->log.clear();
        renderer->factsOf[photo] = testing::pictureFacts(FileFormat::png, 9000000, c.width, 2000);
        bar->begin(Destination::workbench(), UploadRules::noRules());
        bar->select({photo});
        finish();
        bar->setFormat(FileFormat::webp);
        bar->setSizeTarget(ClosedRange::make(1, 500000));
        finish();
        const auto renders = renderer->entries("render");
        if (c.drafts) {
            EXPECT_THAT(renders, ElementsAre("render photo.heic longest 1600", "render photo.heic")) << c.width;
        } else {
            EXPECT_THAT(renders, ElementsAre("render photo.heic")) << c.width;
        }
        EXPECT_FALSE(bar->draft());
    }
}

TEST_F(BarTest, DraftFaceShowsWhileTheFullRenderRuns) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::png, 9000000, 4001, 2000);
    bar->select({photo});
    finish();
    bar->setFormat(FileFormat::webp);
    bar->setSizeTarget(ClosedRange::make(1, 500000));
    executor.advance(120ms + 200ms + 5ms + 1ms);
    ASSERT_TRUE(bar->draft());
    EXPECT_THAT(discards(), ElementsAre("discard r1/photo.webp"));  // the draft's files go at once
    const auto face = bar->resultFace();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->meta, "WebP \u00B7 Working out the final size");
    EXPECT_TRUE(face->isStale);
    EXPECT_TRUE(face->isWorking);
    EXPECT_TRUE(face->thumbnail);
}

struct ConfirmCase {
    const char* name;
    Destination destination;
    UploadRules rules;
    int files;
    std::function<void(BarViewModel&)> edit;
    bool renderFirst;
    bool expected;
};

TEST_F(BarTest, CanConfirmTable) {
    const fs::path pictures[] = {"/pics/a.png", "/pics/b.png"};
    const fs::path documents[] = {"/docs/a.pdf", "/docs/b.pdf"};
    for (const auto& url : pictures) renderer->factsOf[url] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    for (const auto& url : documents) renderer->factsOf[url] = testing::pdfFacts(1000, 1);
    auto none = [](BarViewModel&) {};
    auto convert = [](BarViewModel& bar) { bar.setFormat(FileFormat::jpeg); };
    auto zip = [](BarViewModel& bar) {
        bar.setFormat(FileFormat::jpeg);
        bar.setZip(true);
    };
    auto merge = [](BarViewModel& bar) { bar.setPages(Recipe::PDFOptions::PageJob::merge()); };
    const ConfirmCase cases[] = {
        {"app, one unchanged picture", Destination::app("Mail"), {}, 1, none, true, false},
        {"app, one converted picture", Destination::app("Mail"), {}, 1, convert, false, true},
        {"app, two pictures without combining", Destination::app("Mail"), {}, 2, convert, true, false},
        {"app, two PDFs merging, before the result", Destination::app("Mail"), {}, -2, merge, false, true},
        {"site taking one file, two files zipped, working", Destination::website("a.org"), oneFile(), 2, zip, false,
         false},
        {"site taking one file, two files zipped, ready", Destination::website("a.org"), oneFile(), 2, zip, true,
         true},
        {"site taking one file, two files unchanged", Destination::website("a.org"), oneFile(), 2, none, true, false},
        {"site, two files converted, working", Destination::website("a.org"), {}, 2, convert, false, true},
        {"workbench, zipped, working", Destination::workbench(), {}, 2, zip, false, false},
        {"workbench, zipped, ready", Destination::workbench(), {}, 2, zip, true, true},
    };
    for (const ConfirmCase& c : cases) {
        bar->begin(c.destination, c.rules);
        const auto* urls = c.files > 0 ? pictures : documents;
        bar->select(std::vector<fs::path>(urls, urls + std::abs(c.files)));
        finish();
        bar->switchAllOff();
        c.edit(*bar);
        if (c.renderFirst) finish();
        EXPECT_EQ(bar->canConfirm(), c.expected) << c.name;
        finish();
    }
    bar->setIsHandingOff(true);
    EXPECT_FALSE(bar->canConfirm());
}

TEST_F(BarTest, KindOfTheChangeableFiles) {
    const fs::path a = "/pics/a.png", d = "/docs/d.pdf", t = "/docs/t.txt";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    renderer->factsOf[d] = testing::pdfFacts(1000, 1);
    const std::pair<std::vector<fs::path>, BarViewModel::Kind> cases[] = {
        {{t}, BarViewModel::Kind::none},
        {{a, t}, BarViewModel::Kind::images},
        {{d}, BarViewModel::Kind::pdfs},
        {{a, d}, BarViewModel::Kind::mixed},
    };
    for (const auto& [selection, kind] : cases) {
        bar->select(selection);
        finish();
        EXPECT_EQ(bar->kind(), kind);
    }
}

TEST_F(BarTest, RemakeRendersAgain) {
    selectHeicForSite();
    bar->remake();
    finish();
    EXPECT_EQ(renderer->renders, 2);
    EXPECT_THAT(discards(), ElementsAre("discard r1/photo.jpg"));
    EXPECT_TRUE(bar->hasReadyResult());
    bar->clearResult();
    EXPECT_FALSE(bar->hasReadyResult());
}

// ---- Texts and file faces

TEST_F(BarTest, HeaderAndPromptByDestination) {
    bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
    EXPECT_EQ(bar->headerText(), "example.org requires");
    EXPECT_EQ(bar->emptyPrompt(), "Select a file to see exactly what example.org will receive.");
    EXPECT_EQ(bar->helpText(), "Vandrel checks it against the site's rules. Nothing changes until you upload.");
    bar->begin(Destination::website("example.org"), UploadRules::noRules());
    EXPECT_EQ(bar->headerText(), "example.org accepts any file");
    bar->begin(Destination::app("Mail"), UploadRules::noRules());
    EXPECT_EQ(bar->headerText(), "Opening in Mail");
    EXPECT_EQ(bar->emptyPrompt(), "Select a file to see exactly what Mail will receive.");
    bar->begin(Destination::workbench(), UploadRules::noRules());
    EXPECT_EQ(bar->headerText(), "");
    EXPECT_EQ(bar->emptyPrompt(), "Select a file to see what you'll get.");
}

TEST_F(BarTest, SourceFaceDescribesTheChosenFile) {
    const fs::path png = "/pics/photo.png";
    renderer->factsOf[png] = testing::pictureFacts(FileFormat::png, 2400000, 4000, 3000, true);
    renderer->factsDelay = 100ms;
    bar->select({png, "/pics/b.png", "/pics/c.png"});
    executor.advance(50ms);
    EXPECT_EQ(bar->sourceFace()->meta, "Reading\u2026");
    finish();
    const auto face = bar->sourceFace();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->title, "photo.png +2");
    EXPECT_EQ(face->meta, "PNG \u00B7 2.4 MB \u00B7 4000\u00D73000 \u00B7 has location");
    EXPECT_TRUE(face->thumbnail);
    EXPECT_EQ(face->iconURL, png);
}

TEST_F(BarTest, SummaryFaceOfAZip) {
    const BarViewModel::Prepared prepared{
        .urls = {"/a.png", "/b.png", "/c.png"},
        .recipe = Recipe::untouched(),
        .outputs = {FakeRenderer::output(1, "a-bundle.zip", FileFormat::zip, 1200000)},
    };
    const FileFace face = bar->summaryFace(prepared);
    EXPECT_EQ(face.title, "a-bundle.zip");
    EXPECT_EQ(face.meta, "ZIP \u00B7 1.2 MB \u00B7 3 files");
    EXPECT_EQ(face.iconURL, "/ready/r1/a-bundle.zip");
}

TEST_F(BarTest, SummaryFaceOrdersNotes) {
    OutputFile output = FakeRenderer::output(1, "photo.jpg", FileFormat::jpeg, 480000, PixelSize{2000, 1500});
    output.notes = {OutputNote::colorsConvertedToSRGB(), OutputNote::reducedDimensions({4000, 3000}, {2000, 1500}),
                    OutputNote::targetNotReached(480000)};
    FileFace face = bar->summaryFace({.urls = {photo}, .recipe = {}, .outputs = {output, output}});
    EXPECT_EQ(face.title, "photo.jpg +1");
    EXPECT_EQ(face.meta, "JPG \u00B7 480 KB \u00B7 2000\u00D71500 \u00B7 " + text(OutputNote::targetNotReached(480000)));
    EXPECT_EQ(face.notes, (std::vector<std::string>{text(OutputNote::targetNotReached(480000)),
                                                    text(OutputNote::reducedDimensions({4000, 3000}, {2000, 1500})),
                                                    text(OutputNote::colorsConvertedToSRGB())}));

    output.notes = {OutputNote::reducedDimensions({4000, 3000}, {2000, 1500})};
    face = bar->summaryFace({.urls = {photo}, .recipe = {}, .outputs = {output}});
    EXPECT_EQ(face.meta, "JPG \u00B7 480 KB \u00B7 Reduced to 2000\u00D71500 to fit");

    output.notes = {};
    Recipe cleaning;
    cleaning.cleanUp = {Recipe::CleanUp::removeLocation};
    face = bar->summaryFace({.urls = {photo}, .recipe = cleaning, .outputs = {output}});
    EXPECT_EQ(face.meta, "JPG \u00B7 480 KB \u00B7 2000\u00D71500 \u00B7 no location");

    face = bar->summaryFace({.urls = {photo}, .recipe = {}, .outputs = {}});
    EXPECT_EQ(face.title, "Nothing to upload");
    EXPECT_EQ(face.meta, "These pages gave no file");
}

TEST_F(BarTest, ResultFaceFollowsTheStage) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 3000000, 4000, 3000, true);
    bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
    bar->select({photo});
    executor.advance(12ms);
    EXPECT_EQ(bar->resultFace()->title, "Preparing\u2026");
    EXPECT_TRUE(bar->resultFace()->isWorking);
    finish();
    EXPECT_EQ(bar->resultFace()->title, "photo.jpg");
    EXPECT_FALSE(bar->resultFace()->isStale);
    bar->setQuality(0.5);
    const auto stale = bar->resultFace();
    EXPECT_EQ(stale->title, "photo.jpg");
    EXPECT_TRUE(stale->isStale);
    EXPECT_TRUE(stale->isWorking);
    bar->switchAllOff();
    EXPECT_EQ(bar->resultFace()->meta, "Unchanged \u00B7 HEIC \u00B7 3 MB \u00B7 4000\u00D73000");

    const fs::path text = "/docs/notes.txt";
    bar->select({text});
    finish();
    EXPECT_EQ(bar->resultFace()->meta, "Uploaded as is");
}

TEST_F(BarTest, VerdictLineNamesTheFirstFailure) {
    const fs::path png = "/pics/big.png";
    renderer->factsOf[png] = testing::pictureFacts(FileFormat::png, 3000000, 10, 10);
    bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
    bar->select({png});
    executor.advance(12ms);
    EXPECT_EQ(bar->verdict(), Verdict::working());
    EXPECT_EQ(bar->verdictLine(), "Preparing");
    for (const RuleTag& tag : bar->ruleTags()) EXPECT_EQ(tag.state, RuleTag::State::pending);
    finish();
    EXPECT_EQ(bar->verdictLine(), "Ready to upload");
    bar->switchAllOff();
    EXPECT_EQ(bar->verdictLine(), "Site will reject: too large");
    bar->resetToSuggested();
    finish();
    EXPECT_EQ(bar->verdict(), Verdict::ready());
}

TEST_F(BarTest, VerdictIsFineAsIsWhenNothingChanges) {
    const fs::path png = "/pics/small.png";
    renderer->factsOf[png] = testing::pictureFacts(FileFormat::png, 3000, 10, 10);
    bar->begin(Destination::app("Mail"), UploadRules::noRules());
    bar->select({png});
    finish();
    bar->switchAllOff();
    EXPECT_EQ(bar->verdictLine(), "Fine as is");
    bar->begin(Destination::app("Mail"), UploadRules::noRules());
    EXPECT_FALSE(bar->verdictLine());
}

TEST_F(BarTest, AllTenConfirmTitles) {
    const fs::path png = "/pics/a.png", second = "/pics/b.pdf";
    renderer->factsOf[png] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    renderer->factsOf[second] = testing::pdfFacts(1000, 1);
    struct Case {
        std::function<void(BarViewModel&)> edit;
        const char* prefix;
    };
    const Case cases[] = {
        {[](BarViewModel&) {}, ""},
        {[](BarViewModel& bar) { bar.setZip(true); }, "Bundle & "},
        {[](BarViewModel& bar) { bar.setPages(Recipe::PDFOptions::PageJob::merge()); }, "Merge & "},
        {[](BarViewModel& bar) { bar.setRotation(Recipe::Rotation::half); }, "Apply & "},
        {[](BarViewModel& bar) { bar.setFormat(FileFormat::jpeg); }, "Convert & "},
    };
    for (const auto& [destination, verb] : {std::pair{Destination::app("Mail"), "Use"},
                                            std::pair{Destination::website("a.org"), "Upload"}}) {
        for (const Case& c : cases) {
            bar->begin(destination, UploadRules::noRules());
            bar->select({png, second});
            finish();
            bar->switchAllOff();
            c.edit(*bar);
            EXPECT_EQ(bar->confirmTitle(), std::string(c.prefix) + verb);
        }
    }
}

TEST_F(BarTest, OneFileMessages) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    renderer->factsOf[b] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);

    UploadRules pngOnly = oneFile();
    pngOnly.formats = FormatRule::only({FileFormat::png});
    bar->begin(Destination::website(""), pngOnly);
    bar->select({a, b});
    finish();
    EXPECT_EQ(bar->oneFileMessage(), "This site takes one file. Pick one file.");

    pngOnly.otherExtensions = {"zip"};
    bar->begin(Destination::website("a.org"), pngOnly);
    bar->select({a, b});
    finish();
    ASSERT_TRUE(bar->suggestsZip());
    EXPECT_EQ(bar->oneFileMessage(), "a.org takes one file. Switch on " +
                                         title(Suggestion::Action::makeZip()) + ", or pick one file.");

    renderer->onRender = [](const FakeRenderer::Files&, const Recipe&, int) -> RenderResult<std::vector<OutputFile>> {
        return RenderFailure{};
    };
    bar->setPages(Recipe::PDFOptions::PageJob::merge());
    finish();
    EXPECT_EQ(bar->oneFileMessage(),
              "The PDF couldn't be made. The original can still be used. Pick one file, or try again.");
    bar->setIsHandingOff(true);
    EXPECT_FALSE(bar->oneFileMessage());
}

TEST_F(BarTest, MergeAndZipSuggestionsAreOffered) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    renderer->factsOf[b] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    UploadRules rules = oneFile();
    rules.formats = FormatRule::only({FileFormat::png, FileFormat::pdf});
    rules.otherExtensions = {"zip"};
    bar->begin(Destination::website("a.org"), rules);
    bar->select({a, b});
    finish();
    bar->toggle(BarOption::pages());  // merging is on by default; off for the message
    EXPECT_EQ(bar->oneFileMessage(), "a.org takes one file. Switch on " + title(Suggestion::Action::mergeToPDF()) +
                                         " or " + title(Suggestion::Action::makeZip()) + ", or pick one file.");
}

}  // namespace
}  // namespace vandrel
