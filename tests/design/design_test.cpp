/*
 * Checks the look shared by the screens: colours resolved from a palette, type sizes scaled from
 * the desktop font, the symbol table and the display preferences handed to views. Colour tests
 * build small palettes and compare what a token resolves to in each. Symbol tests hold the table
 * against an installed list of codepoints and the embedded font. The application font, the log
 * sink and the current preferences are shared by the whole process, so tests that change them put
 * a value back at the end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QPalette>
#include <QRawFont>
#include <QWidget>

#include "design/design_color.h"
#include "design/display_following.h"
#include "design/symbols.h"
#include "design/tokens.h"
#include "design/type_scale.h"
#include "platform/log/log.h"

namespace vandrel {
namespace {

// Setting a role without naming a colour group sets it for active, inactive and disabled alike.
// Roles not set here keep the default palette's colours.
QPalette paletteOf(QColor window, QColor text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

// The tolerance is finer than one step of an 8-bit channel, about 0.004, so a blend rounded to 8
// bits on the way can fail, while QColor's 16-bit channels fit within it.
void expectColour(const QColor& actual, double red, double green, double blue) {
    EXPECT_NEAR(actual.redF(), red, 1e-4);
    EXPECT_NEAR(actual.greenF(), green, 1e-4);
    EXPECT_NEAR(actual.blueF(), blue, 1e-4);
}

TEST(DesignTokens, TextColoursBlendTowardWhiteOnDarkAndBlackOtherwise) {
    const QPalette dark = paletteOf(QColor(30, 30, 30), QColor(240, 240, 240));
    const QPalette light = paletteOf(QColor(240, 240, 240), QColor(20, 20, 20));
    // Window and text are the same grey, so neither is the darker one and the appearance cannot be
    // told.
    const QPalette unknown = paletteOf(QColor(128, 128, 128), QColor(128, 128, 128));
    // The blends below are expected per appearance, so a palette classed wrongly has to stop the
    // test here.
    ASSERT_EQ(appearanceOf(dark), Appearance::dark);
    ASSERT_EQ(appearanceOf(light), Appearance::light);
    ASSERT_EQ(appearanceOf(unknown), Appearance::unknown);

    struct Case {
        const DesignColor& token;
        const DesignColor& base;
    };
    const Case cases[] = {
        {DesignColor::successText(), DesignColor::success()},
        {DesignColor::warningText(), DesignColor::warning()},
        {DesignColor::failureText(), DesignColor::failure()},
    };
    for (const auto& [token, baseToken] : cases) {
        const QColor base = baseToken.resolve(light);
        const double r = base.redF(), g = base.greenF(), b = base.blueF();
        // On dark a channel moves a quarter of the way to 1, otherwise it is halved: 0.6 becomes
        // 0.6 + 0.4 * 0.25 = 0.7 on dark and 0.3 on light or unknown.
        expectColour(token.resolve(dark), r + (1 - r) * 0.25, g + (1 - g) * 0.25, b + (1 - b) * 0.25);
        expectColour(token.resolve(light), r * 0.5, g * 0.5, b * 0.5);
        expectColour(token.resolve(unknown), r * 0.5, g * 0.5, b * 0.5);
    }
}

TEST(DesignTokens, ContrastRatiosFollowRelativeLuminance) {
    struct Case {
        QColor first;
        QColor second;
        double ratio;
    };
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance, so white and black
    // give 1.05 / 0.05 = 21 in either order and a colour against itself gives 1. The greys 118 and
    // 119 lie one step apart, at 4.54 and 4.48, which the tolerance of 0.01 still tells apart.
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(119, 119, 119), Qt::white, 4.48},
        {QColor(118, 118, 118), Qt::white, 4.54},
        {QColor(0, 122, 255), Qt::white, 4.02},
        {QColor(40, 40, 42), QColor(40, 40, 42), 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(contrastRatio(c.first, c.second), c.ratio, 0.01) << c.first.name().toStdString();
}

// The fill of prominent buttons and the marks of controls are made to read in
// any palette, however pale its highlight or dark its window.
TEST(DesignTokens, AccentFillAndMarksReadOnTheirBackgrounds) {
    struct Case {
        const char* name;
        QColor window;
        QColor text;
        QColor highlight;
        QColor highlightedText;
    };
    const Case cases[] = {
        {"light, pale highlight", QColor(239, 239, 239), Qt::black, QColor(48, 140, 198), Qt::white},
        {"light, system blue", QColor(246, 245, 244), QColor(46, 52, 54), QColor(0, 122, 255), Qt::white},
        {"dark", QColor(40, 40, 42), QColor(235, 235, 240), QColor(10, 132, 255), Qt::white},
        {"dark, light highlight text", QColor(30, 30, 30), QColor(220, 220, 220), QColor(61, 174, 233), Qt::black},
        {"light, dark highlight text", QColor(250, 250, 250), QColor(20, 20, 20), QColor(255, 200, 80), Qt::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPalette palette = paletteOf(c.window, c.text);
        palette.setColor(QPalette::Highlight, c.highlight);
        palette.setColor(QPalette::HighlightedText, c.highlightedText);
        EXPECT_GE(contrastRatio(DesignColor::accentFill().resolve(palette), DesignColor::onAccent().resolve(palette)),
                  textContrast);
        // The text on the accent stays the palette's own, so the contrast required above has to
        // come from adjusting the fill.
        EXPECT_EQ(DesignColor::onAccent().resolve(palette), c.highlightedText);
        // A mark is held between two limits: enough contrast to be seen, but less than text needs.
        EXPECT_GE(contrastRatio(DesignColor::mark().resolve(palette), c.window), markContrast);
        EXPECT_LT(contrastRatio(DesignColor::mark().resolve(palette), c.window), textContrast)
            << "a mark stays quieter than text";
    }
    // A highlight that already reads is kept as it is.
    QPalette deep = paletteOf(QColor(239, 239, 239), Qt::black);
    deep.setColor(QPalette::Highlight, QColor(0, 64, 160));
    deep.setColor(QPalette::HighlightedText, Qt::white);
    EXPECT_EQ(DesignColor::accentFill().resolve(deep), QColor(0, 64, 160));
}

// Type sizes are the design's at a 13-pixel desktop font and follow a larger one.
TEST(DesignTokens, TypeFollowsTheDesktopFontSize) {
    const QFont pinned = QApplication::font();
    // The pixel counts below hold just for a 13-pixel font. QFontInfo reports the font really in
    // use, which can differ from the one asked for.
    ASSERT_EQ(QFontInfo(pinned).pixelSize(), 13);
    EXPECT_EQ(typePixels(TypeSize::body), 13);
    EXPECT_EQ(typePixels(TypeSize::caption), 11);
    QFont large = pinned;
    // Twice 13, so both sizes must double: body from 13 to 26 and caption from 11 to 22.
    large.setPixelSize(26);
    QApplication::setFont(large);
    EXPECT_EQ(typePixels(TypeSize::body), 26);
    EXPECT_EQ(typePixels(TypeSize::caption), 22);
    // Later tests in the same process measure with this font. The checks above are non-fatal, so
    // this line is reached even when one of them fails.
    QApplication::setFont(pinned);
}

TEST(DesignTokens, ColourTokensAreMadeOnce) {
    // Addresses are compared, not colours: each accessor must return the same object every time,
    // which lets a table keep tokens by reference, as the blend test does.
    EXPECT_EQ(&DesignColor::success(), &DesignColor::success());
    EXPECT_EQ(&DesignColor::successText(), &DesignColor::successText());
    EXPECT_EQ(&DesignColor::separator(), &DesignColor::separator());
    EXPECT_NE(&DesignColor::success(), &DesignColor::successText());
}

TEST(DesignTokens, SeparatorAndBackgroundFollowThePalette) {
    const QPalette light = paletteOf(QColor(240, 240, 240), QColor(20, 20, 20));
    const QPalette dark = paletteOf(QColor(30, 30, 30), QColor(240, 240, 240));
    EXPECT_EQ(DesignColor::windowBackground().resolve(dark), QColor(30, 30, 30));
    // The separator is the window's text colour made translucent. rgb() leaves the alpha out, so
    // hue and opacity are checked apart.
    EXPECT_EQ(DesignColor::separator().resolve(dark).rgb(), QColor(240, 240, 240).rgb());
    EXPECT_LT(DesignColor::separator().resolve(light).alphaF(), 0.5);
    EXPECT_NEAR(DesignColor::success().resolve(light, 0.13).alphaF(), 0.13, 0.01);
}

TEST(DesignTokens, SharedValuesStaySeparateTokens) {
    EXPECT_EQ(Motion::bar, 0.28);
    EXPECT_EQ(Motion::layout, 0.28);
    EXPECT_EQ(TypeSize::body, TypeSize::barTitle);
    EXPECT_EQ(TypeSize::tag, TypeSize::caption);
    // The header, card and action row with two stack gaps and the card's padding above and below
    // must add up to 168, so changing one of these sizes means rebalancing the others or this
    // total.
    EXPECT_EQ(Sizes::headerHeight + Sizes::cardHeight + Sizes::actionRowHeight + 2 * Spacing::stack +
                  2 * Spacing::cardVertical,
              168);
}

// The name table agrees with the font package's own list of codepoints, and
// every glyph it names is in the font built into the program.
TEST(Symbols, EveryNameHasItsGlyphInTheEmbeddedFont) {
    std::ifstream scss("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");
    ASSERT_TRUE(scss) << "the font package's scss variables file";
    std::map<std::string, char32_t> codepoints;
    // Lines read: <tab>"name": e5ca,
    for (std::string text; std::getline(scss, text);) {
        // For <tab>"name": e5ca, the opening quote is at 1 and the closing one at 6. The value
        // starts three characters on, past the quote, colon and space, at 9, and runs to the comma
        // at 13, giving 13 - 6 - 3 = 4 characters. With no comma or bracket the count becomes huge
        // and substr stops at the end of the line.
        const auto open = text.find('"');
        const auto close = text.find("\": ", open == std::string::npos ? 0 : open + 1);
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string value = text.substr(close + 3, text.find_first_of(",)", close + 3) - close - 3);
        // Lines whose value is not plain lowercase hex are passed over, since std::stoul throws on
        // text it cannot read as a number.
        if (value.empty() || value.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        codepoints[text.substr(open + 1, close - open - 1)] = static_cast<char32_t>(std::stoul(value, nullptr, 16));
    }

    // Constructing a QFile does not open it, so the path may be named before the resource is
    // registered; open has to come after.
    QFile file(QStringLiteral(":/design/MaterialIcons-Regular.ttf"));
    Symbols::fontFamily();  // registers the resource
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QRawFont font(file.readAll(), 16);
    ASSERT_TRUE(font.isValid());
    for (const auto& entry : Symbols::table()) {
        SCOPED_TRACE(std::string(entry.name));
        // Checked first because operator[] on the map would add a missing name with codepoint 0
        // and hide the real cause.
        ASSERT_TRUE(codepoints.contains(std::string(entry.material)));
        EXPECT_EQ(codepoints[std::string(entry.material)], entry.codepoint);
        EXPECT_TRUE(font.supportsCharacter(entry.codepoint));
        EXPECT_EQ(Symbols::codepoint(entry.name), entry.codepoint);
    }
}

TEST(Symbols, EveryNameIsListedOnce) {
    std::set<std::string_view> names;
    for (const auto& entry : Symbols::table()) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
}

TEST(Symbols, TheBarsOwnNamesAreInTheTable) {
    for (const char* name : {"hand.raised", "hand.raised.slash", "questionmark.circle", "exclamationmark.circle",
                             "cursorarrow.click", "arrow.triangle.2.circlepath", "doc.zipper", "checkmark.seal.fill",
                             "line.3.horizontal.decrease.circle", "slider.horizontal.3", "doc.badge.plus"}) {
        EXPECT_TRUE(Symbols::codepoint(name)) << name;
    }
}

TEST(Symbols, AnUnknownNameDrawsNothingAndIsLoggedOnce) {
    // The capturing sink has to be in place before the first lookup, since the name is reported
    // just once and the second lookup adds nothing.
    auto sink = std::make_shared<log::CapturingSink>();
    const auto previous = log::setSink(sink);
    EXPECT_FALSE(Symbols::codepoint("no.such.symbol"));
    EXPECT_FALSE(Symbols::codepoint("no.such.symbol"));
    log::setSink(previous);
    int reports = 0;
    // Each match adds true as 1, so the sum counts the records that mention the name, and other
    // messages do not disturb it.
    for (const auto& record : sink->records()) reports += record.message.find("no.such.symbol") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

// A view that records what it was given, as the bar and tool views keep theirs.
class RecordingView final : public QWidget {
public:
    // Keeping each call and not just the last value lets a test see that nothing was told as well
    // as what was told.
    void setDisplayPreferences(DisplayPreferences preferences) { given.push_back(preferences); }
    std::vector<DisplayPreferences> given;
};

TEST(DisplayPreferences, AFollowingViewStartsFromTheCurrentOnesAndFollowsUntilItGoes) {
    // Set before the view exists, so the single entry it gets on starting to follow must carry the
    // current value and not the default.
    setCurrentDisplayPreferences({.reduceMotion = true});
    auto view = std::make_unique<RecordingView>();
    followingDisplayPreferences(view.get());
    ASSERT_EQ(view->given.size(), 1u);
    EXPECT_TRUE(view->given.back().reduceMotion);

    setCurrentDisplayPreferences({.reduceMotion = true});  // no change: nothing told
    // The list grows to 2 and not 3, which shows that the repeated value above was not passed on.
    setCurrentDisplayPreferences({.reduceMotion = false});
    ASSERT_EQ(view->given.size(), 2u);
    EXPECT_FALSE(view->given.back().reduceMotion);

    // Destroying the view must also end its following, or the next change would call into a
    // deleted object.
    view.reset();
    setCurrentDisplayPreferences({.reduceMotion = true});  // a view that went is not told
    setCurrentDisplayPreferences({});
}

}  // namespace
}  // namespace vandrel
