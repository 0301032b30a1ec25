/*
 * Checks the facts read from a PDF and the expectation that decides whether a rewritten PDF still
 * matches its source. Each test builds small documents with the shared fixture, writes them into
 * its folder and hands the path to pdfFileFacts or PDFExpectation. The expected numbers follow
 * from what the test put on the pages, so a change to a page's text, box or links changes the
 * figures asserted after it.
 */
#include "engines/pdf/pdf_facts.h"

#include "engines/pdf/pdf_document.h"
#include "tests/engines/pdf/pdf_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vandrel {
namespace {

using testing::PDFFixture;
using testing::TempFolder;

class PDFFactsTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::function<void(PDFFixture&)>& setUp, const std::string& name,
                                PDFFixture::Encryption encryption = PDFFixture::Encryption::none) {
        PDFFixture pdf;
        setUp(pdf);
        const auto file = folder.file(name);
        pdf.write(file, encryption);
        return file;
    }

    // GoogleTest builds a new fixture object for each test, so a file written by one test must not
    // be expected in another.
    TempFolder folder;
};

TEST_F(PDFFactsTest, FactsOfPDFFiles) {
    const auto rotated = write(
        [](PDFFixture& pdf) {
            // addPage returns a handle to the page inside the document, so the key set here
            // reaches the file. The quarter turn swaps the sides: 612 x 792 is reported as 792 x
            // 612.
            pdf.addPage("0 0 m", 612, 792).replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
            pdf.addPage("0 0 m", 300, 300);
            pdf.setInfoText("Title", "A title");
        },
        "rotated.pdf");
    FileFacts facts = pdfFileFacts(rotated);
    EXPECT_EQ(facts.format, FileFormat::pdf);
    EXPECT_EQ(facts.dimensions, (PixelSize{792, 612}));
    EXPECT_EQ(facts.pages, 2);
    EXPECT_TRUE(facts.hasMetadata);
    EXPECT_FALSE(facts.isLocked);
    EXPECT_FALSE(facts.isRestricted);
    EXPECT_EQ(facts.frames, 1);
    EXPECT_TRUE(facts.isSRGB);
    EXPECT_EQ(facts.bytes, static_cast<std::int64_t>(std::filesystem::file_size(rotated)));

    // The crop box wins over the media box, and each side goes to the nearest whole number: 210.4
    // - 10 = 200.4 gives 200, 110.6 - 10 = 100.6 gives 101.
    const auto cropped = write(
        [](PDFFixture& pdf) { pdf.addPage("0 0 m", 612, 792).replaceKey("/CropBox", "[10 10 210.4 110.6]"_qpdf); },
        "cropped.pdf");
    EXPECT_EQ(pdfFileFacts(cropped).dimensions, (PixelSize{200, 101}));
    EXPECT_FALSE(pdfFileFacts(cropped).hasMetadata);

    const auto locked = write([](PDFFixture& pdf) { pdf.addPage("0 0 m"); }, "locked.pdf",
                              PDFFixture::Encryption::userPassword);
    // Without the password the file is still recognised as a PDF, but page count and dimensions
    // stay empty rather than zero.
    facts = pdfFileFacts(locked);
    EXPECT_EQ(facts.format, FileFormat::pdf);
    EXPECT_TRUE(facts.isLocked);
    EXPECT_FALSE(facts.isRestricted);
    EXPECT_FALSE(facts.pages.has_value());
    EXPECT_FALSE(facts.dimensions.has_value());

    const auto restricted = write([](PDFFixture& pdf) { pdf.addPage("0 0 m"); }, "restricted.pdf",
                                  PDFFixture::Encryption::ownerRestricted);
    facts = pdfFileFacts(restricted);
    EXPECT_TRUE(facts.isRestricted);
    EXPECT_FALSE(facts.isLocked);
    EXPECT_EQ(facts.pages, 1);

    // A PDF header alone is not enough: 8 characters, a line break and 12 more make the 21 bytes
    // reported. The temporary stream closes at the end of the statement, so the bytes are written
    // before they are read.
    std::ofstream(folder.file("fake.pdf")) << "%PDF-1.7\nnothing else";
    EXPECT_EQ(pdfFileFacts(folder.file("fake.pdf")), FileFacts::sizeOnly(21));
}

TEST_F(PDFFactsTest, ExpectationHoldsForAFaithfulCopyOnly) {
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) lines.push_back("abcdefghij");  // 100 characters
    const auto source = write(
        [&](PDFFixture& pdf) {
            pdf.addTextPage(lines);
            pdf.addTextPage({"tail"});
            pdf.addLink(0, "[0 0 10 10]", 1);
        },
        "source.pdf");
    const auto expectation = PDFExpectation::of(source, true);
    ASSERT_TRUE(expectation.has_value());
    // Ten lines of 10 characters plus the 4 of "tail" make 104, and the link is the one
    // annotation.
    EXPECT_EQ(*expectation, (PDFExpectation{2, 104, false, 1}));
    EXPECT_TRUE(PDFExpectation::holds(source, *expectation));

    struct Case {
        const char* name;
        PDFExpectation expectation;
        bool holds;
    };
    // An empty field is not compared: the source has one annotation, yet rows without that count
    // can hold. In the first row 110 x 0.95 = 104.5 is above the 104 characters present, so it
    // fails.
    const Case cases[] = {
        {"lost more than 5 percent", {2, 110, false, std::nullopt}, false},
        {"lost exactly 5 percent", {2, 109, false, std::nullopt}, true},  // 104 >= 103.55
        {"no character count", {2, std::nullopt, false, std::nullopt}, true},
        {"other page count", {3, std::nullopt, false, std::nullopt}, false},
        {"other encryption", {2, std::nullopt, true, std::nullopt}, false},
        {"other annotation count", {2, std::nullopt, false, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PDFExpectation::holds(source, c.expectation), c.holds);
    }
    EXPECT_FALSE(PDFExpectation::holds(folder.file("missing.pdf"), *expectation));
    const auto locked = write([](PDFFixture& pdf) { pdf.addPage("0 0 m"); }, "locked.pdf",
                              PDFFixture::Encryption::userPassword);
    // Page count and encryption agree with the file, so it is the password needed to open it that
    // makes this false.
    EXPECT_FALSE(PDFExpectation::holds(locked, {1, std::nullopt, true, std::nullopt}));
}

TEST_F(PDFFactsTest, LongDocumentsAreNotCounted) {
    const auto file = write(
        [](PDFFixture& pdf) {
            // Each page shows one character, so the missing count comes from the document's length
            // and not from a lack of text.
            for (int i = 0; i < 201; ++i) pdf.addPage("BT /F1 12 Tf 72 700 Td (x) Tj ET");
        },
        "long.pdf");
    const auto expectation = PDFExpectation::of(file, true);
    ASSERT_TRUE(expectation.has_value());
    EXPECT_EQ(expectation->pages, 201);
    EXPECT_FALSE(expectation->characters.has_value());
    EXPECT_FALSE(expectation->annotations.has_value());
}

TEST_F(PDFFactsTest, OnlyTheMiddlePageMustDraw) {
    auto emptyBoxAt = [&](int index, const std::string& name) {
        return write(
            [&](PDFFixture& pdf) {
                for (int i = 0; i < 3; ++i) pdf.addPage("0 0 m 10 10 l S");
                pdf.page(index).replaceKey("/CropBox", "[0 0 0 0]"_qpdf);
            },
            name);
    };
    // Of three pages, index 1 is the middle one. An empty box there fails the check, while the
    // same box at index 0 passes holds and is seen only when drawsPage is asked for that page.
    EXPECT_FALSE(PDFExpectation::holds(emptyBoxAt(1, "middle.pdf"), {3, std::nullopt, false, std::nullopt}));
    EXPECT_TRUE(PDFExpectation::holds(emptyBoxAt(0, "first.pdf"), {3, std::nullopt, false, std::nullopt}));
    EXPECT_FALSE(PDFExpectation::drawsPage(emptyBoxAt(0, "again.pdf"), 0));
    // Relies on first.pdf written above; its pages are 0 to 2, so index 3 is one past the end.
    EXPECT_FALSE(PDFExpectation::drawsPage(folder.file("first.pdf"), 3));
}

}  // namespace
}  // namespace vandrel
