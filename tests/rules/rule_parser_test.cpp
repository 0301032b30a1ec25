/*
 * Feeds RuleParser::parse small inputs made of an accept value, a multiple flag and nearby page
 * text, and compares the UploadRules that come back. Most checks are tables whose rows pair an
 * input with both the rule and the source it should be credited to, since markup and page text are
 * merged kind by kind. The last two tests cover the parser running on several threads at once and
 * the equality and hash of RuleInput.
 */
#include "rules/rule_parser.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/rules/printers.h"

namespace vandrel {
namespace {

using F = FileFormat;
using Sources = std::map<RuleKind, RuleSource>;

const std::set<FileFormat> images{F::jpeg, F::png, F::heic, F::tiff, F::webp, F::gif, F::avif, F::bmp, F::otherImage};

// An empty accept value and multiple set to true restrict nothing, and the text here names no
// limit, so the result equals that of a wholly empty input.
TEST(RuleParserTest, NothingGivesNoRules) {
    EXPECT_EQ(RuleParser::parse(RuleInput{}), UploadRules::noRules());
    EXPECT_EQ(RuleParser::parse(RuleInput{"", true, {"Drop your files here"}}), UploadRules::noRules());
}

// A multiple flag of false means exactly one file and beats any count in the text. A flag of true
// or an absent one sets no number, so "up to 5 files" then gives 5 with pageText as its source.
TEST(RuleParserTest, FileCountFromMarkupAndPageText) {
    struct Case {
        std::optional<bool> multiple;
        std::vector<std::string> texts;
        // Empty means that no limit on the number of files was found.
        std::optional<int64_t> count;
        Sources sources;
        RuleSource source;
    };
    const Case cases[] = {
        {false, {}, 1, {{RuleKind::fileCount, RuleSource::markup}}, RuleSource::markup},
        {false, {"up to 5 files"}, 1, {{RuleKind::fileCount, RuleSource::markup}}, RuleSource::markup},
        {std::nullopt, {"up to 5 files"}, 5, {{RuleKind::fileCount, RuleSource::pageText}}, RuleSource::pageText},
        {true, {"up to 5 files"}, 5, {{RuleKind::fileCount, RuleSource::pageText}}, RuleSource::pageText},
        {true, {}, std::nullopt, {}, RuleSource::none},
    };
    for (const Case& c : cases) {
        const UploadRules rules = RuleParser::parse(RuleInput{std::nullopt, c.multiple, c.texts});
        EXPECT_EQ(rules.maxFileCount, c.count);
        EXPECT_EQ(rules.sources, c.sources);
        EXPECT_EQ(rules.source, c.source);
        // A file count says nothing about formats, so these must stay open to any.
        EXPECT_EQ(rules.formats, FormatRule::any());
    }
}

TEST(RuleParserTest, PageTextOnlyNarrowsMarkupFormats) {
    struct Case {
        std::optional<std::string> accept;
        std::string text;
        FormatRule formats;
        // Extensions without a FileFormat of their own, such as doc and docx, are kept here as
        // lower-case text without the dot.
        std::set<std::string> otherExtensions;
        // Empty means that the sources map holds no entry for formats, which differs from an entry
        // of RuleSource::none.
        std::optional<RuleSource> formatsSource;
    };
    const Case cases[] = {
        {"image/*", "JPG, PNG only", FormatRule::only({F::jpeg, F::png}), {}, RuleSource::pageText},
        {".pdf", "JPG or PNG", FormatRule::only({F::pdf}), {}, RuleSource::markup},
        {".jpg,.png", "JPG or PNG", FormatRule::only({F::jpeg, F::png}), {}, RuleSource::markup},
        {".jpg,.png,.gif,.doc", "JPG or PNG", FormatRule::only({F::jpeg, F::png}), {}, RuleSource::pageText},
        {".pdf,.docx,.zip", "Accepted formats: .docx", FormatRule::only({}), {"docx"}, RuleSource::pageText},
        {"*/*", "JPG or PNG", FormatRule::only({F::jpeg, F::png}), {}, RuleSource::pageText},
        {std::nullopt, "PDF, DOC only", FormatRule::only({F::pdf}), {"doc"}, RuleSource::pageText},
        {"", "JPG or PNG", FormatRule::only({F::jpeg, F::png}), {}, RuleSource::pageText},
        {"video/*", "JPG or PNG", FormatRule::only({}), {}, RuleSource::markup},
        {"image/*", "Welcome", FormatRule::only(images), {}, RuleSource::markup},
        {std::nullopt, "Welcome", FormatRule::any(), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const UploadRules rules = RuleParser::parse(RuleInput{c.accept, std::nullopt, {c.text}});
        // Writes an absent accept value as "(absent)" so that a failing row can be told from one
        // with an empty string.
        const std::string label = c.accept.value_or("(absent)") + " / " + c.text;
        EXPECT_EQ(rules.formats, c.formats) << label;
        EXPECT_EQ(rules.otherExtensions, c.otherExtensions) << label;
        const auto entry = rules.sources.find(RuleKind::formats);
        EXPECT_EQ(entry == rules.sources.end() ? std::nullopt : std::optional(entry->second), c.formatsSource) << label;
    }
}

// The overall source is markup as soon as one rule is credited to it. Narrowed formats are
// credited to pageText although the accept value was there too, so that input alone gives pageText
// overall.
TEST(RuleParserTest, OverallSourcePrefersMarkup) {
    const RuleInput narrowed{"image/*", std::nullopt, {"JPG, PNG only"}};
    EXPECT_EQ(RuleParser::parse(narrowed).source, RuleSource::pageText);
    EXPECT_EQ(RuleParser::parse(narrowed).trust(RuleKind::formats), RuleTrust::likely);

    RuleInput single = narrowed;
    // Adds one rule that comes from markup. The overall source changes, while the formats entry
    // keeps pageText.
    single.multiple = false;
    const UploadRules rules = RuleParser::parse(single);
    EXPECT_EQ(rules.source, RuleSource::markup);
    EXPECT_EQ(rules.sources,
              (Sources{{RuleKind::formats, RuleSource::pageText}, {RuleKind::fileCount, RuleSource::markup}}));

    const UploadRules sizeOnly = RuleParser::parse(RuleInput{std::nullopt, std::nullopt, {"max 5 MB"}});
    EXPECT_EQ(sizeOnly.source, RuleSource::pageText);
    EXPECT_EQ(sizeOnly.trust(RuleKind::size), RuleTrust::likely);
    EXPECT_EQ(sizeOnly.trust(RuleKind::formats), RuleTrust::likely) << "no entry: the overall source counts";
}

// Each kind is settled separately: the text drops pdf from the accepted formats, but its "up to 3
// files" loses to the single-file markup.
TEST(RuleParserTest, ReadsEveryKindFromATypicalField) {
    const RuleInput input{"image/jpeg,image/png,.pdf",
                          false,
                          {"Upload your documents", "JPG or PNG, max 5 MB", "at least 600 x 600 pixels",
                           "up to 3 files"}};
    UploadRules expected;
    expected.formats = FormatRule::only({F::jpeg, F::png});
    // The text states only a maximum, so the range starts at 1 byte. MB is decimal: 5 x 1,000,000.
    expected.sizeRange = ClosedRange::make(1, 5000000);
    expected.dimensions = DimensionRule{PixelSize{600, 600}, std::nullopt, std::nullopt, std::nullopt};
    expected.maxFileCount = 1;
    expected.source = RuleSource::markup;
    expected.sources = {{RuleKind::formats, RuleSource::pageText},
                        {RuleKind::size, RuleSource::pageText},
                        {RuleKind::dimensions, RuleSource::pageText},
                        {RuleKind::fileCount, RuleSource::markup}};
    EXPECT_EQ(RuleParser::parse(input), expected);
}

// Parsing must give the same result when calls overlap, so no call may disturb another through
// shared state.
TEST(RuleParserTest, ParsesFromSeveralThreadsAtOnce) {
    const RuleInput inputs[] = {
        {"image/jpeg,image/png,.pdf", false, {"JPG or PNG, max 5 MB", "at least 600 x 600 pixels"}},
        {std::nullopt, std::nullopt, {"between 100 KB and 2 MB", "10 x 15 cm", "up to 3 files", "PDF only"}},
        {"image/*", true, {"e\u0301\U0001F44D max 4000 x 4000", "Photo (5 MB)"}},
    };
    std::vector<UploadRules> expected;
    for (const RuleInput& input : inputs) {
        expected.push_back(RuleParser::parse(input));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index t is captured by value because the loop changes it while earlier threads may
        // still be running.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                // Offsets the threads so that different inputs are parsed at the same moment:
                // thread 1 starts with input 1, thread 2 with input 2, and thread 3 with input 0
                // again.
                const std::size_t which = static_cast<std::size_t>(t + round) % std::size(inputs);
                if (!(RuleParser::parse(inputs[which]) == expected[which])) {
                    ++mismatches;
                }
            }
        });
    }
    // The threads hold references to local variables, so they must end before the test returns.
    // Destroying a thread that was not joined would also end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

// Equal inputs must have equal hashes to work as keys. Nothing is asserted about the hashes of
// unequal inputs, since these may collide.
TEST(RuleParserTest, InputsHashAlikeWhenEqual) {
    const RuleInput a{".pdf", true, {"max 5 MB", "up to 3 files"}};
    RuleInput b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<RuleInput>{}(a), std::hash<RuleInput>{}(b));
    b.nearbyText.pop_back();
    EXPECT_NE(a, b);
    // Starts again from a full copy so that the flag is the only difference. An absent flag is not
    // equal to true.
    b = a;
    b.multiple.reset();
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vandrel
