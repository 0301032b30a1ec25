#pragma once

// The sentences the main window's views build around a model's texts, as whole
// patterns with Qt's %1.

#include <QCoreApplication>
#include <QString>

namespace vandrel::mainWindowViewTexts {

// "Drop area. Drop PDFs or pictures": a tool screen's empty state for screen readers.
inline QString dropAreaName(const QString& toolTitle) {
    return QCoreApplication::translate("MainWindowViews", "Drop area. %1").arg(toolTitle);
}

}  // namespace vandrel::mainWindowViewTexts
