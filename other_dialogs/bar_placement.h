#pragma once

// Where the attached bar stands beside another program's Open dialog.

#include "platform/accessibility/rect.h"

#include <optional>
#include <vector>

namespace vandrel {

// Where the attached bar goes: just below the dialog, as wide as it but at least 600 points, on
// the screen that holds most of the dialog. Screen rectangles have their origin at the bottom left
// of the primary screen with y growing upwards; dialog frames from the watcher have theirs at the
// top left with y growing downwards, and screenRect converts them.
namespace BarPlacement {

inline constexpr double gap = 6;
inline constexpr double minimumWidth = 600;
inline constexpr double screenMargin = 12;

Rect screenRect(const Rect& accessibilityRect, double primaryHeight);
std::optional<Rect> screen(const std::vector<Rect>& screens, const Rect& dialog);
double width(const std::vector<Rect>& screens, const Rect& dialog);
// The bar's bottom-left corner.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};
// Below the dialog, else above it. Where neither fits the bar covers the dialog, at the screen's
// bottom edge unless that hides one of `keepClear` (the dialog's buttons and name field, screen
// coordinates): then at the lowest height that hides none of them, just above or below one, so
// that the dialog can still be answered.
Point origin(const std::vector<Rect>& screens, const Rect& dialog, double barWidth, double barHeight,
             const std::vector<Rect>& keepClear = {});

}  // namespace BarPlacement
}  // namespace vandrel
