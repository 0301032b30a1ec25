/*
 * Drives the preview renderer with fake engines and checks which engine a file reaches, in what
 * order, and what stays on disk after success, failure, cancellation or an exception. The fakes
 * append a line to one shared call log and write small files under the ready root, so a test
 * compares that log, the returned variant and the number of folders left there. Inputs are real
 * files in a separate temporary folder, since the renderer itself looks at their type, size, stamp
 * and first bytes. Work runs as coroutine tasks on an executor the test pumps by hand; hooks set
 * on the fakes before a run inject a stop request, a wait or a rewrite at a known moment.
 */
#include "results/preview_renderer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "tests/support/file_io.h"
#include "platform/async/manual_executor.h"
#include "platform/async/thread_pool.h"
#include "platform/files/file_stamp.h"
#include "platform/files/folder_watcher.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/uuid/uuid.h"

namespace vandrel {
namespace {

using Path = std::filesystem::path;
using Outputs = std::vector<OutputFile>;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

const std::string pdfBytes = "%PDF-1.7\n% a PDF as far as routing goes\n";
// The space after \xE0 also ends the hex escape: a digit or a letter from a to f in its place
// would be read as part of the escape.
const std::string jpegBytes = "\xFF\xD8\xFF\xE0 a JPEG as far as routing goes";

// Stand-ins for the engines: they tell files apart by their first bytes, as
// the real ones do, write real output folders under the root and note every
// call. Files named "fail..." fail; a file named "throw..." makes the engine throw.
class FakeEngines final : public PreviewRenderer::Images,
                          public PreviewRenderer::Zips,
                          public PreviewRenderer::Thumbnails {
public:
    // The root must be the folder the renderer is given too, or its clean-up would not find the
    // outputs written here.
    explicit FakeEngines(Path root) : root_(std::move(root)) {}

    // The call is noted before anything can fail, so even a missing file leaves a line in the log.
    // Content matching no known prefix is not a failure: it comes back with its size and no format
    // set here.
    std::variant<FileFacts, FileFailure> facts(const Path& file) const {
        note("facts " + file.filename().string());
        if (!std::filesystem::exists(file)) return FileFailure{file, FileFailureReason::fileNotFound()};
        const std::string bytes = readFile(file);
        // The bytes are already in hand, so a hook that rewrites the file changes the disk but not
        // the facts returned from this call.
        if (whileReading) whileReading(file);
        if (bytes.starts_with("%PDF")) return factsOf(FileFormat::pdf, bytes.size());
        if (bytes.starts_with("\xFF\xD8")) return factsOf(FileFormat::jpeg, bytes.size());
        if (bytes.starts_with("engine fails")) return FileFailure{file, FileFailureReason::unreadable()};
        return FileFacts::sizeOnly(static_cast<std::int64_t>(bytes.size()));
    }

    // One log line covers the whole list, which is how tests tell one call for three files from
    // three calls. The stop token is ignored, so a file under way runs to its end after a stop
    // request and it falls to the renderer not to start the next.
    RenderResult<Outputs> render(const std::vector<Path>& files, const Recipe&, std::stop_token) const override {
        note("image " + names(files));
        return renderEach(files);
    }

    // A single file goes through renderEach, so the "fail" and "throw" names and the afterFile
    // hook work for it. Any other number of files, zero included, gives one merged.pdf and skips
    // all three.
    RenderResult<Outputs> renderPDFs(const std::vector<Path>& files) const {
        note("pdf " + names(files));
        if (files.size() == 1) return renderEach(files);
        return Outputs{output("merged.pdf", FileFormat::pdf)};
    }

    // Logs each entry as name<source, for example "Photo.jpg<a1", so order, archive name and
    // source file are checked in one string. The failure blames the first entry, so zipFails needs
    // a list that is not empty: at(0) throws otherwise.
    RenderResult<OutputFile> render(const std::vector<ZipEngine::Entry>& entries, std::string_view name,
                                    std::stop_token) const override {
        std::string line = "zip " + std::string(name);
        for (const auto& entry : entries) line += " " + entry.name + "<" + entry.source.filename().string();
        note(line);
        if (zipFails) return RenderFailure{{}, {FileFailure{entries.at(0).source, FileFailureReason::unreadable()}}};
        return output(std::string(name), FileFormat::zip);
    }

    // The image is one pixel high with four bytes a pixel. With thumbnailSide set to 133 it is 133
    // by 1, 532 bytes, whatever side was asked for, which is how a test gets an answer of the
    // wrong size.
    std::optional<Image> picture(const Path& file, int side) const override {
        note("picture thumbnail " + file.filename().string());
        return Image::make(thumbnailSide.value_or(side), 1,
                           std::vector<std::uint8_t>(thumbnailSide.value_or(side) * 4));
    }

    std::optional<Image> pdfFirstPage(const Path& file, int side) const override {
        note("page thumbnail " + file.filename().string());
        // The cast comes before the multiplication so that the product is worked out in size_t and
        // not in int.
        return Image::make(side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4));
    }

    // Returns a copy made under the lock, so a test can compare it while a render on another
    // thread may still add lines.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // Called without the mutex held, so a hook may block or read the log. With files side by side
    // it can run on several threads at once.
    std::function<void(const Path&)> afterFile;     // runs once a file's output exists
    std::function<void(const Path&)> whileReading;  // runs while a file's facts are read
    bool zipFails = false;
    // Replaces the side asked for in picture(); pdfFirstPage() takes no notice of it.
    std::optional<int> thumbnailSide;

private:
    static FileFacts factsOf(FileFormat format, std::size_t bytes) {
        FileFacts facts = FileFacts::sizeOnly(static_cast<std::int64_t>(bytes));
        facts.format = format;
        return facts;
    }

    static std::string names(const std::vector<Path>& files) {
        std::string text;
        for (const Path& file : files) text += (text.empty() ? "" : " ") + file.filename().string();
        return text;
    }

    // Every output gets a new folder of its own, so the folders under the root can be counted as
    // outputs still on disk. The 8 is the length of "rendered".
    OutputFile output(const std::string& name, FileFormat type) const {
        const Path folder = root_ / makeUUID();
        writeFile(folder / name, "rendered");
        return {name, type, folder / name, 8, std::nullopt, {}};
    }

    // A "fail" file is recorded and the loop goes on, so a failure still carries the outputs made
    // before and after it. A "throw" file leaves at once, and the folders this call had already
    // written stay on disk with nobody told of them.
    RenderResult<Outputs> renderEach(const std::vector<Path>& files) const {
        Outputs outputs;
        std::vector<FileFailure> failures;
        for (const Path& file : files) {
            const std::string name = file.filename().string();
            if (name.starts_with("throw")) throw std::runtime_error("engine broke");
            if (name.starts_with("fail")) {
                failures.push_back({file, FileFailureReason::unreadable()});
                continue;
            }
            outputs.push_back(output(name, FileFormat::jpeg));
            // Runs after the folder is written, so a stop requested from here leaves something
            // that has to be cleaned up. Failed files never get this far.
            if (afterFile) afterFile(file);
        }
        if (!failures.empty()) return RenderFailure{outputs, failures};
        return outputs;
    }

    void note(std::string call) const {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    Path root_;
    // Mutable because the engine interfaces are const, yet each call has to be noted.
    mutable std::mutex mutex_;
    mutable std::vector<std::string> calls_;
};

// The PDF engine's side of the fake (its render shares the picture engine's signature).
class FakePDFs final : public PreviewRenderer::PDFs {
public:
    explicit FakePDFs(std::shared_ptr<FakeEngines> engines) : engines_(std::move(engines)) {}
    std::variant<FileFacts, FileFailure> facts(const Path& file) const override { return engines_->facts(file); }
    RenderResult<Outputs> render(const std::vector<Path>& files, const Recipe&, std::stop_token) const override {
        return engines_->renderPDFs(files);
    }

private:
    // Shared with the fixture, so PDF and picture calls land in one log and their relative order
    // can be checked.
    std::shared_ptr<FakeEngines> engines_;
};

// Each test gets a fresh temporary place with a ready root, an input folder, one set of fake
// engines and a captured log. Renderers are made as needed and share those engines, so the call
// log grows over all the renderers of a test.
class PreviewRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink is swapped before the assertion because TearDown runs even when SetUp fails
        // fatally, and it needs previousSink_ to put back.
        previousSink_ = log::setSink(logs_);
        // Private, as the application makes it: only there are result folders removed.
        ASSERT_FALSE(paths::ensurePrivateFolder(root_));
    }
    void TearDown() override { log::setSink(previousSink_); }

    // A null probe leaves the default of Parts in place rather than overwriting it with an empty
    // function.
    PreviewRenderer renderer(PreviewRenderer::ReadAccess readAccess = nullptr) const {
        PreviewRenderer::Parts parts{root_, engines_, std::make_shared<FakePDFs>(engines_), engines_, engines_};
        if (readAccess) parts.readAccess = std::move(readAccess);
        return PreviewRenderer(std::move(parts));
    }

    PreviewRenderer sideBySideRenderer(int files) const {
        PreviewRenderer::Parts parts{root_, engines_, std::make_shared<FakePDFs>(engines_), engines_, engines_};
        parts.filesSideBySide = files;
        return PreviewRenderer(std::move(parts));
    }

    // Pumps the executor until the task is done. A missing result becomes T{}, so T must be
    // default-constructible. Copies of a stop source share one state, so a test can keep its own
    // copy and request the stop from a hook while the task runs.
    template <class T>
    T run(Task<T> task, std::stop_source stop = {}) {
        auto handle = spawn(executor_, std::move(task), std::move(stop));
        EXPECT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
        EXPECT_FALSE(handle.isCancelled());
        return handle.result().value_or(T{});
    }

    // The counterpart of run() for tasks without a value, for which value_or would have nothing to
    // return.
    void runToEnd(Task<void> task) {
        auto handle = spawn(executor_, std::move(task));
        EXPECT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
    }

    // Inputs are written beside the ready root and not in it, so they never add to
    // resultFolderCount().
    Path file(const std::string& name, const std::string& bytes) const {
        writeFile(inputs_ / name, bytes);
        return inputs_ / name;
    }

    // Counts direct entries and does not descend, so a folder with two pages counts once. A root
    // that does not exist counts as 0, since iterating it would throw.
    std::size_t resultFolderCount() const {
        if (!std::filesystem::exists(root_)) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(root_), {}));
    }

    // Members are initialised in the order they are declared: root_ and inputs_ are built from
    // place_, and engines_ from root_, so these lines cannot be reordered freely.
    TempFolder place_;
    Path root_ = place_ / "Ready";
    Path inputs_ = place_ / "inputs";
    std::shared_ptr<FakeEngines> engines_ = std::make_shared<FakeEngines>(root_);
    ManualExecutor executor_;
    std::shared_ptr<log::CapturingSink> logs_ = std::make_shared<log::CapturingSink>();
    std::shared_ptr<log::Sink> previousSink_;
};

// Any other alternative is recorded as a test failure before the empty list is returned, so a
// caller that expects no outputs cannot mistake a failed or cancelled render for one.
Outputs outputsOf(const RenderResult<Outputs>& result) {
    const auto* outputs = std::get_if<Outputs>(&result);
    EXPECT_TRUE(outputs) << "result index " << result.index();
    return outputs ? *outputs : Outputs{};
}

TEST_F(PreviewRendererTest, RenderRoutesEachFileByItsContentNotItsName) {
    const Path pdfNamedJpg = file("x.jpg", pdfBytes);
    const Path pictureNamedPdf = file("x.pdf", jpegBytes);
    const Outputs outputs = outputsOf(run(renderer().render({pdfNamedJpg, pictureNamedPdf}, Recipe(), {})));

    // The calls alternate: a file is looked at just before it is rendered, not all files first.
    // The engine reported the first as a PDF and the second as a JPEG, against their names.
    EXPECT_EQ(engines_->calls(), (std::vector<std::string>{"facts x.jpg", "pdf x.jpg", "facts x.pdf", "image x.pdf"}));
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].name, "x.jpg");
    EXPECT_EQ(outputs[1].name, "x.pdf");
}

// The fake answers the facts call with a failure here. That must not end the render: the picture
// engine still gets its try at the file.
TEST_F(PreviewRendererTest, AFileWhoseFactsCannotBeReadGoesToThePictureEngine) {
    const Path odd = file("odd.bin", "engine fails here");
    run(renderer().render({odd}, Recipe(), {}));
    EXPECT_EQ(engines_->calls(), (std::vector<std::string>{"facts odd.bin", "image odd.bin"}));
}

TEST_F(PreviewRendererTest, APDFRecipeOrAPageJobIsOnePDFEngineCallForAllFiles) {
    const std::vector<Path> pictures{file("a.jpg", jpegBytes), file("b.jpg", jpegBytes), file("c.jpg", jpegBytes)};
    Recipe toPDF;
    toPDF.format = FileFormat::pdf;
    Recipe merge;
    merge.pdf.pages = Recipe::PDFOptions::PageJob::merge();

    // The first recipe asks for PDF as the format, the second leaves the format alone and sets a
    // page job; either is enough. No "facts" line is expected, since the recipe alone settles the
    // engine.
    for (const Recipe& recipe : {toPDF, merge}) {
        FakeEngines& engines = *engines_;
        // The log is cumulative, so only the lines added by this pass are compared: it holds none
        // before the first recipe and one before the second.
        const std::size_t before = engines.calls().size();
        const Outputs outputs = outputsOf(run(renderer().render(pictures, recipe, {})));
        const auto calls = engines.calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
                  std::vector<std::string>{"pdf a.jpg b.jpg c.jpg"});
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].name, "merged.pdf");
    }
}

TEST_F(PreviewRendererTest, WithoutAPDFRecipePicturesRenderOneByOne) {
    const std::vector<Path> pictures{file("a.jpg", jpegBytes), file("b.jpg", jpegBytes), file("c.jpg", jpegBytes)};
    const Outputs outputs = outputsOf(run(renderer().render(pictures, Recipe(), {})));
    EXPECT_EQ(engines_->calls(), (std::vector<std::string>{"facts a.jpg", "image a.jpg", "facts b.jpg", "image b.jpg",
                                                           "facts c.jpg", "image c.jpg"}));
    EXPECT_EQ(outputs.size(), 3u);
    // One folder for each picture, still there after the render: outputs stay until they are
    // discarded.
    EXPECT_EQ(resultFolderCount(), 3u);
}

TEST_F(PreviewRendererTest, AnEmptyListCallsNoEngine) {
    EXPECT_TRUE(outputsOf(run(renderer().render({}, Recipe(), {}))).empty());
    Recipe merge;
    merge.pdf.pages = Recipe::PDFOptions::PageJob::merge();
    // The fake answers an empty list with merged.pdf, so an empty result shows that the renderer
    // returned before asking it.
    EXPECT_TRUE(outputsOf(run(renderer().render({}, merge, {}))).empty());
    EXPECT_TRUE(engines_->calls().empty());
}

// The failing file is in the middle, to show that the one after it is still rendered and that the
// outputs keep the order of the input.
TEST_F(PreviewRendererTest, AFailedFileIsCarriedBesideTheOutputsThatSucceeded) {
    const std::vector<Path> files{file("one.jpg", jpegBytes), file("fail-two.jpg", jpegBytes),
                                  file("three.jpg", jpegBytes)};
    const auto result = run(renderer().render(files, Recipe(), {}));
    const auto* failure = std::get_if<RenderFailure>(&result);
    ASSERT_TRUE(failure);
    ASSERT_EQ(failure->outputs.size(), 2u);
    EXPECT_EQ(failure->outputs[0].name, "one.jpg");
    EXPECT_EQ(failure->outputs[1].name, "three.jpg");
    EXPECT_EQ(failure->failures, (std::vector<FileFailure>{{files[1], FileFailureReason::unreadable()}}));
    // A failure result does not trigger the clean-up that cancelling does: the good outputs must
    // still be on disk for the caller.
    for (const OutputFile& output : failure->outputs) EXPECT_TRUE(std::filesystem::exists(output.location));
}

// The stop arrives while one.jpg is finishing, so its folder exists and two.jpg has not been
// looked at. The render ends with Cancelled as an ordinary value, which is why run() can expect a
// handle that is not cancelled.
TEST_F(PreviewRendererTest, CancellingAfterTheFirstFileDeletesItsFolderAndEndsCancelled) {
    const std::vector<Path> files{file("one.jpg", jpegBytes), file("two.jpg", jpegBytes), file("three.jpg", jpegBytes)};
    std::stop_source stop;
    engines_->afterFile = [&](const Path&) { stop.request_stop(); };

    const auto result = run(renderer().render(files, Recipe(), {}), stop);
    EXPECT_TRUE(std::holds_alternative<Cancelled>(result));
    EXPECT_EQ(engines_->calls(), (std::vector<std::string>{"facts one.jpg", "image one.jpg"}));
    EXPECT_EQ(resultFolderCount(), 0u);
}

// Stands for a caller that awaits a render inside its own task. The flag is set just after the
// await, so it shows whether the caller ever got the result; the bool must outlive the task.
Task<bool> renderAndReport(PreviewRenderer renderer, std::vector<Path> files, bool* resumed) {
    auto result = co_await renderer.render(std::move(files), Recipe(), {});
    *resumed = true;
    co_return std::holds_alternative<Outputs>(result);
}

// The stop comes during the last file, when no later file is left at which to notice it. The
// caller is never resumed, so nobody holds the outputs or could discard them, and the renderer has
// to delete both folders itself.
TEST_F(PreviewRendererTest, ACallerCancelledAsTheLastFileFinishesGetsNothingAndLeavesNothing) {
    const std::vector<Path> files{file("one.jpg", jpegBytes), file("two.jpg", jpegBytes)};
    std::stop_source stop;
    engines_->afterFile = [&](const Path& done) {
        if (done.filename() == "two.jpg") stop.request_stop();
    };
    bool resumed = false;
    auto handle = spawn(executor_, renderAndReport(renderer(), files, &resumed), stop);
    ASSERT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_FALSE(resumed);
    EXPECT_EQ(resultFolderCount(), 0u);
}

// The renderer and the files are taken by value, so they live in the coroutine frame across the
// suspension. Reaching the end returns "no error", which keeps a swallowed exception apart from
// one passed on.
Task<std::string> renderCatching(PreviewRenderer renderer, std::vector<Path> files) {
    try {
        co_await renderer.render(std::move(files), Recipe(), {});
    } catch (const std::runtime_error& error) {
        co_return error.what();
    }
    co_return "no error";
}

// By the time throw.jpg breaks, one.jpg has left a folder. The error must reach the caller
// unchanged, and that folder must still go.
TEST_F(PreviewRendererTest, AnUnexpectedErrorDeletesTheOutputsMadeAndIsPassedOn) {
    const std::vector<Path> files{file("one.jpg", jpegBytes), file("throw.jpg", jpegBytes),
                                  file("three.jpg", jpegBytes)};
    EXPECT_EQ(run(renderCatching(renderer(), files)), "engine broke");
    EXPECT_EQ(resultFolderCount(), 0u);
}

// Files rendered side by side: each render waits (a while at most) until
// `count` of them are under way, so the call finishes quickly only when they run at once.
struct Meeting {
    explicit Meeting(int count) : count(count) {}
    // Counts this arrival, wakes the others and waits until enough have come or 10 seconds pass.
    // The count never goes down, so with a count of 3 a fourth arrival would pass straight
    // through.
    void arrive() {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= count; });
    }
    const int count;
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
};

TEST_F(PreviewRendererTest, FilesSideBySideKeepTheirOrderAndFailuresAsOneByOne) {
    const std::vector<Path> files{file("one.jpg", jpegBytes), file("fail-two.jpg", jpegBytes),
                                  file("three.jpg", jpegBytes), file("four.jpg", jpegBytes)};
    // Three of the four files reach the hook, since fail-two.jpg skips it. one.jpg and three.jpg
    // wait until four.jpg arrives, so the place freed by the failure must be given to it while
    // they are still running. Fixed batches of three would leave two waiting for the full 10
    // seconds.
    Meeting meeting(3);
    engines_->afterFile = [&](const Path&) { meeting.arrive(); };
    const auto started = std::chrono::steady_clock::now();
    const auto result = run(sideBySideRenderer(3).render(files, Recipe(), {}));
    // The limit lies below the 10 seconds a lone arrival waits, so a single timed-out meeting
    // fails the test.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    const auto* failure = std::get_if<RenderFailure>(&result);
    ASSERT_TRUE(failure);
    std::vector<std::string> names;
    for (const OutputFile& output : failure->outputs) names.push_back(output.name);
    EXPECT_EQ(names, (std::vector<std::string>{"one.jpg", "three.jpg", "four.jpg"}));
    EXPECT_EQ(failure->failures, (std::vector<FileFailure>{{files[1], FileFailureReason::unreadable()}}));
    EXPECT_EQ(resultFolderCount(), 3u);
}

// When the first file to finish requests the stop, a second may be under way and still write its
// folder. The clean-up has to wait for such files as well, or a folder would appear after it.
TEST_F(PreviewRendererTest, FilesSideBySideCancelledOrBrokenLeaveNothing) {
    const std::vector<Path> files{file("one.jpg", jpegBytes), file("two.jpg", jpegBytes), file("three.jpg", jpegBytes),
                                  file("four.jpg", jpegBytes), file("five.jpg", jpegBytes)};
    std::stop_source stop;
    engines_->afterFile = [&](const Path&) { stop.request_stop(); };
    EXPECT_TRUE(std::holds_alternative<Cancelled>(run(sideBySideRenderer(2).render(files, Recipe(), {}), stop)));
    EXPECT_EQ(resultFolderCount(), 0u);

    engines_->afterFile = nullptr;
    const std::vector<Path> broken{file("a.jpg", jpegBytes), file("throw.jpg", jpegBytes), file("c.jpg", jpegBytes)};
    // run() makes a new stop source for this task, so the stop requested above does not reach it.
    // Files next to throw.jpg may finish after the error, and their folders have to go too.
    EXPECT_EQ(run(renderCatching(sideBySideRenderer(3), broken)), "engine broke");
    EXPECT_EQ(resultFolderCount(), 0u);
}

TEST_F(PreviewRendererTest, ThumbnailsGoByTheFirst1024Bytes) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string call;
    };
    // The mark has to fit whole into the first 1024 bytes, and it is the five bytes "%PDF-". At
    // offset 1019 it fills bytes 1019 to 1023 and counts. At 1020 the hyphen falls on byte 1024,
    // just outside, so the file goes to the picture engine, as it does when the mark starts at
    // 1025. The first two cases show that the extension has no say.
    const Case cases[] = {
        {"a.jpg", pdfBytes, "page thumbnail a.jpg"},
        {"b.pdf", jpegBytes, "picture thumbnail b.pdf"},
        {"at1019.bin", std::string(1019, 'x') + "%PDF-1.4", "page thumbnail at1019.bin"},
        {"at1020.bin", std::string(1020, 'x') + "%PDF-1.4", "picture thumbnail at1020.bin"},
        {"at1025.bin", std::string(1025, 'x') + "%PDF-1.4", "picture thumbnail at1025.bin"},
    };
    for (const Case& c : cases) {
        const auto before = engines_->calls().size();
        const auto thumbnail = run(renderer().thumbnail(file(c.name, c.bytes)));
        EXPECT_TRUE(thumbnail) << c.name;
        const auto calls = engines_->calls();
        // Exactly one new line: the renderer reads the first bytes itself and does not ask an
        // engine for facts first.
        ASSERT_EQ(calls.size(), before + 1) << c.name;
        EXPECT_EQ(calls.back(), c.call);
    }
}

TEST_F(PreviewRendererTest, NoThumbnailForWhatIsNotARegularFileOrTooLarge) {
    // Opening a FIFO for reading blocks until a writer comes, so the file's type must be checked
    // before it is opened or this test would hang.
    ASSERT_EQ(::mkfifo((place_ / "pipe.jpg").c_str(), 0600), 0);
    EXPECT_FALSE(run(renderer().thumbnail(place_ / "pipe.jpg")));
    EXPECT_FALSE(run(renderer().thumbnail(place_.path())));
    EXPECT_FALSE(run(renderer().thumbnail(place_ / "missing.jpg")));
    EXPECT_TRUE(engines_->calls().empty());

    // This file is regular and does reach the engine, which answers with an image 133 wide; the
    // renderer then drops the image as too large.
    engines_->thumbnailSide = 133;
    EXPECT_FALSE(run(renderer().thumbnail(file("big.jpg", jpegBytes))));
}

TEST_F(PreviewRendererTest, FactsComeFromThePDFEngine) {
    int probes = 0;
    // The probe would report a refusal if it were asked, so a count of zero and facts that are not
    // blocked both show that a successful read skips it.
    const auto counting = [&](const Path&) {
        ++probes;
        return ProtectedFolders::ReadAccess::refusedByProtection;
    };
    const FileFacts facts = run(renderer(counting).facts(file("x.pdf", jpegBytes)));
    EXPECT_EQ(facts.format, FileFormat::jpeg);
    EXPECT_FALSE(facts.isReadBlocked);
    EXPECT_EQ(probes, 0);  // a file the engine read was not refused
}

TEST_F(PreviewRendererTest, AFileTheEngineCannotReadKeepsItsRealSize) {
    const Path undecodable = file("photo.jpg", "engine fails: " + std::string(1000, 'z'));
    // 1014 is the 14 characters of "engine fails: " plus 1000 more. The engine gave a failure
    // without a size here, so the size has to come from the file itself.
    FileFacts expected = FileFacts::sizeOnly(1014);
    expected.stamp = currentStamp(undecodable);
    EXPECT_EQ(run(renderer().facts(undecodable)), expected);

    const Path unknown = file("notes.xyz", "twelve bytes");
    expected = FileFacts::sizeOnly(12);
    expected.stamp = currentStamp(unknown);
    EXPECT_EQ(run(renderer().facts(unknown)), expected);
}

// The facts carry the version of the file they were read from. A program that writes the file
// while it is read leaves facts whose stamp is the version before, which the file no longer is:
// a hand-over of the file as it is finds it changed.
TEST_F(PreviewRendererTest, FactsCarryTheStampOfTheFileBeforeItWasRead) {
    const Path photo = file("photo.jpg", jpegBytes);
    const std::optional<FileStamp> before = currentStamp(photo);
    ASSERT_TRUE(before);
    const FileFacts facts = run(renderer().facts(photo));
    EXPECT_EQ(facts.stamp, before);

    // The hook fires inside the facts call, once the fake has loaded the old bytes. The stamp must
    // therefore be taken before the engine is called: one taken afterwards would describe the new,
    // longer content while the other facts describe the old.
    engines_->whileReading = [](const Path& read) { writeFile(read, jpegBytes + " and a location"); };
    const FileFacts rewritten = run(renderer().facts(photo));
    EXPECT_EQ(rewritten.stamp, before);
    EXPECT_NE(currentStamp(photo), rewritten.stamp);

    EXPECT_EQ(run(renderer().facts(place_ / "missing.jpg")).stamp, std::nullopt);
}

// The probe is consulted both when the engine fails and when it finds no format. A plain
// "unreadable" answer is not a refusal and must not be shown as one.
TEST_F(PreviewRendererTest, AnUnknownFileIsReadBlockedOnlyWhenTheProbeSaysRefused) {
    const Path undecodable = file("photo.jpg", "engine fails");
    const Path unknown = file("notes.xyz", "unknown");
    const auto refused = [](const Path&) { return ProtectedFolders::ReadAccess::refusedByProtection; };
    const auto unreadable = [](const Path&) { return ProtectedFolders::ReadAccess::unreadable; };
    EXPECT_TRUE(run(renderer(refused).facts(undecodable)).isReadBlocked);
    EXPECT_TRUE(run(renderer(refused).facts(unknown)).isReadBlocked);
    EXPECT_FALSE(run(renderer(unreadable).facts(undecodable)).isReadBlocked);
}

// A file that can't be read at all says why, without the engine and without waiting on it: gone
// (or a link to nothing), not a regular file (a FIFO, a link to a device, a folder), or one this
// user may not read. Nothing is made up of it: no size, no format.
TEST_F(PreviewRendererTest, AFileThatCantBeReadSaysWhyWithoutTheEngine) {
    using Why = FileFacts::Unreadable;
    ASSERT_EQ(::mkfifo((place_ / "pipe.jpg").c_str(), 0600), 0);
    // Links are followed before the type is judged: this one leads to a character device and
    // counts as not a file, while the dangling one below leads nowhere and counts as missing.
    std::filesystem::create_symlink("/dev/null", place_ / "device.jpg");
    std::filesystem::create_symlink(place_ / "nowhere.jpg", place_ / "dangling.jpg");
    std::filesystem::create_directories(place_ / "folder.jpg");
    const Path locked = file("locked.jpg", jpegBytes);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    struct Case {
        Path file;
        Why why;
    };
    std::vector<Case> cases = {{place_ / "missing.jpg", Why::missing},
                               {place_ / "dangling.jpg", Why::missing},
                               {place_ / "pipe.jpg", Why::notAFile},
                               {place_ / "device.jpg", Why::notAFile},
                               {place_ / "folder.jpg", Why::notAFile}};
    // Root reads whatever the mode says.
    if (::geteuid() != 0) cases.push_back({locked, Why::notAllowed});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        EXPECT_EQ(run(renderer().facts(c.file)), FileFacts::unreadableFile(c.why));
    }
    EXPECT_TRUE(engines_->calls().empty());
}

// An empty file is no picture and no document, whatever its name: it says so, as every page does,
// rather than passing for a file kept as it is. Its version is kept, so that its writing is seen.
TEST_F(PreviewRendererTest, AnEmptyFileSaysItIsEmptyWithoutTheEngine) {
    // The extensions suggest a picture, a PDF and neither, to show that emptiness is decided
    // before the name or the content could matter.
    for (const char* name : {"empty.jpg", "empty.pdf", "empty.txt"}) {
        SCOPED_TRACE(name);
        const Path empty = file(name, "");
        FileFacts expected = FileFacts::unreadableFile(FileFacts::Unreadable::empty);
        expected.stamp = currentStamp(empty);
        // Without this check two absent stamps would compare equal, and the test would pass even
        // if the renderer kept no version.
        ASSERT_TRUE(expected.stamp);
        EXPECT_EQ(run(renderer().facts(empty)), expected);
    }
    EXPECT_TRUE(engines_->calls().empty());
}

TEST_F(PreviewRendererTest, ZipBundlesReadyFilesInOrderUnderTheirNames) {
    // The files on disk are called a1 and b2, so the log can show that archive names come from the
    // ready files and not from their locations.
    const std::vector<ReadyFile> ready{{"Photo.jpg", file("a1", "x"), false}, {"scan.pdf", file("b2", "y"), true}};
    const auto result = run(renderer().zip(ready, "Photo-bundle.zip"));
    const auto* archive = std::get_if<OutputFile>(&result);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->name, "Photo-bundle.zip");
    EXPECT_EQ(engines_->calls(), std::vector<std::string>{"zip Photo-bundle.zip Photo.jpg<a1 scan.pdf<b2"});

    // The fake reads this flag when it is called, so the next renderer made from the same engines
    // sees the failure. The location it reports must match the one handed in, which shows that the
    // path was passed on as it was.
    engines_->zipFails = true;
    const auto failed = run(renderer().zip(ready, "Photo-bundle.zip"));
    const auto* failure = std::get_if<RenderFailure>(&failed);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->outputs.empty());
    EXPECT_EQ(failure->failures.at(0).file, ready[0].location);
}

TEST_F(PreviewRendererTest, DiscardRemovesEachResultFolderOnce) {
    const std::string a1 = makeUUID();
    const std::string b2 = makeUUID();
    writeFile(root_ / a1 / "page-1.pdf", "x");
    writeFile(root_ / a1 / "page-2.pdf", "x");
    writeFile(root_ / b2 / "photo.jpg", "x");
    // The first two outputs share one folder. Removing it for page-1.pdf takes page-2.pdf along,
    // so the second must not count as an error or be logged.
    const Outputs outputs{{"page-1.pdf", FileFormat::pdf, root_ / a1 / "page-1.pdf", 1, std::nullopt, {}},
                          {"page-2.pdf", FileFormat::pdf, root_ / a1 / "page-2.pdf", 1, std::nullopt, {}},
                          {"photo.jpg", FileFormat::jpeg, root_ / b2 / "photo.jpg", 1, std::nullopt, {}}};
    runToEnd(renderer().discard(outputs));
    EXPECT_EQ(resultFolderCount(), 0u);
    EXPECT_TRUE(logs_->records().empty());

    runToEnd(renderer().discard(outputs));  // already gone: nothing to report
    EXPECT_TRUE(logs_->records().empty());
}

// The location lies in the input folder, outside the ready root. The file must survive, and the
// refusal leaves one record in the log instead of passing unnoticed.
TEST_F(PreviewRendererTest, DiscardNeverDeletesOutsideTheReadyFolder) {
    const Path original = file("mine.jpg", "the user's own");
    runToEnd(renderer().discard({{"mine.jpg", FileFormat::jpeg, original, 1, std::nullopt, {}}}));
    EXPECT_EQ(readFile(original), "the user's own");
    EXPECT_EQ(logs_->records().size(), 1u);
}

// The renderer, the executor and the slot for the watch are taken by reference and the coroutine
// frame keeps no copies, so all three must outlive the task. In the test they are its own locals
// or members of the fixture.
Task<void> keepWatch(const PreviewRenderer& renderer, std::vector<Path> files, Executor& executor,
                     std::unique_ptr<FileWatch>& kept) {
    Task<std::unique_ptr<FileWatch>> watching = renderer.watchAway(std::move(files), executor,
                                                                   [](const FolderWatcher::Files&) {});
    kept = co_await watching;
}

// A new selection's watch and the look at its kept facts are file work for every file and folder:
// made on the renderer's pool, so that while the pool waits on a folder that answers slowly (a
// network share, a FUSE file system that hangs), the caller's executor goes on and nothing of the
// watch is made on it. Once the pool answers, the files are watched and the version gone is found.
TEST_F(PreviewRendererTest, AWatchAndTheLookAtKeptFactsAreMadeOnThePoolNotOnTheCaller) {
    const Path kept = file("kept.jpg", "the version read");
    const Path changed = file("changed.jpg", "the version read");
    // The stamps are taken before changed.jpg is rewritten below, so at the time of the look one
    // file still matches its known version and the other does not.
    PreviewRendering::KnownVersions known{{kept, regularFileStamp(kept)}, {changed, regularFileStamp(changed)}};
    writeFile(changed, "another version, longer");

    FolderWatcher watcher;
    // One thread is essential: the blocking job posted below then holds up everything else sent to
    // the pool. The watcher and the pool are lent to the renderer by address, so they are declared
    // before it and outlive it.
    ThreadPool pool(1);
    PreviewRenderer::Parts parts{root_, engines_, std::make_shared<FakePDFs>(engines_), engines_, engines_};
    parts.folders = &watcher;
    parts.pool = &pool;
    const PreviewRenderer slow(std::move(parts));
    std::mutex mutex;
    std::condition_variable answered;
    bool folderAnswers = false;
    pool.post([&] {
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return folderAnswers; });
    });

    std::unique_ptr<FileWatch> watch;
    auto watching = spawn(executor_, keepWatch(slow, {kept, changed}, executor_, watch));
    auto looking = spawn(executor_, slow.changedSince(known));
    // Runs what is ready on the caller's side. Work made there would be finished by now, so two
    // unfinished tasks and no watched folder show that it is queued behind the blocked pool
    // thread.
    executor_.runPending();
    EXPECT_FALSE(watching.isDone()) << "made on the caller's executor";
    EXPECT_FALSE(looking.isDone()) << "looked at on the caller's executor";
    EXPECT_EQ(watcher.folderCount(), 0u);
    {
        // The flag is set under the lock so that the waiting thread cannot miss the wake-up
        // between testing the flag and going to sleep.
        std::lock_guard lock(mutex);
        folderAnswers = true;
    }
    answered.notify_all();
    ASSERT_TRUE(executor_.runUntil([&] { return watching.isDone() && looking.isDone(); }));
    // Both files lie in the same folder, so two watched files need one watched folder.
    EXPECT_EQ(watcher.folderCount(), 1u);
    ASSERT_TRUE(looking.result());
    EXPECT_EQ(*looking.result(), std::vector<Path>{changed});
    EXPECT_TRUE(watch);
}

}  // namespace
}  // namespace vandrel
