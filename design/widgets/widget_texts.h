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

}  // namespace vandrel::widgetTexts
