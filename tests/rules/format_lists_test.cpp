/*
 * Checks which lines of text count as a list of accepted file formats and which merely mention a
 * format. A found list is split in two: formats with their own enum value, and the remaining
 * extensions as lower-case strings without a dot. Both parts are sets, so the order in the line
 * does not matter. The last test checks that equality and hashing agree on such results.
 */
#include "rules/format_lists.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "rules/unicode_text.h"
#include "tests/rules/printers.h"

namespace vandrel::FormatText {
namespace {

using F = FileFormat;

// What a general word such as "images" or "photos" stands for; PDF is not part of it and has to be
// named.
const std::set<FileFormat> images{F::jpeg, F::png, F::heic, F::tiff, F::webp, F::gif, F::avif, F::bmp, F::otherImage};

std::set<FileFormat> imagesAnd(std::initializer_list<FileFormat> more) {
    std::set<FileFormat> formats = images;
    formats.insert(more);
    return formats;
}

TEST(FormatTextTest, FindsListsThatAreRules) {
    struct Case {
        std::string line;
        std::optional<Found> expected;
    };
    // Spellings fold into one format, as tiff/heif gives tiff and heic. A name inside a longer
    // word or a file name, as in myJPEG or docs.pdf, does not count. Wording decides too: "PDF or
    // DOC files" after a colon is a rule, while the same pair in brackets after "Upload your CV"
    // is not.
    const Case cases[] = {
        {"JPG or PNG", Found{{F::jpeg, F::png}, {}}},
        {"PNG, JPG only", Found{{F::png, F::jpeg}, {}}},
        {"Accepted formats: .pdf, .docx", Found{{F::pdf}, {"docx"}}},
        {"Images only", Found{images, {}}},
        {"Only photos and PDF files", Found{imagesAnd({F::pdf}), {}}},
        {"We convert PDF to Word", std::nullopt},
        {".jpg .png .gif", Found{{F::jpeg, F::png, F::gif}, {}}},
        {"tiff/heif", Found{{F::tiff, F::heic}, {}}},
        {"myJPEG", std::nullopt},
        {"docs.pdf", std::nullopt},
        {"Supported file types: JPEG, HEIC and/or ZIP", Found{{F::jpeg, F::heic}, {"zip"}}},
        {"Allowed: doc | xlsx & pptx; csv", Found{{}, {"doc", "xlsx", "pptx", "csv"}}},
        {"Your CV: PDF or DOC files, max 5 MB", Found{{F::pdf}, {"doc"}}},
        {"Upload your CV (PDF or DOC, max 5 MB)", std::nullopt},
        {"JPE, TIF, WEBP, AVIF, BMP", Found{{F::jpeg, F::tiff, F::webp, F::avif, F::bmp}, {}}},
        {"Drop a PDF here and we turn it into a JPG", std::nullopt},
        {"accepts PNG. Also GIF files", Found{{F::png, F::gif}, {}}},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find(unicode::fromUtf8(c.line)), c.expected) << c.line;
    }
}

// One value is written by hand and the other read from a line in a different order, since equal
// values must hash alike to work as keys in hashed containers.
TEST(FormatTextTest, FoundValuesHashAlikeWhenEqual) {
    const Found a{{F::jpeg, F::pdf}, {"doc"}};
    const Found b = *find(unicode::fromUtf8("PDF, JPG or DOC only"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Found>{}(a), std::hash<Found>{}(b));
    EXPECT_NE(a, (Found{{F::jpeg, F::pdf}, {}}));
}

}  // namespace
}  // namespace vandrel::FormatText
