/*
 * Checks how the header strip of the bar presents a verdict and the upload rules, from the lookup
 * of symbols and colours up to the layout of the whole view. The first tests display values
 * directly in a badge or tag and need no bar. The HeaderTest cases start a destination on the
 * fixture's bar, build a BarHeaderView over it and resize it. When room runs out, the badge keeps
 * its width and the tags give way, the last ones first, to a chip that counts them.
 */
#include "bar/views/bar_header_view.h"

#include <gmock/gmock.h>

#include "bar/views/verdict_badge.h"
#include "design/widgets/widget_support.h"
#include "tests/bar/views/bar_view_fixture.h"
#include "tests/support/named_child.h"

namespace vandrel::testing {
namespace {

const QPalette lightPalette = QApplication::palette();

TEST(VerdictLookTest, EachVerdictHasItsSymbolAndColours) {
    struct Case {
        Verdict verdict;
        std::string symbol;
        // The colours are compared by address, so each DesignColor function has to return the same
        // object at every call.
        const DesignColor* text;
        const DesignColor* fill;
    };
    const Case cases[] = {
        {Verdict::nothingSelected(), "hourglass", &DesignColor::secondary(), &DesignColor::secondary()},
        {Verdict::working(), "", &DesignColor::secondary(), &DesignColor::secondary()},
        {Verdict::ready(), "checkmark.seal.fill", &DesignColor::successText(), &DesignColor::success()},
        {Verdict::fineAsIs(), "checkmark.circle.fill", &DesignColor::successText(), &DesignColor::success()},
        {Verdict::failed(), "xmark.octagon.fill", &DesignColor::failureText(), &DesignColor::failure()},
        {Verdict::rejected({RuleFailure::tooLarge}), "exclamationmark.triangle.fill", &DesignColor::warningText(),
         &DesignColor::warning()},
    };
    for (const auto& item : cases) {
        // The lookup is tested first on its own, then through a badge, which has to resolve the
        // same colours against its own palette.
        const VerdictLook look = verdictLook(item.verdict);
        EXPECT_EQ(look.symbol, item.symbol);
        EXPECT_EQ(look.text, item.text);
        EXPECT_EQ(look.fill, item.fill);

        VerdictBadge badge;
        badge.display(item.verdict, QStringLiteral("Ready"));
        auto* spinner = namedChild<QWidget>(badge, "verdictSpinner");
        ASSERT_NE(spinner, nullptr);
        // An empty symbol means that the spinner takes its place, which in this table is the
        // working verdict only.
        EXPECT_EQ(!spinner->isHidden(), item.symbol.empty());
        EXPECT_EQ(badge.textColor(), item.text->resolve(badge.palette()));
        // The fill is the colour at 13% of its own opacity: an opaque colour gives 0.13, a half
        // transparent one 0.065. The tolerance allows for rounding in the stored colour.
        EXPECT_NEAR(badge.fillColor().alphaF(), 0.13 * item.fill->resolve(badge.palette()).alphaF(), 0.01);
    }
}

TEST(TagLookTest, EachStateHasItsSymbolColourAndWord) {
    struct Case {
        RuleTag::State state;
        std::string symbol;
        const DesignColor* text;
        QString word;
    };
    const Case cases[] = {
        {RuleTag::State::neutral, "", &DesignColor::secondary(), "required"},
        {RuleTag::State::pending, "ellipsis", &DesignColor::secondary(), "checking"},
        {RuleTag::State::met, "checkmark", &DesignColor::successText(), "met"},
        {RuleTag::State::unmet, "xmark", &DesignColor::warningText(), "not met"},
    };
    for (const auto& item : cases) {
        RuleTagView view;
        view.display(
            RuleTag{.kind = RuleKind::size, .label = "≤ 500 KB", .state = item.state, .trust = RuleTrust::certain});
        EXPECT_EQ(view.symbol(), item.symbol);
        EXPECT_EQ(view.textColor(), item.text->resolve(view.palette()));
        // The state is spoken as a word after the label, as in "≤ 500 KB, met", so it does not
        // depend on seeing the symbol or colour.
        EXPECT_EQ(view.accessibleName(), QStringLiteral("≤ 500 KB, ") + item.word);
        // A rule known for certain has no note about where it came from.
        EXPECT_EQ(view.toolTip(), QString());
    }
}

TEST(TagLookTest, OnlyALikelyTagSaysItWasDetectedAndOnlyPendingPulses) {
    RuleTagView view;
    view.display(RuleTag{
        .kind = RuleKind::formats, .label = "JPG", .state = RuleTag::State::pending, .trust = RuleTrust::likely});
    EXPECT_EQ(view.toolTip(), QStringLiteral("Detected from the page"));
    EXPECT_TRUE(view.isPulsing());
    // Reduced motion has to stop a pulse already running, without the tag being displayed again.
    view.setDisplayPreferences({.reduceMotion = true});
    EXPECT_FALSE(view.isPulsing());
    view.display(
        RuleTag{.kind = RuleKind::formats, .label = "JPG", .state = RuleTag::State::met, .trust = RuleTrust::unknown});
    // The same view is used again, so the note left by the likely tag has to be cleared.
    EXPECT_EQ(view.toolTip(), QString());
    EXPECT_FALSE(view.isPulsing());
}

TEST(FittingTagCountTest, TakesTheLargestCountThatFitsElseNone) {
    const std::vector<int> tags{50, 50, 50, 50, 50};
    // Has one entry more than there are tags, for the counts from none to five.
    const std::vector<int> overflow{20, 20, 20, 20, 20, 20};
    // fixed 100; all five: 100 + 5 × 58 = 390
    EXPECT_EQ(fittingTagCount(390, 100, tags, overflow, 8), 5);
    // three and a chip: 100 + 3 × 58 + 28 = 302
    EXPECT_EQ(fittingTagCount(302, 100, tags, overflow, 8), 3);
    // One pixel short of three tags and a chip, so it falls back to two: 100 + 2 × 58 + 28 = 244.
    EXPECT_EQ(fittingTagCount(301, 100, tags, overflow, 8), 2);
    // Exactly the fixed part and the chip, 100 + 28, with no room for a tag.
    EXPECT_EQ(fittingTagCount(128, 100, tags, overflow, 8), 0);
    // Less than the fixed part alone still gives 0, not a negative count.
    EXPECT_EQ(fittingTagCount(50, 100, tags, overflow, 8), 0);
    EXPECT_EQ(fittingTagCount(100, 100, {}, {20}, 8), 0);
}

class HeaderTest : public BarViewTest {
protected:
    // Rules with enough tags to overflow a narrow header. The tests take the real number from
    // ruleTags() and do not assume it.
    UploadRules fiveRules() {
        UploadRules rules = jpgOrPngUpTo(500000);
        rules.dimensions = DimensionRule{.min = PixelSize{600, 600}, .max = PixelSize{4000, 4000}};
        rules.maxFileCount = 1;
        return rules;
    }
};

TEST_F(HeaderTest, FoldsTheTagsThatDoNotFitIntoACountingChip) {
    bar->begin(Destination::website("example.org"), fiveRules());
    finish();
    const auto tags = bar->ruleTags();
    ASSERT_GE(tags.size(), 3u);
    const int count = static_cast<int>(tags.size());

    BarHeaderView header(*bar);
    // Wide enough for all tags, so the chip has to stay hidden.
    header.resize(2000, 22);
    header.show();
    finish();
    EXPECT_EQ(shownNamedChildren<RuleTagView>(header, "ruleTag").size(), count);
    EXPECT_TRUE(namedChild<TagOverflowView>(header, "tagOverflow")->isHidden());

    // Room for the first two tags and the chip only.
    int width = 18 + 8 + QFontMetrics(uiFont(13, QFont::DemiBold)).horizontalAdvance("Vandrel") + 1 + 8 + 1 + 8 +
                std::min(namedChild<TextLine>(header, "headerText")->fullWidth() + 1, 220);
    // Adds the measured width of the first two tags, each with a gap of 8. The sum uses real font
    // metrics, so it holds whatever font the machine has.
    for (int i = 0; i < 2; ++i)
        width += 8 + header.findChildren<RuleTagView*>(QStringLiteral("ruleTag"))[i]->sizeHint().width();
    // The chip's width depends on the number it shows, so it is measured for the tags that are
    // left over.
    width += 8 + TagOverflowView::widthFor(count - 2);
    header.resize(width, 22);
    processEvents();
    EXPECT_EQ(shownNamedChildren<RuleTagView>(header, "ruleTag").size(), 2);
    ASSERT_FALSE(namedChild<TagOverflowView>(header, "tagOverflow")->isHidden());
    EXPECT_EQ(namedChild<TagOverflowView>(header, "tagOverflow")->text(),
              QStringLiteral("+") + QString::number(count - 2));
    // The tags fold from the end: the labels from the third on must appear in the tooltip, in rule
    // order.
    QStringList hidden;
    for (int i = 2; i < count; ++i) hidden << QString::fromStdString(tags[static_cast<std::size_t>(i)].label);
    EXPECT_EQ(namedChild<TagOverflowView>(header, "tagOverflow")->toolTip(), hidden.join(", "));
    EXPECT_EQ(namedChild<TagOverflowView>(header, "tagOverflow")->accessibleName(),
              QString::number(count - 2) + QStringLiteral(" more rules: ") + hidden.join(", "));

    // Too narrow even for the fixed part, so all tags fold and the chip counts every one.
    header.resize(60, 22);
    processEvents();
    EXPECT_EQ(shownNamedChildren<RuleTagView>(header, "ruleTag").size(), 0);
    EXPECT_EQ(namedChild<TagOverflowView>(header, "tagOverflow")->text(), QStringLiteral("+") + QString::number(count));
}

TEST_F(HeaderTest, AnEmptyHeaderTextHasNoDivider) {
    bar->begin(Destination::workbench(), UploadRules{});
    BarHeaderView header(*bar);
    header.resize(680, 22);
    header.show();
    finish();
    EXPECT_FALSE(!namedChild<QWidget>(header, "headerDivider")->isHidden());
    EXPECT_TRUE(namedChild<TextLine>(header, "headerText")->isHidden());

    // The same view follows the bar to a new destination, and the divider comes back with the
    // text.
    bar->begin(Destination::app("Mail"), UploadRules{});
    finish();
    EXPECT_TRUE(!namedChild<QWidget>(header, "headerDivider")->isHidden());
    EXPECT_EQ(namedChild<TextLine>(header, "headerText")->text(), QString::fromStdString(bar->headerText()));
}

TEST_F(HeaderTest, ALongHostTakesAtMost220AndLosesItsMiddle) {
    const std::string host = "uploads.a-very-long-subdomain-name-for-testing.example-company.org";
    bar->begin(Destination::website(host), UploadRules{});
    BarHeaderView header(*bar);
    header.resize(680, 22);
    header.show();
    finish();
    EXPECT_LE(namedChild<TextLine>(header, "headerText")->width(), 220);
    // The text joins the host and what it accepts, so cutting the middle keeps both the start of
    // the host and the end of the sentence readable.
    const QString shown = namedChild<TextLine>(header, "headerText")->displayedText();
    EXPECT_TRUE(shown.startsWith("uploads.")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("accepts any file")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST_F(HeaderTest, TheBadgeKeepsItsWidthWhileTagsGiveWay) {
    renderer->factsOf["/pics/photo.heic"] = pictureFacts(FileFormat::heic, 3000000, 4000, 3000);
    bar->begin(Destination::website("example.org"), fiveRules());
    bar->select({"/pics/photo.heic"});
    finish();
    BarHeaderView header(*bar);
    header.resize(680, 22);
    header.show();
    finish();
    ASSERT_FALSE(namedChild<VerdictBadge>(header, "verdictBadge")->isHidden());
    // The size hint is the width the badge asks for, taken at 680 and expected again at 300.
    const int badgeWidth = namedChild<VerdictBadge>(header, "verdictBadge")->sizeHint().width();
    EXPECT_EQ(namedChild<VerdictBadge>(header, "verdictBadge")->width(), badgeWidth);
    header.resize(300, 22);
    processEvents();
    EXPECT_EQ(namedChild<VerdictBadge>(header, "verdictBadge")->width(), badgeWidth);
    // QRect::right() is the last pixel inside, so 299 means flush with the edge of a header 300
    // wide.
    EXPECT_EQ(namedChild<VerdictBadge>(header, "verdictBadge")->geometry().right(), 299);
    EXPECT_LT(shownNamedChildren<RuleTagView>(header, "ruleTag").size(), static_cast<int>(bar->ruleTags().size()));
}

TEST_F(HeaderTest, NoBadgeWithoutAVerdictLine) {
    // No file is selected, so there is no verdict to show.
    bar->begin(Destination::website("example.org"), UploadRules{});
    BarHeaderView header(*bar);
    header.show();
    finish();
    EXPECT_TRUE(namedChild<VerdictBadge>(header, "verdictBadge")->isHidden());
}

}  // namespace
}  // namespace vandrel::testing
