/*
 * Exercises TextRules from raw page texts to merged rules. The texts are cleaned into at most
 * eight non-empty lines, and each line may add a size bound, dimensions, a format list or a file
 * count. Where lines compete for the same slot the earlier one wins, so the order of texts in
 * these cases matters. The expectations look either at TextRules::lines or at the fields of the
 * finished rules.
 */
#include "rules/text_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/upload_rules.h"
#include "rules/unicode_text.h"
#include "tests/rules/printers.h"

namespace vandrel {
namespace {

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

std::vector<std::string> linesOf(const std::vector<std::string>& nearbyText) {
    std::vector<std::string> out;
    for (const icu::UnicodeString& line : TextRules::lines(nearbyText)) {
        out.push_back(unicode::toUtf8(line));
    }
    return out;
}

TEST(TextRulesTest, NothingReadableGivesNoRules) {
    EXPECT_EQ(TextRules(std::vector<std::string>{}), TextRules());
    // The address holds "max=5MB", which would give a size rule if addresses were not removed
    // before the text is read.
    EXPECT_EQ(TextRules({"   ", "https://example.com/upload?max=5MB", "help@example.org", "files/photo.jpg"}),
              TextRules());
}

TEST(TextRulesTest, CleaningJoinsSpacesAndRemovesAddressesAndPaths) {
    // Six texts leave four lines, because the one of only invisible characters and the one that is
    // only a mail address end up empty and are dropped. The line break inside " JPG\tor\r\nPNG "
    // becomes a space and does not split the text.
    EXPECT_EQ(linesOf({"max\u00a05\u2009MB", " JPG\tor\r\nPNG ", "see www.example.com  or  docs.example.org/a.pdf",
                       "Upload files/photo.jpg here", "\u3000\u200b", "x@y.io"}),
              (std::vector<std::string>{"max 5 MB", "JPG or PNG", "see or", "Upload here"}));
}

TEST(TextRulesTest, TextsOverTwoThousandCharactersAreDroppedWhole) {
    // The emoji with a skin tone is one character of eight UTF-8 bytes.
    const std::string prefix = "max 5 MB ";
    // The prefix is 9 characters, so 1991 emoji bring the text to exactly 2000. In bytes it is 9 +
    // 1991 * 8 = 15937, so a limit counted in bytes or UTF-16 units would drop it.
    const std::string fits = prefix + repeated("\U0001F44D\U0001F3FD", 2000 - 9);
    const std::string tooLong = fits + "!";
    EXPECT_EQ(TextRules({fits}).sizeRange, ClosedRange::make(1, 5000000));
    EXPECT_EQ(TextRules({tooLong}).sizeRange, std::nullopt);
    // Dropping a long text does not end the reading: the next one still gives its rule.
    EXPECT_EQ(TextRules({tooLong, "max 7 MB"}).sizeRange, ClosedRange::make(1, 7000000));
}

TEST(TextRulesTest, ReadsOnlyTheFirstEightLines) {
    // The two blank texts must not use up places among the eight, otherwise "max 7 MB" and "max 8
    // MB" would be lost as well.
    std::vector<std::string> texts{"", "  "};
    for (int i = 1; i <= 9; ++i) {
        texts.push_back("max " + std::to_string(i) + " MB");
    }
    // The file count stands only in the ninth line, since the size range, settled by the first
    // line, cannot show whether that line was read.
    texts.back() += ", up to 3 files";
    const TextRules rules(texts);
    EXPECT_EQ(rules.sizeRange, ClosedRange::make(1, 1000000));
    EXPECT_EQ(rules.fileCount, std::nullopt) << "the ninth line is not read";
    EXPECT_EQ(TextRules::lines(texts).size(), 8u);
}

TEST(TextRulesTest, MergesSizeBoundsFromDifferentLines) {
    struct Case {
        std::vector<std::string> texts;
        std::optional<ClosedRange> expected;
    };
    // The first minimum and the first maximum are kept separately: "max 5 MB" then "max 1 MB, min
    // 10 KB" gives 10000 to 5000000. A missing minimum becomes 1, a missing maximum
    // noMaximumBytes, and bounds that contradict each other are put in ascending order. "between 1
    // and 2 MB" fills both, so a later maximum changes nothing.
    const Case cases[] = {
        {{"Max 5 MB", "Photos welcome", "min 100 KB"}, ClosedRange::make(100000, 5000000)},
        {{"min 2 MB", "max 1 MB"}, ClosedRange::make(1000000, 2000000)},
        {{"at least 500 KB"}, ClosedRange::make(500000, UploadRules::noMaximumBytes)},
        {{"max 5 MB", "max 1 MB, min 10 KB"}, ClosedRange::make(10000, 5000000)},
        {{"between 1 and 2 MB", "max 9 MB"}, ClosedRange::make(1000000, 2000000)},
        {{"max\u00a05\u00a0MB"}, ClosedRange::make(1, 5000000)},
        {{"Our app uses 5 MB"}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextRules(c.texts).sizeRange, c.expected) << c.texts.front();
    }
}

TEST(TextRulesTest, MergesDimensionsByGroup) {
    // Minimum, maximum and wanted size are separate slots, each filled once, so "min 10 x 10 px"
    // comes too late. Exact pixels and a printed size share one slot: here 1200 x 900 px shuts out
    // 10 x 15 cm, and below the reverse happens.
    const TextRules rules(
        {"at least 800 x 600 px", "1200 x 900 px", "10 x 15 cm", "max 4000 x 3000 px", "min 10 x 10 px"});
    EXPECT_EQ(rules.dimensions,
              (DimensionRule{PixelSize{800, 600}, PixelSize{4000, 3000}, PixelSize{1200, 900}, std::nullopt}));

    const TextRules printedFirst({"10 x 15 cm", "1200 x 900 px"});
    EXPECT_EQ(printedFirst.dimensions, (DimensionRule{std::nullopt, std::nullopt, std::nullopt,
                                                      PhysicalSize{10, 15, Recipe::LengthUnit::centimeters}}));
}

TEST(TextRulesTest, TakesTheFirstFormatListAndFileCount) {
    // One text can feed several rules: the second gives both the formats and the size. "PDF only"
    // neither replaces nor extends the list already found.
    const TextRules rules({"Welcome", "JPG or PNG\nmax 5 MB", "PDF only", "up to 3 files", "up to 5 files"});
    EXPECT_EQ(rules.formats, (FormatText::Found{{FileFormat::jpeg, FileFormat::png}, {}}));
    EXPECT_EQ(rules.fileCount, 3);
    EXPECT_EQ(rules.sizeRange, ClosedRange::make(1, 5000000));
    EXPECT_EQ(rules.dimensions, std::nullopt);
}

}  // namespace
}  // namespace vandrel
