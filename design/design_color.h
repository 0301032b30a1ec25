#pragma once

// The design's colours and the light or dark appearance of a palette.

#include <functional>

#include <QColor>
#include <QPalette>

namespace vandrel {

// Whether a palette is light or dark: dark when its window is darker than the
// text drawn on it. Unknown is for a palette that cannot tell (equal roles).
enum class Appearance { light, dark, unknown };

Appearance appearanceOf(const QPalette& palette);

// Channel-wise linear blend: fraction 0 gives `from`, 1 gives `to`; alpha kept.
QColor blended(const QColor& from, const QColor& to, double fraction);

// Status text made readable on its own tint: a quarter of the way to white on
// dark, half-way to black on light or unknown appearances.
QColor readableText(const QColor& base, Appearance appearance);

// The WCAG 2 contrast ratio of two opaque colours, 1 (same) to 21 (black on white).
double contrastRatio(const QColor& first, const QColor& second);

// Text and small controls must stand 4.5 times apart from their background;
// large text and the marks of controls (a box's frame, a dot), 3 times.
inline constexpr double textContrast = 4.5;
inline constexpr double markContrast = 3.0;

// `colour` moved away from `against` (darker when `against` is lighter, else
// lighter) in small steps until the two meet `ratio`; unchanged when they do.
QColor withContrast(const QColor& colour, const QColor& against, double ratio);

// `colour` laid over `background` at its alpha, as drawn.
QColor composited(const QColor& colour, const QColor& background);

// One colour token. Each token is made once, on first read, and every read
// gives the same object; what it resolves to may follow the palette.
class DesignColor {
public:
    using Resolver = std::function<QColor(const QPalette&)>;

    explicit DesignColor(Resolver resolver) : resolver_(std::move(resolver)) {}
    DesignColor(const DesignColor&) = delete;
    DesignColor& operator=(const DesignColor&) = delete;

    QColor resolve(const QPalette& palette) const { return resolver_(palette); }
    // The same colour at an opacity (0...1) multiplied into its alpha.
    QColor resolve(const QPalette& palette, double opacity) const;

    static const DesignColor& success();
    static const DesignColor& warning();
    static const DesignColor& failure();
    static const DesignColor& separator();
    static const DesignColor& windowBackground();
    static const DesignColor& successText();
    static const DesignColor& warningText();
    static const DesignColor& failureText();

    // The system colours the views draw with besides the tokens, from palette
    // roles at fixed alphas, kept here so that every view agrees.
    static const DesignColor& primary();
    static const DesignColor& secondary();
    static const DesignColor& tertiary();
    static const DesignColor& quaternary();
    static const DesignColor& quinaryFill();
    static const DesignColor& accent();
    // The fill of a prominent button and its title: the accent, darkened or
    // lightened until the palette's selected-text colour reads on it.
    static const DesignColor& accentFill();
    static const DesignColor& onAccent();
    // Marks that must show on the window without being text: the frame of an
    // unchecked box, a step not yet reached.
    static const DesignColor& mark();

private:
    Resolver resolver_;
};

// The plain system tints of the More-actions rows (not tokens).
namespace SystemTint {
QColor blue();
QColor teal();
QColor orange();
QColor yellow();
QColor purple();
QColor pink();
QColor indigo();
QColor green();
QColor gray();
}  // namespace SystemTint

}  // namespace vandrel
