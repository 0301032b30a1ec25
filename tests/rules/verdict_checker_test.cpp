/*
 * Checks how selected files are judged against upload rules and how the outcome is shown. Small
 * builders make a file or a rule set with one kind of rule, and VerdictChecker turns them into a
 * list of failures, into tags with a label and state, or into one verdict. The list's order is
 * fixed by the kind of failure, and both checked tags and verdicts reflect which rules failed.
 * Tables cover single rules, while separate tests combine several.
 */
#include "rules/verdict_checker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/closed_range.h"
#include "rules/byte_text.h"

namespace vandrel {
namespace {

using Failures = std::vector<RuleFailure>;

// The defaults suit cases about something else: a modest byte count, and no dimensions, which
// means they are not judged.
CheckedFile file(std::optional<FileFormat> format, std::string extension, std::int64_t bytes = 1000,
                 std::optional<PixelSize> dimensions = std::nullopt) {
    return {format, std::move(extension), bytes, dimensions};
}

// Like the two builders below, fills one kind of rule and leaves the rest of UploadRules at its
// defaults, so a case can fail only for the rule it is about.
UploadRules formats(FormatRule rule, std::set<std::string> otherExtensions = {}) {
    UploadRules rules;
    rules.formats = std::move(rule);
    rules.otherExtensions = std::move(otherExtensions);
    return rules;
}

UploadRules sizes(std::int64_t lower, std::int64_t upper) {
    UploadRules rules;
    rules.sizeRange = ClosedRange::make(lower, upper);
    return rules;
}

UploadRules dimensions(DimensionRule rule) {
    UploadRules rules;
    rules.dimensions = rule;
    return rules;
}

TEST(VerdictChecker, FailureTextsAndKinds) {
    EXPECT_EQ(text(RuleFailure::wrongFormat), "wrong format");
    EXPECT_EQ(text(RuleFailure::tooLarge), "too large");
    EXPECT_EQ(text(RuleFailure::tooSmall), "too small");
    // "wrong size" here is about pixels; failures of the byte size read "too large" or "too small"
    // and belong to another kind.
    EXPECT_EQ(text(RuleFailure::wrongDimensions), "wrong size");
    EXPECT_EQ(text(RuleFailure::tooManyFiles), "too many files");
    EXPECT_EQ(kind(RuleFailure::tooSmall), RuleKind::size);
    EXPECT_EQ(kind(RuleFailure::wrongDimensions), RuleKind::dimensions);
    EXPECT_EQ(kind(RuleFailure::tooManyFiles), RuleKind::fileCount);
}

TEST(VerdictChecker, FindsEachKindOfFailure) {
    // At 300 pixels per inch 10 cm is 10 / 2.54 * 300 = 1181.1 pixels and 15 cm is 1771.7. A width
    // of 1182 is within one pixel of 1181 and passes, while 1183 is two away and fails, although
    // 1772 fits the height.
    const PhysicalSize tenByFifteen{10, 15, Recipe::LengthUnit::centimeters};
    struct Case {
        const char* what;
        std::vector<CheckedFile> files;
        UploadRules rules;
        Failures failures;
    };
    // A recognised format is judged by that format alone, so a JPEG fails a PNG rule even when
    // "jpg" is among the other extensions. Zip is the exception: it passes through the other
    // extensions or under any format, and not by being listed as a format. An upper size of
    // 10'000'000'000 stands for no maximum, which is why a file of twice that passes, while the
    // lower bound of 1 still turns away an empty file.
    const Case cases[] = {
        {"no files", {}, sizes(1, 2), {}},
        {"a known format never falls back to its extension",
         {file(FileFormat::jpeg, "jpg")},
         formats(FormatRule::only({FileFormat::png}), {"jpg"}),
         {RuleFailure::wrongFormat}},
        {"an unknown format passes by its extension in any case",
         {file(std::nullopt, "DOCX")},
         formats(FormatRule::only({FileFormat::pdf}), {"docx"}),
         {}},
        {"zip through the other extensions",
         {file(FileFormat::zip, "zip")},
         formats(FormatRule::only({FileFormat::jpeg}), {"zip"}),
         {}},
        {"zip under any format", {file(FileFormat::zip, "zip")}, formats(FormatRule::any()), {}},
        {"zip without the extension",
         {file(FileFormat::zip, "zip")},
         formats(FormatRule::only({FileFormat::jpeg})),
         {RuleFailure::wrongFormat}},
        {"a zip never passes as a format",
         {file(FileFormat::zip, "zip")},
         formats(FormatRule::only({FileFormat::zip})),
         {RuleFailure::wrongFormat}},
        {"a minimum only: nothing is too large",
         {file(FileFormat::png, "png", 20'000'000'000)},
         sizes(1, 10'000'000'000),
         {}},
        {"a minimum only: an empty file is too small",
         {file(FileFormat::png, "png", 0)},
         sizes(1, 10'000'000'000),
         {RuleFailure::tooSmall}},
        {"both size failures",
         {file(FileFormat::png, "png", 6'000'000), file(FileFormat::png, "png", 50'000)},
         sizes(100'000, 5'000'000),
         {RuleFailure::tooLarge, RuleFailure::tooSmall}},
        {"printed size within one pixel",
         {file(FileFormat::jpeg, "jpg", 1, PixelSize{1182, 1771})},
         dimensions({.physical = tenByFifteen}),
         {}},
        {"printed size beyond one pixel",
         {file(FileFormat::jpeg, "jpg", 1, PixelSize{1183, 1772})},
         dimensions({.physical = tenByFifteen}),
         {RuleFailure::wrongDimensions}},
        {"a PDF page size is not judged",
         {file(FileFormat::pdf, "pdf", 1, PixelSize{595, 842})},
         dimensions({.exact = PixelSize{100, 100}}),
         {}},
        {"an unknown pixel size is not judged",
         {file(FileFormat::jpeg, "jpg")},
         dimensions({.min = PixelSize{9, 9}}),
         {}},
        {"exact",
         {file(FileFormat::jpeg, "jpg", 1, PixelSize{100, 101})},
         dimensions({.exact = PixelSize{100, 100}}),
         {RuleFailure::wrongDimensions}},
        {"minimum",
         {file(FileFormat::jpeg, "jpg", 1, PixelSize{800, 599})},
         dimensions({.min = PixelSize{800, 600}}),
         {RuleFailure::wrongDimensions}},
        {"maximum",
         {file(FileFormat::jpeg, "jpg", 1, PixelSize{4001, 10})},
         dimensions({.max = PixelSize{4000, 3000}}),
         {RuleFailure::wrongDimensions}},
        {"within minimum and maximum",
         {file(FileFormat::jpeg, "jpg", 1, PixelSize{800, 3000})},
         dimensions({.min = PixelSize{800, 600}, .max = PixelSize{4000, 3000}}),
         {}},
    };
    for (const auto& c : cases) {
        // The vectors are compared in order, so the case with both size failures also fixes that
        // tooLarge comes before tooSmall.
        EXPECT_EQ(VerdictChecker::failures(c.files, c.rules), c.failures) << c.what;
    }
}

TEST(VerdictChecker, EveryFailureAtOnceKeepsItsOrder) {
    UploadRules rules = formats(FormatRule::only({FileFormat::jpeg}));
    rules.sizeRange = ClosedRange::literal(100, 1000);
    rules.dimensions = DimensionRule{.max = PixelSize{10, 10}};
    rules.maxFileCount = 2;
    // The first file is too small (5 under 100) and too big in pixels (20 over 10), the second has
    // the wrong format and is too large (5000 over 1000), and three files exceed two. The second
    // file's wrong format still comes first in the result, so failures follow their kind and not
    // the order of files.
    const std::vector<CheckedFile> files{
        file(FileFormat::jpeg, "jpg", 5, PixelSize{20, 20}),
        file(FileFormat::png, "png", 5000),
        file(FileFormat::jpeg, "jpg", 500),
    };
    EXPECT_EQ(VerdictChecker::failures(files, rules),
              (Failures{RuleFailure::wrongFormat, RuleFailure::tooLarge, RuleFailure::tooSmall,
                        RuleFailure::wrongDimensions, RuleFailure::tooManyFiles}));
}

TEST(VerdictChecker, TagLabels) {
    // Four formats are one too many to spell out, so the label is the first plus a count, "JPG
    // +3". Three are still listed in full, as a case below shows.
    UploadRules rules = formats(
        FormatRule::only({FileFormat::jpeg, FileFormat::png, FileFormat::webp, FileFormat::heic}));
    rules.maxFileCount = 3;
    rules.sizeRange = ClosedRange::literal(1000000, 10'000'000'000);
    rules.dimensions = DimensionRule{.exact = PixelSize{600, 600}};
    rules.source = RuleSource::pageText;
    // An entry in sources overrides the general source for its kind: formats come from markup and
    // are certain, while the other kinds fall back to pageText and are only likely.
    rules.sources = {{RuleKind::formats, RuleSource::markup}};
    EXPECT_EQ(VerdictChecker::tags(rules, RuleTag::State::pending),
              (std::vector<RuleTag>{
                  {RuleKind::formats, "JPG +3", RuleTag::State::pending, RuleTrust::certain},
                  {RuleKind::size, "\u2265 " + ByteText::format(1000000), RuleTag::State::pending, RuleTrust::likely},
                  {RuleKind::dimensions, "600\u00d7600", RuleTag::State::pending, RuleTrust::likely},
                  {RuleKind::fileCount, "Up to 3 files", RuleTag::State::pending, RuleTrust::likely},
              }));

    struct Case {
        UploadRules rules;
        RuleKind kind;
        std::string label;
    };
    auto withSize = [](std::int64_t lower, std::int64_t upper) { return sizes(lower, upper); };
    auto withCount = [](std::int64_t count) {
        UploadRules r;
        r.maxFileCount = count;
        return r;
    };
    const Case cases[] = {
        {formats(FormatRule::only({FileFormat::jpeg, FileFormat::png, FileFormat::webp})), RuleKind::formats,
         "JPG, PNG, WebP"},
        {formats(FormatRule::any(), {"zip"}), RuleKind::formats, "ZIP"},
        {withSize(1, 5000000), RuleKind::size, "\u2264 5 MB"},
        {withSize(0, 5000000), RuleKind::size, "\u2264 5 MB"},
        {withSize(2000000, 5000000), RuleKind::size, "2\u20135 MB"},
        {withCount(1), RuleKind::fileCount, "1 file"},
    };
    for (const auto& c : cases) {
        auto tags = VerdictChecker::tags(c.rules, RuleTag::State::neutral);
        // Must stop the test on failure, because tags[0] is read next.
        ASSERT_EQ(tags.size(), 1u) << c.label;
        EXPECT_EQ(tags[0].kind, c.kind);
        EXPECT_EQ(tags[0].label, c.label);
    }
}

TEST(VerdictChecker, KindsWithoutALabelGetNoTag) {
    UploadRules rules;
    // The dimension rule is present but holds no bounds, so there is nothing to write and the tag
    // is left out instead of shown empty.
    rules.dimensions = DimensionRule{};
    EXPECT_TRUE(VerdictChecker::tags(rules, RuleTag::State::neutral).empty());
}

TEST(VerdictChecker, CheckedTagsMarkOnlyTheFailingKind) {
    UploadRules rules = formats(FormatRule::only({FileFormat::jpeg}));
    rules.maxFileCount = 1;
    // Both files are JPEGs, so the format rule is met, and only the count of two against a maximum
    // of one fails.
    const std::vector<CheckedFile> two{file(FileFormat::jpeg, "jpg"), file(FileFormat::jpeg, "jpg")};

    auto tags = VerdictChecker::checkedTags(rules, two);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].state, RuleTag::State::met);
    EXPECT_EQ(tags[1].kind, RuleKind::fileCount);
    EXPECT_EQ(tags[1].state, RuleTag::State::unmet);

    // With no files nothing has been met or broken yet, so the tags stay neutral and are not
    // marked as met.
    for (const auto& tag : VerdictChecker::checkedTags(rules, {})) {
        EXPECT_EQ(tag.state, RuleTag::State::neutral);
    }
}

TEST(VerdictChecker, Verdicts) {
    UploadRules rules = formats(FormatRule::only({FileFormat::jpeg}));
    // The empty selection is settled before anything else, even with the last argument true.
    EXPECT_EQ(VerdictChecker::verdict({}, rules, true), Verdict::nothingSelected());
    EXPECT_EQ(VerdictChecker::verdict({file(FileFormat::png, "png")}, rules, true),
              Verdict::rejected({RuleFailure::wrongFormat}));
    EXPECT_EQ(VerdictChecker::verdict({file(FileFormat::jpeg, "jpg")}, rules, true), Verdict::ready());
    // The last argument matters once no rule fails: true gives ready, false gives fineAsIs for the
    // same file and rules.
    EXPECT_EQ(VerdictChecker::verdict({file(FileFormat::jpeg, "jpg")}, rules, false), Verdict::fineAsIs());
    // Shows that equality looks at the failures inside a rejected verdict, so the comparison with
    // wrongFormat above checks the reason and not just the rejection.
    EXPECT_NE(Verdict::rejected({RuleFailure::tooLarge}), Verdict::rejected({RuleFailure::tooSmall}));
}

}  // namespace
}  // namespace vandrel
