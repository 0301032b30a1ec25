#include "other_dialogs/bar_placement.h"

#include <algorithm>

namespace vandrel::BarPlacement {
namespace {

double overlapArea(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 0 && h > 0 ? w * h : 0;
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

Point origin(const std::vector<Rect>& screens, const Rect& dialog, double barWidth, double barHeight) {
    double x = dialog.midX() - barWidth / 2;
    double y = dialog.minY() - gap - barHeight;
    std::optional<Rect> s = screen(screens, dialog);
    if (!s) return {x, y};
    if (y < s->minY()) {
        y = dialog.maxY() + gap;
        if (y + barHeight > s->maxY()) y = s->minY() + gap;
    }
    x = std::min(std::max(x, s->minX()), std::max(s->minX(), s->maxX() - barWidth));
    return {x, y};
}

}  // namespace vandrel::BarPlacement
