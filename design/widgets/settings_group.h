#pragma once

// The framed group a settings page puts its rows in, and the small pieces every
// page builds its rows from.

#include <QFrame>
#include <QIcon>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <string_view>

class QHBoxLayout;
class QLabel;
class QMessageBox;
class QPushButton;

namespace vandrel {

// A framed group on the page's base colour; `rows` receives the layout its rows go into.
QFrame* settingsGroup(QWidget* parent, QVBoxLayout*& rows);

// A group's heading above its frame, in the secondary colour.
QLabel* sectionHeader(const QString& text, QWidget* parent);

// A name from data shown verbatim on one line, elided in the middle past `width`
// (design points, grown with the desktop font);
// the whole name stays the label's accessible name and, when cut, its tooltip.
QLabel* nameLabel(const std::string& name, QWidget* parent, int width = 300);

// A row of a group: `label` on the leading side, the returned layout's widgets on
// the trailing side.
QHBoxLayout* labelledRow(QVBoxLayout* rows, QWidget* label);

// Takes `widget` off its page at once and deletes it once the event that led here
// returns: a row's own button may be what led here.
void discardLater(QWidget* widget);

// A symbol of the design's table as an icon of `size` pixels.
QIcon symbolIcon(std::string_view name, const QColor& color, int size = 16);

// A window-modal warning over `window` that asks before a destructive `action`:
// the title shown verbatim, `message` below it, the action's button in `confirm`
// and Cancel, which Return and Escape choose. It is wide enough for its title bar and deletes
// itself when closed.
QMessageBox* confirmationAlert(const QString& title, const QString& message, const QString& action, QWidget* window,
                               QPushButton*& confirm);
// The least width of an alert titled `title`: its title bar shows the title whole at the desktop's
// font, and its message reads in lines of a comfortable length, within two thirds of the screen.
int alertWidth(const QString& title);
// Keeps `alert` at least that wide.
void keepAlertWide(QMessageBox* alert, const QString& title);

}  // namespace vandrel
