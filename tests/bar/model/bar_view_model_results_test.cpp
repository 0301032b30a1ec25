// Render scheduling and reuse, the results and what the bar hands over.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engines/safe_filename.h"
#include "tests/bar/model/bar_view_model_fixture.h"

namespace vandrel {
namespace {

using testing::BarTest;
using ::testing::ElementsAre;
using testing::FakeRenderer;
using ::testing::IsEmpty;
using testing::oneFile;
using Property = BarViewModel::Property;
using Stage = BarViewModel::Stage;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- Render scheduling and reuse

TEST_F(BarTest, BurstOfEditsRendersOnceAfterTheLast) {
    // The second edit comes 50 ms after the first and starts the 120 ms wait again. After 119 ms
    // more, 169 ms have passed since the first edit but not yet 120 since the second, so nothing
    // has started; one more millisecond starts a single render with the last value.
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

// The bar keeps two results, the latest and the one before. Going back to the earlier recipe swaps
// them, so both sets of files stay in use and nothing is deleted or rendered.
TEST_F(BarTest, ChipOffAndOnSwapsKeptResultsWithoutRendering) {
    selectHeicForSite();
    bar->toggle(BarOption::cleanUp(Recipe::CleanUp::removeLocation));
    finish();
    ASSERT_EQ(renderer->renders, 2);
    // Copies, because the swap below exchanges what the two places hold.
    const auto latestOutputs = bar->latest()->outputs;
    const auto olderOutputs = bar->older()->outputs;

    bar->toggle(BarOption::cleanUp(Recipe::CleanUp::removeLocation));
    // Ready at once, without moving the clock: a kept result needs no quiet time and no render.
    EXPECT_EQ(bar->stage(), Stage::ready());
    finish();
    EXPECT_EQ(renderer->renders, 2);
    EXPECT_EQ(bar->latest()->outputs, olderOutputs);
    EXPECT_EQ(bar->older()->outputs, latestOutputs);
    EXPECT_THAT(discards(), IsEmpty());
}

TEST_F(BarTest, ThirdRecipeDropsTheFirstResult) {
    selectHeicForSite();   // A: r1
    bar->setQuality(0.5);  // B: r2
    finish();
    bar->setQuality(0.6);  // C: r3, A's files go
    finish();
    EXPECT_THAT(discards(), ElementsAre("discard r1/photo.jpg"));
    bar->setQuality(std::nullopt);  // A again: rendered anew, B's files go when it is stored
    // 120 ms of quiet and 100 ms into the render. The fourth run has begun but is not stored, so
    // the two kept results are still whole and the count of deletions stays at one.
    executor.advance(120ms + 100ms);
    EXPECT_EQ(renderer->renders, 4);
    EXPECT_EQ(discards().size(), 1u);
    finish();
    // Storing the fourth result moves the third to the older place and pushes out the second. The
    // first recipe got a new folder, r4, because its r1 files were gone.
    EXPECT_THAT(discards(), ElementsAre("discard r1/photo.jpg", "discard r2/photo.jpg"));
    EXPECT_EQ(bar->latest()->outputs.front().location, "/ready/r4/photo.jpg");
    EXPECT_EQ(bar->older()->outputs.front().location, "/ready/r3/photo.jpg");
}

// With nothing to change, the original is the answer and no render is needed. The finished result
// is kept all the same, so switching a chip on again can still use it.
TEST_F(BarTest, NoChangeSettlesAtOnceAndKeepsResults) {
    selectHeicForSite();
    bar->switchAllOff();
    EXPECT_EQ(bar->stage(), Stage::ready());
    EXPECT_TRUE(bar->latest());
    finish();
    EXPECT_EQ(renderer->renders, 1);
    EXPECT_THAT(discards(), IsEmpty());
}

// A background colour matters only together with some other change. Set alone on a JPEG that needs
// nothing, it must not start a render.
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
    // A locked PDF cannot be changed, but it still belongs in the archive. So the list of files to
    // render holds both in the order they were selected, while the list of changeable files leaves
    // the PDF out.
    lockedFacts.isLocked = true;
    renderer->factsOf[locked] = lockedFacts;
    renderer->factsOf[image] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    bar->select({locked, image});
    finish();
    bar->setZip(true);
    EXPECT_EQ(bar->renderURLs(), (std::vector<fs::path>{locked, image}));
    EXPECT_EQ(bar->changeableFiles(), (std::vector<fs::path>{image}));
}

// The generation counts passes, so that work from an earlier one can be told to be out of date;
// the revision counts changes to what is shown. With nothing selected, scheduling moves the first
// and leaves the second alone.
TEST_F(BarTest, ScheduleWithEmptySelectionOnlyCancels) {
    const std::int64_t generation = bar->generation();
    const std::int64_t revision = bar->revision();
    bar->scheduleRender();
    EXPECT_EQ(bar->generation(), generation + 1);
    EXPECT_EQ(bar->revision(), revision);
    EXPECT_EQ(bar->stage(), Stage::idle());
}

// Three HEIC photos for a site taking JPG or PNG: the rules suggest JPG.
class EditMidReadTest : public BarTest {
protected:
    void SetUp() override {
        // The base makes the bar that begin is called on, so it has to run first.
        BarTest::SetUp();
        for (const auto& url : files) renderer->factsOf[url] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);
        bar->begin(Destination::website("example.org"), testing::jpgOrPngUpTo(500000));
    }

    // A read is logged when it starts, so one that was stopped halfway still counts here.
    std::vector<std::string> factsRead() const { return renderer->entries("facts"); }

    // Declared before files, which copies them; members are initialised in the order of
    // declaration.
    const fs::path a = "/pics/a.heic", b = "/pics/b.heic", c = "/pics/c.heic";
    const std::vector<fs::path> files{a, b, c};
};

// An edit during the reading must neither restart it nor start a render with part of the files.
// The read goes on to the third file, and one render then covers all three with the edited format.
TEST_F(EditMidReadTest, EditWhileFactsAreReadRendersEveryFileWithTheEdit) {
    bar->select(files);
    executor.advance(15ms);  // a read, b in flight
    bar->setFormat(FileFormat::png);
    std::optional<std::vector<ReadyFile>> handedOver;
    // Asked for while facts are still being read: the wait has to cover the rest of the reading
    // and the render that follows, not end when the first of them does.
    bar->readyFiles([&](std::vector<ReadyFile> ready) { handedOver = std::move(ready); });
    finish();
    EXPECT_THAT(factsRead(), ElementsAre("facts a.heic", "facts b.heic", "facts c.heic"));
    EXPECT_THAT(renderer->entries("render"), ElementsAre("render a.heic b.heic c.heic"));
    EXPECT_EQ(bar->recipe().format, FileFormat::png);
    EXPECT_EQ(bar->stage(), Stage::ready());
    EXPECT_TRUE(bar->checkedFiles());
    ASSERT_TRUE(handedOver);
    EXPECT_THAT(*handedOver,
                ElementsAre(ReadyFile{"a.png", "/ready/r1/a.png", false}, ReadyFile{"b.png", "/ready/r1/b.png", false},
                            ReadyFile{"c.png", "/ready/r1/c.png", false}));
}

// The suggestions for these files are worked out after the preset was applied. They would set JPG,
// so the preset's PNG has to count as touched to survive.
TEST_F(EditMidReadTest, PresetAppliedMidReadKeepsItsRecipe) {
    Recipe preset;
    preset.format = FileFormat::png;
    preset.resize = Recipe::Resize{Recipe::Resize::LongestSide{1600}};
    bar->select(files);
    executor.advance(5ms);  // a in flight
    bar->applyRecipe(preset);
    finish();
    EXPECT_THAT(factsRead(), ElementsAre("facts a.heic", "facts b.heic", "facts c.heic"));
    EXPECT_EQ(bar->recipe().format, FileFormat::png);
    EXPECT_EQ(bar->recipe().resize, preset.resize);
    // The log entry names the longest side, which shows that the resize reached the renderer as
    // well as the recipe.
    EXPECT_THAT(renderer->entries("render"), ElementsAre("render a.heic b.heic c.heic longest 1600"));
    EXPECT_TRUE(bar->hasReadyResult());
}

// The edits fall at 5, 15 and 25 ms, while the three files are being read. Later edits overwrite
// earlier ones, so the quality ends at 0.7, and the single render carries the last state of all of
// them.
TEST_F(EditMidReadTest, BurstOfEditsMidReadReadsEachFileOnce) {
    bar->select(files);
    executor.advance(5ms);
    bar->setQuality(0.5);
    executor.advance(10ms);
    bar->setFormat(FileFormat::png);
    bar->setRotation(Recipe::Rotation::clockwise90);
    executor.advance(10ms);
    bar->setQuality(0.7);
    finish();
    EXPECT_THAT(factsRead(), ElementsAre("facts a.heic", "facts b.heic", "facts c.heic"));
    EXPECT_EQ(renderer->renders, 1);
    EXPECT_EQ(bar->recipe().quality, 0.7);
    EXPECT_EQ(bar->recipe().format, FileFormat::png);
    EXPECT_EQ(bar->recipe().rotation, Recipe::Rotation::clockwise90);
    ASSERT_TRUE(bar->latest());
    // The stored result remembers the recipe and the files it was made from; comparing them is how
    // a result is known to fit the current state.
    EXPECT_EQ(bar->latest()->recipe, bar->recipe());
    EXPECT_EQ(bar->latest()->urls, files);
}

// Unlike an edit, a new selection does stop the reading. The second file's answer is not stored,
// the third is never read, and the format chosen in between still applies to the new file.
TEST_F(EditMidReadTest, NewSelectionAfterAnEditMidReadStillDropsTheOldOne) {
    const fs::path x = "/pics/x.heic";
    renderer->factsOf[x] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);
    bar->select(files);
    executor.advance(15ms);  // a read, b in flight
    bar->setFormat(FileFormat::png);
    bar->select({x});
    finish();
    EXPECT_THAT(factsRead(), ElementsAre("facts a.heic", "facts b.heic", "facts x.heic"));
    EXPECT_FALSE(bar->facts().contains(b));
    EXPECT_THAT(renderer->entries("render"), ElementsAre("render x.heic"));
    EXPECT_EQ(bar->recipe().format, FileFormat::png);
}

// Work stopped in the middle leaves one file read and two missing. The next pass has to fill that
// gap before it renders, or the result would cover part of the selection.
TEST_F(EditMidReadTest, EditAfterAStoppedReadReadsTheRestFirst) {
    const struct {
        const char* name;
        std::function<void(BarViewModel&)> stopAndEdit;
    } cases[] = {
        {"cancel, then edit",
         [](BarViewModel& bar) {
             // After the stop, settle finds facts for one of three files and refuses to call the
             // state finished, so the stage stays at working until the edit starts a new pass.
             bar.cancelWork();
             EXPECT_FALSE(bar.settle());  // half the files are no answer
             EXPECT_EQ(bar.stage(), Stage::working());
             bar.setFormat(FileFormat::png);
         }},
        {"edit, then remake",
         [](BarViewModel& bar) {
             // Here the edit leaves the reading alone and it is remake that stops it, so the
             // second file is read twice in this case too.
             bar.setFormat(FileFormat::png);
             bar.remake();
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new dialog forgets the facts of the previous case, so the first file is read again.
        // The log is cleared after it, so each case compares only its own entries.
        bar->begin(Destination::website("example.org"), testing::jpgOrPngUpTo(500000));
        renderer->log.clear();
        bar->select(files);
        executor.advance(15ms);  // a read, b in flight
        testCase.stopAndEdit(*bar);
        finish();
        // b's first read was stopped with the work; nothing stored is read again.
        EXPECT_THAT(factsRead(), ElementsAre("facts a.heic", "facts b.heic", "facts b.heic", "facts c.heic"));
        EXPECT_THAT(renderer->entries("render"), ElementsAre("render a.heic b.heic c.heic"));
        EXPECT_EQ(bar->recipe().format, FileFormat::png);
        EXPECT_TRUE(bar->hasReadyResult());
    }
}

TEST_F(BarTest, PermissionWaitOutlastsAnEditMidRead) {
    // Downloads lies in a protected folder under this home, so a slow read there may mean that the
    // system is asking the person. The read takes 3 s, well over the 1 s after which the bar shows
    // the wait.
    makeBar(ProtectedFolders::standard(), "/home/user");
    renderer->factsDelay = 3s;
    const fs::path downloaded = "/home/user/Downloads/photo.heic";
    renderer->factsOf[downloaded] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);

    // The read goes on, and so does its wait.
    bar->select({downloaded});
    executor.advance(500ms);
    bar->setFormat(FileFormat::png);
    executor.advance(500ms);
    // 500 ms before the edit and 500 ms after it add up to the 1 s. Had the edit restarted the
    // wait, it would not show yet.
    EXPECT_TRUE(bar->isWaitingForPermission());
    finish();
    EXPECT_FALSE(bar->isWaitingForPermission());
    EXPECT_TRUE(bar->hasReadyResult());

    // A stopped read starts again with a wait of its own.
    bar->begin(Destination::workbench(), UploadRules::noRules());
    bar->select({downloaded});
    executor.advance(500ms);
    bar->cancelWork();
    bar->setFormat(FileFormat::png);
    // 1499 ms have passed since the selection but 999 since the new read began, and the second
    // count is the one that matters. One millisecond later the wait shows.
    executor.advance(999ms);
    EXPECT_FALSE(bar->isWaitingForPermission());
    executor.advance(1ms);
    EXPECT_TRUE(bar->isWaitingForPermission());

    // A wait already shown stays until the facts arrive.
    bar->cancelWork();
    bar->setFormat(FileFormat::jpeg);
    EXPECT_TRUE(bar->isWaitingForPermission());
    executor.advance(2999ms);
    EXPECT_TRUE(bar->isWaitingForPermission());
    finish();
    EXPECT_FALSE(bar->isWaitingForPermission());
    EXPECT_TRUE(bar->hasReadyResult());
    EXPECT_EQ(bar->recipe().format, FileFormat::jpeg);
}

// ---- Results and hand-off

TEST_F(BarTest, FailedRenderShowsTheFirstFileSentence) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);
    // A failed render can still have written some files. It returns them beside the failure, so
    // the bar can delete them.
    renderer->onRender = [this](const FakeRenderer::Files&, const Recipe&,
                                int run) -> RenderResult<std::vector<OutputFile>> {
        return RenderFailure{.outputs = {FakeRenderer::output(run, "other.jpg", FileFormat::jpeg)},
                             .failures = {FileFailure{photo, FileFailureReason::unreadable()}}};
    };
    // With no rules and no location the selection needs no change, so the first render is the one
    // that the format edit starts, and its files lie in r1.
    bar->select({photo});
    finish();
    bar->setFormat(FileFormat::jpeg);
    finish();
    const std::string sentence = FileFailure{photo, FileFailureReason::unreadable()}.message();
    EXPECT_EQ(bar->stage(), Stage::failed(sentence));
    // The partial output is not offered as a result; it is deleted even though it was made without
    // error.
    EXPECT_THAT(discards(), ElementsAre("discard r1/other.jpg"));
    EXPECT_EQ(bar->verdictLine(), "Couldn't prepare");
    const auto face = bar->resultFace();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->title, "Couldn't prepare this file");
    EXPECT_EQ(face->notes, std::vector<std::string>{sentence});
}

// When the renderer names no file, there is no sentence to show for one, and the stage falls back
// to a general text instead of an empty message.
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
    // 120 ms of quiet and 30 ms of rendering, so the cancel hits a render that is under way and
    // not just a timer.
    executor.advance(150ms);  // rendering
    const std::int64_t revision = bar->revision();
    // Clears what was announced so far, so the count at the end covers the cancel and what
    // follows.
    announced.clear();
    bar->cancelWork();
    const std::int64_t afterCancel = bar->revision();
    finish();
    // Neither the cancel nor the late end of the stopped render counts as a change. The latest
    // result stays the one without a quality, and the stage stays at working, since nothing has
    // answered the edit.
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
    // 80 ms into the second render. A callback here would have brought the old JPEG for a recipe
    // that now says PNG.
    executor.advance(200ms);
    EXPECT_FALSE(received);
    finish();
    ASSERT_TRUE(received);
    EXPECT_THAT(*received, ElementsAre(ReadyFile{"photo.png", "/ready/r2/photo.png", false}));
}

// The stage turns ready inside the render run; the files are announced only
// after the run has ended, and whoever waits for the work finds them there.
TEST_F(BarTest, TheReadyResultIsAnnouncedOnceTheWorkHasEnded) {
    selectHeicForSite();
    // A result has to be there first, or the withdrawal below would have nothing to withdraw.
    ASSERT_TRUE(bar->readyResult());
    std::vector<std::optional<BarViewModel::ReadyResult>> seen;
    std::vector<bool> resultWhenStageReady;
    std::vector<bool> filesGivenAtOnce;  // no work left to wait for
    // The observer fills the vectors declared above it and is destroyed before them, so it cannot
    // write to one that has gone.
    const Subscription watching = bar->observe([&](Property property) {
        if (property == Property::readyResult) {
            seen.push_back(bar->readyResult());
            bool given = false;
            // Asks for the files from inside the announcement. If given is true when the call
            // returns, no work was running and the callback did not have to wait.
            bar->readyFiles([&](std::vector<ReadyFile>) { given = true; });
            filesGivenAtOnce.push_back(given);
        }
        // Records whether the result can be had at the moment the stage turns ready. It cannot
        // yet, because the render run that changed the stage has not ended.
        if (property == Property::stage && bar->stage() == Stage::ready()) {
            resultWhenStageReady.push_back(bar->readyResult().has_value());
        }
    });

    bar->setFormat(FileFormat::png);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen.back()) << "withdrawn as the new pass starts";
    // Someone who asked during the work is called after its end, and must already find the result
    // in place.
    std::optional<bool> resultWhenWorkEnded;
    bar->readyFiles([&](std::vector<ReadyFile>) { resultWhenWorkEnded = bar->readyResult().has_value(); });
    executor.advance(200ms);
    EXPECT_EQ(seen.size(), 1u);
    finish();

    EXPECT_THAT(resultWhenStageReady, ElementsAre(false));
    // The first entry comes from the withdrawal, announced before the new pass had work to wait
    // for; the second comes from the new result, announced after that work had ended.
    EXPECT_THAT(filesGivenAtOnce, ElementsAre(true, true));
    EXPECT_EQ(resultWhenWorkEnded, true);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_TRUE(seen.back());
    EXPECT_THAT(seen.back()->files, ElementsAre(ReadyFile{"photo.png", "/ready/r2/photo.png", false}));
    // The result carries the revision it was made for, so a receiver can tell whether it still
    // matches the bar.
    EXPECT_EQ(seen.back()->revision, bar->revision());

    // Taking the files moves them out of the bar, unlike readyFiles, which leaves the result where
    // it is.
    bar->takeReadyFiles([](BarViewModel::HandOff) {});
    EXPECT_FALSE(bar->readyResult()) << "the files belong to the receiver";
}

// Whatever starts a new pass withdraws the result at once, and a run it
// replaced never announces its files, even when it ends afterwards.
TEST_F(BarTest, ANewPassNeverAnnouncesAStaleResult) {
    const fs::path other = "/pics/other.png";
    struct Case {
        const char* name;
        std::function<void(BarViewModel&)> start;
        const char* expected;  // where the announced files are, or none
    };
    const Case cases[] = {
        {"an edit", [](BarViewModel& bar) { bar.setQuality(0.6); }, "/ready/r3/photo.jpg"},
        {"a new selection", [&](BarViewModel& bar) { bar.select({other}); }, "/ready/r3/other.png"},
        {"the result made again", [](BarViewModel& bar) { bar.remake(); }, "/ready/r3/photo.jpg"},
        {"a new dialog", [](BarViewModel& bar) { bar.begin(Destination::workbench(), UploadRules::noRules()); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new renderer starts its run numbers at r1 again, so the expected paths hold in each
        // case. makeBar has to follow, because the bar takes the renderer when it is made.
        renderer = std::make_shared<FakeRenderer>();
        renderer->factsOf[other] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
        makeBar();
        selectHeicForSite();   // r1
        bar->setQuality(0.5);  // r2, still rendering when the new pass starts
        executor.advance(150ms);
        // The quality edit has already withdrawn the first result before the observer is attached.
        // An announcement seen from here on therefore has to carry files and not a withdrawal.
        ASSERT_FALSE(bar->readyResult());
        ASSERT_EQ(renderer->renders, 2);
        std::vector<std::optional<BarViewModel::ReadyResult>> seen;
        const Subscription watching = bar->observe([&](Property property) {
            if (property == Property::readyResult) seen.push_back(bar->readyResult());
        });

        // Each result announced later must have a higher revision than this one, which rules out
        // an answer prepared for the state before the new pass.
        const std::int64_t started = bar->revision();
        c.start(*bar);
        EXPECT_FALSE(bar->readyResult());
        finish();
        for (const auto& result : seen) {
            ASSERT_TRUE(result);
            EXPECT_GT(result->revision, started);
            for (const ReadyFile& file : result->files) {
                // The second run was replaced while it was still rendering. Its files must not
                // turn up, whether it was stopped or came to its end.
                EXPECT_EQ(file.location.string().find("/r2/"), std::string::npos) << file.location;
            }
        }
        if (c.expected == nullptr) {
            EXPECT_THAT(seen, IsEmpty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        ASSERT_EQ(seen.back()->files.size(), 1u);
        EXPECT_EQ(seen.back()->files.front().location, fs::path(c.expected));
    }
}

// Neither file needs a change, and the text file is not one the bar could change. The hand-off
// then gives the selected paths themselves, marked as originals, in the order of selection.
TEST_F(BarTest, WithoutAReadyResultTheOriginalsGo) {
    const fs::path a = "/pics/a.png", b = "/pics/b.txt";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    bar->select({a, b});
    finish();
    std::vector<ReadyFile> received;
    // No work is pending after finish, so the callback fills the vector before readyFiles returns.
    bar->readyFiles([&](std::vector<ReadyFile> files) { received = std::move(files); });
    EXPECT_THAT(received, ElementsAre(ReadyFile{"a.png", a, true}, ReadyFile{"b.txt", b, true}));
}

// An original goes out in place of its result only where the recipe leaves it as
// it is; a fix that was asked for and failed hands over nothing, and the site's
// confirm is off while the failure shows.
TEST_F(BarTest, AConfirmedHandOffNeverSendsTheUnfixedOriginalForAFailedFix) {
    const auto failing = [](const FakeRenderer::Files&, const Recipe&, int) -> RenderResult<std::vector<OutputFile>> {
        return RenderFailure{};
    };
    struct Case {
        const char* name;
        bool renderFails;
        bool switchedOff;  // the person chose to send the file as it is
        bool expectsOriginal;
    };
    // The two flags give four combinations, and one of them blocks the hand-off: the render failed
    // and the person did not choose to send the file as it is. Switching all off after a failure
    // makes the original a deliberate choice.
    const Case cases[] = {
        {"fix made", false, false, false},
        {"fix failed", true, false, false},
        {"fix failed, then all switched off", true, true, true},
        {"nothing asked", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer = std::make_shared<FakeRenderer>();
        // Set before the selection, because selectHeicForSite runs the render to its end.
        if (c.renderFails) renderer->onRender = failing;
        makeBar();
        selectHeicForSite();  // the site takes JPG or PNG up to 500 KB: the recipe converts
        if (c.switchedOff) {
            bar->switchAllOff();
            finish();
        }
        EXPECT_EQ(bar->canConfirm(), !c.renderFails || c.switchedOff);
        // Shown before anything is taken. The text joins the title of the failure with its
        // sentence, while the hand-off below reports the sentence alone.
        EXPECT_EQ(bar->handOffRefusal(),
                  c.renderFails && !c.switchedOff
                      ? std::optional<std::string>("Couldn't prepare this file. The original can still be used.")
                      : std::nullopt);

        std::optional<BarViewModel::HandOff> taken;
        bar->takeReadyFiles([&](BarViewModel::HandOff handOff) { taken = std::move(handOff); });
        finish();
        ASSERT_TRUE(taken);
        // A failure comes with an empty list. The receiver learns why and gets no file that it
        // could mistake for a prepared one.
        if (c.renderFails && !c.switchedOff) {
            EXPECT_THAT(taken->files, IsEmpty());
            EXPECT_EQ(taken->failure, "The original can still be used.");
            continue;
        }
        EXPECT_FALSE(taken->failure);
        ASSERT_EQ(taken->files.size(), 1u);
        EXPECT_EQ(taken->files.front().isOriginal, c.expectsOriginal);
    }
}

TEST_F(BarTest, AResultSweptWhileShownIsMadeAgainBeforeItIsHandedOver) {
    selectHeicForSite();  // r1, shown past the hourly sweep
    // Makes the fake treat the finished file as gone from the disk, while the bar still shows it
    // as ready.
    renderer->lost.insert("/ready/r1/photo.jpg");
    std::optional<BarViewModel::HandOff> taken;
    bar->takeReadyFiles([&](BarViewModel::HandOff handOff) { taken = std::move(handOff); });
    // With the files in place the callback would have run at once. Here the loss is noticed first,
    // and the request waits for the second render.
    EXPECT_FALSE(taken) << "waits for the result made again";
    finish();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(taken->failure);
    EXPECT_THAT(taken->files, ElementsAre(ReadyFile{"photo.jpg", "/ready/r2/photo.jpg", false}));
    EXPECT_EQ(renderer->renders, 2);
}

// Files that were taken no longer belong to the bar. The steps after the hand-off push out or end
// the results it still holds, and r2 must be in none of the deletions.
TEST_F(BarTest, HandedOverFilesAreNeverDeleted) {
    selectHeicForSite();              // r1
    bar->setFormat(FileFormat::png);  // r2
    finish();
    std::vector<ReadyFile> taken;
    bar->takeReadyFiles([&](BarViewModel::HandOff handOff) { taken = std::move(handOff.files); });
    ASSERT_THAT(taken, ElementsAre(ReadyFile{"photo.png", "/ready/r2/photo.png", false}));
    // Taking empties the latest place, while r1 stays in the older one and can still be used.
    EXPECT_FALSE(bar->latest());

    bar->setFormat(FileFormat::jpeg);  // older r1 is reused: no render
    // The reuse of r1 above takes effect at once, so by now r1 is the latest result. Storing r3
    // moves it back to the older place.
    bar->setQuality(0.5);              // r3 stored, r1 kept as the older result
    finish();
    bar->begin(Destination::workbench(), UploadRules::noRules());
    finish();
    for (const auto& entry : discards()) EXPECT_EQ(entry.find("r2/"), std::string::npos) << entry;
    // The new dialog deletes both remaining results in one call, the latest before the older. With
    // r2 missing, the receiver keeps its file.
    EXPECT_THAT(discards(), ElementsAre("discard r3/photo.jpg r1/photo.jpg"));
}

TEST_F(BarTest, BundleListsRenderedFilesAndOriginalsInSelectionOrder) {
    const fs::path a = "/pics/a.png", notes = "/pics/My Notes.TXT", c = "/pics/c.heic";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    // Facts with a size and nothing else: the renderer cannot change this file, so the archive
    // takes the original from where it lies.
    renderer->factsOf[notes] = FileFacts::sizeOnly(500);
    renderer->factsOf[c] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);
    bar->select({a, notes, c});
    finish();
    bar->setFormat(FileFormat::jpeg);
    // Both edits fall within one quiet time, so the pictures are rendered once, in r1, and then
    // packed.
    bar->setZip(true);
    finish();
    ASSERT_EQ(renderer->zipped.size(), 1u);
    // The rendered files take the places of their originals, and the text file stays between them,
    // as it was selected.
    EXPECT_THAT(renderer->zipped[0],
                ElementsAre(ReadyFile{"a.jpg", "/ready/r1/a.jpg", false}, ReadyFile{"My Notes.TXT", notes, true},
                            ReadyFile{"c.jpg", "/ready/r1/c.jpg", false}));
    // The archive takes its name from the first file in the selection.
    EXPECT_THAT(renderer->entries("zip"), ElementsAre("zip a-bundle.zip: a.jpg My Notes.TXT c.jpg"));
    // The intermediate files go once the archive is made.
    EXPECT_THAT(discards(), ElementsAre("discard r1/a.jpg r1/c.jpg"));
    ASSERT_TRUE(bar->latest());
    EXPECT_EQ(bar->latest()->outputs.front().type, FileFormat::zip);
    // The result counts as made from all three files, including the one that went in unchanged.
    EXPECT_EQ(bar->latest()->urls, (std::vector<fs::path>{a, notes, c}));

    bar->setCleanUp(Recipe::CleanUp::safeFilename, true);
    finish();
    ASSERT_EQ(renderer->zipped.size(), 2u);
    // The second file of the second archive. A clean name is asked for, so even an unchanged
    // original is renamed inside the archive, and its ending goes from TXT to txt.
    EXPECT_EQ(renderer->zipped[1][1].name, SafeFilename::make("My Notes") + ".txt");
}

// Three PDFs go in and one comes out. The archive must list the merged file once, not once for
// each source, and must not add the sources as originals beside it.
TEST_F(BarTest, MergedPDFStandsOnceInTheBundle) {
    const fs::path a = "/docs/a.pdf", b = "/docs/b.pdf", c = "/docs/c.pdf";
    for (const auto& url : {a, b, c}) renderer->factsOf[url] = testing::pdfFacts(1000, 1);
    renderer->onRender = [](const FakeRenderer::Files&, const Recipe&,
                            int run) -> RenderResult<std::vector<OutputFile>> {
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
    // The render has succeeded by the time the archive fails, so a.jpg exists and would be left
    // behind if the bar cleaned up only after success.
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

// The limit applies to the archive as a whole, so the files that are rendered share what the
// unchanged ones leave over.
TEST_F(BarTest, BundleSizeTargetSharesTheBudget) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png", c = "/pics/c.txt";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 3000000, 10, 10);
    renderer->factsOf[b] = testing::pictureFacts(FileFormat::png, 3000000, 10, 10);
    renderer->factsOf[c] = FileFacts::sizeOnly(1000000);
    bar->select({a, b, c});
    finish();
    // 5000000 less the 1000000 of the text file leaves 4000000, or 2000000 for each of two
    // pictures. The expected 1999719 is a little lower, which leaves some room beyond the files
    // themselves.
    EXPECT_EQ(bar->bundleSizeTarget(ClosedRange::make(1, 5000000), {a, b}), ClosedRange::make(1, 1999719));
    // Here 565 bytes would be left for two pictures, far below the lower bound of 4000. No valid
    // range can be made from that, so the target comes back as it was.
    EXPECT_EQ(bar->bundleSizeTarget(ClosedRange::make(4000, 1000565), {a, b}), ClosedRange::make(4000, 1000565));
    EXPECT_EQ(bar->bundleSizeTarget(std::nullopt, {a, b}), std::nullopt);
    // With no files to share among there is nothing to divide, and the range is returned
    // unchanged.
    EXPECT_EQ(bar->bundleSizeTarget(ClosedRange::make(10, 20), {}), ClosedRange::make(10, 20));
}

TEST_F(BarTest, DraftOnlyForALargeWebPFit) {
    struct Case {
        std::int64_t width;
        bool drafts;
    };
    // One column of pixels decides: 4001 by 2000 is 8002000 pixels and gets a draft, 4000 by 2000
    // is 8000000 and does not.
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
            // The draft is a smaller render of the same recipe, limited to 1600 on the longest
            // side, and the full render follows it.
            EXPECT_THAT(renders, ElementsAre("render photo.heic longest 1600", "render photo.heic")) << c.width;
        } else {
            EXPECT_THAT(renders, ElementsAre("render photo.heic")) << c.width;
        }
        // The draft stands in until the full result is there, so after the work has ended none is
        // left in either case.
        EXPECT_FALSE(bar->draft());
    }
}

TEST_F(BarTest, DraftFaceShowsWhileTheFullRenderRuns) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::png, 9000000, 4001, 2000);
    bar->select({photo});
    finish();
    bar->setFormat(FileFormat::webp);
    bar->setSizeTarget(ClosedRange::make(1, 500000));
    // The 120 ms of quiet, 205 ms for the draft to be made, and 1 ms to get past that point. The
    // full render has started and is far from done.
    executor.advance(120ms + 200ms + 5ms + 1ms);
    ASSERT_TRUE(bar->draft());
    EXPECT_THAT(discards(), ElementsAre("discard r1/photo.webp"));  // the draft's files go at once
    const auto face = bar->resultFace();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->meta, "WebP \u00B7 Working out the final size");
    // Stale and working together tell the view that the picture may be shown but is not the final
    // one. The thumbnail has to live on although the draft's file is already deleted.
    EXPECT_TRUE(face->isStale);
    EXPECT_TRUE(face->isWorking);
    EXPECT_TRUE(face->thumbnail);
}

struct ConfirmCase {
    const char* name;
    Destination destination;
    UploadRules rules;
    // A positive count takes that many pictures, a negative one that many PDFs: -2 selects both
    // documents.
    int files;
    std::function<void(BarViewModel&)> edit;
    // False checks the bar straight after the edit, while the work is still pending; true checks
    // it once the result is there.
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
    // In these rows an unchanged file is nothing to confirm, and two separate pictures are too
    // many for an app, while two PDFs merged into one are fine. An archive has to be finished
    // first, but a conversion or a merge can be confirmed while it is still being made.
    const ConfirmCase cases[] = {
        {"app, one unchanged picture", Destination::app("Mail"), {}, 1, none, true, false},
        {"app, one converted picture", Destination::app("Mail"), {}, 1, convert, false, true},
        {"app, two pictures without combining", Destination::app("Mail"), {}, 2, convert, true, false},
        {"app, two PDFs merging, before the result", Destination::app("Mail"), {}, -2, merge, false, true},
        {"site taking one file, two files zipped, working", Destination::website("a.org"), oneFile(), 2, zip, false,
         false},
        {"site taking one file, two files zipped, ready", Destination::website("a.org"), oneFile(), 2, zip, true, true},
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
        // Clears what the suggestions put into the recipe and what the last row left touched, so
        // the row's own edit is the one change in force.
        bar->switchAllOff();
        c.edit(*bar);
        if (c.renderFirst) finish();
        EXPECT_EQ(bar->canConfirm(), c.expected) << c.name;
        // Ends the work of a row that was checked early, so that it cannot reach into the next
        // one.
        finish();
    }
    // The last row left a finished archive that could be confirmed, so the hand-off in progress is
    // what turns the answer to false and keeps a second confirm out.
    bar->setIsHandingOff(true);
    EXPECT_FALSE(bar->canConfirm());
}

// The text file cannot be changed and does not count: a picture beside it still makes the kind
// images, and alone it gives none. A picture and a PDF together are mixed.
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

// The recipe is the same as before, so the kept result would normally be used again. remake gives
// it up, deletes its files and renders into a new folder.
TEST_F(BarTest, RemakeRendersAgain) {
    selectHeicForSite();
    bar->remake();
    finish();
    EXPECT_EQ(renderer->renders, 2);
    EXPECT_THAT(discards(), ElementsAre("discard r1/photo.jpg"));
    EXPECT_TRUE(bar->hasReadyResult());
    // Afterwards the bar has no result to offer, although the selection and the recipe have not
    // been edited.
    bar->clearResult();
    EXPECT_FALSE(bar->hasReadyResult());
}

}  // namespace
}  // namespace vandrel
