#pragma once

// What every view draws with: fonts in design points, Qt strings from our UTF-8 texts made safe
// for buttons and tooltips, the keyboard's way through a window, a row of controls, and our
// decoded pictures as Qt images.

#include <initializer_list>
#include <string_view>
#include <vector>

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include "platform/image/image.h"

class QAbstractButton;
class QMenu;

namespace vandrel {

// The system font at a size in design points (one logical pixel each at the
// design's desktop font size), following the desktop's font size.
QFont uiFont(double size, QFont::Weight weight = QFont::Normal);

inline QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Text from data or the design made safe for a button or menu item: Qt takes a
// lone '&' for a shortcut marker ("Convert & Upload"), so each one is doubled.
QString mnemonicSafe(std::string_view text);

// A tooltip that shows `text` literally: Qt takes a tooltip that looks like
// markup for rich text, so such text is escaped (line breaks kept).
QString plainToolTip(const QString& text);

// The keyboard's way through a window. Widgets made after their neighbours would come last in the
// Tab order; these put them where they are read.
// The first widget inside `root` that Tab stops on; none when there is none.
QWidget* firstTabStop(QWidget* root);
// Moves the keyboard from inside `leaving` (a part about to be hidden) to the next Tab stop after
// it, with nothing selected. Qt moves the focus off a hidden part as Tab does, and a field reached
// by Tab selects its whole text, which the next key typed then replaces.
void moveFocusPast(QWidget* leaving);
// Puts `widgets`, in their order, just before `next` in its window's Tab order.
void placeInTabOrderBefore(const std::vector<QWidget*>& widgets, QWidget* next);
// Return and Enter press the focused push button in every window of the program, as they do on
// this desktop, once a press however long the key is held; where the focus is on a control that
// takes no Return (a list, a check box, a switch, the window itself) they go on to the window, whose
// main action they may be. Fields keep what the keys do to them. Once for the application; again
// does nothing.
void pressButtonsOnReturn();
// The menu of `button`, opened by a key, opens with its checked item current, else its first, as a
// GTK menu does: a screen reader reads it at once, and the arrows go on from it. Opened by the
// pointer, it opens as Qt opens it, with no item current.
void openOnItemByKey(QAbstractButton* button, QMenu* menu);
// The window under `popup` is told nothing of the keyboard's going to the popup and coming back
// while it shows: a screen reader would read the window's title over the popup.
void quietHostWhileShown(QWidget* popup);

// Sets what a screen reader reads as the widget's name or description, only where it changes: Qt
// announces every setting as a change, even to what was there, and views that refresh all their
// texts on each change of their model would flood the screen reader with changes that are none.
// Orca, flooded, skips names and focus changes, among them the ones that matter.
void updateAccessibleName(QWidget* widget, const QString& name);
void updateAccessibleDescription(QWidget* widget, const QString& description);

// A row of a setting's controls side by side, without margins.
QWidget* controls(std::initializer_list<QWidget*> widgets, int spacing);

// A copy of a decoded picture as a Qt image.
QImage toQImage(const Image& image);

}  // namespace vandrel
