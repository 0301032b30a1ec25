#pragma once

#include <string_view>

#include <QColor>
#include <QIcon>

namespace vandrel {

// The symbol in `color`, and in `selectedColor` on a selected row.
QIcon symbolIcon(std::string_view name, const QColor& color, const QColor& selectedColor, int side);

}  // namespace vandrel
