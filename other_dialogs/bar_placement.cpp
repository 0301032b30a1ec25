/*
 * Computes the bar's screen, width and top-left corner from plain rectangles and keeps no state.
 * width() and origin() both ask screen() for the display, so they agree on it. origin() tries
 * below the dialog, then above, and only then lets clearTop() score places over the dialog by what
 * hiddenBy() counts.
 */
#include "other_dialogs/bar_placement.h"

#include <algorithm>
#include <compare>
#include <functional>

namespace vandrel::BarPlacement {
namespace {

double overlapArea(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 0 && h > 0 ? w * h : 0;
}

// What a place over the dialog hides: first the controls that answer it, then all of them.
struct Hidden {
    std::size_t answering = 0;
    std::size_t all = 0;
    // Compares in declaration order, so answering outweighs all: a place hiding three other
    // controls {0, 3} beats one hiding a single push button {1, 1}.
    auto operator<=>(const Hidden&) const = default;
};

Hidden hiddenBy(const Rect& bar, const std::vector<Control>& controls) {
    Hidden hidden;
    for (const Control& control : controls) {
        if (!bar.intersects(control.frame)) continue;
        ++hidden.all;
        if (control.answers) ++hidden.answering;
    }
    return hidden;
}

// The bar's top over a dialog it cannot stand beside: of the screen's edges and the places a gap
// above or below a control, the one that hides the least; the lowest of equals.
double clearTop(const Rect& screen, double x, double barWidth, double barHeight, const std::vector<Control>& controls) {
    const double bottom = screen.maxY() - gap - barHeight;
    std::vector<double> candidates{bottom, screen.minY() + gap};
    for (const Control& control : controls) {
        candidates.push_back(control.frame.minY() - gap - barHeight);
        candidates.push_back(control.frame.maxY() + gap);
    }
    // Lowest place first (y grows downwards). With the strict comparison below, a higher place
    // wins only by hiding less.
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    // Also the answer when no candidate passes the range check, as on a screen shorter than the
    // bar.
    double best = bottom;
    Hidden bestHidden = hiddenBy(Rect{x, bottom, barWidth, barHeight}, controls);
    for (double y : candidates) {
        if (y > bottom || y < screen.minY()) continue;
        const Hidden hidden = hiddenBy(Rect{x, y, barWidth, barHeight}, controls);
        if (hidden < bestHidden) {
            best = y;
            bestHidden = hidden;
        }
    }
    return best;
}

}  // namespace

std::optional<Rect> screen(const std::vector<Rect>& screens, const Rect& dialog) {
    if (screens.empty()) return std::nullopt;
    Rect chosen = screens.front();
    double chosenArea = overlapArea(chosen, dialog);
    for (std::size_t i = 1; i < screens.size(); ++i) {
        const double area = overlapArea(screens[i], dialog);
        // Strictly greater, so the earlier screen wins a tie, and the first one is used when the
        // dialog overlaps none.
        if (area > chosenArea) {
            chosen = screens[i];
            chosenArea = area;
        }
    }
    return chosen;
}

double width(const std::vector<Rect>& screens, const Rect& dialog, double leastWidth) {
    double w = std::max(dialog.width, leastWidth);
    // The screen's limit beats leastWidth: on a screen 500 wide the bar gets 488, even with a
    // least width of 600.
    if (std::optional<Rect> s = screen(screens, dialog); s && s->width - screenMargin < w) w = s->width - screenMargin;
    return w;
}

Point origin(const std::vector<Rect>& screens, const Rect& dialog, double barWidth, double barHeight,
             const std::vector<Control>& controls) {
    double x = dialog.midX() - barWidth / 2;
    double y = dialog.maxY() + gap;
    std::optional<Rect> s = screen(screens, dialog);
    if (!s) return {x, y};
    // The inner max keeps the upper limit from falling below the left edge, so a bar wider than
    // the screen starts at that edge and runs over on the right.
    x = std::min(std::max(x, s->minX()), std::max(s->minX(), s->maxX() - barWidth));
    if (y + barHeight > s->maxY()) {
        y = dialog.minY() - gap - barHeight;
        if (y < s->minY()) y = clearTop(*s, x, barWidth, barHeight, controls);
    }
    return {x, y};
}

}  // namespace vandrel::BarPlacement
