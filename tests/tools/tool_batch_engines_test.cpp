// Tool batches over the real renderer and engines, on small files made here.
#include <gtest/gtest.h>

#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "platform/async/manual_executor.h"
#include "results/engine_calls.h"
#include "rules/byte_text.h"
#include "tests/engines/pdf/pdf_fixtures.h"
#include "tests/support/picture_fixtures.h"
#include "tools/tool_batch.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode writes the bytes as they are, with no newline translation. The stream closes when
// the function returns, so the file is complete before a batch is given it. The parent folder has
// to exist already.
void writeText(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Joins a real renderer to an executor whose clock the tests move by hand. The order of the
// members matters: the folder has to exist before `place` and the renderer, which are built from
// it, and members go in reverse, so the folder is the last of them to go.
class ToolBatchEngines : public ::testing::Test {
protected:
    // Runs once for the suite, before any test draws a picture or opens a PDF with these
    // libraries.
    static void SetUpTestSuite() {
        initializePictureLibraries();
        initPDFLibraries();
    }

    // A second call in the same test replaces the batch but keeps the executor, the renderer and
    // the folder, so files made earlier in the test can be added again. The 300 ms is the quiet
    // period that has to pass on the executor's clock before a run starts.
    void make(ToolJob job) { batch = std::make_unique<ToolBatch>(executor, std::move(job), renderer, 300ms); }

    // Runs the batch's tasks, its quiet period included, until it is idle.
    void settle() {
        // Each try moves the clock by 50 ms, so about six tries get past the quiet period. The
        // engines need real time for their work, hence the long limit. A failed ASSERT here leaves
        // only this helper, and the test that called it goes on.
        ASSERT_TRUE(executor.runUntil(
            [&] {
                executor.advance(50ms);
                return !batch->isBusy();
            },
            std::chrono::seconds(120)));
        executor.advance(1s);  // deletions
        // The condition never holds, so tasks go on being run for the whole 100 ms, and work that
        // ends on another thread can still report back.
        executor.runUntil([] { return false; }, 100ms);
    }

    // Draws a textured picture and saves it in the test's folder. The size and quality decide how
    // many bytes it takes, which matters to tests that need a file below some limit, such as 300
    // by 200 at quality 95 staying under 1,000,000 bytes.
    fs::path jpeg(const std::string& name, int width = 64, int height = 48, int quality = 90) {
        const fs::path path = place / name;
        testing::writeFile(path, testing::saveAs(testing::textured(width, height), "jpegsave",
                                                 vips::VImage::option()->set("Q", quality)));
        return path;
    }

    fs::path textPDF(const std::string& name, int pages = 1) {
        testing::PDFFixture fixture;
        // Each page carries the file's name and its own number, counted from 1, such as "first.pdf
        // page 1".
        for (int page = 0; page < pages; ++page) fixture.addTextPage({name + " page " + std::to_string(page + 1)});
        const fs::path path = place / name;
        fixture.write(path);
        return path;
    }

    // Reads the row through at(), so an index past the end throws instead of reading memory that
    // isn't a row.
    std::string state(std::size_t index) const { return batch->rows().at(index).statusText(); }

    // A thumbnail may still be made on the shared pool after the batch is idle:
    // it must land before the executor goes.
    void TearDown() override {
        // The batch goes first, so that it starts nothing more. Then the pool is emptied and the
        // executor run in turn, three times over, because a finished pool job can hand work to the
        // executor and that work can start another pool job.
        batch.reset();
        for (int round = 0; round < 3; ++round) {
            ThreadPool::shared().waitUntilIdle();
            executor.runUntil([] { return false; }, 20ms);
        }
    }

    testing::TempFolder folder;
    fs::path place = folder.path();
    ManualExecutor executor;
    // Results go under "Ready", apart from the input files beside it, so a test can check that
    // folder alone to see what is left of them.
    std::shared_ptr<PreviewRenderer> renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(place / "Ready"));
    std::unique_ptr<ToolBatch> batch;
};

TEST_F(ToolBatchEngines, ConvertsSevenJpegsToPng) {
    ConvertSettings settings;
    settings.target = ConvertSettings::Target::png;
    make(ToolJob::convert(settings));
    std::vector<fs::path> files;
    // The names run from photo1.jpg to photo7.jpg. Seven files are more than the batch renders at
    // once, so some rows have to wait for a place.
    for (int i = 1; i <= 7; ++i) files.push_back(jpeg("photo" + std::to_string(i) + ".jpg"));
    batch->add(files);
    settle();
    ASSERT_EQ(batch->completion()->text, "7 files ready");
    for (const ToolRow& row : batch->rows()) {
        ASSERT_EQ(row.outputs.size(), 1u) << row.statusText();
        EXPECT_EQ(row.outputs[0].type, FileFormat::png);
        EXPECT_TRUE(fs::exists(row.outputs[0].location));
        EXPECT_EQ(row.outputs[0].location.extension(), ".png");
    }
    // The byte counts depend on the encoder, so only the fixed start of the line and the arrow
    // between the two sizes are checked. The arrow is followed by a no-break space.
    const std::string status = batch->statusLine();
    EXPECT_TRUE(status.starts_with("7 of 7 ready \u00b7 ")) << status;
    EXPECT_NE(status.find(" \u2192\u00A0"), std::string::npos) << status;
}

TEST_F(ToolBatchEngines, ASmallJpegIsKeptWhenCompressingCannotHelp) {
    make(ToolJob::compress());
    const fs::path small = jpeg("small.jpg", 300, 200, 95);
    // Guards the premise: were the picture bigger, the batch could have reason to compress it, and
    // the expectations below would test something else.
    ASSERT_LT(fs::file_size(small), 1000000u);
    batch->add({small});
    settle();
    EXPECT_EQ(batch->rows()[0].state, ToolRow::State::unchanged("Already small, kept as it is")) << state(0);
    EXPECT_FALSE(batch->rows()[0].isMiss);
    // The file itself, as it was checked.
    EXPECT_EQ(batch->readyFiles(), (std::vector<ReadyFile>{{"small.jpg", small, true, currentStamp(small)}}));
    // The only ready file is the person's own, so nothing would be lost by quitting.
    EXPECT_FALSE(batch->hasUndeliveredResults());
    EXPECT_TRUE(fs::is_empty(place / "Ready")) << "the rendered copy's folder is deleted";
    EXPECT_TRUE(fs::exists(small));
}

TEST_F(ToolBatchEngines, AMergeWithADamagedPdfBlamesIt) {
    make(ToolJob::pdf());
    const fs::path first = textPDF("first.pdf");
    const fs::path broken = place / "broken.pdf";
    // The catalog names object 2 as its page tree, but the file holds no object 2 and no
    // cross-reference table. It starts like a PDF, yet there are no pages to merge.
    writeText(broken, "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    const fs::path third = textPDF("third.pdf");
    batch->add({first, broken, third});
    settle();
    ASSERT_TRUE(batch->rows()[1].state.is<ToolRow::State::Failed>()) << state(1);
    // The damaged row's own sentence is kept, because the failure of the whole merge has to repeat
    // it word for word. The other two rows get a different sentence, which names the culprit and
    // not themselves.
    const std::string sentence = batch->rows()[1].state.as<ToolRow::State::Failed>()->text;
    EXPECT_NE(sentence.find("broken.pdf"), std::string::npos) << sentence;
    EXPECT_EQ(batch->rows()[0].state, ToolRow::State::failed("Not made, because broken.pdf couldn't be used."));
    EXPECT_EQ(batch->rows()[2].state, ToolRow::State::failed("Not made, because broken.pdf couldn't be used."));
    EXPECT_EQ(batch->combinedFailure(), sentence);
    // Three rows failed, but they were to give a single PDF, so the count is of one file.
    EXPECT_EQ(batch->completion()->text, "1 file couldn't be made");
}

TEST_F(ToolBatchEngines, AMergeBlamesTheDamagedPdfByTheNameThePersonChose) {
    make(ToolJob::pdf());
    const fs::path first = textPDF("first.pdf");
    const fs::path stored = place / "store" / "7f3e.bin";
    fs::create_directories(stored.parent_path());
    writeText(stored, "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    const fs::path chosen = place / "scan.pdf";
    // The row is added by the link's path while the bytes sit in 7f3e.bin. If the message took its
    // name from the resolved path, it would blame a file the person never picked.
    fs::create_symlink(stored, chosen);
    batch->add({first, chosen});
    settle();
    ASSERT_TRUE(batch->rows()[1].state.is<ToolRow::State::Failed>()) << state(1);
    EXPECT_EQ(batch->rows()[0].state, ToolRow::State::failed("Not made, because scan.pdf couldn't be used."));
}

TEST_F(ToolBatchEngines, PicturesBecomeOnePdfAndAPdfIsSkipped) {
    PDFSettings settings;
    // This job makes pages out of pictures, so the PDF placed between the two pictures has to be
    // passed over without failing the job or breaking the order of the rest.
    settings.job = PDFSettings::Job::imagesToPDF;
    make(ToolJob::pdf(settings));
    const fs::path png = place / "drawing.png";
    testing::writeFile(png, testing::saveAs(testing::gradient(80, 60), "pngsave"));
    const fs::path heic = place / "photo.heic";
    testing::writeFile(heic,
                       testing::saveAs(testing::textured(64, 48), "heifsave",
                                       vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)));
    const fs::path document = textPDF("document.pdf");
    batch->add({png, document, heic});
    settle();
    EXPECT_EQ(batch->rows()[1].state, ToolRow::State::skipped("Images to PDF works on pictures."));
    // Rows 0 and 2 are the pictures. Each shows the size of its own input, not a share of the PDF
    // they went into.
    for (const std::size_t index : {0u, 2u}) {
        const ToolRow& row = batch->rows()[index];
        EXPECT_EQ(row.state, ToolRow::State::done()) << row.statusText();
        EXPECT_EQ(row.summary, wholeSizeText(static_cast<std::int64_t>(fs::file_size(row.url))) + ", in the PDF");
    }
    ASSERT_TRUE(batch->combined());
    const std::string path = batch->combined()->location.string();
    // Starts at a value that isn't success, so the check below can pass only if the tool's exit
    // status was really stored.
    int status = -1;
    testing::runTool("qpdf --check '" + path + "'", &status);
    EXPECT_EQ(status, 0);
    // One page for each picture. A third page would mean that the skipped document had been merged
    // in after all.
    EXPECT_EQ(testing::runTool("qpdf --show-npages '" + path + "'"), "2\n");
}

// What can't be made of a file says why on its row, in the words every page uses: a text on Convert
// is not a file it takes, an empty picture is empty, whatever the tool, and a damaged one is damaged.
// A ZIP takes an empty file as it is.
TEST_F(ToolBatchEngines, RowsOfFilesNothingCanBeMadeOfSayWhy) {
    const fs::path text = place / "notes.txt";
    writeText(text, "Shopping: bread, milk.\n");
    const fs::path empty = place / "empty.jpg";
    writeText(empty, "");
    const fs::path damaged = place / "damaged.jpg";
    // Starts with the bytes a JPEG starts with and goes on as plain text, so the file looks like a
    // picture by its first bytes and fails only when it is read further.
    writeText(damaged, "\xFF\xD8\xFF\xE0 not the rest of a picture");
    const ToolRow::State emptyState = ToolRow::State::failed("Vandrel can't read \u201Cempty.jpg\u201D: it's empty.");
    const ToolRow::State damagedState = ToolRow::State::failed(
        "damaged.jpg is damaged or isn't a file Vandrel can read.");
    // One tool with one file, and what its row should come to. `tool` serves only to name the case
    // in a failure message. `spoken` is the row's full status text: a skipped row puts "notes.txt,
    // skipped." before its reason, while a failed row gives the reason alone.
    struct Case {
        const char* tool;
        ToolJob job;
        fs::path file;
        ToolRow::State state;
        std::string spoken;
    };
    const Case cases[] = {
        {"convert", ToolJob::convert(), text, ToolRow::State::skipped("Not a file Vandrel can convert."),
         "notes.txt, skipped. Not a file Vandrel can convert."},
        {"convert", ToolJob::convert(), empty, emptyState, "Vandrel can't read \u201Cempty.jpg\u201D: it's empty."},
        {"compress", ToolJob::compress(), empty, emptyState, "Vandrel can't read \u201Cempty.jpg\u201D: it's empty."},
        {"resize", ToolJob::resize(), empty, emptyState, "Vandrel can't read \u201Cempty.jpg\u201D: it's empty."},
        {"compress", ToolJob::compress(), damaged, damagedState,
         "damaged.jpg is damaged or isn't a file Vandrel can read."},
    };
    // Each case gets a fresh batch, so its file is always row 0 and no state carries over from the
    // case before.
    for (const Case& c : cases) {
        make(c.job);
        batch->add({c.file});
        settle();
        EXPECT_EQ(batch->rows().at(0).state, c.state) << c.tool << " " << c.file.filename() << ": " << state(0);
        EXPECT_EQ(state(0), c.spoken) << c.tool;
    }

    make(ToolJob::zip());
    // The empty file goes first, so it would be the one to stop the archive if it counted as
    // unreadable here too.
    batch->add({empty, jpeg("photo.jpg")});
    settle();
    EXPECT_EQ(batch->rows().at(0).state, ToolRow::State::done()) << state(0);
    ASSERT_TRUE(batch->combined());
    EXPECT_NE(testing::runTool("unzip -l '" + batch->combined()->location.string() + "'").find("empty.jpg"),
              std::string::npos);
}

TEST_F(ToolBatchEngines, ZipsUnderSafeNames) {
    ZipSettings settings;
    // Lower case and hyphens replace capitals and spaces: "Summer Photo.JPG" goes in as
    // "summer-photo.jpg" and "README" as "readme". The archive takes its name from the first file,
    // with "-bundle" added.
    settings.cleanUp.safeFilenames = true;
    make(ToolJob::zip(settings));
    const fs::path photo = jpeg("Summer Photo.JPG");
    const fs::path readme = place / "README";
    writeText(readme, "read me\n");
    batch->add({photo, readme});
    settle();
    ASSERT_TRUE(batch->combined());
    EXPECT_EQ(batch->combined()->name, "summer-photo-bundle.zip");
    const std::string listing = testing::runTool("unzip -l '" + batch->combined()->location.string() + "'");
    EXPECT_NE(listing.find("summer-photo.jpg"), std::string::npos) << listing;
    EXPECT_NE(listing.find("readme"), std::string::npos) << listing;
    // The old spelling must be gone, not merely joined by the new one.
    EXPECT_EQ(listing.find("Summer Photo"), std::string::npos) << listing;
}

TEST_F(ToolBatchEngines, RowsComeAndGoAsTheJobNeeds) {
    ConvertSettings settings;
    settings.target = ConvertSettings::Target::png;
    make(ToolJob::convert(settings));
    const fs::path a = jpeg("a.jpg");
    const fs::path b = jpeg("b.jpg");
    batch->add({a, b});
    // The same file under another spelling, and then a link to a.jpg, both name files that already
    // have rows. The batch therefore has to compare what paths lead to and not their text, and it
    // stays at two rows.
    batch->add({place / "." / "b.jpg"});
    fs::create_symlink(a, place / "link.jpg");
    batch->add({place / "link.jpg"});
    ASSERT_EQ(batch->rows().size(), 2u);
    settle();
    // Both values are copied before the removal, since the rows they come from change with it.
    const fs::path removedOutput = batch->rows()[1].outputs.at(0).location;
    const OutputFile keptOutput = batch->rows()[0].outputs.at(0);
    const auto revision = batch->revision();
    batch->remove({batch->rows()[1].id});
    // The deletion runs as a task after remove() has returned, so the test waits for the file to
    // go before it looks for the folder that held it.
    executor.runUntil([&] { return !fs::exists(removedOutput); }, std::chrono::seconds(10));
    EXPECT_FALSE(fs::exists(removedOutput.parent_path()));
    EXPECT_EQ(batch->revision(), revision + 1);
    EXPECT_EQ(batch->rows()[0].outputs.at(0), keptOutput);
    // The remaining row's result doesn't depend on the removed one, so a per-file job has nothing
    // to run again.
    EXPECT_FALSE(batch->isBusy());

    // A folder alone adds nothing to a ZIP and says why.
    make(ToolJob::zip());
    fs::create_directory(place / "inside");
    batch->add({place / "inside"});
    EXPECT_TRUE(batch->rows().empty());
    EXPECT_FALSE(batch->isBusy());
    EXPECT_EQ(batch->notice(), "Folders can't go in yet. Add the files inside.");

    // Removing one file of a merge makes the PDF again.
    make(ToolJob::pdf());
    batch->add({textPDF("one.pdf"), textPDF("two.pdf")});
    settle();
    ASSERT_TRUE(batch->combined());
    batch->remove({batch->rows()[0].id});
    // A merge is different: its one PDF holds pages from the removed file, so the batch is busy as
    // soon as remove() returns.
    EXPECT_TRUE(batch->isBusy());
    settle();
    EXPECT_TRUE(batch->statusLine().starts_with("1 file into one PDF \u00b7 ")) << batch->statusLine();
}

TEST_F(ToolBatchEngines, AnExpiredResultIsMadeAgainBeforeItIsHandedOver) {
    ConvertSettings settings;
    settings.target = ConvertSettings::Target::png;
    make(ToolJob::convert(settings));
    batch->add({jpeg("a.jpg")});
    EXPECT_EQ(batch->filesForHandOver(), std::nullopt);  // busy
    EXPECT_TRUE(batch->ledger().locations().empty());
    EXPECT_EQ(batch->notice(), std::nullopt);
    settle();
    const fs::path first = batch->rows()[0].outputs.at(0).location;
    // Deletes the result's folder behind the batch's back, while the row still lists the output.
    fs::remove_all(first.parent_path());  // as the sweeper of old results does
    // Asking for the files is what finds the loss: the call gives nothing, sets the notice and
    // starts the work again, so a caller has to ask once more when the batch is idle.
    EXPECT_EQ(batch->filesForHandOver(), std::nullopt);
    EXPECT_EQ(batch->notice(), "That result expired, so Vandrel is making it again.");
    EXPECT_TRUE(batch->isBusy());
    settle();
    const auto files = batch->filesForHandOver();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1u);
    EXPECT_NE(files->at(0).location, first);
    EXPECT_TRUE(fs::exists(files->at(0).location));
    // Getting the files doesn't count as delivering them. That takes noteHandedOver(), which a
    // caller makes once they have really gone out.
    EXPECT_TRUE(batch->hasUndeliveredResults());
    batch->noteHandedOver();
    EXPECT_FALSE(batch->hasUndeliveredResults());
}

// Another program writes a row's picture on disk: the row is read again with nobody choosing
// anything, and its result is made from what the file is now. While a save panel holds the results,
// a change waits for the panel's answer, and the result being saved stays.
TEST_F(ToolBatchEngines, ARowsPictureWrittenOnDiskIsReadAgainAndMadeFromWhatItIsNow) {
    ConvertSettings settings;
    settings.target = ConvertSettings::Target::png;
    make(ToolJob::convert(settings));
    const fs::path photo = jpeg("a.jpg", 64, 48);
    batch->add({photo});
    settle();
    ASSERT_EQ(batch->rows()[0].outputs.at(0).dimensions, (PixelSize{64, 48}));
    // Waits until the row's facts show the given size and tells whether they did in time. A row
    // can be without facts while it is being read, so their presence is checked first.
    const auto readAs = [&](PixelSize size) {
        return executor.runUntil(
            [&] {
                executor.advance(50ms);
                const ToolRow& row = batch->rows()[0];
                return row.facts && row.facts->dimensions == size;
            },
            std::chrono::seconds(60));
    };

    // Overwrites the file under the same path and says nothing to the batch, so only its own watch
    // on the disk can bring the new size to the row.
    fs::copy_file(jpeg("bigger.jpg", 96, 72), photo, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(readAs(PixelSize{96, 72})) << "the row still shows the file as it was";
    settle();
    ASSERT_EQ(batch->rows()[0].outputs.at(0).dimensions, (PixelSize{96, 72}));

    batch->holdChanges();
    const fs::path beingSaved = batch->rows()[0].outputs.at(0).location;
    fs::copy_file(jpeg("smaller.jpg", 32, 24), photo, fs::copy_options::overwrite_existing);
    // This wait is meant to run out. Seeing the facts stay at 96 by 72 for 1.5 seconds shows that
    // the change was held back, and the release below shows that it wasn't lost.
    EXPECT_FALSE(executor.runUntil(
        [&] {
            return batch->rows()[0].facts->dimensions != PixelSize{96, 72};
        },
        std::chrono::milliseconds(1500)))
        << "read again while a save held the result";
    EXPECT_TRUE(fs::exists(beingSaved));
    batch->releaseChanges();
    ASSERT_TRUE(readAs(PixelSize{32, 24}));
    settle();
    EXPECT_EQ(batch->rows()[0].outputs.at(0).dimensions, (PixelSize{32, 24}));
}

// Another program writes a row's picture slowly, in chunks, as a download does: once the row says
// it is being written, nothing is offered to save and no row fails while it is written; once it is
// closed the row is read whole and made from what the file is now.
TEST_F(ToolBatchEngines, ARowsPictureWrittenSlowlyIsReadOnceItIsWhole) {
    ConvertSettings settings;
    settings.target = ConvertSettings::Target::png;
    make(ToolJob::convert(settings));
    const fs::path photo = jpeg("a.jpg", 64, 48);
    batch->add({photo});
    settle();
    ASSERT_TRUE(batch->canDeliver());
    const testing::Bytes next = testing::saveAs(testing::textured(1200, 900), "jpegsave",
                                                vips::VImage::option()->set("Q", 98));
    // The picture has to be over 512 KB, so that each of its chunks is a sizeable write.
    ASSERT_GT(next.size(), 8u * 64 * 1024);

    // Atomic, because the writer thread sets it while the test's thread reads it.
    std::atomic<bool> writing = true;
    std::thread writer([&] {
        std::ofstream out(photo, std::ios::binary | std::ios::trunc);
        // Rounding up by one gives at most 12 chunks: 600,000 bytes make chunks of 50,001, so 11
        // are full and the last holds 49,989. With a pause of 150 ms after each, the writing takes
        // nearly two seconds.
        const std::size_t chunk = next.size() / 12 + 1;
        for (std::size_t at = 0; at < next.size(); at += chunk) {
            out.write(reinterpret_cast<const char*>(next.data() + at),
                      static_cast<std::streamsize>(std::min(chunk, next.size() - at)));
            // Without the flush, bytes could sit in the stream's buffer and the file wouldn't grow
            // step by step.
            out.flush();
            std::this_thread::sleep_for(150ms);
        }
        writing = false;
    });
    const std::string written = "a.jpg, being written";
    // The wait also ends if the writer finishes first, so the row's text is checked again to tell
    // the two endings apart.
    const bool said = executor.runUntil([&] { return state(0) == written || !writing; }, 60s) && state(0) == written;
    bool offered = false;
    bool failed = false;
    std::set<std::string> statusWhileWritten;
    executor.runUntil(
        [&] {
            executor.advance(50ms);
            // Both flags stay set once they are true, so a lapse lasting a single round is still
            // caught.
            offered = offered || batch->canDeliver();
            failed = failed || batch->failedCount() > 0;
            // Lines are collected only while the row says it is being written. The set keeps
            // distinct texts, so comparing it with one line shows that the wording never changed
            // meanwhile.
            if (state(0) == written) statusWhileWritten.insert(batch->statusLine());
            return !writing;
        },
        60s);
    // `writing` turns false just before the stream closes at the end of the thread's function.
    // Joining waits for the close as well.
    writer.join();
    EXPECT_TRUE(said) << "the row never said its file is being written";
    // Nothing is being made meanwhile: the page says what it waits for.
    EXPECT_EQ(statusWhileWritten, std::set<std::string>{"Waiting for \u201Ca.jpg\u201D to be written"});
    EXPECT_FALSE(offered) << "something was offered to save while the file was written";
    EXPECT_FALSE(failed);

    ASSERT_TRUE(executor.runUntil(
        [&] {
            executor.advance(50ms);
            const ToolRow& row = batch->rows()[0];
            return row.facts && row.facts->dimensions == PixelSize{1200, 900};
        },
        60s))
        << "the whole file was never read";
    settle();
    EXPECT_EQ(batch->rows()[0].outputs.at(0).dimensions, (PixelSize{1200, 900}));
    EXPECT_EQ(state(0).find("being written"), std::string::npos);
}

}  // namespace
}  // namespace vandrel
