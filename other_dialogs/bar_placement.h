#pragma once

// Where the attached bar stands beside another program's Open dialog.

#include "platform/accessibility/rect.h"

#include <optional>
#include <vector>

namespace vandrel {

// Where the attached bar goes: just below the dialog, as wide as it but at least 600 points (or
// the least width the bar's window asks for, wider with a larger desktop font), on
// the screen that holds most of the dialog. Every rectangle is in the window system's screen
// coordinates, as the accessibility bus reports dialog frames: origin at the top left of the
// primary screen, y growing downwards.
namespace BarPlacement {

inline constexpr double gap = 6;
inline constexpr double minimumWidth = 600;
inline constexpr double screenMargin = 12;

std::optional<Rect> screen(const std::vector<Rect>& screens, const Rect& dialog);
double width(const std::vector<Rect>& screens, const Rect& dialog, double leastWidth = minimumWidth);
// The bar's top-left corner.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};
// One of the dialog's controls: anything the person can focus or act on, its file list included.
struct Control {
    Rect frame;
    // A push button or the location field: what answers the dialog, never hidden while any place
    // leaves it clear.
    bool answers = false;
    bool operator==(const Control&) const = default;
};
// Below the dialog, else above it. Where neither fits the bar covers the dialog: at the lowest
// place that hides none of its controls, else at the lowest that hides the fewest and no push
// button or location field. The places tried are the screen's bottom and top edges and a gap
// above or below each control.
Point origin(const std::vector<Rect>& screens, const Rect& dialog, double barWidth, double barHeight,
             const std::vector<Control>& controls = {});

}  // namespace BarPlacement
}  // namespace vandrel
