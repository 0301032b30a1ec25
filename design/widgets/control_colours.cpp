#include "design/widgets/control_colours.h"

#include <QAbstractButton>
#include <QCheckBox>

#include "design/design_color.h"

namespace vandrel {

void makeProminent(QAbstractButton& button) {
    // Drawn by a style sheet: the usual style lightens a button's colour into a
    // gradient, which would take the title below the contrast the fill was made for.
    // The 2 px border stays clear until the keyboard focus shows in it, so the
    // ring moves nothing.
    const QPalette colours = button.palette();
    const QColor fill = DesignColor::accentFill().resolve(colours);
    const auto disabled = [&colours](QPalette::ColorRole role) {
        return colours.color(QPalette::Disabled, role).name(QColor::HexArgb);
    };
    button.setStyleSheet(QStringLiteral("QAbstractButton { background: %1; color: %2; border: 2px solid transparent;"
                                        " border-radius: 6px; padding: 4px 14px; }"
                                        "QAbstractButton:pressed { background: %3; }"
                                        "QAbstractButton:focus { border-color: %4; }"
                                        "QAbstractButton:disabled { background: %5; color: %6; }")
                             .arg(fill.name(), DesignColor::onAccent().resolve(colours).name(), fill.darker(120).name(),
                                  DesignColor::primary().resolve(colours).name(QColor::HexArgb),
                                  disabled(QPalette::Button), disabled(QPalette::ButtonText)));
}

void frameCheckBox(QCheckBox& box) {
    // The usual style draws the box's frame from the window colour, darkened by
    // 140 and lightened by 110: on a dark window it vanishes, on a light one it
    // stays faint. The box paints no background of its own, so its window
    // colour only sets that frame, here to one that comes out as the mark colour.
    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, DesignColor::mark().resolve(palette).darker(110).lighter(140));
    box.setPalette(palette);
}

}  // namespace vandrel
