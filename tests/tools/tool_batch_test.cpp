/*
 * Checks how a batch schedules, counts and words its work, with a fake renderer and a clock the
 * tests move by hand. A test usually registers facts for its files, adds them, and advances past
 * the 300 ms quiet period and the time the renders take. It then reads the row states, the batch's
 * texts and the log of calls the renderer got. Nothing is rendered until the clock moves, so a
 * test can still set delays or results after adding files. Run numbers count renders in the order
 * they start, and results carry them in their folder names, so "r4/d.png" came from the fourth
 * render.
 */
#include "tools/tool_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/async/manual_executor.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/file_io.h"

namespace vandrel {
namespace {

using ::testing::ElementsAre;
using testing::FakeRenderer;
using Property = ToolBatch::Property;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The bar's fake renderer, with renders that take a set time per file, so
// that a test chooses the order in which results come back.
class TimedRenderer final : public PreviewRendering {
public:
    using Files = std::vector<fs::path>;

    FakeRenderer fake;                        // facts, thumbnails, archives, deletions, and the log of all calls
    std::map<std::string, Duration> delayOf;  // by file name; 200 ms otherwise
    // When set, decides the result in place of the default outputs. It is called after the delay,
    // when the render is about to land, and `run` is that render's number, counted from 1.
    std::function<RenderResult<std::vector<OutputFile>>(const Files&, const Recipe&, int run)> onRender;
    // Mutable because render() is const. It counts renders as they start, so one that is cancelled
    // later is included, and restarts of the batch don't reset it.
    mutable int renders = 0;

    Task<FileFacts> facts(fs::path file) const override { return fake.facts(std::move(file)); }
    Task<std::optional<Image>> thumbnail(fs::path file) const override { return fake.thumbnail(std::move(file)); }
    Task<RenderResult<OutputFile>> zip(std::vector<ReadyFile> files, std::string name) const override {
        return fake.zip(std::move(files), std::move(name));
    }
    Task<void> discard(std::vector<OutputFile> outputs) const override { return fake.discard(std::move(outputs)); }

    // The number and the log entry are taken before the sleep, so the log shows the order in which
    // renders start, not the order in which they land. The files and the recipe come by value
    // because they are used again after the coroutine has been suspended.
    Task<RenderResult<std::vector<OutputFile>>> render(Files files, Recipe recipe, CheckedVersions) const override {
        const int run = ++renders;
        std::string entry = "render";
        for (const auto& file : files) entry += " " + file.filename().string();
        fake.log.push_back(entry);
        // Only the first file's name is looked up, so a merge of several files takes the time set
        // for its first one.
        const auto delay = delayOf.find(files.front().filename().string());
        co_await sleepFor(delay == delayOf.end() ? Duration(200ms) : delay->second);
        if (onRender) co_return onRender(files, recipe, run);
        std::vector<OutputFile> outputs;
        for (const auto& file : files) {
            // With no format in the recipe the output is a JPEG. Each output claims 500 bytes,
            // half of the 1000 that the facts below give a file by default.
            const FileFormat type = recipe.format.value_or(FileFormat::jpeg);
            outputs.push_back(
                FakeRenderer::output(run, file.stem().string() + "." + std::string(fileExtension(type)), type, 500));
        }
        co_return outputs;
    }
};

// Facts for a picture that needs no file on disk. The defaults of 1000 bytes and 800 by 600 are
// what the size texts in the tests are worked out from.
FileFacts jpeg(std::int64_t bytes = 1000, std::int64_t width = 800, std::int64_t height = 600) {
    FileFacts facts = FileFacts::sizeOnly(bytes);
    facts.format = FileFormat::jpeg;
    facts.dimensions = PixelSize{width, height};
    return facts;
}

// A document has no pixel dimensions, so they are left unset.
FileFacts pdf(std::int64_t bytes = 1000) {
    FileFacts facts = FileFacts::sizeOnly(bytes);
    facts.format = FileFormat::pdf;
    return facts;
}

ConvertSettings toPNG() {
    ConvertSettings settings;
    settings.target = ConvertSettings::Target::png;
    return settings;
}

// The members go in the reverse of the order they are declared in: the subscription ends before
// the list its callback writes to and before the batch, and the executor outlives them all.
class ToolBatchTest : public ::testing::Test {
protected:
    void make(ToolJob job) {
        // The batch is replaced before the subscription, and the callback reads the batch through
        // the fixture, so it always sees the current one. The announcements gathered so far and
        // the peak stay as they are when a test makes a second batch.
        batch = std::make_unique<ToolBatch>(executor, std::move(job), renderer, 300ms);
        observation = batch->observe([this](Property property) {
            announced.push_back(property);
            if (property == Property::rows) {
                const auto working = std::count_if(batch->rows().begin(), batch->rows().end(), [](const ToolRow& row) {
                    return row.state.is<ToolRow::State::Working>();
                });
                // Taken at every announcement of the rows, so a peak that comes and goes within
                // one advance() is caught too.
                mostWorking = std::max<int>(mostWorking, static_cast<int>(working));
            }
        });
    }

    // The files "/in/<name>" with JPEG facts.
    std::vector<fs::path> files(std::initializer_list<std::string> names, FileFacts facts = jpeg()) {
        std::vector<fs::path> paths;
        for (const auto& name : names) {
            // The paths are absolute because a batch leaves out relative ones.
            paths.push_back("/in/" + name);
            renderer->fake.factsOf[paths.back()] = facts;
        }
        return paths;
    }

    // One letter per row: Waiting, worKing, Done, Unchanged, Skipped, Failed.
    std::string states() const {
        std::string letters;
        for (const ToolRow& row : batch->rows()) {
            const auto& state = row.state;
            letters += state.is<ToolRow::State::Waiting>()     ? 'W'
                       : state.is<ToolRow::State::Working>()   ? 'K'
                       : state.is<ToolRow::State::Done>()      ? 'D'
                       : state.is<ToolRow::State::Unchanged>() ? 'U'
                       : state.is<ToolRow::State::Skipped>()   ? 'S'
                                                               : 'F';
        }
        return letters;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const ToolRow& row : batch->rows()) result.push_back(row.name());
        return result;
    }

    // Counts since the test last cleared `announced`, or since its start.
    int count(Property property) const {
        return static_cast<int>(std::count(announced.begin(), announced.end(), property));
    }

    ManualExecutor executor;
    std::shared_ptr<TimedRenderer> renderer = std::make_shared<TimedRenderer>();
    std::unique_ptr<ToolBatch> batch;
    std::vector<Property> announced;
    Subscription observation;
    int mostWorking = 0;
};

TEST_F(ToolBatchTest, RendersThreeAtATimeAndStartsTheNextRowAsEachResultLands) {
    make(ToolJob::convert(toPNG()));
    const auto paths = files({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg"});
    // Results come back out of order: c first, then b, then a...
    renderer->delayOf = {{"a.jpg", 300ms}, {"b.jpg", 200ms}, {"c.jpg", 100ms}, {"d.jpg", 250ms},
                         {"e.jpg", 50ms},  {"f.jpg", 400ms}, {"g.jpg", 10ms}};
    // The quiet period ends at 300 ms, when a, b and c start. They are due at 600, 500 and 400 ms,
    // the reverse of their order in the list.
    batch->add(paths);
    EXPECT_TRUE(batch->isBusy());
    EXPECT_EQ(batch->statusLine(), "Working \u00b7 0 of 7");
    executor.advance(300ms);
    EXPECT_EQ(states(), "KKKWWWW");
    executor.advance(100ms);  // c lands, d starts
    EXPECT_EQ(states(), "KKDKWWW");
    executor.advance(100ms);  // b lands, e starts
    EXPECT_EQ(states(), "KDDKKWW");
    // It is now 550 ms. e started at 500 and takes 50, so it lands ahead of a, which is older but
    // due only at 600. Its place goes to f.
    executor.advance(50ms);  // e lands, f starts
    EXPECT_EQ(states(), "KDDKDKW");
    executor.advance(10s);
    EXPECT_EQ(states(), "DDDDDDD");
    // The peak over all announcements, so the limit also held between the moments checked above.
    EXPECT_EQ(mostWorking, 3);
    for (const ToolRow& row : batch->rows()) {
        ASSERT_EQ(row.outputs.size(), 1u);
        EXPECT_EQ(row.outputs.front().name, row.url.stem().string() + ".png");
        // Each input has 1000 bytes and each output 500, hence half the size.
        EXPECT_EQ(row.summary, "1\u00A0KB \u2192\u00A0500\u00A0B, \u221250%");
    }
    EXPECT_FALSE(batch->isBusy());
    // The number tells one finish from the next, and this is the batch's first.
    EXPECT_EQ(batch->completion(), (ToolBatch::Completion{1, "7 files ready"}));
    // The totals add up the rows: 7 times 1000 bytes before and 7 times 500 after.
    EXPECT_EQ(batch->statusLine(), "7 of 7 ready \u00b7 7\u00A0KB \u2192\u00A03.5\u00A0KB");
    EXPECT_EQ(renderer->fake.entries("facts").size(), 7u);
    EXPECT_TRUE(batch->hasUndeliveredResults());
}

TEST_F(ToolBatchTest, ChangesCloserThanTheQuietPeriodGiveOneRun) {
    make(ToolJob::resize());
    // At 4000 by 3000 the picture is larger than the longest side asked for below, so it does need
    // a render.
    batch->add(files({"a.jpg"}, jpeg(1000, 4000, 3000)));
    executor.advance(100ms);
    ResizeSettings settings;
    settings.longestSide = 800;
    // Comes at 100 ms, inside the quiet period that began with the add, and starts that period
    // again. The run begins at 400 ms rather than 300, and only with the new settings.
    batch->setResizeSettings(settings);
    // Adding the file and changing the settings each raise the generation.
    EXPECT_EQ(batch->generation(), 2);
    executor.advance(10s);
    EXPECT_EQ(renderer->fake.entries("render").size(), 1u);
    EXPECT_EQ(batch->completion(), (ToolBatch::Completion{1, "1 file ready"}));
}

TEST_F(ToolBatchTest, ARestartMidRunDropsTheOldRun) {
    make(ToolJob::convert(toPNG()));
    batch->add(files({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    executor.advance(400ms);  // renders in flight
    EXPECT_EQ(states(), "KKKW");
    ConvertSettings webp;
    webp.target = ConvertSettings::Target::webp;
    // The first renders began at 300 ms and would land at 500. The change at 400 ms sends every
    // row back to waiting and puts the new run at 700.
    batch->setConvertSettings(webp);
    EXPECT_EQ(states(), "WWWW");
    EXPECT_TRUE(batch->isBusy());
    // At 650 ms the old renders are past their time and the new run hasn't begun, so a result
    // showing now could only come from the old one.
    executor.advance(250ms);  // the old renders would have ended by now
    EXPECT_EQ(states(), "WWWW");
    EXPECT_TRUE(batch->isBusy());
    EXPECT_EQ(batch->completion(), std::nullopt);
    EXPECT_TRUE(renderer->fake.entries("discard").empty());  // the cancelled renders made nothing
    executor.advance(10s);
    EXPECT_EQ(states(), "DDDD");
    EXPECT_EQ(batch->rows()[0].outputs.front().name, "a.webp");
    EXPECT_EQ(batch->completion(), (ToolBatch::Completion{1, "4 files ready"}));
}

TEST_F(ToolBatchTest, ARemovedQueuedRowStillRendersAndItsOutputIsDiscarded) {
    make(ToolJob::convert(toPNG()));
    batch->add(files({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    executor.advance(400ms);
    EXPECT_EQ(states(), "KKKWW");
    const std::int64_t revision = batch->revision();
    // Row 3 is d, still queued behind the three renders under way. Removing it takes away the row,
    // but the run that began with five files goes on to render it.
    batch->remove({batch->rows()[3].id});
    EXPECT_EQ(batch->revision(), revision + 1);
    EXPECT_EQ(states(), "KKKW");
    executor.advance(10s);
    EXPECT_EQ(states(), "DDDD");
    EXPECT_EQ(renderer->fake.entries("render d.jpg").size(), 1u);
    // d was the fourth render to start. With no row left to take the result, it is deleted, so no
    // file stays behind that nobody can reach.
    EXPECT_THAT(renderer->fake.entries("discard"), ElementsAre("discard r4/d.png"));
    EXPECT_EQ(batch->completion(), (ToolBatch::Completion{1, "4 files ready"}));
}

TEST_F(ToolBatchTest, ACancelledRenderPutsItsRowBackToWaiting) {
    make(ToolJob::convert(toPNG()));
    batch->add(files({"a.jpg", "b.jpg"}));
    renderer->onRender = [](const TimedRenderer::Files& files, const Recipe&,
                            int run) -> RenderResult<std::vector<OutputFile>> {
        // Here the renderer itself reports the cancellation, with no restart by the batch. The row
        // must not count as failed, nor keep the batch busy, and the completion speaks only of b.
        if (files.front().filename() == "a.jpg") return Cancelled{};
        return std::vector<OutputFile>{FakeRenderer::output(run, "b.png", FileFormat::png, 10)};
    };
    executor.advance(10s);
    EXPECT_EQ(states(), "WD");
    EXPECT_FALSE(batch->isBusy());
    EXPECT_EQ(batch->completion(), (ToolBatch::Completion{1, "1 file ready"}));
}

TEST_F(ToolBatchTest, FailuresAndEmptyResultsAreWorded) {
    make(ToolJob::convert(toPNG()));
    batch->add(files({"a.jpg", "b.jpg", "c.jpg"}));
    renderer->onRender = [](const TimedRenderer::Files& files, const Recipe&,
                            int run) -> RenderResult<std::vector<OutputFile>> {
        if (files.front().filename() == "a.jpg") {
            // A failure can bring outputs that were finished before it. The row doesn't show them,
            // so they have to be discarded, as the check on part.png proves.
            return RenderFailure{{FakeRenderer::output(run, "part.png", FileFormat::png)},
                                 {FileFailure{files.front(), FileFailureReason::unreadable()}}};
        }
        // A render that succeeds with no outputs is treated as a failure, with a general sentence
        // in place of a reason.
        if (files.front().filename() == "b.jpg") return std::vector<OutputFile>{};
        return std::vector<OutputFile>{FakeRenderer::output(run, "c.png", FileFormat::png, 10)};
    };
    executor.advance(10s);
    EXPECT_EQ(states(), "FFD");
    EXPECT_EQ(batch->rows()[0].state,
              ToolRow::State::failed(FileFailure{"/in/a.jpg", FileFailureReason::unreadable()}.message()));
    EXPECT_EQ(batch->rows()[1].state, ToolRow::State::failed("Couldn't prepare b.jpg."));
    EXPECT_THAT(renderer->fake.entries("discard"), ElementsAre("discard r1/part.png"));
    EXPECT_EQ(batch->completion(), (ToolBatch::Completion{1, "1 file ready, 2 couldn't be made"}));
    // The argument is the number of files saved, and the batch adds what became of the rest.
    EXPECT_EQ(batch->failureSummary(1), "1 saved, 2 couldn't be made");
}

TEST_F(ToolBatchTest, FactsAndThumbnailsAreAskedOnceAcrossRestarts) {
    make(ToolJob::convert(toPNG()));
    batch->add(files({"a.jpg", "b.jpg"}));
    executor.advance(50ms);
    // Both changes fall inside the quiet period and restart the run, but neither alters the files.
    // What was read of them at the first add still holds, so there is one call for each file and
    // not one for each restart.
    batch->setConvertSettings(ConvertSettings{});
    executor.advance(50ms);
    batch->setConvertSettings(toPNG());
    executor.advance(10s);
    EXPECT_EQ(renderer->fake.entries("facts").size(), 2u);
    EXPECT_EQ(renderer->fake.entries("thumbnail").size(), 2u);
    EXPECT_TRUE(batch->rows()[0].thumbnail.has_value());
    EXPECT_EQ(batch->rows()[0].facts, jpeg());
}

TEST_F(ToolBatchTest, TheRunWaitsForFactsAndSkipsRowsRemovedMeanwhile) {
    make(ToolJob::convert(toPNG()));
    // Facts now take longer than the quiet period, so the run is due at 300 ms while nothing is
    // known yet about the files.
    renderer->fake.factsDelay = 1s;
    batch->add(files({"a.jpg", "b.jpg"}));
    executor.advance(500ms);
    EXPECT_TRUE(renderer->fake.entries("render").empty());
    // Goes while its facts are still being read. The run has to look at the rows again after that
    // wait, or it would render a file that no longer has one.
    batch->remove({batch->rows()[0].id});
    executor.advance(10s);
    EXPECT_THAT(renderer->fake.entries("render"), ElementsAre("render b.jpg"));
    EXPECT_EQ(states(), "D");
}

TEST_F(ToolBatchTest, DiscardsGoInOrderAndNeverReachTheUsersOwnFiles) {
    testing::TempFolder folder;
    const fs::path own = folder / "own.jpg";
    testing::writeFile(own, "x");
    fs::create_symlink(own, folder / "link.jpg");
    make(ToolJob::convert(toPNG()));
    renderer->fake.factsOf[own] = jpeg();
    renderer->fake.factsOf["/in/b.jpg"] = jpeg();
    // Stands for a render that hands back the input itself. The location is a link, so comparing
    // path text with the row's file wouldn't show that both are the same file.
    renderer->onRender = [&](const TimedRenderer::Files& files, const Recipe&,
                             int run) -> RenderResult<std::vector<OutputFile>> {
        if (files.front() == own) {
            // A result that is the user's own file, named through a link.
            return std::vector<OutputFile>{
                OutputFile{.name = "own.jpg", .type = FileFormat::jpeg, .location = folder / "link.jpg", .bytes = 1}};
        }
        return std::vector<OutputFile>{FakeRenderer::output(run, "b.png", FileFormat::png, 10)};
    };
    batch->add({own, "/in/b.jpg"});
    executor.advance(10s);
    EXPECT_EQ(states(), "DD");
    batch->setConvertSettings(ConvertSettings{});
    // The two changes follow each other with no time between them, so one run comes of them. It
    // makes r3 and r4, and the outputs of r1 and r2 are dropped.
    batch->setConvertSettings(toPNG());
    executor.advance(10s);
    batch->removeAll();
    executor.advance(10s);
    // Only b's outputs appear, the older one first. For the person's own file no discard is even
    // asked for, neither at the restart nor when all rows go.
    EXPECT_THAT(renderer->fake.entries("discard"), ElementsAre("discard r2/b.png", "discard r4/b.png"));
    EXPECT_TRUE(fs::exists(own));
}

TEST_F(ToolBatchTest, SettingsAccessorsActOnTheirOwnKindOnly) {
    make(ToolJob::convert());
    batch->add(files({"a.jpg"}));
    executor.advance(10s);
    const auto generation = batch->generation();
    announced.clear();
    CompressSettings compress;
    compress.limitBytes = 5;
    // The job is a conversion, so settings for another kind have no effect, and reading them gives
    // defaults instead of the values just passed.
    batch->setCompressSettings(compress);
    EXPECT_EQ(batch->compressSettings(), CompressSettings{});
    EXPECT_EQ(batch->resizeSettings(), ResizeSettings{});
    // Equal to the settings in force, so it must neither start the work again nor announce
    // anything.
    batch->setConvertSettings(ConvertSettings{});
    EXPECT_EQ(batch->generation(), generation);
    EXPECT_TRUE(announced.empty());
    batch->setConvertSettings(toPNG());
    EXPECT_EQ(batch->generation(), generation + 1);
    EXPECT_EQ(count(Property::job), 1);
    EXPECT_EQ(batch->convertSettings(), toPNG());
}

TEST_F(ToolBatchTest, ASettingsProblemLeavesRowsWaitingAndIdle) {
    CompressSettings zero;
    // A limit of zero bytes can't be met by any file. That is a problem with the settings and not
    // with the files, so the rows wait instead of failing, and the batch doesn't stay busy.
    zero.limitBytes = 0;
    make(ToolJob::compress(zero));
    batch->add(files({"a.jpg", "b.jpg", "c.jpg"}));
    executor.advance(10s);
    EXPECT_EQ(states(), "WWW");
    EXPECT_FALSE(batch->isBusy());
    EXPECT_EQ(batch->statusLine(), "");
    EXPECT_FALSE(batch->hasUndeliveredResults());
    EXPECT_TRUE(renderer->fake.entries("render").empty());
}

TEST_F(ToolBatchTest, KeptAndSkippedRowsNeedNoRender) {
    make(ToolJob::resize());
    // The picture can stay as it is and the PDF isn't something this tool resizes. Both are
    // settled from their facts alone.
    batch->add(files({"small.jpg"}, jpeg(300000, 800, 600)));
    batch->add(files({"doc.pdf"}, pdf()));
    executor.advance(10s);
    EXPECT_EQ(states(), "US");
    EXPECT_TRUE(renderer->fake.entries("render").empty());
    EXPECT_EQ(batch->readyFiles(), (std::vector<ReadyFile>{{"small.jpg", "/in/small.jpg", true}}));
    EXPECT_FALSE(batch->hasUndeliveredResults());  // only the user's own file
    // The skipped row is left out of both numbers, so the line doesn't say "1 of 2".
    EXPECT_EQ(batch->statusLine(), "1 of 1 ready \u00b7 300\u00A0KB");
    EXPECT_EQ(batch->completion(), (ToolBatch::Completion{1, "1 file ready"}));
    EXPECT_EQ(batch->failureSummary(1), "1 saved, 1 skipped");
}

TEST_F(ToolBatchTest, MergesWhoseRenderMakesNothingFail) {
    make(ToolJob::pdf());
    batch->add(files({"a.pdf", "b.pdf"}, pdf()));
    renderer->onRender = [](const TimedRenderer::Files&, const Recipe&, int) -> RenderResult<std::vector<OutputFile>> {
        return std::vector<OutputFile>{};
    };
    executor.advance(10s);
    EXPECT_EQ(states(), "FF");
    // A merge has one render for all its rows, so when that makes nothing the sentence names the
    // first file, and every row carries it.
    EXPECT_EQ(batch->combinedFailure(), "Couldn't prepare a.pdf.");
    EXPECT_EQ(batch->rows()[1].state, ToolRow::State::failed("Couldn't prepare a.pdf."));
    EXPECT_FALSE(batch->isBusy());
    // Counts the one PDF that wasn't made and not the two rows.
    EXPECT_EQ(batch->completion(), (ToolBatch::Completion{1, "1 file couldn't be made"}));
    EXPECT_EQ(batch->statusLine(), "Couldn't prepare a.pdf.");
}

TEST_F(ToolBatchTest, MergesShowTheOneResultOnEveryRowAndDropExtraOutputs) {
    make(ToolJob::pdf());
    batch->add(files({"a.pdf", "b.pdf", "c.pdf"}, pdf(2400000)));
    renderer->onRender = [](const TimedRenderer::Files&, const Recipe& recipe,
                            int run) -> RenderResult<std::vector<OutputFile>> {
        EXPECT_EQ(recipe.pdf.pages, Recipe::PDFOptions::PageJob::merge());
        // A merge has one result, so the first output is kept and the other is discarded.
        return std::vector<OutputFile>{FakeRenderer::output(run, "merged.pdf", FileFormat::pdf, 1200000),
                                       FakeRenderer::output(run, "extra.pdf", FileFormat::pdf)};
    };
    executor.advance(10s);
    EXPECT_THAT(renderer->fake.entries("render"), ElementsAre("render a.pdf b.pdf c.pdf"));
    EXPECT_EQ(states(), "DDD");
    // Each row shows the size of its own input. The 1.2 MB of the PDF appears only in the status
    // line.
    EXPECT_EQ(batch->rows()[2].summary, "2.4\u00A0MB, in the PDF");
    EXPECT_EQ(batch->combined()->name, "merged.pdf");
    EXPECT_THAT(renderer->fake.entries("discard"), ElementsAre("discard r1/extra.pdf"));
    EXPECT_EQ(batch->readyFiles().size(), 1u);
    EXPECT_EQ(batch->statusLine(), "3 files into one PDF \u00b7 1.2\u00A0MB");
    // Removing one restarts a merge.
    batch->remove({batch->rows()[1].id});
    EXPECT_TRUE(batch->isBusy());
    executor.advance(10s);
    EXPECT_EQ(renderer->fake.entries("render").back(), "render a.pdf c.pdf");
}

TEST_F(ToolBatchTest, ZipsWithSafeNamesUnderTheArchiveName) {
    ZipSettings settings;
    settings.cleanUp.safeFilenames = true;
    make(ToolJob::zip(settings));
    batch->add(files({"Summer Photo.JPG", "README"}));
    // With no facts registered for README its size counts as 0 bytes, yet it goes into the archive
    // all the same.
    renderer->fake.factsOf.erase("/in/README");
    executor.advance(10s);
    EXPECT_THAT(renderer->fake.entries("zip"), ElementsAre("zip summer-photo-bundle.zip: summer-photo.jpg readme"));
    EXPECT_EQ(states(), "DD");
    EXPECT_EQ(batch->rows()[1].summary, "0\u00A0B, in the ZIP");
    // This is the size of the archive: the inputs come to only 1000 bytes.
    EXPECT_EQ(batch->statusLine(), "2 files in the ZIP \u00b7 1.2\u00A0MB");
    // The suggestion keeps the first file's spelling, while the archive handed to the renderer
    // above got the cleaned-up name.
    EXPECT_EQ(batch->suggestedZipName(), "Summer Photo-bundle.zip");
}

TEST_F(ToolBatchTest, MovesAsAListDragsAndAsTheMoveCommands) {
    make(ToolJob::convert(toPNG()));
    batch->add(files({"A", "B", "C", "D"}));
    executor.advance(10s);
    const auto revision = batch->revision();
    // The target counts positions in the list as it was before the move. A and C are taken out, B
    // and D close up, and the pair lands at the end in its old order.
    batch->move({0, 2}, 4);
    EXPECT_THAT(names(), ElementsAre("B", "D", "A", "C"));
    EXPECT_EQ(batch->revision(), revision + 1);
    EXPECT_EQ(states(), "DDDD");  // a per-file batch keeps its results
    // There is no row 9, so nothing moves and the revision stays.
    batch->move({9}, 0);
    EXPECT_THAT(names(), ElementsAre("B", "D", "A", "C"));
    EXPECT_EQ(batch->revision(), revision + 1);
    // The missing row is ignored and the target is brought back to the end, where row 3 already
    // is.
    batch->move({3, 9}, 99);
    EXPECT_THAT(names(), ElementsAre("B", "D", "A", "C"));
    batch->move({3}, 0);
    EXPECT_THAT(names(), ElementsAre("C", "B", "D", "A"));
    // Looks up the id at the moment of the call, so an index always means the current order.
    const auto id = [&](std::size_t index) { return batch->rows()[index].id; };
    // The selected rows move up as one block past C and keep their order.
    batch->moveRow({id(1), id(2)}, true);
    EXPECT_THAT(names(), ElementsAre("B", "D", "C", "A"));
    // The block is already at the top. Its rows must not change places with each other.
    batch->moveRow({id(0), id(1)}, true);
    EXPECT_THAT(names(), ElementsAre("B", "D", "C", "A"));
    const auto before = batch->revision();
    batch->moveRow({id(3)}, false);
    EXPECT_EQ(batch->revision(), before);

    // Reordering a ZIP restarts it.
    make(ToolJob::zip());
    batch->add(files({"x", "y"}));
    executor.advance(10s);
    // The order of the files is part of the archive, so unlike the conversion above it has to be
    // made again.
    batch->move({0}, 2);
    EXPECT_TRUE(batch->isBusy());
}

TEST_F(ToolBatchTest, EveryFinishWithATextGivesANewCompletion) {
    make(ToolJob::convert(toPNG()));
    batch->add(files({"a.jpg"}));
    executor.advance(10s);
    batch->setConvertSettings(ConvertSettings{});
    executor.advance(10s);
    // The number goes up though the words are the same, so a view can tell a new finish from one
    // it has already shown.
    EXPECT_EQ(batch->completion(), (ToolBatch::Completion{2, "1 file ready"}));  // kept as it is: the same text
    batch->setConvertSettings(toPNG());
    executor.advance(10s);
    EXPECT_EQ(batch->completion(), (ToolBatch::Completion{3, "1 file ready"}));
}

TEST_F(ToolBatchTest, HandOverAndTheQuitGuard) {
    make(ToolJob::convert(toPNG()));
    EXPECT_FALSE(batch->hasUndeliveredResults());  // no rows
    batch->add(files({"a.jpg"}));
    // A batch at work counts as undelivered before any result exists, so quitting now would lose
    // something.
    EXPECT_TRUE(batch->hasUndeliveredResults());  // busy
    EXPECT_EQ(batch->filesForHandOver(), std::nullopt);
    EXPECT_TRUE(batch->ledger().locations().empty());
    EXPECT_FALSE(batch->canDeliver());
    executor.advance(10s);
    EXPECT_TRUE(batch->hasUndeliveredResults());  // made, not handed over
    EXPECT_EQ(batch->deliverableFiles().size(), 1u);
    batch->noteHandedOver();
    EXPECT_FALSE(batch->hasUndeliveredResults());
    batch->setConvertSettings(ConvertSettings{});  // kept as JPG: only the user's own file
    // Handing over the first result doesn't cover the next run. The new settings make the batch
    // busy again, and the guard returns until it turns out that no new file was needed.
    EXPECT_TRUE(batch->hasUndeliveredResults());
    executor.advance(10s);
    EXPECT_FALSE(batch->hasUndeliveredResults());
}

// A file added again is read again only when it is no longer the version its row shows.
TEST_F(ToolBatchTest, AFileAddedAgainIsReadAgainOnlyWhenItChanged) {
    testing::TempFolder folder;
    const fs::path photo = folder / "photo.jpg";
    // Uses real files because the version is read from disk. Each text is longer than the one
    // before, 13, 23 and 29 characters, so versions differ in size even if they are written within
    // the same tick of the file system's clock.
    testing::writeFile(photo, "first version");
    renderer->fake.factsOf[photo] = jpeg();
    make(ToolJob::compress());
    batch->add({photo});
    executor.advance(5s);
    batch->add({photo});
    executor.advance(5s);
    EXPECT_EQ(renderer->fake.entries("facts").size(), 1u);

    testing::writeFile(photo, "another, longer version");
    batch->add({photo});
    executor.advance(5s);
    EXPECT_EQ(renderer->fake.entries("facts").size(), 2u);
    EXPECT_EQ(batch->rows().size(), 1u);
    // The row must carry the stamp of the new version. With the old one, every later check would
    // report the file as changed.
    EXPECT_EQ(batch->rows()[0].facts->stamp, regularFileStamp(photo));
    EXPECT_TRUE(batch->changedSinceChecked().empty());
    testing::writeFile(photo, "a third version, longer still");
    // Nothing was added this time: the call compares the disk with what the row was read from.
    EXPECT_EQ(batch->changedSinceChecked(), std::vector<fs::path>{photo});
}

// A file changed by another program is made again alone: the other rows keep their results, and
// only its row is told to the views.
TEST_F(ToolBatchTest, AFileChangedOnDiskIsMadeAgainAloneWhileTheOtherRowsKeepTheirResults) {
    make(ToolJob::convert(toPNG()));
    const auto paths = files({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    batch->add(paths);
    executor.advance(10s);
    ASSERT_EQ(states(), "DDDDD");
    // A copy, since the batch changes its rows in place and the comparison below needs them as
    // they were.
    const std::vector<ToolRow> before = batch->rows();
    const auto mark = batch->rowsMark();
    announced.clear();

    batch->checkAgain({paths[2]});
    EXPECT_TRUE(batch->isBusy());
    EXPECT_EQ(states(), "DDWDD");
    executor.advance(10s);
    EXPECT_EQ(states(), "DDDDD");
    EXPECT_FALSE(batch->isBusy());
    // Five renders for the first run and one more for c.jpg.
    EXPECT_EQ(renderer->renders, 6) << "only the changed file is made again";
    EXPECT_EQ(renderer->fake.entries("facts").size(), 6u);
    for (const std::size_t index : {0u, 1u, 3u, 4u}) EXPECT_EQ(batch->rows()[index], before[index]) << index;
    EXPECT_NE(batch->rows()[2].outputs, before[2].outputs);
    // c's first output was the third render. It is replaced, while the outputs of the other four
    // stay.
    EXPECT_EQ(renderer->fake.entries("discard"), std::vector<std::string>{"discard r3/c.png"});
    EXPECT_EQ(batch->rowsChangedSince(mark), std::optional(std::vector<std::string>{before[2].id}));
    EXPECT_EQ(batch->completion()->text, "5 files ready");
    EXPECT_EQ(batch->readyFiles().size(), 5u);
}

// Changes during a run join it: a row made again while its first render is under way drops that
// render, and the run ends once the new one is in.
TEST_F(ToolBatchTest, AFileChangedDuringARunIsMadeFromItsNewVersionInThatRun) {
    make(ToolJob::convert(toPNG()));
    const auto paths = files({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    // Keeps a's first render going until 1300 ms, long after the file is reported as changed at
    // 400 ms.
    renderer->delayOf = {{"a.jpg", 1s}};
    batch->add(paths);
    executor.advance(400ms);
    ASSERT_EQ(states(), "KKKW");
    // The two rows are at different stages. a is being rendered from its old version, so it needs
    // a second render, while d hasn't started and needs only to be read again.
    batch->checkAgain({paths[0], paths[3]});
    executor.advance(10s);
    EXPECT_EQ(states(), "DDDD");
    EXPECT_EQ(renderer->renders, 5) << "a made again; d made once";
    EXPECT_EQ(renderer->fake.entries("discard"), std::vector<std::string>{"discard r1/a.png"});
    // The row shows the fourth render, though the first one landed after the change. A result that
    // belongs to an older version of the file must not take the row.
    EXPECT_EQ(batch->rows()[0].outputs.front().location.parent_path().filename(), "r4");
    EXPECT_FALSE(batch->isBusy());
}

// What went out by Copy, a drag or a save stays where it was handed over, whatever comes after;
// what was never handed over goes.
TEST_F(ToolBatchTest, AResultHandedOverIsNeverDeletedByAChangeOrANewSetting) {
    // Made on disk, as a hand-over looks for them there.
    testing::TempFolder ready;
    renderer->onRender = [&](const TimedRenderer::Files& files, const Recipe&,
                             int run) -> RenderResult<std::vector<OutputFile>> {
        OutputFile output = FakeRenderer::output(run, files.front().stem().string() + ".png", FileFormat::png);
        // The root is stripped first, because joining a folder with an absolute path gives that
        // path alone and the file would be written outside the test's folder.
        output.location = ready.path() / output.location.relative_path();
        testing::writeFile(output.location, "made");
        return std::vector{output};
    };
    make(ToolJob::convert(toPNG()));
    const auto paths = files({"a.jpg", "b.jpg"});
    batch->add(paths);
    executor.advance(10s);
    // The files are asked for first and noted as handed over afterwards, as in a real delivery.
    // From then on r1 and r2 are no longer the batch's to delete.
    ASSERT_TRUE(batch->filesForHandOver());
    batch->noteHandedOver();

    batch->checkAgain({paths[0]});
    executor.advance(10s);
    EXPECT_TRUE(renderer->fake.entries("discard").empty()) << "a's copy went out";
    // The second change replaces r3, which was made after the hand-over and never went out itself.
    // Protection goes with the single output and not with the row.
    batch->checkAgain({paths[0]});
    executor.advance(10s);
    EXPECT_EQ(renderer->fake.entries("discard"), std::vector<std::string>{"discard r3/a.png"})
        << "the copy made after the hand-over was never handed over";

    // Replaces every row's result at once: a's r4 is deleted and b's r2 is left alone.
    batch->setConvertSettings(ConvertSettings{});
    executor.advance(10s);
    EXPECT_EQ(renderer->fake.entries("discard"), (std::vector<std::string>{"discard r3/a.png", "discard r4/a.png"}))
        << "b's copy went out too";
}

// The counts the status line and the hand-over read after every change are kept a row at a time, as
// results land, rows are made again, removed and moved, and the batch restarts: at every
// announcement they are what the rows add up to, and the status says ready only once no row is
// waiting or being made.
TEST_F(ToolBatchTest, ItsCountsAreWhatTheRowsAddUpToAtEveryAnnouncement) {
    make(ToolJob::convert(toPNG()));
    FileFacts png = jpeg(2000);
    // Already a PNG, so converting to PNG keeps it as it is. It counts as ready without a render.
    png.format = FileFormat::png;
    const auto paths = files({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"});
    const auto kept = files({"kept.png"}, png);
    const auto skipped = files({"doc.pdf"}, pdf(3000));
    renderer->onRender = [](const TimedRenderer::Files& files, const Recipe&,
                            int run) -> RenderResult<std::vector<OutputFile>> {
        const std::string name = files.front().filename().string();
        if (name == "b.jpg") return RenderFailure{{}, {FileFailure{files.front(), FileFailureReason::unreadable()}}};
        // One input with two outputs, so the number of files ready and the number of rows made
        // can't pass for each other.
        if (name == "c.jpg") {
            return std::vector<OutputFile>{FakeRenderer::output(run, "c-1.png", FileFormat::png, 300),
                                           FakeRenderer::output(run, "c-2.png", FileFormat::png, 200)};
        }
        return std::vector<OutputFile>{FakeRenderer::output(run, name + ".png", FileFormat::png, 400 + run)};
    };
    // Mismatches are gathered here and checked once at the end, together with the row states they
    // were seen at. Both variables are declared before the subscription, so they outlive the
    // callback that writes to them.
    std::vector<std::string> wrong;
    int checked = 0;
    const Subscription checking = batch->observe([&](Property) {
        checked += 1;
        const auto& rows = batch->rows();
        const auto count = [&](auto isIt) { return std::count_if(rows.begin(), rows.end(), isIt); };
        std::int64_t before = 0;
        std::int64_t after = 0;
        // Adds up the sizes from the rows alone. A made row counts its input against all its
        // outputs, a kept row counts the same on both sides, and other rows count nothing.
        for (const ToolRow& row : rows) {
            const std::int64_t input = row.facts ? row.facts->bytes : 0;
            if (row.state.is<ToolRow::State::Done>()) {
                before += input;
                for (const OutputFile& output : row.outputs) after += output.bytes;
            } else if (row.state.is<ToolRow::State::Unchanged>()) {
                before += input;
                after += input;
            }
        }
        const auto expect = [&](const char* what, std::int64_t counted, std::int64_t added) {
            if (counted != added) {
                wrong.push_back(std::string(what) + " " + std::to_string(counted) + " for " + std::to_string(added) +
                                " at " + states());
            }
        };
        expect("ready", batch->readyCount(), static_cast<std::int64_t>(batch->readyFiles().size()));
        expect("deliverable", batch->deliverableCount(), static_cast<std::int64_t>(batch->deliverableFiles().size()));
        expect("made", batch->madeCount(), count([](const ToolRow& row) {
                   return row.state.is<ToolRow::State::Done>() || row.state.is<ToolRow::State::Unchanged>();
               }));
        expect("failed", batch->failedCount(),
               count([](const ToolRow& row) { return row.state.is<ToolRow::State::Failed>(); }));
        expect("skipped", batch->skippedCount(),
               count([](const ToolRow& row) { return row.state.is<ToolRow::State::Skipped>(); }));
        expect("before", batch->sizeTotals().first, before);
        expect("after", batch->sizeTotals().second, after);
        // Covers rows that wait as well as rows being rendered. While there is one, the status
        // line may not speak of anything as ready.
        const bool underWay = count([](const ToolRow& row) { return !row.isSettled(); }) > 0;
        if (underWay && batch->statusLine().find(" ready") != std::string::npos) {
            wrong.push_back("\"" + batch->statusLine() + "\" at " + states());
        }
    });

    batch->add({paths[0], paths[1], paths[2], kept[0], skipped[0]});
    executor.advance(10s);
    EXPECT_EQ(states(), "DFDUS");
    EXPECT_EQ(batch->readyCount(), 4);  // a's, c's two and the kept file
    // Made are a, c and the kept file, with b as the fourth and the PDF left out. Before: 1000 +
    // 1000 + 2000 is 4000 bytes. After: 401 for a, 500 for c's two and 2000 for the kept file make
    // 2901.
    EXPECT_EQ(batch->statusLine(), "3 of 4 ready \u00b7 4\u00A0KB \u2192\u00A02.9\u00A0KB");
    batch->add({paths[3], paths[4], paths[5]});
    // Just past the quiet period, so the next call meets a finished row, a.jpg, and one still in
    // its first run, e.jpg.
    executor.advance(350ms);
    batch->checkAgain({paths[0], paths[4]});
    executor.advance(10s);
    batch->remove({batch->rows()[2].id});
    // c.jpg is gone by now. Moving b... the first row, a.jpg, to position 3 puts it after the kept
    // file and before the PDF.
    batch->move({0}, 3);
    batch->checkAgain({paths[5]});
    executor.advance(100ms);
    batch->remove({batch->rows()[0].id});
    executor.advance(10s);
    // The kept file, a, the PDF, d, e and f. Row 0 was the failed b.jpg by the time it was
    // removed.
    EXPECT_EQ(states(), "UDSDDD");
    EXPECT_EQ(batch->readyCount(), 5);
    batch->setConvertSettings(ConvertSettings{});
    executor.advance(10s);
    // Makes sure the callback really ran many times, since an empty list of mismatches would
    // otherwise prove nothing.
    EXPECT_GT(checked, 50);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST_F(ToolBatchTest, AddingSkipsRelativePathsDuplicatesAndFolders) {
    testing::TempFolder folder;
    testing::writeFile(folder / "b.jpg", "x");
    fs::create_directory(folder / "inside");
    fs::create_symlink(folder / "b.jpg", folder / "link.jpg");
    make(ToolJob::zip());
    batch->add({folder / "b.jpg", "relative.jpg"});
    // A path with a dot in it, a link and the plain path again all lead to the file that already
    // has a row.
    batch->add({folder.path() / "." / "b.jpg", folder / "link.jpg", folder / "b.jpg"});
    EXPECT_EQ(batch->rows().size(), 1u);
    const auto generation = batch->generation();
    batch->add({folder / "inside"});
    // A folder alone leaves the rows as they were, so no restart is due, only the notice.
    EXPECT_EQ(batch->generation(), generation);
    EXPECT_EQ(batch->notice(), ToolBatch::foldersNotice);
    // The new file does start the work again, and the notice about the folder has to survive that.
    batch->add({folder / "inside", "/in/new.jpg"});
    EXPECT_EQ(batch->notice(), ToolBatch::foldersNotice);  // set after the restart
    EXPECT_EQ(batch->rows().size(), 2u);
}

}  // namespace
}  // namespace vandrel
