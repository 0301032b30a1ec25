#include "results/engine_calls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <vips/vips8>

#include "tests/support/file_io.h"
#include "tests/support/pdf_bytes.h"
#include "tests/support/process_status.h"
#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "platform/async/manual_executor.h"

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
    const auto converted = run(renderer().render({pictureNamedPDF}, toJPEG));
    const auto* outputs = std::get_if<std::vector<OutputFile>>(&converted);
    ASSERT_TRUE(outputs) << converted.index();
    ASSERT_EQ(outputs->size(), 1u);
    EXPECT_EQ((*outputs)[0].type, FileFormat::jpeg);
    EXPECT_EQ(run(renderer().facts((*outputs)[0].location)).format, FileFormat::jpeg);

    // Two pictures with a PDF target go to the PDF engine together: one document.
    Recipe toPDF;
    toPDF.format = FileFormat::pdf;
    toPDF.pdf.pages = Recipe::PDFOptions::PageJob::merge();
    const auto merged = run(renderer().render({png("a.png"), png("b.png")}, toPDF));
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
    const auto first = run(renderer().render({photos.front()}, fit));
    ASSERT_TRUE(std::holds_alternative<std::vector<OutputFile>>(first));

    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    if (!clear) GTEST_SKIP() << "the peak resident memory cannot be reset here";
    const long before = measure::statusKilobytes("VmRSS");
    const auto fitted = run(renderer().render(photos, fit));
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

TEST_F(EngineCallsTest, ZipOfAMissingFileFailsWithThatFile) {
    const std::vector<ReadyFile> ready{{"gone.jpg", place_ / "gone.jpg", false}};
    const auto result = run(renderer().zip(ready, "bundle"));
    const auto* failure = std::get_if<RenderFailure>(&result);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->outputs.empty());
    ASSERT_EQ(failure->failures.size(), 1u);
    EXPECT_EQ(failure->failures[0].file, ready[0].location);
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
