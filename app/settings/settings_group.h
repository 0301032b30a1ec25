#pragma once

// The framed group a settings page puts its rows in.

#include <QFrame>
#include <QVBoxLayout>
#include <QWidget>

namespace vandrel {

// A framed group on the page's base colour; `rows` receives the layout its rows go into.
QFrame* settingsGroup(QWidget* parent, QVBoxLayout*& rows);

}  // namespace vandrel
