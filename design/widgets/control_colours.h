#pragma once

// Colours of the standard controls where the style's own would not read.

class QAbstractButton;
class QCheckBox;

namespace vandrel {

// A bordered, prominent button: the accent fill with the text colour made for
// it. Only the enabled states change, so a disabled one still looks disabled.
void makeProminent(QAbstractButton& button);

// A check box whose empty box shows on the window, in light and dark palettes.
void frameCheckBox(QCheckBox& box);

}  // namespace vandrel
