#include "other_dialogs/bar_placement.h"

#include <algorithm>

namespace vandrel::BarPlacement {
namespace {

double overlapArea(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 0 && h > 0 ? w * h : 0;
}

bool hidesAny(const Rect& bar, const std::vector<Rect>& keepClear) {
    return std::any_of(keepClear.begin(), keepClear.end(),
                       [&](const Rect& control) { return overlapArea(bar, control) > 0; });
}

// The bar's height over a dialog it cannot stand beside: the screen's bottom edge plus the gap,
// else the lowest place on the screen, a gap above or below a control, where it hides no control.
// When every place hides one, the bottom edge stays.
double clearHeight(const Rect& screen, double x, double barWidth, double barHeight,
                   const std::vector<Rect>& keepClear) {
    const double bottom = screen.minY() + gap;
    std::vector<double> candidates{bottom};
    for (const Rect& control : keepClear) {
        candidates.push_back(control.maxY() + gap);
        candidates.push_back(control.minY() - gap - barHeight);
    }
    std::sort(candidates.begin(), candidates.end());
    for (double y : candidates) {
        if (y < bottom || y + barHeight > screen.maxY()) continue;
        if (!hidesAny(Rect{x, y, barWidth, barHeight}, keepClear)) return y;
    }
    return bottom;
}

}  // namespace

Rect screenRect(const Rect& r, double primaryHeight) {
    return Rect{r.minX(), primaryHeight - r.maxY(), r.width, r.height};
}

std::optional<Rect> screen(const std::vector<Rect>& screens, const Rect& dialog) {
    if (screens.empty()) return std::nullopt;
    Rect chosen = screens.front();
    double chosenArea = overlapArea(chosen, dialog);
    for (std::size_t i = 1; i < screens.size(); ++i) {
        const double area = overlapArea(screens[i], dialog);
        if (area > chosenArea) {
            chosen = screens[i];
            chosenArea = area;
        }
    }
    return chosen;
}

double width(const std::vector<Rect>& screens, const Rect& dialog) {
    double w = std::max(dialog.width, minimumWidth);
    if (std::optional<Rect> s = screen(screens, dialog); s && s->width - screenMargin < w) w = s->width - screenMargin;
    return w;
}

Point origin(const std::vector<Rect>& screens, const Rect& dialog, double barWidth, double barHeight,
             const std::vector<Rect>& keepClear) {
    double x = dialog.midX() - barWidth / 2;
    double y = dialog.minY() - gap - barHeight;
    std::optional<Rect> s = screen(screens, dialog);
    if (!s) return {x, y};
    x = std::min(std::max(x, s->minX()), std::max(s->minX(), s->maxX() - barWidth));
    if (y < s->minY()) {
        y = dialog.maxY() + gap;
        if (y + barHeight > s->maxY()) y = clearHeight(*s, x, barWidth, barHeight, keepClear);
    }
    return {x, y};
}

}  // namespace vandrel::BarPlacement
