#pragma once

// Icons drawn from the symbol font for the main window's sidebar and buttons, in one colour at
// rest and another on a selected row.

#include <string_view>

#include <QColor>
#include <QIcon>

namespace vandrel {

// The symbol in `color`, and in `selectedColor` on a selected row.
QIcon symbolIcon(std::string_view name, const QColor& color, const QColor& selectedColor, int side);

}  // namespace vandrel
