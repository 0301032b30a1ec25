/*
 * Checks the rules set for an upload and how far each kind of rule is trusted. A rules value has
 * one source for the whole and a map of sources for single kinds; trust follows the kind's
 * effective source. Format rules are either open to anything or a fixed set, and dimension rules
 * are made of optional parts. Equality compares what is stored and not what it amounts to, so
 * rules with the same effect can still differ.
 */
#include "core/upload_rules.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

TEST(UploadRules, NoRulesTrustNothingAndAllowEveryFormat) {
    const UploadRules rules = UploadRules::noRules();
    EXPECT_EQ(rules, UploadRules{});
    EXPECT_TRUE(rules.formats.is<FormatRule::Any>());
    EXPECT_TRUE(rules.otherExtensions.empty());
    EXPECT_FALSE(rules.sizeRange || rules.dimensions || rules.maxFileCount);
    EXPECT_EQ(rules.source, RuleSource::none);
    EXPECT_TRUE(rules.sources.empty());
    for (RuleKind kind : allCases<RuleKind>()) EXPECT_EQ(rules.trust(kind), RuleTrust::unknown);
    for (FileFormat format : allCases<FileFormat>()) EXPECT_TRUE(rules.formats.allows(format));
}

TEST(UploadRules, TrustFollowsEachKindsEffectiveSource) {
    struct Case {
        RuleSource source;
        std::map<RuleKind, RuleSource> sources;
        RuleTrust formats, size, dimensions, fileCount;
    };
    // Markup and saved give certain, page text likely, none unknown. In the third case the whole
    // source is markup: formats and dimensions have no entry and stay certain, size is overridden
    // by none and drops to unknown, and fileCount comes from page text and is likely.
    const Case cases[] = {
        {RuleSource::pageText,
         {{RuleKind::formats, RuleSource::markup}},
         RuleTrust::certain,
         RuleTrust::likely,
         RuleTrust::likely,
         RuleTrust::likely},
        {RuleSource::saved, {}, RuleTrust::certain, RuleTrust::certain, RuleTrust::certain, RuleTrust::certain},
        {RuleSource::markup,
         {{RuleKind::size, RuleSource::none}, {RuleKind::fileCount, RuleSource::pageText}},
         RuleTrust::certain,
         RuleTrust::unknown,
         RuleTrust::certain,
         RuleTrust::likely},
        {RuleSource::none,
         {{RuleKind::dimensions, RuleSource::saved}},
         RuleTrust::unknown,
         RuleTrust::unknown,
         RuleTrust::certain,
         RuleTrust::unknown},
    };
    for (const auto& c : cases) {
        UploadRules rules;
        rules.source = c.source;
        rules.sources = c.sources;
        EXPECT_EQ(rules.trust(RuleKind::formats), c.formats);
        EXPECT_EQ(rules.trust(RuleKind::size), c.size);
        EXPECT_EQ(rules.trust(RuleKind::dimensions), c.dimensions);
        EXPECT_EQ(rules.trust(RuleKind::fileCount), c.fileCount);
    }
}

TEST(UploadRules, EffectiveSourceIsTheKindsEntryElseTheWholeSource) {
    UploadRules rules;
    rules.source = RuleSource::pageText;
    rules.sources[RuleKind::size] = RuleSource::markup;
    EXPECT_EQ(rules.effectiveSource(RuleKind::size), RuleSource::markup);
    EXPECT_EQ(rules.effectiveSource(RuleKind::formats), RuleSource::pageText);
}

TEST(FormatRule, OnlyAllowsExactlyItsFormats) {
    // A set with nothing in it allows nothing, the opposite of any(), so an empty set cannot stand
    // for "no restriction".
    const FormatRule empty = FormatRule::only({});
    const FormatRule pictures = FormatRule::only({FileFormat::jpeg, FileFormat::png});
    for (FileFormat format : allCases<FileFormat>()) {
        EXPECT_FALSE(empty.allows(format)) << rawValue(format);
        EXPECT_EQ(pictures.allows(format), format == FileFormat::jpeg || format == FileFormat::png) << rawValue(format);
    }
}

TEST(FormatRule, EqualityBySetAndCase) {
    EXPECT_EQ(FormatRule::any(), FormatRule::any());
    EXPECT_EQ(FormatRule::only({FileFormat::png, FileFormat::jpeg}),
              FormatRule::only({FileFormat::jpeg, FileFormat::png}));
    EXPECT_NE(FormatRule::only({FileFormat::jpeg}), FormatRule::only({FileFormat::png}));
    EXPECT_NE(FormatRule::only({}), FormatRule::any());
    // The case takes part in equality, so a listed set stays different from any() however many
    // formats it holds.
    EXPECT_NE(FormatRule::only(std::set<FileFormat>(convertTargets())), FormatRule::any());
}

TEST(UploadRules, EveryFieldTakesPartInEquality) {
    UploadRules base;
    base.source = RuleSource::pageText;
    // Size names the same source as the whole. Erasing that entry in change 1 leaves its effective
    // source at pageText, yet the rules must compare unequal, because the map itself is compared.
    base.sources = {{RuleKind::formats, RuleSource::markup}, {RuleKind::size, RuleSource::pageText}};
    base.sizeRange = ClosedRange::literal(1, 5000000);

    // Eight copies, each altered in one place below; covering another field takes one more copy
    // and a larger count.
    std::vector<UploadRules> changed(8, base);
    changed[0].sources[RuleKind::size] = RuleSource::saved;  // one entry of sources differs
    changed[1].sources.erase(RuleKind::size);
    changed[2].formats = FormatRule::only({FileFormat::pdf});
    changed[3].otherExtensions = {"docx"};
    changed[4].sizeRange = ClosedRange::literal(0, 5000000);
    // A dimension rule that is present but empty differs from having none.
    changed[5].dimensions = DimensionRule{};
    changed[6].maxFileCount = 1;
    changed[7].source = RuleSource::markup;
    EXPECT_EQ(base, UploadRules(base));
    for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_NE(base, changed[i]) << "change " << i;
}

TEST(DimensionRule, PrintedSizeNeverEqualsThePixelSizeItConvertsTo) {
    const PhysicalSize photo{3.5, 4.5, Recipe::LengthUnit::centimeters};
    // At 300 dots per inch 3.5 cm is 3.5 / 2.54 * 300, about 413.4, and 4.5 cm is just under
    // 531.5, which gives 413 by 531. This has to hold first, or the inequality of `printed` and
    // `exact` below would prove nothing.
    ASSERT_EQ(photo.pixels(PhysicalSize::defaultDPI), (PixelSize{413, 531}));
    const DimensionRule printed{.physical = photo};
    const DimensionRule exact{.exact = PixelSize{413, 531}};
    const DimensionRule sameCentimetres{.physical = PhysicalSize{3.5, 4.5, Recipe::LengthUnit::centimeters}};
    const DimensionRule atLeast{.min = PixelSize{100, 100}};
    const DimensionRule atMost{.max = PixelSize{100, 100}};
    const DimensionRule zeroMinimum{.min = PixelSize{0, 0}};
    EXPECT_NE(printed, exact);
    EXPECT_EQ(printed, sameCentimetres);
    EXPECT_NE(atLeast, atMost);
    EXPECT_NE(DimensionRule{}, zeroMinimum);
}

TEST(RuleEnumerations, DeclarationOrder) {
    // The comparison covers both the order and the number of cases, so a case added, removed or
    // moved has to be changed here too.
    EXPECT_EQ(allCases<RuleKind>(),
              (std::array{RuleKind::formats, RuleKind::size, RuleKind::dimensions, RuleKind::fileCount}));
    EXPECT_EQ(allCases<RuleSource>(),
              (std::array{RuleSource::markup, RuleSource::pageText, RuleSource::saved, RuleSource::none}));
    EXPECT_EQ(allCases<RuleTrust>(), (std::array{RuleTrust::certain, RuleTrust::likely, RuleTrust::unknown}));
}

}  // namespace
}  // namespace vandrel
