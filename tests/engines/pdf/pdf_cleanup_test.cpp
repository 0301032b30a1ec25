/*
 * Tests the removal of personal metadata from PDFs: detecting it, listing the texts to hunt for,
 * writing a cleaned copy and proving that those texts are gone from its bytes. The fixture builds
 * small documents in a temporary folder, and the removal tests hand one to PDFCleanUp::remove and
 * inspect what comes back. They cover a copy that comes out with no notes, one that loses its
 * bookmarks to get rid of a value, and one refused with a StageFailure because a value is still
 * there. Some checks shell out, so qpdf, pdftotext and pdfinfo must be on the machine.
 */
#include "engines/pdf/pdf_cleanup.h"

#include "engines/pdf/pdf_document.h"
#include "engines/formats/xmp_text.h"
#include "tests/engines/pdf/pdf_fixtures.h"

#include <qpdf/QUtil.hh>

#include <gtest/gtest.h>

namespace vandrel {
namespace {

using testing::PDFFixture;
using testing::TempFolder;

// One packet covers the kinds of text the XMP reader meets: an attribute value, a link, an element
// value and a title padded with spaces. The title has four characters once trimmed, so xmpTexts
// returns it but it is too short to become a needle.
const std::string xmpPacket = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" xmp:CreatorTool="Drafting Studio 9" xmp:BaseURL="https://example.com/base">
   <dc:creator><rdf:Seq><rdf:li>Grace Hopper</rdf:li></rdf:Seq></dc:creator>
   <dc:title> Navy  </dc:title>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";

class PDFCleanUpTest : public ::testing::Test {
protected:
    // The two text pages are added before setUp runs, so a callback can already refer to them
    // through page() or addAnnotation(). The name alone decides the path, so a test that writes
    // several sources must give each its own.
    std::filesystem::path write(const std::function<void(PDFFixture&)>& setUp, const std::string& name = "in.pdf") {
        PDFFixture pdf;
        pdf.addTextPage({"Body text of the document"});
        pdf.addTextPage({"Second page"});
        setUp(pdf);
        const auto file = folder.file(name);
        pdf.write(file, PDFFixture::Encryption::none, true);
        return file;
    }

    bool hasMetadata(const std::filesystem::path& file) {
        PDFOpenResult opened = openPDF(file);
        EXPECT_TRUE(opened.document);
        return PDFCleanUp::hasMetadata(*opened.document);
    }

    TempFolder folder;
};

// Producer and the two dates do not count as metadata, nor does a title of nothing but white
// space. The value need not be a string: a name or an integer counts too, as does a key of the
// document's own such as Department.
TEST_F(PDFCleanUpTest, MetadataIsAnyPersonalEntryOrAnXMPStream) {
    struct Case {
        const char* name;
        std::function<void(PDFFixture&)> setUp;
        bool expected;
    };
    const Case cases[] = {
        {"nothing", [](PDFFixture&) {}, false},
        {"technical entries only",
         [](PDFFixture& pdf) {
             pdf.setInfoText("Producer", "Producer Suite");
             pdf.setInfoText("CreationDate", "D:20240101000000Z");
             pdf.setInfoText("ModDate", "D:20240101000000Z");
         },
         false},
        {"blank title", [](PDFFixture& pdf) { pdf.setInfoText("Title", " \n\t "); }, false},
        {"title", [](PDFFixture& pdf) { pdf.setInfoText("Title", "Report"); }, true},
        {"name value", [](PDFFixture& pdf) { pdf.setInfo("Trapped", QPDFObjectHandle::newName("/True")); }, true},
        {"number value", [](PDFFixture& pdf) { pdf.setInfo("Revision", QPDFObjectHandle::newInteger(3)); }, true},
        {"custom key", [](PDFFixture& pdf) { pdf.setInfoText("Department", "Sales"); }, true},
        {"xmp only", [](PDFFixture& pdf) { pdf.setXMP(xmpPacket); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes the file name, so it has to be distinct and valid as one.
        EXPECT_EQ(hasMetadata(write(c.setUp, std::string(c.name) + ".pdf")), c.expected);
    }
}

// The border is tested from both sides: "Sixchr" has six characters and stays, "Fivec" has five
// and goes. The Producer entry is left out although it is long enough, in line with its not
// counting as metadata. The expected list is in byte order, not entry order, so the non-ASCII
// subject comes last.
TEST_F(PDFCleanUpTest, NeedlesAreTextsLongerThanFiveCharacters) {
    PDFCleanUp::Info info;
    info.entries = {{"Title", "Sixchr"}, {"Author", "Fivec"}, {"Producer", "Producer Suite"}, {"Subject", "Ünïcödé"}};
    info.xmp = xmpPacket;
    const auto needles = PDFCleanUp::needles(info);
    const std::vector<std::string> expected{"Drafting Studio 9", "Grace Hopper", "Sixchr", "Ünïcödé"};
    EXPECT_EQ(needles, expected);
}

// The expected list lacks the namespace declarations and the base URL, and the padded title comes
// back trimmed. Short and empty texts are still present because the length rule belongs to
// needles().
TEST_F(PDFCleanUpTest, XMPTextsSkipNamespacesAndLinks) {
    const auto texts = xmpTexts(xmpPacket);
    // rdf:about="" stands as it is; the five-character rule drops it later.
    EXPECT_EQ(texts, (std::vector<std::string>{"", "Drafting Studio 9", "Grace Hopper", "Navy"}));
    // Entity expansion beyond expat's guard stops the parse instead of
    // exhausting memory; what was read before the stop is kept.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
    // Each entity from b to j is ten references to the one before it. With a at 10 characters, b
    // expands to 100 and j to 10 to the power of 10, from an input of well under a kilobyte.
    for (char c = 'b'; c <= 'j'; ++c) {
        bomb += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) bomb += std::string("&") + static_cast<char>(c - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><l>&j;</l>";
    std::size_t collected = 0;
    for (const std::string& text : xmpTexts(bomb)) collected += text.size();
    EXPECT_LT(collected, xmpSizeLimit);
}

TEST_F(PDFCleanUpTest, RemovalProvesTheValuesGone) {
    const auto source = write([](PDFFixture& pdf) {
        pdf.setInfoText("Title", "Sixchr");
        pdf.setInfoText("Author", "Fivec");
        pdf.setInfoText("Keywords", "budget, forecast");
        pdf.setXMP(xmpPacket);
    });
    // Read before the removal, so that the later comparison shows the source was left byte for
    // byte as it was.
    const std::string original = testing::readFile(source);
    auto result = PDFCleanUp::remove(source, folder.path());
    ASSERT_TRUE(std::holds_alternative<PDFCleanUp::Removal>(result));
    const auto& removal = std::get<PDFCleanUp::Removal>(result);
    EXPECT_TRUE(removal.notes.empty());
    EXPECT_EQ(removal.file.parent_path(), folder.path());
    EXPECT_EQ(testing::readFile(source), original);

    const std::string bytes = testing::readFile(removal.file);
    EXPECT_EQ(bytes.find("Sixchr"), std::string::npos);
    // utf8_to_utf16 puts a two-byte order mark in front. Dropping it lets the search match the
    // bare UTF-16 text wherever it stands, not just at the start of a string.
    EXPECT_EQ(bytes.find(QUtil::utf8_to_utf16("Sixchr").substr(2)), std::string::npos);
    EXPECT_EQ(bytes.find("Grace Hopper"), std::string::npos);
    // First and last position agree only if there is no second startxref. An incremental update
    // would append one and leave the old objects, with their values, in the file.
    EXPECT_EQ(bytes.find("startxref"), bytes.rfind("startxref"));
    // Starts at a failing value, so the check cannot pass on a status that was never set.
    int status = -1;
    testing::runTool("qpdf --check '" + removal.file.string() + "'", &status);
    EXPECT_EQ(status, 0);
    PDFOpenResult cleaned = openPDF(removal.file);
    EXPECT_FALSE(PDFCleanUp::hasMetadata(*cleaned.document));
    EXPECT_NE(testing::runTool("pdftotext '" + removal.file.string() + "' -").find("Body text"), std::string::npos);
}

// The same text can be stored in a PDF in several ways, and a search for its UTF-8 bytes alone
// would miss some of them. The values sit in an annotation, outside both the Info dictionary and
// XMP, so isClean has to look beyond those two places.
TEST_F(PDFCleanUpTest, ValueLeftInAnyWrittenFormIsFound) {
    struct Case {
        const char* name;
        QPDFObjectHandle value;  // written as an annotation's /T
        std::string needle;
        bool clean;
    };
    std::string pdfDoc;
    // In PDFDocEncoding the ö is the single byte F6, while the UTF-8 needle holds two bytes for
    // it. The needle must therefore be converted before it can match.
    QUtil::utf8_to_pdf_doc("Lövelace Ada", pdfDoc);
    const Case cases[] = {
        {"plain", QPDFObjectHandle::newString("Ada Lovelace"), "Ada Lovelace", false},
        {"utf-16 hex", QPDFObjectHandle::newUnicodeString("Ada Lövelace ☃"), "Ada Lövelace ☃", false},
        {"pdfdoc", QPDFObjectHandle::newString(pdfDoc), "Lövelace Ada", false},
        {"escaped", QPDFObjectHandle::newString("Smith (Jr.) \\ co"), "Smith (Jr.) \\ co", false},
        {"control bytes in hex", QPDFObjectHandle::newString(std::string("Ada\x01\x02\x03 Lovelace")),
         "Ada\x01\x02\x03 Lovelace", false},
        {"absent", QPDFObjectHandle::newString("Someone else"), "Ada Lovelace", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFFixture pdf;
        pdf.addTextPage({"text"});
        QPDFObjectHandle note = "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>"_qpdf;
        note.replaceKey("/T", c.value);
        pdf.addAnnotation(0, note);
        const auto file = folder.file(std::string(c.name) + ".pdf");
        pdf.write(file);
        EXPECT_EQ(PDFCleanUp::isClean(file, {c.needle}, false), c.clean);
    }
}

// The title also appears as a bookmark, so dropping the Info entry is not enough. The value goes
// only together with the bookmarks, and the note tells the user about that loss.
TEST_F(PDFCleanUpTest, CopyStillHoldingAValueIsRebuiltWithoutBookmarks) {
    const auto withBookmarks = write(
        [](PDFFixture& pdf) {
            pdf.setInfoText("Title", "Quarterly report");
            pdf.addOutline({"Quarterly report", "Appendix"});
        },
        "bookmarks.pdf");
    auto result = PDFCleanUp::remove(withBookmarks, folder.path());
    ASSERT_TRUE(std::holds_alternative<PDFCleanUp::Removal>(result));
    const auto& removal = std::get<PDFCleanUp::Removal>(result);
    EXPECT_EQ(removal.notes, (std::vector<OutputNote>{OutputNote::bookmarksNotCarried()}));
    EXPECT_EQ(testing::readFile(removal.file).find("Quarterly report"), std::string::npos);
    // find() returns a column, not a count: "Pages:" takes 6 characters and 11 spaces of padding
    // follow, which puts the 2 at index 17. The check depends on pdfinfo's column layout.
    EXPECT_EQ(testing::runTool("pdfinfo '" + removal.file.string() + "' | grep Pages").find("2"), 17u);

    const auto withoutBookmarks = write(
        [](PDFFixture& pdf) {
            pdf.setInfoText("Title", "Quarterly report");
            // Here the title is the key of a named destination, followed by its target page. It
            // must vanish as well, but with no bookmarks to lose the result carries no note.
            QPDFObjectHandle names = QPDFObjectHandle::newArray(
                {QPDFObjectHandle::newString("Quarterly report"),
                 QPDFObjectHandle::newArray({pdf.page(1), QPDFObjectHandle::newName("/Fit")})});
            pdf.qpdf().getRoot().replaceKey("/Names",
                                            QPDFObjectHandle::newDictionary(
                                                {{"/Dests", QPDFObjectHandle::newDictionary({{"/Names", names}})}}));
        },
        "names.pdf");
    auto plain = PDFCleanUp::remove(withoutBookmarks, folder.path());
    ASSERT_TRUE(std::holds_alternative<PDFCleanUp::Removal>(plain));
    EXPECT_TRUE(std::get<PDFCleanUp::Removal>(plain).notes.empty());
    EXPECT_EQ(testing::readFile(std::get<PDFCleanUp::Removal>(plain).file).find("Quarterly report"), std::string::npos);
}

// The author's name is also an annotation label on a page, and page content is what a rebuild has
// to carry over. Removal then reports a failure instead of handing out a copy that still holds the
// name.
TEST_F(PDFCleanUpTest, ValueThatSurvivesTheRebuildIsRefusedAndLeavesNothing) {
    const auto source = write([](PDFFixture& pdf) {
        pdf.setInfoText("Author", "Ada Lovelace");
        QPDFObjectHandle note = "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>"_qpdf;
        note.replaceKey("/T", QPDFObjectHandle::newUnicodeString("Ada Lovelace"));
        pdf.addAnnotation(0, note);
    });
    auto result = PDFCleanUp::remove(source, folder.path());
    ASSERT_TRUE(std::holds_alternative<StageFailure>(result));
    EXPECT_EQ(std::get<StageFailure>(result), StageFailure{FileFailureReason::verificationFailed()});
    std::size_t files = 0;
    // The comparison adds 1 for each entry other than the source, so 0 means that no rejected copy
    // was left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files += entry.path() != source;
    EXPECT_EQ(files, 0u);
}

// The packet is longer than xmpSizeLimit, so its texts cannot all be collected as needles. The
// removal is refused, since success would claim a proof that was not made.
TEST_F(PDFCleanUpTest, OversizedXMPCannotBeProvedClean) {
    const auto source = write(
        [](PDFFixture& pdf) { pdf.setXMP("<x>" + std::string(xmpSizeLimit + 16, 'a') + "</x>"); });
    auto result = PDFCleanUp::remove(source, folder.path());
    ASSERT_TRUE(std::holds_alternative<StageFailure>(result));
    EXPECT_EQ(std::get<StageFailure>(result), StageFailure{FileFailureReason::verificationFailed()});
}

// The owner-restricted file opens without a password, and so must the cleaned copy. Losing the
// metadata must not also strip the encryption.
TEST_F(PDFCleanUpTest, RestrictedDocumentStaysEncrypted) {
    PDFFixture pdf;
    pdf.addTextPage({"Body"});
    pdf.setInfoText("Title", "Restricted title");
    pdf.write(folder.file("restricted.pdf"), PDFFixture::Encryption::ownerRestricted);
    auto result = PDFCleanUp::remove(folder.file("restricted.pdf"), folder.path());
    ASSERT_TRUE(std::holds_alternative<PDFCleanUp::Removal>(result));
    PDFOpenResult cleaned = openPDF(std::get<PDFCleanUp::Removal>(result).file);
    ASSERT_TRUE(cleaned.document);
    EXPECT_TRUE(cleaned.document->isEncrypted());
    EXPECT_FALSE(PDFCleanUp::hasMetadata(*cleaned.document));
}

}  // namespace
}  // namespace vandrel
