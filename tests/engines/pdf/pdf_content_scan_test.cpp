/*
 * Builds small PDFs in memory, runs the content scan and the drawing cost count on them, and
 * compares the results with numbers worked out by hand. The scan tests mostly write a file and
 * read it back, which also covers opening it; the cost tests hand the in-memory document straight
 * to the counter. The scan reports picture resolution, operator counts and page count, while the
 * cost decides whether a page may be drawn at all. Hostile shapes such as loops, repeated forms
 * and huge declared sizes must be refused by counting alone.
 */
#include "engines/pdf/pdf_content_scan.h"

#include "engines/pdf/pdf_document.h"
#include "tests/engines/pdf/pdf_fixtures.h"
#include "tests/support/generated_text.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vandrel {
namespace {

using testing::PDFFixture;
using testing::TempFolder;

// One row of the resolution table. An absent `dpi` means the scan must report no resolution, which
// is separate from `mayHoldPictures`: a page can hold a picture that cannot be measured, as the
// zero-width row shows.
struct PictureCase {
    const char* name;
    std::vector<std::string> pages;  // content of each page; /A is 3000 x 2000, /B 1000 x 1000, /C 1000 x 1000
    std::optional<double> dpi;
    bool mayHoldPictures;
};

class PDFContentScanTest : public ::testing::Test {
protected:
    // Every page gets the same four XObjects under the same names, so a row chooses what is drawn
    // purely by its content string. The names are given here without the slash that the content
    // streams use. Each call overwrites scan.pdf, which is fine because the returned scan is
    // checked before the next call.
    std::optional<PDFContentScan> scanPages(const std::vector<std::string>& contents) {
        PDFFixture pdf;
        QPDFObjectHandle a = pdf.imageXObject(3000, 2000);
        QPDFObjectHandle b = pdf.imageXObject(1000, 1000);
        QPDFObjectHandle c = pdf.imageXObject(1000, 1000);
        QPDFObjectHandle form = pdf.formXObject("0 0 m 10 10 l S");
        for (const std::string& content : contents) {
            pdf.addPage(content, 612, 792, {{"A", a}, {"B", b}, {"C", c}, {"Form", form}});
        }
        const auto file = folder.file("scan.pdf");
        pdf.write(file);
        return PDFContentScan::scan(file);
    }

    // GoogleTest builds a new fixture object for each test, so tests do not see each other's
    // files; the rows of one table do share this folder.
    TempFolder folder;
};

TEST_F(PDFContentScanTest, MeasuresTheLargestPictureAlongItsDrawnWidth) {
    // Resolution is pixels divided by drawn inches, at 72 points to the inch. /A is 3000 pixels
    // wide, so 720 points (10 inches) gives 300 dpi, and the extra half scale makes it 5 inches
    // and 600 dpi. The rotated row has a = 0 and b = 720, so the width is hypot(0, 720) = 720.
    // "Area" means pixels, not paper: /B and /C both have 1,000,000 pixels, so the first stays
    // with 1000 / 10 = 100 dpi although it is drawn larger than /C, which would give 200.
    const PictureCase cases[] = {
        {"no pictures", {"0 0 m 10 10 l S"}, std::nullopt, false},
        {"forms only", {"/Form Do"}, std::nullopt, true},
        {"300 dpi", {"720 0 0 480 0 0 cm /A Do"}, 300.0, true},
        {"saved half scale", {"q 0.5 0 0 0.5 0 0 cm 720 0 0 480 0 0 cm /A Do Q"}, 600.0, true},
        {"restored after Q", {"q 0.5 0 0 0.5 0 0 cm Q 720 0 0 480 0 0 cm /A Do"}, 300.0, true},
        {"Q without q", {"Q Q 720 0 0 480 0 0 cm /A Do"}, 300.0, true},
        {"larger area wins when first", {"q 720 0 0 480 0 0 cm /A Do Q q 36 0 0 36 0 0 cm /B Do Q"}, 300.0, true},
        {"larger area wins when second", {"q 36 0 0 36 0 0 cm /B Do Q q 720 0 0 480 0 0 cm /A Do Q"}, 300.0, true},
        {"equal areas keep the first", {"q 720 0 0 720 0 0 cm /B Do Q q 360 0 0 360 0 0 cm /C Do Q"}, 100.0, true},
        {"zero width not measured", {"0 0 0 480 0 0 cm /A Do"}, std::nullopt, true},
        {"rotated drawing measured by hypot", {"0 720 -480 0 0 0 cm /A Do"}, 300.0, true},
        {"matrix starts afresh per page", {"2 0 0 2 0 0 cm", "720 0 0 480 0 0 cm /A Do"}, 300.0, true},
        {"missing cm operand ignored", {"0 0 480 0 0 cm 720 0 0 480 0 0 cm /A Do"}, 300.0, true},
        {"unknown xobject ignored", {"/Nothing Do"}, std::nullopt, false},
        {"non-name Do operand ignored", {"(A) Do"}, std::nullopt, false},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scan = scanPages(c.pages);
        ASSERT_TRUE(scan.has_value());
        EXPECT_EQ(scan->mayHoldPictures, c.mayHoldPictures);
        // Comparing presence first, and stopping on a mismatch, keeps the dereference below from
        // touching an empty optional.
        ASSERT_EQ(scan->pictureDPI.has_value(), c.dpi.has_value());
        if (c.dpi) {
            // The value comes out of matrix products and a division, so a tiny tolerance is
            // allowed instead of exact equality.
            EXPECT_NEAR(*scan->pictureDPI, *c.dpi, 1e-9);
        }
        EXPECT_EQ(scan->pages, static_cast<std::int64_t>(c.pages.size()));
    }
}

TEST_F(PDFContentScanTest, CountsPathAndTextOperatorsOverAllPages) {
    // The first page counts six path operators: m, l, c, v, y and re. Closing with h and painting
    // with S add nothing, and the m on the second page makes seven. Text counts the four showing
    // operators Tj, TJ, ' and ", but not BT, Tf or ET.
    const auto scan = scanPages({
        "0 0 m 10 10 l 1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y 0 0 5 5 re h S",
        "BT /F1 12 Tf (a) Tj [(b) 5 (c)] TJ (d) ' 1 2 (e) \" ET 0 0 m",
    });
    ASSERT_TRUE(scan.has_value());
    EXPECT_EQ(scan->pathOperators, 7);
    EXPECT_EQ(scan->textOperators, 4);
    EXPECT_EQ(scan->pages, 2);
}

TEST_F(PDFContentScanTest, InlinePictureMayHoldPicturesButIsNotMeasured) {
    // The bytes between ID and EI are picture data, never operators, even
    // when they spell one.
    const auto scan = scanPages({"q 720 0 0 480 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID m l Tj\nEI Q 0 0 m"});
    // If the picture bytes were read as content, their m and l would raise the path count to 3 and
    // their Tj would give one text operator. The single path operator expected is the m after Q,
    // which also proves that reading resumes correctly after EI.
    ASSERT_TRUE(scan.has_value());
    EXPECT_TRUE(scan->mayHoldPictures);
    EXPECT_FALSE(scan->pictureDPI.has_value());
    EXPECT_EQ(scan->pathOperators, 1);
    EXPECT_EQ(scan->textOperators, 0);
}

TEST_F(PDFContentScanTest, PageThatCannotBeParsedCountsNothing) {
    // The stray closing parenthesis breaks the first page after two path operators and before a
    // picture. Both sides of the break must be dropped: the count of 1 comes from the second page
    // alone, and no picture is reported. The broken page still counts as a page.
    const auto scan = scanPages({"0 0 m 10 10 l ) /A Do", "0 0 m"});
    ASSERT_TRUE(scan.has_value());
    EXPECT_EQ(scan->pathOperators, 1);
    EXPECT_FALSE(scan->mayHoldPictures);
    EXPECT_EQ(scan->pages, 2);
}

TEST_F(PDFContentScanTest, PictureWhoseAreaOverflowsIsNotMeasured) {
    PDFFixture pdf;
    // The width is 2^62, so width times height is 2^64, one more than the largest unsigned 64-bit
    // number. An unchecked product would wrap to 0. The picture is still known to exist, so only
    // its resolution is left out.
    QPDFObjectHandle huge = pdf.imageXObject(4611686018427387904LL, 4);
    pdf.addPage("720 0 0 480 0 0 cm /H Do", 612, 792, {{"H", huge}});
    pdf.write(folder.file("huge.pdf"));
    const auto scan = PDFContentScan::scan(folder.file("huge.pdf"));
    ASSERT_TRUE(scan.has_value());
    EXPECT_TRUE(scan->mayHoldPictures);
    EXPECT_FALSE(scan->pictureDPI.has_value());
}

TEST_F(PDFContentScanTest, ContentSplitOverSeveralStreamsIsReadAsOne) {
    PDFFixture pdf;
    QPDFObjectHandle a = pdf.imageXObject(3000, 2000);
    // The save and the matrix are in the first stream, the drawing in the second. The PDF format
    // treats an array of content streams as one, so the matrix must carry over; started afresh, /A
    // would be one point wide and its resolution 216000 instead of 300 dpi.
    QPDFObjectHandle page = pdf.addPage("q 720 0 0 480 0 0 cm", 612, 792, {{"A", a}});
    QPDFObjectHandle contents = QPDFObjectHandle::newArray();
    contents.appendItem(page.getKey("/Contents"));
    contents.appendItem(pdf.qpdf().newStream("/A Do Q 0 0 m"));
    page.replaceKey("/Contents", contents);
    pdf.write(folder.file("split.pdf"));
    const auto scan = PDFContentScan::scan(folder.file("split.pdf"));
    ASSERT_TRUE(scan.has_value());
    EXPECT_EQ(scan->pictureDPI, 300.0);
    EXPECT_EQ(scan->pathOperators, 1);
}

TEST_F(PDFContentScanTest, UnreadableOrLockedFilesGiveNoScan) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the scan opens it.
    std::ofstream(folder.file("text.pdf")) << "hello, not a pdf";
    EXPECT_FALSE(PDFContentScan::scan(folder.file("text.pdf")).has_value());
    EXPECT_FALSE(PDFContentScan::scan(folder.file("missing.pdf")).has_value());
    // A folder exists but is not a file, so this covers a path that passes a plain existence
    // check.
    EXPECT_FALSE(PDFContentScan::scan(folder.path()).has_value());

    PDFFixture locked;
    locked.addPage("0 0 m");
    locked.write(folder.file("locked.pdf"), PDFFixture::Encryption::userPassword);
    EXPECT_FALSE(PDFContentScan::scan(folder.file("locked.pdf")).has_value());

    // Unlike a user password, owner restrictions do not stop a reader from opening the file, so
    // this one must be scanned like any other.
    PDFFixture restricted;
    restricted.addPage("0 0 m");
    restricted.write(folder.file("restricted.pdf"), PDFFixture::Encryption::ownerRestricted);
    const auto scan = PDFContentScan::scan(folder.file("restricted.pdf"));
    ASSERT_TRUE(scan.has_value());
    EXPECT_EQ(scan->pathOperators, 1);
}

TEST_F(PDFContentScanTest, DecodedStreamsAreBounded) {
    PDFFixture pdf;
    QPDFObjectHandle stream = pdf.qpdf().newStream();
    stream.replaceStreamData(testing::deflated(std::string(4 << 20, ' ')), "/FlateDecode"_qpdf,
                             QPDFObjectHandle::newNull());
    // The 4 MiB of spaces deflate to a few kilobytes, so the limit has to apply to the decoded
    // size. A stream over the limit gives nothing at all, not its first 1 MiB; the 8 MiB limit
    // then shows that the same stream decodes in full.
    EXPECT_FALSE(readStreamData(stream, 1 << 20).has_value());
    const auto whole = readStreamData(stream, 8 << 20);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), std::size_t{4} << 20);
}

// One row of the cost table. When `cost` is absent the counter may either give up or return a
// cost, but a returned cost must be over the limits. `drawable` is checked in both cases.
struct CostCase {
    const char* name;
    // /Small is 100 x 100, /Huge 65535 x 65535, /Form draws /Small twice with
    // its own resources, /Borrowing draws /Small once with those of the page.
    std::string content;
    std::optional<PDFDrawingCost> cost;  // absent: not counted
    bool drawable;
};

TEST_F(PDFContentScanTest, DrawingCostIsCountedBeforeAnyDrawing) {
    const std::string triangleClip = "q 0 0 m 10 0 l 0 10 l h W n ";
    // The values are, in order: deepest nesting, operators, path parts copied by saves under a
    // clip, picture pixels, content bytes and form uses. Each triangle clip has four parts (m, l,
    // l, h), so the three saves copy 0 + 4 + 8 = 12. Bytes are the page's string plus one, so 3 *
    // 28 + 1 = 85. Two uses of /Form give 2 + 2 * 2 = 6 operators and 4 * 10000 pixels, and a form
    // adds one level of nesting. The 900 larger clips nest less deeply than the 1001 saves but
    // copy 8 * (0 + 1 + ... + 899) = 3,236,400 parts.
    const CostCase cases[] = {
        {"plain path", "0 0 m 10 10 l S", PDFDrawingCost{0, 3, 0, 0, 16}, true},
        {"nesting", "q q q Q Q Q", PDFDrawingCost{3, 6, 0, 0, 12}, true},
        {"nested clips are copied with every save", testing::repeated(triangleClip, 3),
         PDFDrawingCost{3, 21, 12, 0, 85}, true},
        {"each use of a picture counts", "/Small Do /Small Do", PDFDrawingCost{0, 2, 0, 20000, 20}, true},
        {"forms count their content with every use", "/Form Do /Form Do",
         PDFDrawingCost{1, 6, 0, 40000, 18 + 2 * 19, 2}, true},
        {"forms with borrowed resources count with every use", "/Borrowing Do /Borrowing Do",
         PDFDrawingCost{1, 4, 0, 20000, 28 + 2 * 9, 2}, true},
        {"huge declared picture", "/Huge Do", std::nullopt, false},
        {"saves beyond the nesting limit", testing::repeated("q ", 1001), std::nullopt, false},
        {"nested clips beyond the copy limit",
         testing::repeated("q 0 0 m 9 0 l 9 9 l 5 5 l 1 9 l 0 5 l 2 2 l h W n ", 900), std::nullopt, false},
        {"inline picture with a huge declared size", "BI /W 65535 /H 65535 /BPC 8 /CS /G ID x EI", std::nullopt, false},
        {"inline picture", "BI /W 10 /H 20 /BPC 8 /CS /G ID x EI", PDFDrawingCost{0, 3, 0, 200, 37}, true},
    };
    for (const CostCase& c : cases) {
        PDFFixture pdf;
        QPDFObjectHandle small = pdf.imageXObject(100, 100);
        QPDFObjectHandle form = pdf.formXObject("/Small Do /Small Do");
        // Giving the form its own resources makes it independent of the page. /Borrowing below is
        // left without any, so its /Small has to be found in the page's resources.
        form.getDict().replaceKey("/Resources",
                                  QPDFObjectHandle::newDictionary(
                                      {{"/XObject", QPDFObjectHandle::newDictionary({{"/Small", small}})}}));
        pdf.addPage(c.content, 612, 792,
                    {{"Small", small},
                     {"Huge", pdf.imageXObject(65535, 65535)},
                     {"Form", form},
                     {"Borrowing", pdf.formXObject("/Small Do")}});
        const auto cost = PDFDrawingCost::of(pdf.qpdf(), 0);
        if (c.cost) {
            EXPECT_EQ(cost, c.cost) << c.name;
        } else if (cost) {
            EXPECT_FALSE(cost->withinLimits()) << c.name;
        }
        EXPECT_EQ(pdfPageDrawable(pdf.qpdf(), 0), c.drawable) << c.name;
    }
}

TEST_F(PDFContentScanTest, FormsThatDrawThemselvesOrMultiplyAreNotDrawn) {
    PDFFixture pdf;
    // A form drawing itself.
    QPDFObjectHandle loop = pdf.formXObject("/Self Do");
    loop.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary(
                                                {{"/XObject", QPDFObjectHandle::newDictionary({{"/Self", loop}})}}));
    pdf.addPage("/Loop Do", 612, 792, {{"Loop", loop}});
    // Twelve levels of forms, each drawing the next ten times: 10^12 operators.
    QPDFObjectHandle level = pdf.formXObject("0 0 m");
    // Built from the bottom up: each new form names the previous one /Next in its own resources,
    // so the same name leads one level further down every time. After the loop `level` is the top
    // form.
    for (int i = 0; i < 12; ++i) {
        QPDFObjectHandle next = pdf.formXObject(testing::repeated("/Next Do ", 10));
        next.getDict().replaceKey("/Resources",
                                  QPDFObjectHandle::newDictionary(
                                      {{"/XObject", QPDFObjectHandle::newDictionary({{"/Next", level}})}}));
        level = next;
    }
    pdf.addPage("/Top Do", 612, 792, {{"Top", level}});
    pdf.addPage("0 0 m 10 10 l S");

    EXPECT_FALSE(pdfPageDrawable(pdf.qpdf(), 0));
    EXPECT_FALSE(pdfPageDrawable(pdf.qpdf(), 1));
    EXPECT_TRUE(pdfPageDrawable(pdf.qpdf(), 2));
    // The document has pages 0 to 2, so index 3 asks for a page that does not exist; the answer is
    // false.
    EXPECT_FALSE(pdfPageDrawable(pdf.qpdf(), 3));
}

TEST_F(PDFContentScanTest, FormsRepeatedBeyondWhatADrawingAffordsAreNotDrawn) {
    PDFFixture pdf;
    // A PDF comment, which costs reading time but holds no operators. The newline ends it, so that
    // content added after it, such as the m of the large form, is still read as operators.
    const std::string oneMiB = "%" + std::string((1 << 20) - 1, 'x') + "\n";
    // A form of 1 MiB drawn 300 times: a drawing reads 300 MiB of content.
    QPDFObjectHandle large = pdf.formXObject(oneMiB + "0 0 m");
    large.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    pdf.addPage(testing::repeated("/Large Do ", 300), 612, 792, {{"Large", large}});
    // Thirty levels of forms that use the page's resources, each drawing the
    // next twice, and 1 MiB at the bottom: 2^29 uses of it, in a few kilobytes.
    std::vector<std::pair<std::string, QPDFObjectHandle>> levels{{"L30", pdf.formXObject(oneMiB)}};
    for (int i = 29; i > 0; --i) {
        const std::string next = "/L" + std::to_string(i + 1) + " Do ";
        levels.emplace_back("L" + std::to_string(i), pdf.formXObject(next + next));
    }
    pdf.addPage("/L1 Do", 612, 792, levels);
    // Seventeen levels of small forms, each drawing the next twice: 131071
    // uses, far fewer operators than the operator limit.
    std::vector<std::pair<std::string, QPDFObjectHandle>> small{{"S17", pdf.formXObject("0 0 m")}};
    for (int i = 16; i > 0; --i) {
        const std::string next = "/S" + std::to_string(i + 1) + " Do ";
        small.emplace_back("S" + std::to_string(i), pdf.formXObject(next + next));
    }
    // The page draws /S1 once, and level n is used 2^(n-1) times. That makes 1 + 2 * 65535
    // operators for the page and the upper levels and 65536 for the bottom, 196607 in all, so only
    // a separate limit on form uses can refuse this page.
    pdf.addPage("/S1 Do", 612, 792, small);
    // The same forms, each drawn once.
    pdf.addPage("/Large Do /L30 Do /S17 Do", 612, 792, {{"Large", large}, levels.front(), small.front()});

    for (int page : {0, 1}) {
        const auto cost = PDFDrawingCost::of(pdf.qpdf(), page);
        ASSERT_TRUE(cost.has_value()) << page;
        EXPECT_GT(cost->contentBytes, PDFDrawingCost::contentByteLimit) << page;
        EXPECT_FALSE(cost->withinLimits()) << page;
    }
    const auto manyUses = PDFDrawingCost::of(pdf.qpdf(), 2);
    ASSERT_TRUE(manyUses.has_value());
    EXPECT_LT(manyUses->operators, PDFDrawingCost::operatorLimit);
    EXPECT_GT(manyUses->formUses, PDFDrawingCost::formUseLimit);
    EXPECT_FALSE(pdfPageDrawable(pdf.qpdf(), 2));
    EXPECT_TRUE(pdfPageDrawable(pdf.qpdf(), 3));
}

TEST_F(PDFContentScanTest, AnnotationAppearancesCountAsForms) {
    PDFFixture pdf;
    pdf.addPage("0 0 m 10 10 l S", 612, 792);
    // The page's own content is trivial, so a refusal can come only from the picture that the
    // annotation's normal appearance draws.
    QPDFObjectHandle appearance = pdf.formXObject("/Huge Do");
    appearance.getDict().replaceKey("/Resources",
                                    QPDFObjectHandle::newDictionary(
                                        {{"/XObject", QPDFObjectHandle::newDictionary(
                                                          {{"/Huge", pdf.imageXObject(65535, 65535)}})}}));
    QPDFObjectHandle annotation = "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"_qpdf;
    annotation.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", appearance}}));
    pdf.addAnnotation(0, annotation);
    EXPECT_FALSE(pdfPageDrawable(pdf.qpdf(), 0));
}

TEST_F(PDFContentScanTest, ABareSaveBombDoesNotGrowTheScan) {
    PDFFixture pdf;
    QPDFObjectHandle content = pdf.qpdf().newStream();
    content.replaceStreamData(testing::deflated(testing::repeated("q ", 1 << 20) + "720 0 0 480 0 0 cm /A Do"),
                              "/FlateDecode"_qpdf, QPDFObjectHandle::newNull());
    // The page is made empty and its content swapped afterwards, so that the stream stays deflated
    // and the million saves take little room.
    pdf.addPage("", 612, 792, {{"A", pdf.imageXObject(3000, 2000)}});
    pdf.page(0).replaceKey("/Contents", content);
    const auto scan = PDFContentScan::scan(pdf.qpdf());
    ASSERT_TRUE(scan.has_value());
    // The saves are never restored, yet the picture after them must still be measured at 300 dpi.
    // The scan and the drawing decision differ on purpose here: the page can be scanned, but its
    // nesting is far beyond the limit for drawing.
    EXPECT_EQ(scan->pictureDPI, 300.0);
    EXPECT_FALSE(pdfPageDrawable(pdf.qpdf(), 0));
}

}  // namespace
}  // namespace vandrel
