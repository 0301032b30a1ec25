#include "results/engine_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <vips/vips8>

#include "tests/support/commands.h"
#include "tests/support/file_io.h"
#include "tests/support/open_files_limit.h"
#include "tests/support/pdf_bytes.h"
#include "tests/support/process_status.h"
#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "platform/async/manual_executor.h"
#include "platform/files/file_stamp.h"

namespace vandrel {
namespace {

using testing::TempFolder;
using testing::writeFile;

class EngineCallsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initializePictureLibraries();
        initPDFLibraries();
    }

    template <class T>
    T run(Task<T> task) {
        auto handle = spawn(executor_, std::move(task));
        EXPECT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
        return handle.result().value_or(T{});
    }

    void runToEnd(Task<void> task) {
        auto handle = spawn(executor_, std::move(task));
        EXPECT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
    }

    PreviewRenderer renderer() const { return makePreviewRenderer(root_); }

    // A real 40 x 30 PNG under whatever name the test gives it.
    std::filesystem::path png(const std::string& name) const {
        std::filesystem::create_directories(place_ / "in");
        const auto path = place_ / "in" / name;
        vips::VImage picture = vips::VImage::black(40, 30, vips::VImage::option()->set("bands", 3)) + 128;
        picture.cast(VIPS_FORMAT_UCHAR).pngsave(path.c_str());
        return path;
    }

    TempFolder place_;
    std::filesystem::path root_ = place_ / "Ready";
    ManualExecutor executor_;
};

TEST_F(EngineCallsTest, ZipWritesOneCheckedArchiveOfTheReadyFiles) {
    writeFile(place_ / "in" / "a.jpg", std::string(5000, 'a'));
    writeFile(place_ / "in" / "b.pdf", "%PDF-1.4 not much");
    const std::vector<ReadyFile> ready{{"Photo.jpg", place_ / "in" / "a.jpg", false},
                                       {"scan.pdf", place_ / "in" / "b.pdf", true}};
    const auto result = run(renderer().zip(ready, "Photo-bundle.zip"));
    const auto* archive = std::get_if<OutputFile>(&result);
    ASSERT_TRUE(archive) << result.index();
    EXPECT_EQ(archive->name, "Photo-bundle.zip");
    EXPECT_EQ(archive->type, FileFormat::zip);
    EXPECT_EQ(archive->location.parent_path().parent_path(), root_);
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(archive->location)), archive->bytes);
    const std::string check = "unzip -tqq '" + archive->location.string() + "' >/dev/null 2>&1";
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(check.c_str()), 0);
    }

    runToEnd(renderer().discard({*archive}));
    EXPECT_TRUE(std::filesystem::is_empty(root_));
}

TEST_F(EngineCallsTest, RealEnginesAreChosenByContentNotByName) {
    const auto pictureNamedPDF = png("picture.pdf");
    const FileFacts pictureFacts = run(renderer().facts(pictureNamedPDF));
    EXPECT_EQ(pictureFacts.format, FileFormat::png);
    EXPECT_EQ(pictureFacts.dimensions, (PixelSize{40, 30}));

    Recipe toJPEG;
    toJPEG.format = FileFormat::jpeg;
    const auto converted = run(renderer().render({pictureNamedPDF}, toJPEG, {}));
    const auto* outputs = std::get_if<std::vector<OutputFile>>(&converted);
    ASSERT_TRUE(outputs) << converted.index();
    ASSERT_EQ(outputs->size(), 1u);
    EXPECT_EQ((*outputs)[0].type, FileFormat::jpeg);
    EXPECT_EQ(run(renderer().facts((*outputs)[0].location)).format, FileFormat::jpeg);

    // Two pictures with a PDF target go to the PDF engine together: one document.
    Recipe toPDF;
    toPDF.format = FileFormat::pdf;
    toPDF.pdf.pages = Recipe::PDFOptions::PageJob::merge();
    const auto merged = run(renderer().render({png("a.png"), png("b.png")}, toPDF, {}));
    const auto* documents = std::get_if<std::vector<OutputFile>>(&merged);
    ASSERT_TRUE(documents) << merged.index();
    ASSERT_EQ(documents->size(), 1u);
    EXPECT_EQ((*documents)[0].type, FileFormat::pdf);

    // A PDF named as a picture still reads as a PDF.
    const auto pdfNamedJPEG = place_ / "in" / "scan.jpg";
    std::filesystem::copy_file((*documents)[0].location, pdfNamedJPEG);
    const FileFacts documentFacts = run(renderer().facts(pdfNamedJPEG));
    EXPECT_EQ(documentFacts.format, FileFormat::pdf);
    EXPECT_EQ(documentFacts.pages, 2);

    runToEnd(renderer().discard(*outputs));
    runToEnd(renderer().discard(*documents));
    EXPECT_TRUE(std::filesystem::is_empty(root_));
}

// The heap keeps what pictures free for the next one while work goes on;
// once the last engine call ends it all goes back to the system.
TEST_F(EngineCallsTest, MemoryOfPicturesFittedSideBySideIsGivenBackWhenTheWorkEnds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer keeps a heap of its own";
#endif
    std::vector<std::filesystem::path> photos;
    std::filesystem::create_directories(place_ / "in");
    for (int index = 0; index < 4; ++index) {
        const auto path = place_ / "in" / ("photo-" + std::to_string(index) + ".png");
        vips::VImage noise = vips::VImage::gaussnoise(2400, 1600, vips::VImage::option()->set("seed", index));
        noise.bandjoin({noise.rot180(), noise.flip(VIPS_DIRECTION_HORIZONTAL)})
            .cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
            .pngsave(path.c_str(), vips::VImage::option()->set("compression", 1));
        photos.push_back(path);
    }
    Recipe fit;
    fit.format = FileFormat::jpeg;
    fit.sizeTarget = ClosedRange::make(1, 300000);
    // A first fit loads what the libraries load once.
    const auto first = run(renderer().render({photos.front()}, fit, {}));
    ASSERT_TRUE(std::holds_alternative<std::vector<OutputFile>>(first));

    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    if (!clear) GTEST_SKIP() << "the peak resident memory cannot be reset here";
    const long before = measure::statusKilobytes("VmRSS");
    const auto fitted = run(renderer().render(photos, fit, {}));
    const long peak = measure::statusKilobytes("VmHWM");
    const long after = measure::statusKilobytes("VmRSS");
    const auto* outputs = std::get_if<std::vector<OutputFile>>(&fitted);
    ASSERT_TRUE(outputs) << fitted.index();
    ASSERT_EQ(outputs->size(), photos.size());
    ASSERT_GT(peak - before, 80 * 1024) << "the pictures took too little memory to tell";
    EXPECT_LT(after - before, 16 * 1024) << "KiB kept after the work ended, of " << peak - before << " at the peak";
}

// Entries deflated ahead on every core fill the heap with their streams; once
// the archive is made they go back to the system as pictures' memory does.
TEST_F(EngineCallsTest, MemoryOfAZipIsGivenBackWhenItIsMade) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer keeps a heap of its own";
#endif
    std::vector<ReadyFile> ready;
    std::string bytes(6 << 20, '\0');
    for (int index = 0; index < 12; ++index) {
        // Bytes deflate cannot shrink, different in every file.
        unsigned state = 2463534242u + static_cast<unsigned>(index);
        for (char& byte : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<char>(state);
        }
        const auto path = place_ / "in" / ("part-" + std::to_string(index) + ".bin");
        writeFile(path, bytes);
        ready.push_back({path.filename().string(), path, false});
    }
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    if (!clear) GTEST_SKIP() << "the peak resident memory cannot be reset here";
    const long before = measure::statusKilobytes("VmRSS");
    const auto result = run(renderer().zip(ready, "parts"));
    const long peak = measure::statusKilobytes("VmHWM");
    const long after = measure::statusKilobytes("VmRSS");
    ASSERT_TRUE(std::holds_alternative<OutputFile>(result)) << result.index();
    ASSERT_GT(peak - before, 32 * 1024) << "the archive took too little memory to tell";
    EXPECT_LT(after - before, 8 * 1024) << "KiB kept after the archive was made, of " << peak - before
                                        << " at the peak";
}

// A ZIP of 3,000 photos as they were checked, under the soft limit of 1,024 open files a desktop
// session commonly gives: each photo is held open only while its entry is made.
TEST_F(EngineCallsTest, ZipOfThousandsOfCheckedPhotosUnderADesktopsOpenFilesLimit) {
    std::filesystem::create_directories(place_ / "in");
    const vips::VImage tiny = (vips::VImage::black(16, 12, vips::VImage::option()->set("bands", 3)) + 90)
                                  .cast(VIPS_FORMAT_UCHAR);
    const std::string photo = [&] {
        void* bytes = nullptr;
        std::size_t size = 0;
        tiny.write_to_buffer(".jpg", &bytes, &size);
        std::string made(static_cast<const char*>(bytes), size);
        g_free(bytes);
        return made;
    }();
    std::vector<ReadyFile> ready;
    for (int index = 0; index < 3000; ++index) {
        char name[16];
        std::snprintf(name, sizeof name, "m%05d.jpg", index);
        const std::filesystem::path file = place_ / "in" / name;
        writeFile(file, photo);
        ready.push_back({name, file, true, currentStamp(file)});
    }
    RenderResult<OutputFile> result = Cancelled{};
    {
        const testing::ScopedOpenFilesLimit limit(testing::desktopOpenFilesLimit);
        ASSERT_TRUE(limit.held());
        result = run(renderer().zip(ready, "Photos"));
    }
    if (const auto* failure = std::get_if<RenderFailure>(&result)) {
        ASSERT_FALSE(failure->failures.empty());
        FAIL() << failure->failures.size() << " failed, the first: " << failure->failures.front().message();
    }
    const auto* archive = std::get_if<OutputFile>(&result);
    ASSERT_TRUE(archive);
    const auto tested = testing::runCommand("unzip -tqq " + testing::quoted(archive->location));
    EXPECT_EQ(tested.status, 0) << tested.output;
    runToEnd(renderer().discard({*archive}));
}

TEST_F(EngineCallsTest, ZipOfAMissingFileFailsWithThatFile) {
    const std::vector<ReadyFile> ready{{"gone.jpg", place_ / "gone.jpg", false}};
    const auto result = run(renderer().zip(ready, "bundle"));
    const auto* failure = std::get_if<RenderFailure>(&result);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->outputs.empty());
    ASSERT_EQ(failure->failures.size(), 1u);
    EXPECT_EQ(failure->failures[0].file, ready[0].location);
}

// How another program on the person's desktop writes one of their files: cut and written whole
// again in place, written beside it and put in its place, cut and half written and held there
// (the file stands still, half written) until it is let go on, or only its access time or mode
// changed, which changes no byte of it.
enum class Writing { inPlace, replaced, halfWritten, accessTime, mode };

std::string nameOf(Writing writing) {
    switch (writing) {
        case Writing::inPlace: return "written in place";
        case Writing::replaced: return "replaced";
        case Writing::halfWritten: return "half written";
        case Writing::accessTime: return "read (access time)";
        case Writing::mode: return "made private (mode)";
    }
    return "?";
}

// The writing as the script below is told it.
std::string argumentOf(Writing writing) {
    switch (writing) {
        case Writing::inPlace: return "inPlace";
        case Writing::replaced: return "replaced";
        case Writing::halfWritten: return "halfWritten";
        case Writing::accessTime: return "accessTime";
        case Writing::mode: return "mode";
    }
    return "?";
}

constexpr std::string_view writerScript = R"(import os, sys, time
how, source, target, mark = sys.argv[1:5]
data = open(source, 'rb').read()
if how == 'inPlace':
    with open(target, 'r+b') as out:
        out.truncate(0)
        out.write(data)
elif how == 'replaced':
    with open(target + '.new', 'wb') as out:
        out.write(data)
    os.replace(target + '.new', target)
elif how == 'halfWritten':
    with open(target, 'r+b') as out:
        out.truncate(0)
        out.write(data[:len(data) // 2])
        out.flush()
        open(mark + '.half', 'w').close()
        while not os.path.exists(mark + '.go'):
            time.sleep(0.02)
        out.write(data[len(data) // 2:])
elif how == 'accessTime':
    status = os.stat(target)
    os.utime(target, ns=(status.st_atime_ns + 5000000000, status.st_mtime_ns))
elif how == 'mode':
    os.chmod(target, 0o600)
open(mark + '.done', 'w').close()
)";

// Waits for the event itself, as long as a loaded machine may take.
bool waitFor(const std::function<bool()>& happened) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!happened()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A real second program (python) writing `file` from `from` as `writing` says. It returns once
// the program is done, or, for a half-written file, once the first half is written: the program
// then waits for `letGoOn`.
class AnotherProgram {
public:
    explicit AnotherProgram(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::ofstream(folder_ / "writer.py") << writerScript;
    }
    ~AnotherProgram() { letGoOn(); }
    AnotherProgram(const AnotherProgram&) = delete;
    AnotherProgram& operator=(const AnotherProgram&) = delete;

    void writes(Writing writing, const std::filesystem::path& from, const std::filesystem::path& file) {
        mark_ = folder_ / ("writing-" + std::to_string(++count_));
        const std::string command = testing::python() + " " + testing::quoted(folder_ / "writer.py") + " " +
                                    argumentOf(writing) + " " + testing::quoted(from) + " " + testing::quoted(file) +
                                    " " + testing::quoted(mark_);
        const bool holds = writing == Writing::halfWritten;
        const testing::CommandResult started = testing::runCommand(command + (holds ? " >/dev/null 2>&1 &" : ""));
        ASSERT_EQ(started.status, 0) << started.output;
        const std::string reached = mark_.string() + (holds ? ".half" : ".done");
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(reached); })) << "the other program never wrote";
        holding_ = holds;
    }

    // A half-written file is written to its end.
    void letGoOn() {
        if (!holding_) return;
        holding_ = false;
        std::ofstream(mark_.string() + ".go").close();
        EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(mark_.string() + ".done"); }));
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path mark_;
    int count_ = 0;
    bool holding_ = false;
};

// The real engines, with a moment let in just before they read the files: after the renderer
// has looked at them, before the engines open them. Another program writes there.
class EnginesWithAMomentBeforeReading final : public PreviewRenderer::Images,
                                              public PreviewRenderer::PDFs,
                                              public PreviewRenderer::Zips {
public:
    explicit EnginesWithAMomentBeforeReading(const std::filesystem::path& root)
        : images_(ImageEngine(root)), pdfs_(PDFEngine(root)), zips_(ZipEngine(root)) {}

    std::variant<FileFacts, FileFailure> facts(const std::filesystem::path& file) const override {
        return pdfs_.facts(file);
    }
    RenderResult<std::vector<OutputFile>> render(const std::vector<std::filesystem::path>& files, const Recipe& recipe,
                                                 std::stop_token stop) const override {
        moment();
        const bool toPDF = recipe.format == FileFormat::pdf || recipe.pdf.pages.has_value();
        return toPDF ? pdfs_.render(files, recipe, std::move(stop)) : images_.render(files, recipe, std::move(stop));
    }
    RenderResult<OutputFile> render(const std::vector<ZipEngine::Entry>& entries, std::string_view archiveName,
                                    std::stop_token stop) const override {
        moment();
        return zips_.render(entries, archiveName, std::move(stop));
    }

    mutable std::function<void()> beforeReading;

private:
    void moment() const {
        if (beforeReading) std::exchange(beforeReading, nullptr)();
    }

    FileEngineCalls<ImageEngine> images_;
    FileEngineCalls<PDFEngine> pdfs_;
    ZipEngineCalls zips_;
};

// What is made of one original as it was checked: a converted picture, one PDF of it, or a ZIP
// that holds it as it is.
enum class Making { converted, intoOnePDF, bundled };

std::string nameOf(Making making) {
    switch (making) {
        case Making::converted: return "converted";
        case Making::intoOnePDF: return "made into one PDF";
        case Making::bundled: return "bundled as it is";
    }
    return "?";
}

class ChangedOriginals : public EngineCallsTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(place_ / "in");
        std::filesystem::create_directories(place_ / "other");
        savePNG(original_, 640, 480, 1);
        savePNG(otherVersion_, 900, 700, 2);
        ASSERT_NE(std::filesystem::file_size(original_), std::filesystem::file_size(otherVersion_));
    }

    static void savePNG(const std::filesystem::path& file, int width, int height, int seed) {
        vips::VImage noise = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("seed", seed));
        noise.bandjoin({noise.rot180(), noise.flip(VIPS_DIRECTION_HORIZONTAL)})
            .cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
            .pngsave(file.c_str());
    }

    PreviewRenderer renderer() const {
        PreviewRenderer::Parts parts;
        parts.outputRoot = root_;
        parts.images = engines_;
        parts.pdfs = engines_;
        parts.zips = engines_;
        parts.thumbnails = std::make_shared<EngineThumbnails>();
        return PreviewRenderer(std::move(parts));
    }

    // What is made of the original, told the version of it that was checked.
    std::variant<std::vector<OutputFile>, RenderFailure, Cancelled> make(Making making, const FileStamp& checked) {
        if (making == Making::bundled) {
            const std::vector<ReadyFile> ready{{"photo.png", original_, true, checked}};
            const auto zipped = run(renderer().zip(ready, "photos"));
            if (const auto* archive = std::get_if<OutputFile>(&zipped)) return std::vector<OutputFile>{*archive};
            if (const auto* failure = std::get_if<RenderFailure>(&zipped)) return *failure;
            return Cancelled{};
        }
        Recipe recipe;
        recipe.format = making == Making::converted ? FileFormat::jpeg : FileFormat::pdf;
        if (making == Making::intoOnePDF) recipe.pdf.pages = Recipe::PDFOptions::PageJob::merge();
        return run(renderer().render({original_}, recipe, {{original_, checked}}));
    }

    void discardWhatWasMade(const std::variant<std::vector<OutputFile>, RenderFailure, Cancelled>& made) {
        if (const auto* outputs = std::get_if<std::vector<OutputFile>>(&made)) runToEnd(renderer().discard(*outputs));
    }

    bool leftNothing() const { return !std::filesystem::exists(root_) || std::filesystem::is_empty(root_); }

    // The changed original failed and nothing made of it is left; the failure, or none when a copy
    // was made after all (which is then deleted).
    const RenderFailure* expectNothingMade(
        const std::variant<std::vector<OutputFile>, RenderFailure, Cancelled>& made) {
        const auto* failure = std::get_if<RenderFailure>(&made);
        if (!failure) {
            ADD_FAILURE() << "made of the file as it is now";
            discardWhatWasMade(made);
            return nullptr;
        }
        EXPECT_EQ(failure->failures, (std::vector<FileFailure>{{original_, FileFailureReason::changedSinceChecked()}}));
        EXPECT_TRUE(failure->outputs.empty());
        EXPECT_TRUE(leftNothing());
        return failure;
    }
    // The failure points into `made`, which must outlive it.
    const RenderFailure* expectNothingMade(std::variant<std::vector<OutputFile>, RenderFailure, Cancelled>&&) = delete;

    std::filesystem::path original_ = place_ / "in" / "photo.png";
    std::filesystem::path otherVersion_ = place_ / "other" / "photo.png";
    std::shared_ptr<EnginesWithAMomentBeforeReading> engines_ = std::make_shared<EnginesWithAMomentBeforeReading>(
        root_);
    AnotherProgram otherProgram_{place_.path()};
};

// Between the check (its facts were read) and the render another program writes the original: no
// copy is made of it as it is now, whatever is made of it, and nothing is left behind.
TEST_F(ChangedOriginals, AFileWrittenAfterItWasCheckedIsNeverMadeIntoACopy) {
    for (const Making making : {Making::converted, Making::intoOnePDF, Making::bundled}) {
        for (const Writing writing : {Writing::inPlace, Writing::replaced}) {
            SCOPED_TRACE(nameOf(making) + ", " + nameOf(writing));
            savePNG(original_, 640, 480, 1);
            const FileFacts facts = run(renderer().facts(original_));
            ASSERT_TRUE(facts.stamp);
            otherProgram_.writes(writing, otherVersion_, original_);

            const auto made = make(making, *facts.stamp);
            const RenderFailure* failure = expectNothingMade(made);
            if (!failure) continue;
            EXPECT_EQ(failure->failures.front().message(),
                      "\u201Cphoto.png\u201D changed after Vandrel checked it, so nothing was made from it. Vandrel "
                      "has checked it again: look at what it shows now.");
        }
    }
}

// The renderer has found the original to be the version checked, and another program writes it
// before the engines read it: whole (the engines could make a copy of the new version) or half
// (it stands still, half written, as the engines read it). No copy is kept.
TEST_F(ChangedOriginals, AFileWrittenWhileItIsReadIsNeverMadeIntoACopy) {
    for (const Making making : {Making::converted, Making::intoOnePDF, Making::bundled}) {
        for (const Writing writing : {Writing::inPlace, Writing::halfWritten}) {
            SCOPED_TRACE(nameOf(making) + ", " + nameOf(writing));
            savePNG(original_, 640, 480, 1);
            const FileFacts facts = run(renderer().facts(original_));
            ASSERT_TRUE(facts.stamp);
            engines_->beforeReading = [&] { otherProgram_.writes(writing, otherVersion_, original_); };

            const auto made = make(making, *facts.stamp);
            otherProgram_.letGoOn();
            expectNothingMade(made);
        }
    }
}

// Reading a file or changing its mode changes none of its bytes: the copy is made.
TEST_F(ChangedOriginals, AChangeOfAccessTimeOrModeAloneStillMakesTheCopy) {
    for (const Making making : {Making::converted, Making::intoOnePDF, Making::bundled}) {
        for (const Writing writing : {Writing::accessTime, Writing::mode}) {
            SCOPED_TRACE(nameOf(making) + ", " + nameOf(writing));
            savePNG(original_, 640, 480, 1);
            const FileFacts facts = run(renderer().facts(original_));
            ASSERT_TRUE(facts.stamp);
            otherProgram_.writes(writing, otherVersion_, original_);
            engines_->beforeReading = [&] { otherProgram_.writes(writing, otherVersion_, original_); };

            const auto made = make(making, *facts.stamp);
            const auto* outputs = std::get_if<std::vector<OutputFile>>(&made);
            ASSERT_TRUE(outputs) << made.index();
            ASSERT_EQ(outputs->size(), 1u);
            runToEnd(renderer().discard(*outputs));
            std::filesystem::permissions(original_,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        }
    }
}

// A picture of one colour; orientation is the EXIF code stored with it.
void savePicture(const std::filesystem::path& file, int width, int height, int orientation = 1) {
    vips::VImage picture = vips::VImage::black(width, height).new_from_image({200.0, 40.0, 40.0});
    picture = picture.cast(VIPS_FORMAT_UCHAR)
                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (orientation != 1) picture.set("orientation", orientation);
    picture.write_to_file(file.c_str());
}

TEST_F(EngineCallsTest, ThumbnailsOfRealFilesStayWithinTheBound) {
    std::filesystem::create_directories(place_ / "in");
    savePicture(place_ / "in" / "big.jpg", 6000, 4000);
    savePicture(place_ / "in" / "photo.heic", 640, 480);
    savePicture(place_ / "in" / "turned.jpg", 600, 300, 6);
    savePicture(place_ / "in" / "small.png", 40, 20);

    struct Case {
        const char* name;
        std::int64_t width;
        std::int64_t height;
    };
    const Case cases[] = {
        {"big.jpg", 132, 88},
        {"photo.heic", 132, 99},
        {"turned.jpg", 66, 132},  // stored wide, shown tall
        {"small.png", 40, 20},    // never enlarged
    };
    for (const Case& c : cases) {
        const auto thumbnail = run(renderer().thumbnail(place_ / "in" / c.name));
        ASSERT_TRUE(thumbnail) << c.name;
        EXPECT_EQ(thumbnail->width(), c.width) << c.name;
        EXPECT_EQ(thumbnail->height(), c.height) << c.name;
        const auto middle = thumbnail->pixel(thumbnail->width() / 2, thumbnail->height() / 2);
        EXPECT_NEAR(middle[0], 200, 12) << c.name;
        EXPECT_NEAR(middle[1], 40, 12) << c.name;
        EXPECT_EQ(middle[3], 255) << c.name;
    }
}

TEST_F(EngineCallsTest, APDFThumbnailIsItsFirstPageOnWhite) {
    // A wide page, drawn black, in a file named like a picture.
    const std::string content = "0 0 0 rg 0 0 200 100 re f";
    const std::string pdf = testing::pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    });
    writeFile(place_ / "in" / "scan.jpg", pdf);

    const auto thumbnail = run(renderer().thumbnail(place_ / "in" / "scan.jpg"));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 132);
    EXPECT_EQ(thumbnail->height(), 132);
    EXPECT_EQ(thumbnail->pixel(66, 4), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_LT(thumbnail->pixel(66, 66)[0], 40);
}

TEST_F(EngineCallsTest, NoThumbnailOfADamagedFile) {
    std::filesystem::create_directories(place_ / "in");
    savePicture(place_ / "in" / "whole.jpg", 300, 200);
    std::string bytes = testing::readFile(place_ / "in" / "whole.jpg");
    writeFile(place_ / "in" / "cut.jpg", bytes.substr(0, bytes.size() / 3));
    writeFile(place_ / "in" / "noise.png", "\x89PNG\r\n\x1a\n not really");
    writeFile(place_ / "in" / "text.txt", "hello");
    for (const char* name : {"cut.jpg", "noise.png", "text.txt"}) {
        EXPECT_FALSE(run(renderer().thumbnail(place_ / "in" / name))) << name;
    }
}

}  // namespace
}  // namespace vandrel
