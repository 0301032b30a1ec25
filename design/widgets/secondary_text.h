#pragma once

// Text in the secondary colour, the one way every screen draws it: a widget's own text given the
// colour, a wrapping label, and a one-line caption beside controls.

#include <QString>

class QLabel;
class QWidget;

namespace vandrel {

// Gives `widget`'s text the secondary colour of its palette, both on the window colour and
// inside a group, where it stands on the base colour and takes the Text role.
void useSecondaryColor(QWidget* widget);

// Plain text (never markup) in the secondary colour at `size` design points, wrapping.
QLabel* secondaryLabel(const QString& text, double size, QWidget* parent = nullptr);

// One line of plain text in the secondary colour at `size` design points, fixed at its text's
// width: a unit or a sign between controls.
QWidget* secondaryCaption(const QString& text, double size = 11);

}  // namespace vandrel
