#pragma once

// The sentences the bar's views build for screen readers around the model's own
// texts, as whole patterns with Qt's %1 and %n: a value is never read again as
// a pattern, so a page's label with a "%2" in it stays as written.

#include <QCoreApplication>
#include <QString>

namespace vandrel::barViewTexts {

// "Passport photo, pending", "beach.heic, HEIC · 2.4 MB": an element's name, then its state or detail.
inline QString labelled(const QString& name, const QString& detail) {
    return QCoreApplication::translate("BarViews", "%1, %2").arg(name, detail);
}

// "Convert to JPG, on".
inline QString chipName(const QString& title, bool isOn) {
    return isOn ? QCoreApplication::translate("BarViews", "%1, on").arg(title)
                : QCoreApplication::translate("BarViews", "%1, off").arg(title);
}

// "More actions", or "More actions, 3 on" once any is on.
inline QString moreActionsName(int onCount) {
    if (onCount < 1) return QCoreApplication::translate("BarViews", "More actions");
    return QCoreApplication::translate("BarViews", "More actions, %n on", nullptr, onCount);
}

// "+2": the chip standing for tags that found no room.
inline QString moreTagsText(int hiddenCount) { return QCoreApplication::translate("BarViews", "+%1").arg(hiddenCount); }

// "2 more rules: Max 2 MB, JPG or PNG".
inline QString moreRulesName(int hiddenCount, const QString& labels) {
    return QCoreApplication::translate("BarViews", "%n more rules: %1", nullptr, hiddenCount).arg(labels);
}

// "File view: Accepted".
inline QString fileViewName(const QString& title) {
    return QCoreApplication::translate("BarViews", "File view: %1").arg(title);
}

}  // namespace vandrel::barViewTexts
