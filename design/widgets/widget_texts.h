#pragma once

// The words the shared widgets show themselves, in one place for translators.

#include <QCoreApplication>
#include <QString>

namespace vandrel::widgetTexts {

inline QString dragResult() { return QCoreApplication::translate("Widgets", "Drag result"); }
inline QString cancel() { return QCoreApplication::translate("Widgets", "Cancel"); }
// The name field of the sheet that names a preset.
inline QString name() { return QCoreApplication::translate("Widgets", "Name"); }

// "Drag result, 3 files": the drag handle as read out, with its files counted.
inline QString dragResultName(const QString& files) {
    return QCoreApplication::translate("Widgets", "Drag result, %1").arg(files);
}

// "Unit, MB": a menu as read out, its title and then its choice.
inline QString menuWithChoice(const QString& title, const QString& choice) {
    return QCoreApplication::translate("Widgets", "%1, %2").arg(title, choice);
}

}  // namespace vandrel::widgetTexts
