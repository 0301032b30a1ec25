/*
 * Checks the conversion of PDF pages into JPEG pictures that keep their text searchable, and the
 * test that decides which documents suit it. The fixture builds a source file, opens it and runs
 * the conversion into a second file, which is then examined through qpdf objects and the
 * command-line tools qpdf, pdfinfo and pdftotext. Other tests cover failure, cancellation and the
 * choice of documents by operator counts, rotation, annotations and restrictions. The last one
 * runs conversions in child processes to compare their peak memory.
 */
#include "engines/pdf/pdf_page_images.h"

#include "engines/pdf/invisible_text_font.h"
#include "engines/pdf/pdf_content_scan.h"
#include "engines/pdf/pdf_document.h"
#include "tests/engines/pdf/pdf_fixtures.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vandrel {
namespace {

using testing::PDFFixture;
using testing::TempFolder;

// A4 in points, 72 to the inch. At 150 dpi this gives 595.28 / 72 * 150 = 1240.2 by 841.89 / 72 *
// 150 = 1753.9, hence the 1240 by 1754 pixels expected below.
constexpr double a4Width = 595.28;
constexpr double a4Height = 841.89;

const std::string cyrillicLine = "Съешь же ещё этих мягких французских булок";
const std::string cjkLine = "東京都の天気は晴れです";

// Adds a line in a font with a ToUnicode map, which non-Latin text needs.
void addUnicodeLine(PDFFixture& pdf, QPDFPageObjectHelper page, InvisibleTextFont& font, const std::string& utf8,
                    double y) {
    // ICU holds the text as UTF-16, so moveIndex32 steps by whole code points and a surrogate pair
    // would count as one character.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    std::u32string codePoints;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        codePoints.push_back(static_cast<char32_t>(text.char32At(i)));
    std::string hex;
    // Each encoded byte becomes two hex digits, for example 0x4E becomes "4E". A hex string needs
    // no escaping of brackets or backslashes. The byte must be unsigned, since a negative value
    // would index before the digit table.
    for (unsigned char c : font.encode(codePoints)) {
        static constexpr char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 0xf];
    }
    // The page must already have a font dictionary in its resources, because the new font is added
    // to it under the name the content stream below selects.
    page.getObjectHandle().getKey("/Resources").getKey("/Font").replaceKey("/U", font.font());
    QPDFObjectHandle extra = pdf.qpdf().newStream("BT /U 14 Tf 72 " + std::to_string(y) + " Td <" + hex + "> Tj ET\n");
    // Passing false appends the stream after the existing content instead of putting it first.
    page.addPageContents(extra, false);
}

class PDFPageImagesTest : public ::testing::Test {
protected:
    // Builds a two-page source with one of each thing the conversion test looks for later: Latin
    // and non-Latin text, a link inside the document, a web link, an outline and document
    // information. Page numbers given to addLink and addURILink count from zero.
    std::filesystem::path richSource() {
        PDFFixture pdf;
        QPDFObjectHandle first = pdf.addTextPage({"Quarterly figures for the northern region",
                                                  "Revenue grew by 12 percent over the year (see page 2)",
                                                  "All amounts in thousands of euro"},
                                                 a4Width, a4Height);
        pdf.addTextPage({"Appendix with the detailed tables", "Contact: https://example.com/report"}, a4Width,
                        a4Height);
        InvisibleTextFont font(pdf.qpdf());
        addUnicodeLine(pdf, QPDFPageObjectHelper(first), font, cyrillicLine, 500);
        addUnicodeLine(pdf, QPDFPageObjectHelper(first), font, cjkLine, 470);
        // Called once, after the last line has been encoded and before the document is written.
        font.finish();
        pdf.addLink(0, "[72 700 300 720]", 1);
        pdf.addURILink(1, "[72 740 300 760]", "https://example.com/report");
        pdf.addOutline({"Figures", "Appendix"});
        pdf.setInfoText("Title", "Quarterly report");
        pdf.setInfoText("Author", "Ada Example");
        // Unlike title and author, this entry must not reach the output; the test searches for its
        // text.
        pdf.setInfoText("Keywords", "secret-keyword");
        const auto file = folder.file("rich.pdf");
        pdf.write(file);
        return file;
    }

    // Opens the source and hands over both the open document and its path. The outcome is returned
    // unchecked, so a test can expect success, failure or cancellation.
    Outcome<Done> write(const std::filesystem::path& source, const std::filesystem::path& output, double dpi,
                        std::stop_token stop = {}) {
        PDFOpenResult opened = openPDF(source);
        EXPECT_TRUE(opened.document);
        return PDFPageImages::write(*opened.document, source, output, dpi, 0.7, stop);
    }

    TempFolder folder;
};

TEST_F(PDFPageImagesTest, PagesBecomePicturesWithSearchableText) {
    const auto source = richSource();
    const auto output = folder.file("images.pdf");
    ASSERT_EQ(write(source, output, 150), Outcome<Done>{Done{}});

    int status = -1;
    // qpdf uses separate non-zero exit codes for errors and for mere warnings, so a status of 0
    // rules out both.
    testing::runTool("qpdf --check '" + output.string() + "'", &status);
    EXPECT_EQ(status, 0);

    PDFOpenResult opened = openPDF(output);
    ASSERT_TRUE(opened.document);
    // Refers to the document held by opened, which has to outlive the page handles taken from it.
    QPDF& pdf = *opened.document;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    for (QPDFPageObjectHelper& page : pages) {
        // Resource names are local to a page, so the picture is called P0 on both pages.
        QPDFObjectHandle picture = page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/P0");
        EXPECT_EQ(picture.getDict().getKey("/Width").getIntValue(), 1240);
        EXPECT_EQ(picture.getDict().getKey("/Height").getIntValue(), 1754);
        EXPECT_TRUE(picture.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    }

    const std::string info = testing::runTool("pdfinfo '" + output.string() + "'");
    EXPECT_NE(info.find("Quarterly report"), std::string::npos);
    EXPECT_NE(info.find("Ada Example"), std::string::npos);
    EXPECT_EQ(info.find("secret-keyword"), std::string::npos);

    // Named destinations page-0 and page-1 lead to the two pages; the links use them.
    QPDFNameTreeObjectHelper names(pdf.getRoot().getKey("/Names").getKey("/Dests"), pdf);
    for (int i = 0; i < 2; ++i) {
        QPDFObjectHandle destination;
        ASSERT_TRUE(names.findObject("page-" + std::to_string(i), destination));
        // The first item of a destination array is the page itself. Object ids are compared
        // because they tell whether both handles mean the same page.
        EXPECT_EQ(destination.getArrayItem(0).getObjGen(),
                  pages[static_cast<std::size_t>(i)].getObjectHandle().getObjGen());
    }
    // In the source this link leads from page 0 to page 1. In the output its destination is a
    // name, which resolves through the tree checked above.
    QPDFObjectHandle internal = pages[0].getObjectHandle().getKey("/Annots").getArrayItem(0);
    EXPECT_EQ(internal.getKey("/Dest").getUTF8Value(), "page-1");
    QPDFObjectHandle url = pages[1].getObjectHandle().getKey("/Annots").getArrayItem(0);
    EXPECT_EQ(url.getKey("/A").getKey("/URI").getStringValue(), "https://example.com/report");

    // Outline entries form a linked list, so the second is reached through Next. Their order
    // matches the pages they lead to.
    QPDFObjectHandle outline = pdf.getRoot().getKey("/Outlines").getKey("/First");
    EXPECT_EQ(outline.getKey("/Title").getUTF8Value(), "Figures");
    EXPECT_EQ(outline.getKey("/Dest").getUTF8Value(), "page-0");
    EXPECT_EQ(outline.getKey("/Next").getKey("/Title").getUTF8Value(), "Appendix");
    EXPECT_EQ(outline.getKey("/Next").getKey("/Dest").getUTF8Value(), "page-1");

    const std::string before = testing::runTool("pdftotext '" + source.string() + "' -");
    const std::string after = testing::runTool("pdftotext '" + output.string() + "' -");
    // White space is left out of the count, since spacing in extracted text depends on layout. The
    // loss allowed is one character in twenty, while the lines searched for below must come
    // through exactly.
    EXPECT_GE(static_cast<double>(testing::nonSpaceCharacters(after)),
              0.95 * static_cast<double>(testing::nonSpaceCharacters(before)));
    EXPECT_NE(after.find(cyrillicLine), std::string::npos) << after;
    EXPECT_NE(after.find(cjkLine), std::string::npos) << after;
    EXPECT_NE(after.find("Revenue grew by 12 percent"), std::string::npos) << after;
}

TEST_F(PDFPageImagesTest, HugeCropBoxFailsInsteadOfAllocating) {
    PDFFixture pdf;
    // At 72 dpi a point is a pixel, so this page would need 10,000,000 by 10,000,000 pixels, about
    // 300 TB at three bytes each. The write must return a failure rather than try.
    pdf.addPage("0 0 m 10 10 l S", 10000000, 10000000);
    pdf.write(folder.file("huge.pdf"));
    EXPECT_EQ(write(folder.file("huge.pdf"), folder.file("out.pdf"), 72),
              Outcome<Done>{StageFailure{FileFailureReason::encodeFailed()}});
}

TEST_F(PDFPageImagesTest, CancellationStopsBeforeTheNextPage) {
    const auto source = richSource();
    std::stop_source stop;
    // The stop is requested before the write begins, so the outcome must be Cancelled even though
    // the source is sound.
    stop.request_stop();
    EXPECT_EQ(write(source, folder.file("out.pdf"), 72, stop.get_token()), Outcome<Done>{Cancelled{}});
}

TEST_F(PDFPageImagesTest, SuitableOnlyForUnrotatedVectorPagesWithLinksAtMost) {
    struct Case {
        const char* name;
        std::function<void(PDFFixture&)> change;
        std::int64_t paths, texts;
        bool suitable;
    };
    // The operator counts are handed to isSuitable directly, whatever the tiny pages really
    // contain. Over 3 pages, 5997 paths make 1999 a page, which is too few, while 9000 make 3000.
    // Paths must also be at least twenty times the texts: 9000 / 450 is exactly 20 and passes,
    // 9000 / 451 is just below and fails. The changes touch different pages, because a single
    // unsuitable page rules out the document.
    const Case cases[] = {
        {"vector drawing", {}, 9000, 100, true},
        {"too few paths per page", {}, 5997, 0, false},
        {"too much text", {}, 9000, 451, false},
        {"exactly twenty times", {}, 9000, 450, true},
        {"rotated page", [](PDFFixture& pdf) { pdf.page(1).replaceKey("/Rotate", QPDFObjectHandle::newInteger(90)); },
         9000, 100, false},
        {"full turn counts as upright",
         [](PDFFixture& pdf) { pdf.page(1).replaceKey("/Rotate", QPDFObjectHandle::newInteger(360)); }, 9000, 100,
         true},
        {"link annotation", [](PDFFixture& pdf) { pdf.addLink(0, "[0 0 10 10]", 2); }, 9000, 100, true},
        {"highlight annotation",
         [](PDFFixture& pdf) { pdf.addAnnotation(2, "<< /Type /Annot /Subtype /Highlight /Rect [0 0 5 5] >>"_qpdf); },
         9000, 100, false},
        {"annotation without subtype",
         [](PDFFixture& pdf) { pdf.addAnnotation(0, "<< /Type /Annot /Rect [0 0 5 5] >>"_qpdf); }, 9000, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFFixture pdf;
        for (int i = 0; i < 3; ++i) pdf.addPage("0 0 m 10 10 l S");
        // Cases that leave the document unchanged hold an empty function, which would throw if
        // called.
        if (c.change) c.change(pdf);
        const auto file = folder.file("suitable.pdf");
        // Every case reuses one file name, so the file of the case before is removed first.
        std::filesystem::remove(file);
        pdf.write(file);
        PDFOpenResult opened = openPDF(file);
        ASSERT_TRUE(opened.document);
        EXPECT_EQ(PDFPageImages::isSuitable(*opened.document, c.paths, c.texts, 3), c.suitable);
    }

    PDFFixture restricted;
    for (int i = 0; i < 3; ++i) restricted.addPage("0 0 m");
    restricted.write(folder.file("restricted.pdf"), PDFFixture::Encryption::ownerRestricted);
    PDFOpenResult opened = openPDF(folder.file("restricted.pdf"));
    ASSERT_TRUE(opened.document);
    // These counts pass for an unrestricted document in the table above. The file opens without a
    // password, so the refusal comes from its owner restrictions.
    EXPECT_FALSE(PDFPageImages::isSuitable(*opened.document, 9000, 100, 3));
}

TEST_F(PDFPageImagesTest, SuitabilityAgreesWithTheContentScan) {
    std::string drawing;
    for (int i = 0; i < 1000; ++i) drawing += "0 0 m 1 1 l 2 2 l 3 3 l S\n";  // 4000 path operators a page
    PDFFixture pdf;
    for (int i = 0; i < 3; ++i) pdf.addPage(drawing + "BT /F1 12 Tf (label) Tj ET");
    pdf.write(folder.file("vector.pdf"));
    // Here the counts come from the real scan instead of being made up, which ties what the scan
    // counts to what isSuitable expects.
    const auto scan = PDFContentScan::scan(folder.file("vector.pdf"));
    ASSERT_TRUE(scan.has_value());
    PDFOpenResult opened = openPDF(folder.file("vector.pdf"));
    EXPECT_TRUE(PDFPageImages::isSuitable(*opened.document, scan->pathOperators, scan->textOperators, scan->pages));
}

#if !defined(__SANITIZE_ADDRESS__)
// Growth of the peak resident size while `pages` A4 text pages become
// pictures at 150 dpi, measured in a child process whose peak starts afresh;
// absent when the write failed.
std::optional<double> peakGrowth(const TempFolder& folder, int pages) {
    PDFFixture pdf;
    for (int i = 0; i < pages; ++i)
        pdf.addTextPage({"Page " + std::to_string(i + 1) + " of a long document"}, a4Width, a4Height);
    // The source is built and written before the fork, and its name carries the page count so that
    // two runs in one folder do not collide.
    const auto source = folder.file("long-" + std::to_string(pages) + ".pdf");
    pdf.write(source);
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        PDFOpenResult opened = openPDF(source);
        // Taken after the document is opened, so the result covers only what the conversion adds
        // to the peak so far.
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const auto outcome = PDFPageImages::write(*opened.document, source,
                                                  folder.file("images-" + std::to_string(pages) + ".pdf"), 150, 0.5);
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        // Linux reports ru_maxrss in kibibytes, hence the factor 1024. A peak can never shrink, so
        // -1 is free to mark a failed write.
        const double grown = outcome == Outcome<Done>{Done{}}
                                 ? static_cast<double>(after.ru_maxrss - before.ru_maxrss) * 1024.0
                                 : -1.0;
        // Eight bytes fit in the pipe's buffer, so the child does not wait for the parent to read.
        // _exit then ends it without returning into the test runner or running exit handlers.
        const ssize_t sent = ::write(channel[1], &grown, sizeof grown);
        ::_exit(sent == sizeof grown ? 0 : 1);
    }
    ::close(channel[1]);
    double grown = -1;
    // The parent has closed its own writing end by now. If the child dies before sending, the read
    // therefore sees the end of the pipe instead of waiting forever.
    const ssize_t got = ::read(channel[0], &grown, sizeof grown);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A short read means the child never reported, and a negative value that its write failed.
    if (got != sizeof grown || grown < 0) return std::nullopt;
    return grown;
}

TEST_F(PDFPageImagesTest, PeakMemoryStaysNearOnePageBitmap) {
    // One page at 150 dpi with three bytes a pixel: 1240 * 1754 * 3 = 6,524,880 bytes.
    const double bitmapBytes = 1240.0 * 1754.0 * 3.0;
    const auto two = peakGrowth(folder, 2);
    const auto many = peakGrowth(folder, 24);
    ASSERT_TRUE(two && many);
    // Twenty-two more pages may add their JPEG data, never their bitmaps.
    EXPECT_LT(*many - *two, 2 * bitmapBytes) << "2 pages: " << *two << " bytes, 24 pages: " << *many << " bytes";
    // Keeping all 24 bitmaps would take about 157 MB, three times this limit of about 52 MB. The
    // limit on the difference alone would miss a large cost that both runs share.
    EXPECT_LT(*many, 8 * bitmapBytes);
}
#endif

}  // namespace
}  // namespace vandrel
