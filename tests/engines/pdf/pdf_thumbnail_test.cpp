/*
 * Checks the drawing of a PDF's first page into a square picture. Small PDFs are built from text,
 * drawn at 132 pixels and probed at single pixels to see where the dark page ends and the white
 * surround begins. The later tests expect no picture from files that cannot be drawn or are
 * locked.
 */
#include "engines/pdf/pdf_thumbnail.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/file_io.h"
#include "tests/support/pdf_bytes.h"
#include "engines/pdf/pdf_document.h"

namespace vandrel {
namespace {

using testing::TempFolder;
using testing::writeFile;

// A one-page PDF with correct cross-reference offsets, whose page draws
// `content` inside `mediaBox`.
std::string onePagePDF(const std::string& mediaBox, const std::string& content, int rotate = 0) {
    // Objects are numbered by their place in this list, starting at 1, so the references 2 0 R to
    // 4 0 R hold only while the order stays. Length counts the content alone, without the line
    // break before endstream.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Rotate " + std::to_string(rotate) +
            " /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    return testing::pdfOfObjects(objects);
}

class PDFThumbnailTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so every drawing finds the libraries
    // initialised.
    static void SetUpTestSuite() { initPDFLibraries(); }
};

bool isWhite(const Image& image, int x, int y) {
    return image.pixel(x, y) == std::array<std::uint8_t, 4>{255, 255, 255, 255};
}

// Leaves some room for rendering differences in colour, but the pixel must be fully opaque.
bool isDark(const Image& image, int x, int y) {
    const auto p = image.pixel(x, y);
    return p[0] < 40 && p[1] < 40 && p[2] < 40 && p[3] == 255;
}

TEST_F(PDFThumbnailTest, ALandscapePageIsLetterboxedOnWhite) {
    TempFolder folder;
    writeFile(folder / "wide.pdf", onePagePDF("0 0 200 100", "0 0 0 rg 0 0 200 100 re f"));
    // 200 by 100 is scaled by 132 / 200 = 0.66 to 132 by 66. That leaves 33 white rows above and
    // 33 below, and the probes at 5 and 126 fall inside them.
    const auto image = drawFirstPDFPage(folder / "wide.pdf", 132);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 132);
    EXPECT_EQ(image->height(), 132);
    EXPECT_TRUE(isWhite(*image, 66, 5));    // band above the page
    EXPECT_TRUE(isWhite(*image, 66, 126));  // band below
    EXPECT_TRUE(isDark(*image, 5, 66));     // the page spans the whole width
    EXPECT_TRUE(isDark(*image, 126, 66));
}

TEST_F(PDFThumbnailTest, ASmallPageIsCentredAtItsOwnSizeNeverEnlarged) {
    TempFolder folder;
    writeFile(folder / "small.pdf", onePagePDF("0 0 40 20", "0 0 0 rg 0 0 40 20 re f"));
    const auto image = drawFirstPDFPage(folder / "small.pdf", 132);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 132);
    EXPECT_EQ(image->height(), 132);
    // 40 by 20 pixels from (46, 56) to (86, 76).
    EXPECT_TRUE(isDark(*image, 48, 58));
    // The margins are (132 - 40) / 2 = 46 and (132 - 20) / 2 = 56. The dark probes lie about two
    // pixels inside the edges and the white ones about three outside, so slight blending at an
    // edge does not matter.
    EXPECT_TRUE(isDark(*image, 84, 74));
    EXPECT_TRUE(isWhite(*image, 43, 66));
    EXPECT_TRUE(isWhite(*image, 89, 66));
    EXPECT_TRUE(isWhite(*image, 66, 53));
    EXPECT_TRUE(isWhite(*image, 66, 79));
}

TEST_F(PDFThumbnailTest, APageTurnedByItsRotationIsDrawnUpright) {
    TempFolder folder;
    // A wide page turned a quarter: shown tall, so the white bands are at the sides.
    writeFile(folder / "turned.pdf", onePagePDF("0 0 200 100", "0 0 0 rg 0 0 200 100 re f", 90));
    // Turned, the page becomes 66 by 132 and covers columns 33 to 98.
    const auto image = drawFirstPDFPage(folder / "turned.pdf", 132);
    ASSERT_TRUE(image);
    EXPECT_TRUE(isWhite(*image, 5, 66));
    EXPECT_TRUE(isWhite(*image, 126, 66));
    EXPECT_TRUE(isDark(*image, 66, 5));
}

TEST_F(PDFThumbnailTest, AnEmptyPageIsAllWhite) {
    TempFolder folder;
    writeFile(folder / "blank.pdf", onePagePDF("0 0 612 792", ""));
    const auto image = drawFirstPDFPage(folder / "blank.pdf", 132);
    ASSERT_TRUE(image);
    // Samples an 11 by 11 grid. The page shrinks to 102 by 132, so the grid covers both the page
    // and the bands beside it.
    for (int y = 0; y < 132; y += 13) {
        for (int x = 0; x < 132; x += 13) EXPECT_TRUE(isWhite(*image, x, y)) << x << "," << y;
    }
}

TEST_F(PDFThumbnailTest, NoPictureForWhatCannotBeDrawn) {
    TempFolder folder;
    // The page box has no width, so there is nothing to scale.
    writeFile(folder / "flat.pdf", onePagePDF("0 0 0 100", "0 0 0 rg 0 0 10 10 re f"));
    writeFile(folder / "broken.pdf", "%PDF-1.4\nnothing else");
    writeFile(folder / "text.pdf", "just text");
    // Opening a pipe for reading normally waits for a writer, and none ever comes. The call has to
    // refuse it without blocking, or the test would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
    for (const char* name : {"flat.pdf", "broken.pdf", "text.pdf", "pipe.pdf", "missing.pdf"}) {
        EXPECT_FALSE(drawFirstPDFPage(folder / name, 132)) << name;
    }
    // A folder is refused as well, although the path exists.
    EXPECT_FALSE(drawFirstPDFPage(folder.path(), 132));
}

TEST_F(PDFThumbnailTest, ALockedPDFHasNoPicture) {
    TempFolder folder;
    writeFile(folder / "open.pdf", onePagePDF("0 0 200 100", "0 0 0 rg 0 0 200 100 re f"));
    // The first password is the one needed to open the file, so it cannot be read without it.
    const std::string command = "qpdf --encrypt secret owner 256 -- '" + (folder / "open.pdf").string() + "' '" +
                                (folder / "locked.pdf").string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "qpdf is needed to lock a PDF";
    // Drawing the unlocked copy first shows that the lock alone makes the second call fail.
    EXPECT_TRUE(drawFirstPDFPage(folder / "open.pdf", 132));
    EXPECT_FALSE(drawFirstPDFPage(folder / "locked.pdf", 132));
}

}  // namespace
}  // namespace vandrel
