/*
 * Builds an icon from four pixmaps, one for each colour at each of two pixel ratios, so that Qt
 * can pick by the row's state and the screen's scale.
 */
#include "design/widgets/symbol_icon.h"

#include <cmath>

#include <QPainter>
#include <QPixmap>

#include "design/symbols.h"

namespace vandrel {

namespace {

// A named symbol as a square picture of `side` pixels.
QPixmap symbolPixmap(std::string_view name, const QColor& color, int side, qreal devicePixelRatio) {
    // A side of 16 at ratio 2.0 gives 32 pixels. The painter still works in 16 units, because the
    // ratio is set on the pixmap before painting begins.
    const int pixels = static_cast<int>(std::ceil(side * devicePixelRatio));
    QPixmap picture(pixels, pixels);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Symbols::draw(painter, QRectF(0, 0, side, side), name, color, side);
    return picture;
}

}  // namespace

QIcon symbolIcon(std::string_view name, const QColor& color, const QColor& selectedColor, int side) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(symbolPixmap(name, color, side, ratio), QIcon::Normal);
        icon.addPixmap(symbolPixmap(name, selectedColor, side, ratio), QIcon::Selected);
    }
    return icon;
}

}  // namespace vandrel
