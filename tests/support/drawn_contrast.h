#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "design/design_color.h"

namespace vandrel::testing {

// The contrast between what is drawn in `area` of an image and the area's
// background, as a person sees it: the background is the area's most common
// colour, the ink the pixel that stands out most from it. Anti-aliased edges
// only lower the figure, so a pass is never flattered.
inline double drawnContrast(const QImage& image, QRect area) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    area = area.intersected(pixels.rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) ++counts[pixels.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) std::tie(background, most) = std::pair(it.key(), it.value());
    }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        best = std::max(best, contrastRatio(QColor(it.key()), QColor(background)));
    }
    return best;
}

// The contrast of the pixel in `area` that stands out most from `background`:
// for a mark (a box's frame, a dot) against what surrounds it.
inline double drawnContrast(const QImage& image, QRect area, const QColor& background) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    area = area.intersected(pixels.rect());
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            best = std::max(best, contrastRatio(QColor(pixels.pixel(x, y)), background));
        }
    }
    return best;
}

// `area` of `widget`, in its own coordinates, within the shot of its window.
inline QImage windowShot(QWidget& widget, QRect& area) {
    QApplication::processEvents();
    QWidget* window = widget.window();
    const QPixmap shot = window->grab();
    const double scale = shot.devicePixelRatio();
    const QRect inWindow(widget.mapTo(window, area.topLeft()), area.size());
    area = QRect(QPoint(int(inWindow.left() * scale), int(inWindow.top() * scale)), inWindow.size() * scale);
    return shot.toImage();
}

// The mark drawn in `area` of `widget` against the window colour around it,
// as its window shows it.
inline double drawnMarkContrast(QWidget& widget, QRect area) {
    const QImage image = windowShot(widget, area);
    return drawnContrast(image, area, widget.window()->palette().color(QPalette::Window));
}

// The same for a widget as its window shows it, within `area` (its whole
// rect when empty), in its own coordinates.
inline double drawnContrast(QWidget& widget, QRect area = {}) {
    if (area.isEmpty()) area = widget.rect();
    const QImage image = windowShot(widget, area);
    return drawnContrast(image, area);
}

// Where a check box draws its box.
inline QRect checkBoxIndicator(QCheckBox& box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    return box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
}

// A control's inside, past its frame and focus ring, where its title is drawn.
inline QRect insideFrame(const QWidget& widget) { return widget.rect().adjusted(4, 4, -4, -4); }

}  // namespace vandrel::testing
