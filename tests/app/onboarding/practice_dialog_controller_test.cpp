/*
 * Runs the practice dialog controller without a real panel, renderer or clock: the fixture joins
 * it to a bar, a panel record, a fake renderer and a manual executor. A test calls start, speaks
 * for the user through the delegate kept in the panel record, and advances the executor so that
 * renders and judgements can finish. Results are read from the recorded outcomes, the counts in
 * the panel record, and the practice and result folders on disk. The order matters: the delegate
 * is there once a panel has been made, and a confirm is judged after its render has ended.
 */
#include "app/onboarding/practice_dialog_controller.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <fstream>

#include "platform/async/manual_executor.h"
#include "tests/app/onboarding/fake_panel.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = PracticeDialogController::Outcome::Kind;
using Outcome = PracticeDialogController::Outcome;

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches the namespace of the printed type. Inside the unnamed one it would be
// passed over, and a failed comparison would not show these fields. The kind is printed as its
// number.
void PrintTo(const PracticeDialogController::Outcome& outcome, std::ostream* os) {
    *os << "kind " << static_cast<int>(outcome.kind) << " name '" << outcome.name << "' bytes " << outcome.bytes
        << " reason '" << outcome.reason << "'";
}

namespace {

// A sample whose bytes are fixed at construction; nullopt stands for a sample that could not be
// had. It leaves whenReady to the base class, and the tests rely on that calling back within
// start, since they look at the panel without advancing the executor.
class BytesSample final : public SampleSource {
public:
    explicit BytesSample(std::optional<std::string> bytes) : bytes_(std::move(bytes)) {}
    std::optional<std::string> bytes() const override { return bytes_; }

private:
    std::optional<std::string> bytes_;
};

// A sample still being made until `finish`, which calls back those waiting for it.
class LateSample final : public SampleSource {
public:
    // Answers even before finish is called, so it is up to the controller to wait for whenReady;
    // the tests see that it did from the missing sample file.
    std::optional<std::string> bytes() const override { return std::string(1000, 's'); }
    void whenReady(std::function<void()> then) const override { waiting_.push_back(std::move(then)); }
    // The list is moved out before the calls, so a callback that registers another one adds to the
    // emptied member and not to the vector being walked. Each callback runs once, and a second
    // finish finds nothing to call.
    void finish() const {
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& then : waiting) then();
    }

private:
    // Mutable because the SampleSource interface is const, while waiting and finishing both change
    // the list.
    mutable std::vector<std::function<void()>> waiting_;
};

// The stream is a temporary, so the file is flushed and closed by the time the function returns
// and its size can be checked at once. Missing parent folders are created.
void writeFile(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// The facts the fake renderer reports for the sample. At 400'000 bytes of HEIC it breaks both
// practice rules, the JPG format and the 50 KB limit, so the bar has something to fix.
FileFacts heicPhoto() {
    FileFacts facts;
    facts.format = FileFormat::heic;
    facts.bytes = 400'000;
    facts.dimensions = PixelSize{1200, 1600};
    facts.isSRGB = true;
    facts.frames = 1;
    return facts;
}

// Holds everything the controller touches, with its folders below one temporary folder. The
// constructor leaves a controller with a 1000-byte sample ready to start; tests that need another
// sample call makeController again.
class PracticeTest : public ::testing::Test {
protected:
    PracticeTest() {
        // Private, as the application makes it: only there are result folders removed.
        fs::create_directories(readyRoot());
        fs::permissions(readyRoot(), fs::perms::owner_all);
        renderer->factsOf[samplePath()] = heicPhoto();
        // Acts for the engines: for each input file it writes a real file into the folder of this
        // run, since the controller is expected to remove it from disk later. The size is read
        // when the render runs, not when the handler is set.
        renderer->onRender = [this](const FakeRendererFiles& files, const Recipe& recipe, int run) {
            std::vector<OutputFile> outputs;
            for (const auto& file : files) {
                // A recipe that names no format keeps HEIC. With the practice rules it is JPEG, so
                // sample-photo.heic becomes sample-photo.jpg.
                const FileFormat type = recipe.format.value_or(FileFormat::heic);
                const std::string name = file.stem().string() + "." + std::string(fileExtension(type));
                const fs::path location = resultFolder(run) / name;
                writeFile(location, renderedBytes);
                outputs.push_back(OutputFile{.name = name,
                                             .type = type,
                                             .location = location,
                                             .bytes = static_cast<std::int64_t>(renderedBytes)});
            }
            return RenderResult<std::vector<OutputFile>>(std::move(outputs));
        };
        makeController(std::string(1000, 's'));
    }

    using FakeRendererFiles = testing::FakeRenderer::Files;

    void makeController(std::optional<std::string> sampleBytes) {
        makeController(std::make_shared<BytesSample>(std::move(sampleBytes)));
    }
    void makeController(std::shared_ptr<const SampleSource> sample) {
        // The old controller goes first. Assigning alone would build the new one on the same bar
        // while the old one still existed, and run the old destructor after that.
        controller.reset();
        controller = std::make_unique<PracticeDialogController>(
            bar, [this] { return std::make_unique<testing::FakePanel>(panel); }, std::move(sample), practiceFolder(),
            readyRoot());
    }

    fs::path practiceFolder() const { return temp / "data" / "Vandrel" / "Practice"; }
    fs::path readyRoot() const { return temp / "Ready"; }
    // A result folder named as the engines name them, one for each run.
    fs::path resultFolder(int run) const {
        // Room for 36 characters and the closing zero: 24 of fixed text and the run padded to 12
        // digits, so run 1 ends in 000000000001.
        char name[37];
        std::snprintf(name, sizeof name, "00000000-0000-4000-8000-%012d", run);
        return readyRoot() / name;
    }
    fs::path samplePath() const { return practiceFolder() / "sample-photo.heic"; }

    // Adds each outcome to a list instead of keeping the last, so that a completion called twice
    // shows up as a second entry.
    void start() {
        controller->start([this](Outcome outcome) { outcomes.push_back(outcome); });
    }
    // The user picks the sample in the panel.
    void pickSample(Duration wait = 10s) {
        // The record is filled before the delegate is told, so the panel and the call agree on the
        // selection. The default wait of 10 s outlasts the renders here; a test that wants to
        // catch one in progress passes a shorter wait.
        panel->urls = {samplePath()};
        panel->delegate.selectionChanged(panel->urls);
        executor.advance(wait);
    }

    // The order of these members counts: the bar is built from the executor and the renderer above
    // it, and the controller, declared below the bar and the panel record, is destroyed before
    // them. The temporary folder goes last.
    testing::TempFolder temp;
    ManualExecutor executor;
    std::shared_ptr<testing::FakeRenderer> renderer = std::make_shared<testing::FakeRenderer>();
    BarViewModel bar{executor, renderer, SuggestionDefaults{}, 120ms, 1s, ProtectedFolders{}, "/home/user"};
    std::shared_ptr<testing::FakePanel::Record> panel = std::make_shared<testing::FakePanel::Record>();
    std::unique_ptr<PracticeDialogController> controller;
    std::size_t renderedBytes = 48'211;
    std::vector<Outcome> outcomes;
};

TEST_F(PracticeTest, StartCopiesTheSampleAndShowsThePanelOverIt) {
    start();
    EXPECT_TRUE(fs::exists(samplePath()));
    EXPECT_EQ(panel->presented, 1);
    EXPECT_EQ(panel->directory, practiceFolder());
    EXPECT_EQ(panel->message, "Practice: choose the sample photo for \u201cPassport photo: JPG, under 50 KB\u201d");
    EXPECT_EQ(bar.destination(), Destination::website("Practice form"));
    EXPECT_EQ(bar.rules(), PracticeDialogController::practiceRules());
    // The practice is still open, so its completion must not have run yet.
    EXPECT_TRUE(outcomes.empty());
}

// Try It while the sample is still being made returns at once (the welcome window goes on
// answering) and shows the panel when the sample is there; pressed again meanwhile, it waits on.
TEST_F(PracticeTest, StartWaitsForTheSampleWithoutHoldingTheCaller) {
    auto sample = std::make_shared<LateSample>();
    makeController(sample);
    start();
    // Both calls pass a completion that writes to the same list, so the single cancelled outcome
    // at the end shows that the second one was dropped.
    start();
    EXPECT_TRUE(controller->isWaitingForSample());
    EXPECT_EQ(panel->presented, 0);
    EXPECT_FALSE(fs::exists(samplePath()));

    sample->finish();
    EXPECT_FALSE(controller->isWaitingForSample());
    EXPECT_EQ(panel->presented, 1);
    EXPECT_TRUE(fs::exists(samplePath()));
    panel->delegate.ended(false);
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::of(Kind::cancelled)});
}

// A practice that ends while its sample is being made never shows its panel: skipped, without an
// outcome; stopped for a real upload, interrupted.
TEST_F(PracticeTest, APracticeEndedWhileItsSampleIsMadeShowsNothing) {
    // Each pass gets a new sample and controller, but the panel record is shared, so the zero
    // count covers both passes.
    for (const bool forRealUpload : {false, true}) {
        SCOPED_TRACE(forRealUpload ? "a real upload" : "skipped");
        auto sample = std::make_shared<LateSample>();
        makeController(sample);
        outcomes.clear();
        start();
        if (forRealUpload) controller->stopForRealUpload();
        else controller->interrupt();
        // The callback left with the sample still fires here, after the practice has ended, and
        // must find that there is nothing to go on with.
        sample->finish();
        EXPECT_EQ(panel->presented, 0);
        EXPECT_FALSE(fs::exists(samplePath()));
        EXPECT_EQ(outcomes,
                  forRealUpload ? std::vector<Outcome>{Outcome::of(Kind::interrupted)} : std::vector<Outcome>{});
    }
}

TEST_F(PracticeTest, BusyWhileARealUploadPanelIsOpenCopiesNothing) {
    // The question is asked before anything is written, which is why not even the practice folder
    // exists afterwards.
    controller->setIsRealDialogOpen([] { return true; });
    start();
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::of(Kind::busy)});
    EXPECT_FALSE(fs::exists(practiceFolder()));
    EXPECT_EQ(panel->presented, 0);
}

TEST_F(PracticeTest, MissingSampleFails) {
    makeController(std::nullopt);
    start();
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::of(Kind::failed)});
    EXPECT_EQ(panel->presented, 0);
}

TEST_F(PracticeTest, AFileWhereTheFolderGoesFails) {
    // A regular file takes the path of the practice folder, so the folder cannot be created. The
    // file does not belong to the practice and must still be there after the failure.
    writeFile(practiceFolder(), 3);
    start();
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::of(Kind::failed)});
    EXPECT_TRUE(fs::is_regular_file(practiceFolder()));
}

TEST_F(PracticeTest, CancelRemovesTheFolderAndReportsCancelled) {
    start();
    panel->delegate.ended(false);
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::of(Kind::cancelled)});
    EXPECT_FALSE(fs::exists(practiceFolder()));
}

TEST_F(PracticeTest, RealUploadStopsThePracticeOnce) {
    start();
    pickSample();
    ASSERT_FALSE(bar.selection().empty());
    controller->stopForRealUpload();
    // The repeated call finds no practice running: neither a second outcome nor a second cancel of
    // the panel may follow.
    controller->stopForRealUpload();
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::of(Kind::interrupted)});
    EXPECT_EQ(panel->cancelled, 1);
    EXPECT_TRUE(bar.selection().empty());
    EXPECT_FALSE(fs::exists(practiceFolder()));
}

TEST_F(PracticeTest, InterruptEndsWithoutAnOutcome) {
    start();
    // Cleans up like stopForRealUpload, but the completion is not called.
    controller->interrupt();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(panel->cancelled, 1);
    EXPECT_FALSE(fs::exists(practiceFolder()));
    EXPECT_FALSE(controller->isRunning());
}

TEST_F(PracticeTest, SecondStartRaisesThePanelAndDropsItsCompletion) {
    start();
    bool secondCalled = false;
    // With the panel already open, start brings it to the front; this completion is dropped and
    // the first one still gets the outcome.
    controller->start([&](Outcome) { secondCalled = true; });
    EXPECT_EQ(panel->raised, 1);
    EXPECT_EQ(panel->presented, 1);
    panel->delegate.ended(false);
    EXPECT_FALSE(secondCalled);
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(PracticeTest, ConfirmedJpegUnderTheLimitIsAcceptedAndResultsRemoved) {
    start();
    pickSample();
    EXPECT_EQ(bar.recipe().format, FileFormat::jpeg);
    panel->delegate.ended(true);
    executor.advance(10s);
    ASSERT_EQ(outcomes.size(), 1u);
    // The rendered file holds nothing but the letter x, so the verdict rests on name and size:
    // .jpg, and 48'211 bytes against a limit of 50'000.
    EXPECT_EQ(outcomes[0], Outcome::accepted("sample-photo.jpg", 48'211));
    EXPECT_FALSE(fs::exists(practiceFolder()));
    EXPECT_TRUE(fs::is_empty(readyRoot()));
}

// A fix that cannot be made is never judged as if the sample had been fixed: the
// confirm is off and refused with the failure, and a confirm made before the
// render failed ends the practice as failed.
TEST_F(PracticeTest, AFixThatCannotBeMadeIsRefusedAndNeverJudgesTheOriginal) {
    // Replaces the fixture's handler before the sample is picked, so that the renders of this test
    // fail.
    renderer->onRender = [](const FakeRendererFiles&, const Recipe&, int) -> RenderResult<std::vector<OutputFile>> {
        return RenderFailure{};
    };
    start();
    pickSample();
    EXPECT_FALSE(panel->confirmable);
    EXPECT_EQ(panel->delegate.validate(), "Couldn't prepare this file. The original can still be used.");

    panel->delegate.ended(true);
    executor.advance(10s);
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::of(Kind::failed)});
    EXPECT_FALSE(fs::exists(practiceFolder()));
}

TEST_F(PracticeTest, PromptFollowsTheBar) {
    start();
    pickSample();
    EXPECT_EQ(panel->prompt, bar.confirmTitle());
    const std::string before = panel->prompt;
    bar.switchAllOff();
    executor.advance(10s);
    EXPECT_EQ(panel->prompt, bar.confirmTitle());
    // Without this check the two comparisons with the bar would also pass if the title had stayed
    // the same and no update had been needed.
    EXPECT_NE(panel->prompt, before);
}

TEST_F(PracticeTest, DelegateEnablesEverythingWhenNoPracticeRuns) {
    writeFile(temp / "notes.txt", 3);
    // Makes a panel without starting a practice, which gives the record a delegate while there is
    // no sample to limit the choice to.
    controller->makePanel();
    EXPECT_TRUE(panel->delegate.shouldEnable(temp / "notes.txt"));
    start();
    pickSample();
    // Folders stay enabled during a practice, even one outside the practice folder, while a file
    // other than the sample is disabled.
    EXPECT_TRUE(panel->delegate.shouldEnable(temp.path()));
    EXPECT_TRUE(panel->delegate.shouldEnable(samplePath()));
    EXPECT_FALSE(panel->delegate.shouldEnable(temp / "notes.txt"));
}

// The panel's answers may come after its controller is gone (the panel is taken
// down with it): they reach nobody, and every entry stays enabled.
TEST_F(PracticeTest, APanelOutlivingItsControllerReachesNobody) {
    writeFile(temp / "notes.txt", 3);
    start();
    pickSample();
    const std::vector<std::filesystem::path> before = bar.selection();
    // Destroys the controller while the record keeps the delegate. The bar outlives it too, so its
    // unchanged selection shows that the late selectionChanged went nowhere.
    controller.reset();
    EXPECT_TRUE(panel->delegate.shouldEnable(temp / "notes.txt"));
    panel->delegate.selectionChanged({temp / "notes.txt"});
    EXPECT_EQ(panel->delegate.validate(), std::nullopt);
    panel->delegate.ended(true);
    executor.advance(10s);
    EXPECT_EQ(bar.selection(), before);
    EXPECT_TRUE(outcomes.empty());
}

struct JudgeCase {
    std::vector<std::pair<std::string, std::size_t>> files;  // rendered names and sizes
    Outcome expected;
};

TEST_F(PracticeTest, JudgeTable) {
    // The limit includes 50'000 itself; 50'001 is refused although the message rounds it to 50 KB.
    // The 400'000-byte HEIC breaks both rules and is refused for its format, so that is judged
    // ahead of size. The extension counts in either case, and no file at all gets the same answer
    // as two.
    const JudgeCase cases[] = {
        {{{"photo.jpg", 50'000}}, Outcome::accepted("photo.jpg", 50'000)},
        {{{"photo.JPEG", 1'000}}, Outcome::accepted("photo.JPEG", 1'000)},
        {{{"photo.jpg", 50'001}}, Outcome::notAccepted("The form wants under 50 KB, and this is 50 KB.")},
        {{{"photo.heic", 400'000}}, Outcome::notAccepted("The form wants a JPG, and this is a HEIC.")},
        {{{"a.jpg", 10}, {"b.jpg", 10}}, Outcome::notAccepted("The form takes one photo.")},
        {{}, Outcome::notAccepted("The form takes one photo.")},
    };
    int run = 0;
    for (const auto& c : cases) {
        std::vector<ReadyFile> files;
        // A folder of its own for each case, so that nothing left by one case can affect the next.
        // The case without files creates none.
        const fs::path folder = resultFolder(++run);
        for (const auto& [name, size] : c.files) {
            writeFile(folder / name, size);
            files.push_back(ReadyFile{.name = name, .location = folder / name, .isOriginal = false});
        }
        EXPECT_EQ(controller->judge(files), c.expected) << run;
        // Judging removes the rendered results whether they were accepted or not.
        EXPECT_FALSE(fs::exists(folder)) << run;
    }
}

TEST_F(PracticeTest, JudgeKeepsOriginals) {
    const fs::path original = temp / "mine" / "photo.heic";
    writeFile(original, 10);
    // The same refusal as for a rendered HEIC, but isOriginal marks a file of the user's own,
    // which judging must leave on disk.
    const auto outcome = controller->judge({ReadyFile{.name = "photo.heic", .location = original, .isOriginal = true}});
    EXPECT_EQ(outcome, Outcome::notAccepted("The form wants a JPG, and this is a HEIC."));
    EXPECT_TRUE(fs::exists(original));
}

// A second "Try It" while a confirmed practice waits for its render must not start
// a new practice that the pending judgement would then clean up under it.
TEST_F(PracticeTest, StartWhileJudgingDoesNothing) {
    // The render takes 5 s. The confirm comes after 1 s and the check 100 ms later, so the
    // judgement is still pending at about 1.1 s; the 10 s further down let it finish.
    renderer->renderDelay = 5s;
    start();
    pickSample(1s);  // the render is in progress
    panel->delegate.ended(true);
    executor.advance(100ms);
    ASSERT_TRUE(outcomes.empty());
    // Compared again at the end: the judgement must use the render already in progress and not ask
    // for another.
    const int rendersBefore = renderer->renders;

    bool secondCalled = false;
    controller->start([&](Outcome) { secondCalled = true; });
    // Once confirmed, a practice can no longer be stopped from outside: neither call may cancel
    // the panel, remove the sample or report an outcome of its own.
    controller->interrupt();
    controller->stopForRealUpload();
    EXPECT_EQ(panel->presented, 1);
    EXPECT_EQ(panel->cancelled, 0);
    EXPECT_TRUE(fs::exists(samplePath()));

    executor.advance(10s);
    EXPECT_FALSE(secondCalled);
    EXPECT_EQ(renderer->renders, rendersBefore);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], Outcome::accepted("sample-photo.jpg", 48'211));
    EXPECT_FALSE(fs::exists(practiceFolder()));
    EXPECT_FALSE(controller->isRunning());
}

TEST_F(PracticeTest, ControllerGoneBeforeTheJudgementRunsNothing) {
    renderer->renderDelay = 5s;
    start();
    pickSample(1s);
    panel->delegate.ended(true);
    // The bar and the executor live on, so the delayed render still comes due during the advance.
    // What was waiting for it must notice that the controller is gone.
    controller.reset();
    executor.advance(10s);
    EXPECT_TRUE(outcomes.empty());
}

}  // namespace
}  // namespace vandrel
