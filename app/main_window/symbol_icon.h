#pragma once

#include <string_view>

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace vandrel {

// A named symbol as a square picture of `side` pixels, for buttons and rows.
QPixmap symbolPixmap(std::string_view name, const QColor& color, int side, qreal devicePixelRatio = 1.0);

// The symbol in `color`, and in `selectedColor` on a selected row.
QIcon symbolIcon(std::string_view name, const QColor& color, const QColor& selectedColor, int side);

}  // namespace vandrel
