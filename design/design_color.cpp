/*
 * Turns colour tokens into concrete colours for a given palette and does the colour arithmetic
 * behind them. A token wraps a resolver that gives a fixed colour, a palette role at some alpha, a
 * status colour mixed for reading, or a colour pushed until it contrasts. Only the token objects
 * are kept, not their results, so resolving again with a changed palette gives the new colour.
 */
#include "design/design_color.h"

#include <algorithm>
#include <cmath>

namespace vandrel {
namespace {

// Our fixed status colours: the usual system green, orange and red.
const QColor greenBase(52, 199, 89);
const QColor orangeBase(255, 149, 0);
const QColor redBase(255, 59, 48);

QColor withAlpha(QColor color, double alpha) {
    // Multiplied rather than set, so a colour that is already translucent stays so: alpha 0.5 at
    // 0.6 gives 0.3. The clamp keeps the product within the range setAlphaF takes.
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * alpha, 0.0, 1.0)));
    return color;
}

DesignColor::Resolver fixed(QColor color) {
    return [color](const QPalette&) { return color; };
}

DesignColor::Resolver readable(QColor base) {
    // The appearance is worked out on each call, so one token serves light and dark palettes
    // alike.
    return [base](const QPalette& palette) { return readableText(base, appearanceOf(palette)); };
}

DesignColor::Resolver role(QPalette::ColorRole role, double alpha) {
    return [role, alpha](const QPalette& palette) { return withAlpha(palette.color(role), alpha); };
}

}  // namespace

Appearance appearanceOf(const QPalette& palette) {
    const int window = palette.color(QPalette::Window).lightness();
    const int text = palette.color(QPalette::WindowText).lightness();
    // Checked first, because equal lightness would otherwise fall through to light.
    if (window == text) return Appearance::unknown;
    return window < text ? Appearance::dark : Appearance::light;
}

QColor blended(const QColor& from, const QColor& to, double fraction) {
    const auto mix = [fraction](float a, float b) { return static_cast<float>(a + (b - a) * fraction); };
    QColor result = QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                                     mix(from.blueF(), to.blueF()));
    // The mix covers red, green and blue only; a caller that wants the alpha to move as well must
    // set it afterwards.
    result.setAlphaF(from.alphaF());
    return result;
}

QColor readableText(const QColor& base, Appearance appearance) {
    // Green (52, 199, 89) becomes about (103, 213, 131) here, and about (26, 100, 45) on the path
    // below.
    if (appearance == Appearance::dark) return blended(base, Qt::white, 0.25);
    return blended(base, Qt::black, 0.5);
}

double contrastRatio(const QColor& first, const QColor& second) {
    const auto linear = [](float channel) {
        // Undoes the sRGB curve, since luminance is a weighted sum of linear light. Near black the
        // curve is a straight line, hence the two cases.
        return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&linear](const QColor& colour) {
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double one = luminance(first);
    const double other = luminance(second);
    // Taking the larger over the smaller makes the order of the arguments irrelevant. The 0.05
    // keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21. Alpha is not read, so
    // translucent colours must be composited first.
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

QColor withContrast(const QColor& colour, const QColor& against, double ratio) {
    const QColor goal = against.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    QColor result = colour;
    // The condition is tested before the first blend, so a colour that already meets the ratio
    // comes back untouched. The bound on `step` ends the loop even when no blend gets there; the
    // last one made is then returned, so the ratio is a goal and not a guarantee.
    for (double step = 0.05; contrastRatio(result, against) < ratio && step <= 1.0; step += 0.05) {
        // Blends from the original colour, not the previous result, so `step` is the whole
        // distance travelled: 5% of the way to the goal, then 10%, then 15%.
        result = blended(colour, goal, step);
    }
    return result;
}

QColor composited(const QColor& colour, const QColor& background) {
    // The blend starts at the background, so the result has the background's alpha and is opaque
    // over an opaque one. At alpha 0.32 each channel moves 32% of the way to `colour`.
    return blended(background, colour, colour.alphaF());
}

QColor DesignColor::resolve(const QPalette& palette, double opacity) const {
    return withAlpha(resolve(palette), opacity);
}

// Function-local statics: made once, on first read, safely from any thread.
const DesignColor& DesignColor::success() {
    static const DesignColor color(fixed(greenBase));
    return color;
}
const DesignColor& DesignColor::warning() {
    static const DesignColor color(fixed(orangeBase));
    return color;
}
const DesignColor& DesignColor::failure() {
    static const DesignColor color(fixed(redBase));
    return color;
}
const DesignColor& DesignColor::separator() {
    static const DesignColor color(role(QPalette::WindowText, 0.15));
    return color;
}
const DesignColor& DesignColor::windowBackground() {
    static const DesignColor color(role(QPalette::Window, 1.0));
    return color;
}
const DesignColor& DesignColor::successText() {
    static const DesignColor color(readable(greenBase));
    return color;
}
const DesignColor& DesignColor::warningText() {
    static const DesignColor color(readable(orangeBase));
    return color;
}
const DesignColor& DesignColor::failureText() {
    static const DesignColor color(readable(redBase));
    return color;
}
const DesignColor& DesignColor::primary() {
    static const DesignColor color(role(QPalette::WindowText, 0.88));
    return color;
}
const DesignColor& DesignColor::secondary() {
    static const DesignColor color(role(QPalette::WindowText, 0.6));
    return color;
}
const DesignColor& DesignColor::tertiary() {
    static const DesignColor color(role(QPalette::WindowText, 0.32));
    return color;
}
const DesignColor& DesignColor::quaternary() {
    static const DesignColor color(role(QPalette::WindowText, 0.1));
    return color;
}
const DesignColor& DesignColor::quinaryFill() {
    static const DesignColor color(role(QPalette::WindowText, 0.05));
    return color;
}
const DesignColor& DesignColor::accent() {
    static const DesignColor color(role(QPalette::Highlight, 1.0));
    return color;
}

const DesignColor& DesignColor::accentFill() {
    static const DesignColor color([](const QPalette& palette) {
        // Only the fill is moved; the title colour stays the palette's own, which is what onAccent
        // gives. A white title therefore darkens the highlight until the ratio is met.
        return withContrast(palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText), textContrast);
    });
    return color;
}
const DesignColor& DesignColor::onAccent() {
    static const DesignColor color(role(QPalette::HighlightedText, 1.0));
    return color;
}
const DesignColor& DesignColor::mark() {
    static const DesignColor color([](const QPalette& palette) {
        const QColor window = palette.color(QPalette::Window);
        // The translucent tertiary colour is flattened onto the window first, because the contrast
        // is measured on the channels alone.
        return withContrast(composited(DesignColor::tertiary().resolve(palette), window), window, markContrast);
    });
    return color;
}

namespace SystemTint {
QColor blue() { return {0, 122, 255}; }
QColor teal() { return {48, 176, 199}; }
// Shares the status base, so a tint and its status colour change together; green does the same.
QColor orange() { return orangeBase; }
QColor yellow() { return {255, 204, 0}; }
QColor purple() { return {175, 82, 222}; }
QColor pink() { return {255, 45, 85}; }
QColor indigo() { return {88, 86, 214}; }
QColor green() { return greenBase; }
QColor gray() { return {142, 142, 147}; }
}  // namespace SystemTint

}  // namespace vandrel
