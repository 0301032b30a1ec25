/*
 * Assembles new PDFs from pages of existing ones and checks that links, named destinations,
 * document attributes and form fields come out right. source() writes a fixture document and opens
 * it again, refs() picks its pages, and PDFAssembler::assemble() returns a document, a failure or
 * a cancellation. writeAndReadLinks() writes the document, runs qpdf over it and reads the
 * annotations back as LinkView values that the tests compare. It also leaves the reopened output
 * in `written` for further checks. The tests run the command line tools qpdf, pdfinfo and
 * pdftotext.
 */
#include "engines/pdf/pdf_assembler.h"

#include "engines/pdf/pdf_document.h"
#include "tests/engines/pdf/pdf_fixtures.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vandrel {
namespace {

using testing::PDFFixture;
using testing::TempFolder;

// One annotation of a written output, as a reader meets it.
struct LinkView {
    // Counts from 0 in the output, not in the source document.
    int page = -1;
    std::string rect;
    int target = -1;  // output page index of its destination; -1 without one
    std::string uri;
    bool operator==(const LinkView&) const = default;
};

// Lets GoogleTest print a readable link when two lists differ.
std::ostream& operator<<(std::ostream& out, const LinkView& link) {
    return out << "{page " << link.page << " rect " << link.rect << " -> " << link.target << " " << link.uri << "}";
}

class PDFAssemblerTest : public ::testing::Test {
protected:
    // A document of `count` text pages, built by `setUp` and opened again.
    std::shared_ptr<QPDF> source(int count, const std::function<void(PDFFixture&)>& setUp = {}) {
        PDFFixture pdf;
        for (int i = 0; i < count; ++i) pdf.addTextPage({"Page " + std::to_string(i + 1)});
        // Runs once the numbered pages exist, so it can link any of them, and before the document
        // is written.
        if (setUp) setUp(pdf);
        // The counter gives each source its own file, so a test that merges two documents doesn't
        // overwrite the first.
        const auto file = folder.file("source-" + std::to_string(++sources) + ".pdf");
        pdf.write(file);
        PDFOpenResult opened = openPDF(file);
        // An ASSERT can't be used in a function that returns a value, so a failed opening is
        // recorded and the null pointer is returned.
        EXPECT_TRUE(opened.document);
        return opened.document;
    }

    // Writes the assembly, checks it with qpdf, and reads its links back.
    std::vector<LinkView> writeAndReadLinks(const PDFAssembler::Result& result) {
        EXPECT_TRUE(std::holds_alternative<std::shared_ptr<QPDF>>(result));
        // The expectation above only records the failure. Returning here keeps std::get from
        // throwing on a failure or a cancellation.
        if (!std::holds_alternative<std::shared_ptr<QPDF>>(result)) return {};
        const auto file = folder.file("out-" + std::to_string(++outputs) + ".pdf");
        EXPECT_TRUE(writePDF(*std::get<std::shared_ptr<QPDF>>(result), file));
        // Starts as a failure, so the check below passes only if the tool's status was really
        // stored as 0.
        int status = -1;
        testing::runTool("qpdf --check '" + file.string() + "'", &status);
        EXPECT_EQ(status, 0) << "qpdf --check failed";
        // Replaced on each call, so after several assemblies it holds the last one.
        written = openPDF(file).document;
        return readLinks(*written);
    }

    static std::vector<LinkView> readLinks(QPDF& document) {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
        // Destinations refer to a page by its object, so pages are looked up by object number and
        // generation.
        std::map<QPDFObjGen, int> index;
        for (std::size_t i = 0; i < pages.size(); ++i)
            index[pages[i].getObjectHandle().getObjGen()] = static_cast<int>(i);
        // No page object may stand outside the page tree.
        for (QPDFObjectHandle object : document.getAllObjects()) {
            // Copying a link can pull in the page it points to as an object that no page tree
            // lists. Looking through the page tree alone would miss it.
            if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page")) {
                EXPECT_TRUE(index.count(object.getObjGen())) << "stray page object";
            }
        }
        std::vector<LinkView> links;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            QPDFObjectHandle annots = pages[i].getObjectHandle().getKey("/Annots");
            if (!annots.isArray()) continue;
            for (QPDFObjectHandle annotation : annots.getArrayAsVector()) {
                LinkView link;
                link.page = static_cast<int>(i);
                // unparse() writes its own spacing: "[10 10 50 50]" reads back as "[ 10 10 50 50
                // ]", the form the expected values use.
                link.rect = annotation.getKey("/Rect").unparse();
                QPDFObjectHandle action = annotation.getKey("/A");
                QPDFObjectHandle destination = annotation.getKey("/Dest");
                // A link can hold its target in a GoTo action or directly in /Dest. Both end up in
                // the same variable, and the action wins if both are present.
                if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
                    destination = action.getKey("/D");
                if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/URI")) {
                    link.uri = action.getKey("/URI").getStringValue();
                }
                if (!destination.isNull()) {
                    // Every destination left must name a page of the output.
                    EXPECT_TRUE(destination.isArray());
                    // Element 0 must be a reference to a page object. A destination still given by
                    // name would already fail the array check above.
                    EXPECT_TRUE(destination.getArrayItem(0).isIndirect());
                    const auto found = index.find(destination.getArrayItem(0).getObjGen());
                    EXPECT_NE(found, index.end()) << "dangling destination";
                    // A dangling destination keeps target -1, and the loop goes on to the
                    // remaining annotations.
                    if (found != index.end()) link.target = found->second;
                }
                links.push_back(link);
            }
        }
        return links;
    }

    static std::vector<PDFAssembler::PageRef> refs(const std::shared_ptr<QPDF>& document, std::vector<int> indices) {
        std::vector<PDFAssembler::PageRef> result;
        // The order of the indices is the order of the output. Repeated and out-of-range indices
        // are passed on unchanged, which some tests rely on.
        for (int i : indices) result.push_back({document, i});
        return result;
    }

    // Members are destroyed in reverse order, so the folder outlives the document in `written`
    // that was opened from it.
    TempFolder folder;
    std::shared_ptr<QPDF> written;
    int sources = 0;
    int outputs = 0;
};

TEST_F(PDFAssemblerTest, ExtractingPagesRetargetsLinksToTheCopies) {
    auto doc = source(3, [](PDFFixture& pdf) { pdf.addLink(0, "[10 10 50 50]", 2); });
    // Source page 0 becomes output page 1, and its target, source page 2, becomes output page 0.
    const auto links = writeAndReadLinks(PDFAssembler::assemble(refs(doc, {2, 0})));
    EXPECT_EQ(links, (std::vector<LinkView>{{1, "[ 10 10 50 50 ]", 0, ""}}));
}

TEST_F(PDFAssemblerTest, LinkToAPageLeftOutIsRemovedAndUrlLinkKept) {
    auto doc = source(3, [](PDFFixture& pdf) {
        pdf.addLink(0, "[10 10 50 50]", 2);
        pdf.addURILink(0, "[60 60 90 90]", "https://example.com/a");
    });
    // Page 2 has no copy, so its link must disappear altogether. The URL link needs no page and
    // stays, with target -1.
    const auto links = writeAndReadLinks(PDFAssembler::assemble(refs(doc, {0})));
    EXPECT_EQ(links, (std::vector<LinkView>{{0, "[ 60 60 90 90 ]", -1, "https://example.com/a"}}));
}

TEST_F(PDFAssemblerTest, DuplicatePagesAreLinkedToTheirFirstCopy) {
    auto doc = source(2, [](PDFFixture& pdf) {
        pdf.addLink(0, "[10 10 50 50]", 1);
        pdf.addLink(1, "[10 10 50 50]", 0);
    });
    // Output pages 0 and 2 are both copies of source page 1. The link from source page 0 goes to
    // output 0, the first copy, and both copies link to output 1.
    const auto links = writeAndReadLinks(PDFAssembler::assemble(refs(doc, {1, 0, 1})));
    EXPECT_EQ(links, (std::vector<LinkView>{
                         {0, "[ 10 10 50 50 ]", 1, ""},
                         {1, "[ 10 10 50 50 ]", 0, ""},
                         {2, "[ 10 10 50 50 ]", 1, ""},
                     }));
    // Each copy owns its annotation objects.
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*written).getAllPages();
    // If the copies shared one annotation object, changing its target for one page would change it
    // for the other.
    EXPECT_NE(pages[0].getObjectHandle().getKey("/Annots").getArrayItem(0).getObjGen(),
              pages[2].getObjectHandle().getKey("/Annots").getArrayItem(0).getObjGen());
}

TEST_F(PDFAssemblerTest, LinksWithEqualBoundsEachKeepTheirOwnTarget) {
    auto doc = source(3, [](PDFFixture& pdf) {
        pdf.addLink(0, "[10 10 50 50]", 1);
        pdf.addLink(0, "[10 10 50 50]", 2);
    });
    // The two links can't be told apart by their rectangle. With page 1 left out the first link
    // goes and the second leads to output page 1.
    EXPECT_EQ(writeAndReadLinks(PDFAssembler::assemble(refs(doc, {0, 2}))),
              (std::vector<LinkView>{{0, "[ 10 10 50 50 ]", 1, ""}}));
    // Now the second link goes instead. The expected list is the same, but it comes from the other
    // annotation.
    EXPECT_EQ(writeAndReadLinks(PDFAssembler::assemble(refs(doc, {0, 1}))),
              (std::vector<LinkView>{{0, "[ 10 10 50 50 ]", 1, ""}}));
    // Both survive in their original order: source page 1 is output 1 and source page 2 is output
    // 0.
    EXPECT_EQ(writeAndReadLinks(PDFAssembler::assemble(refs(doc, {2, 1, 0}))),
              (std::vector<LinkView>{{2, "[ 10 10 50 50 ]", 1, ""}, {2, "[ 10 10 50 50 ]", 0, ""}}));
}

TEST_F(PDFAssemblerTest, ForwardLinksToPagesCopiedLaterSurvive) {
    auto doc = source(3, [](PDFFixture& pdf) { pdf.addLink(0, "[10 10 50 50]", 2, true); });
    // The linking page comes first in the output and its target last, so the target must be found
    // although its page comes later.
    EXPECT_EQ(writeAndReadLinks(PDFAssembler::assemble(refs(doc, {0, 1, 2}))),
              (std::vector<LinkView>{{0, "[ 10 10 50 50 ]", 2, ""}}));
}

TEST_F(PDFAssemblerTest, NamedDestinationsAreResolvedBeforeCopying) {
    auto doc = source(3, [](PDFFixture& pdf) {
        // A name is looked up in the catalog's /Dests dictionary and a string in the /Names tree.
        // The third annotation asks for a string that neither holds.
        QPDFObjectHandle byDict = "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] /Dest /Third >>"_qpdf;
        QPDFObjectHandle byTree = "<< /Type /Annot /Subtype /Link /Rect [5 5 9 9] /Dest (second) >>"_qpdf;
        QPDFObjectHandle toNowhere = "<< /Type /Annot /Subtype /Link /Rect [9 9 12 12] /Dest (missing) >>"_qpdf;
        pdf.addAnnotation(0, byDict);
        pdf.addAnnotation(0, byTree);
        pdf.addAnnotation(0, toNowhere);
        QPDFObjectHandle third = QPDFObjectHandle::newArray({pdf.page(2), QPDFObjectHandle::newName("/Fit")});
        pdf.qpdf().getRoot().replaceKey("/Dests", QPDFObjectHandle::newDictionary({{"/Third", third}}));
        // This destination is wrapped in a dictionary under /D, while /Third is a bare array. Both
        // forms must be understood.
        QPDFObjectHandle second = QPDFObjectHandle::newDictionary(
            {{"/D", QPDFObjectHandle::newArray({pdf.page(1), QPDFObjectHandle::newName("/Fit")})}});
        QPDFObjectHandle names = QPDFObjectHandle::newArray({QPDFObjectHandle::newString("second"), second});
        pdf.qpdf().getRoot().replaceKey("/Names",
                                        QPDFObjectHandle::newDictionary(
                                            {{"/Dests", QPDFObjectHandle::newDictionary({{"/Names", names}})}}));
    });
    // With the pages reversed, /Third leads to output page 0 and "second" to output page 1. The
    // link that couldn't be resolved is gone.
    EXPECT_EQ(writeAndReadLinks(PDFAssembler::assemble(refs(doc, {2, 1, 0}))),
              (std::vector<LinkView>{{2, "[ 0 0 5 5 ]", 0, ""}, {2, "[ 5 5 9 9 ]", 1, ""}}));
    // The output carries no name dictionaries that could hold stale pages.
    EXPECT_FALSE(written->getRoot().hasKey("/Dests"));
    EXPECT_FALSE(written->getRoot().hasKey("/Names"));
}

TEST_F(PDFAssemblerTest, MergedDocumentsKeepTheirOwnLinks) {
    auto first = source(2, [](PDFFixture& pdf) { pdf.addLink(0, "[1 1 2 2]", 1); });
    auto second = source(2, [](PDFFixture& pdf) { pdf.addLink(1, "[3 3 4 4]", 0); });
    std::vector<PDFAssembler::PageRef> pages = refs(first, {0, 1});
    for (const auto& ref : refs(second, {0, 1})) pages.push_back(ref);
    // The second document's pages become outputs 2 and 3, so its link runs from 3 to 2. Object
    // numbers are unique only within one document, so the page lookup must keep the sources apart.
    EXPECT_EQ(writeAndReadLinks(PDFAssembler::assemble(pages)),
              (std::vector<LinkView>{{0, "[ 1 1 2 2 ]", 1, ""}, {3, "[ 3 3 4 4 ]", 2, ""}}));
}

TEST_F(PDFAssemblerTest, AttributeSourceGivesItsPersonalEntriesOnly) {
    auto doc = source(1, [](PDFFixture& pdf) {
        pdf.setInfoText("Title", "Quarterly report");
        pdf.setInfoText("Author", "Ada Example");
        pdf.setInfoText("Producer", "Producer Suite");
        pdf.setInfoText("CreationDate", "D:20240101000000Z");
        pdf.setInfoText("ModDate", "D:20240102000000Z");
    });
    const auto file = folder.file("attributes.pdf");
    // The second argument names the document whose attributes are taken over; the pages come from
    // the references.
    auto result = PDFAssembler::assemble(refs(doc, {0}), doc.get());
    ASSERT_TRUE(writePDF(*std::get<std::shared_ptr<QPDF>>(result), file));
    const std::string info = testing::runTool("pdfinfo '" + file.string() + "'");
    EXPECT_NE(info.find("Quarterly report"), std::string::npos);
    EXPECT_NE(info.find("Ada Example"), std::string::npos);
    EXPECT_EQ(info.find("Producer Suite"), std::string::npos);
    // Searches the file itself for the start shared by both dates, because pdfinfo prints dates in
    // another form.
    EXPECT_EQ(testing::readFile(file).find("D:2024"), std::string::npos);

    auto plain = PDFAssembler::assemble(refs(doc, {0}));
    // Without an attribute source no /Info dictionary is made, even though the page's own document
    // has one.
    EXPECT_FALSE(std::get<std::shared_ptr<QPDF>>(plain)->getTrailer().hasKey("/Info"));
}

TEST_F(PDFAssemblerTest, MissingPageOrCancellationFails) {
    auto doc = source(2);
    // The document has pages 0 and 1. One index past the end fails the whole assembly, although
    // page 0 could be copied.
    EXPECT_EQ(std::get<StageFailure>(PDFAssembler::assemble(refs(doc, {0, 2}))),
              StageFailure{FileFailureReason::encodeFailed()});
    EXPECT_EQ(std::get<StageFailure>(PDFAssembler::assemble(refs(doc, {-1}))),
              StageFailure{FileFailureReason::encodeFailed()});
    std::stop_source stop;
    // The stop is requested before the call, so even a single valid page must end in a
    // cancellation.
    stop.request_stop();
    EXPECT_TRUE(std::holds_alternative<Cancelled>(PDFAssembler::assemble(refs(doc, {0}), nullptr, stop.get_token())));
}

TEST_F(PDFAssemblerTest, SourcesOutliveTheirCallersReferences) {
    // source() adds one page and the callback another, so the text to look for is on page index 1.
    auto doc = source(1, [](PDFFixture& pdf) { pdf.addTextPage({"second page text"}); });
    auto result = PDFAssembler::assemble(refs(doc, {1}));
    // qpdf may read the stream data of copied objects from their source only when the output is
    // written. The result must therefore keep the source alive after the caller lets go.
    doc.reset();
    const auto file = folder.file("alone.pdf");
    ASSERT_TRUE(writePDF(*std::get<std::shared_ptr<QPDF>>(result), file));
    EXPECT_NE(testing::runTool("pdftotext '" + file.string() + "' -").find("second page text"), std::string::npos);
}

}  // namespace
}  // namespace vandrel

namespace vandrel {
namespace {

TEST_F(PDFAssemblerTest, FormFieldsTravelWithTheirPagesAndLinksStillPair) {
    auto doc = source(2, [](PDFFixture& pdf) {
        QPDFObjectHandle field = pdf.qpdf().makeIndirectObject(
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /Rect [100 100 200 120] >>"_qpdf);
        // The widget refers back to its page. Copied as it is, that reference would bring the
        // source page along as a stray object.
        field.replaceKey("/P", pdf.page(0));
        QPDFObjectHandle page = pdf.page(0);
        page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
        // The link follows the widget in /Annots, so pairing source links with copied ones must
        // not be thrown off by an annotation that isn't a link.
        pdf.addLink(0, "[10 10 50 50]", 1);
        pdf.qpdf().getRoot().replaceKey("/AcroForm", QPDFObjectHandle::newDictionary(
                                                         {{"/Fields", QPDFObjectHandle::newArray({field})}}));
    });
    // Source page 0 is copied twice, to outputs 1 and 2, and both links lead to output 0. The
    // widget has no destination, so it reads back with target -1.
    const auto links = writeAndReadLinks(PDFAssembler::assemble(refs(doc, {1, 0, 0})));
    EXPECT_EQ(links, (std::vector<LinkView>{{1, "[ 100 100 200 120 ]", -1, ""},
                                            {1, "[ 10 10 50 50 ]", 0, ""},
                                            {2, "[ 100 100 200 120 ]", -1, ""},
                                            {2, "[ 10 10 50 50 ]", 0, ""}}));
    QPDFObjectHandle fields = written->getRoot().getKey("/AcroForm").getKey("/Fields");
    ASSERT_TRUE(fields.isArray());
    // One field in the source becomes two, one for each copy of its page.
    EXPECT_EQ(fields.getArrayNItems(), 2);
}

}  // namespace
}  // namespace vandrel
