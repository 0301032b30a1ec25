#pragma once

// The sentences the bar's views build for screen readers around the model's own
// texts, as whole patterns with Qt's %1 and %n: a value is never read again as
// a pattern, so a page's label with a "%2" in it stays as written.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace vandrel::barViewTexts {

// "Passport photo, pending", "beach.heic, HEIC · 2.4 MB": an element's name, then its state or detail.
inline QString labelled(const QString& name, const QString& detail) {
    return QCoreApplication::translate("BarViews", "%1, %2").arg(name, detail);
}

// "beach.heic, HEIC · 2.4 MB, becomes beach.jpg, JPEG · 1.1 MB": the file card's two faces read as one.
inline QString becomes(const QString& source, const QString& result) {
    return QCoreApplication::translate("BarViews", "%1, becomes %2").arg(source, result);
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

// "Max 2 MB, JPG or PNG": labels read out as one list.
inline QString listed(const QStringList& labels) {
    QString list = labels.value(0);
    for (qsizetype i = 1; i < labels.size(); ++i) {
        list = QCoreApplication::translate("BarViews", "%1, %2").arg(list, labels[i]);
    }
    return list;
}

// ---- Plain texts

inline QString moreActions() { return QCoreApplication::translate("BarViews", "More actions"); }
inline QString imageActions() { return QCoreApplication::translate("BarViews", "Image actions"); }
inline QString pdfActions() { return QCoreApplication::translate("BarViews", "PDF actions"); }
inline QString fileActions() { return QCoreApplication::translate("BarViews", "File actions"); }
inline QString selectAFileFirst() { return QCoreApplication::translate("BarViews", "Select a file first."); }
inline QString appliedTogether() {
    return QCoreApplication::translate("BarViews", "Switch on as many as you need. They're applied together.");
}
inline QString resetToSuggested() { return QCoreApplication::translate("BarViews", "Reset to suggested"); }
inline QString preparing() { return QCoreApplication::translate("BarViews", "Preparing\u2026"); }
inline QString hideForThisDialog() { return QCoreApplication::translate("BarViews", "Hide Vandrel for this dialog"); }
inline QString closeVandrel() { return QCoreApplication::translate("BarViews", "Close Vandrel"); }
inline QString handingOverTitle() { return QCoreApplication::translate("BarViews", "Handing over\u2026"); }
inline QString handingOverName() { return QCoreApplication::translate("BarViews", "Handing over"); }
inline QString required() { return QCoreApplication::translate("BarViews", "required"); }
inline QString checking() { return QCoreApplication::translate("BarViews", "checking"); }
inline QString met() { return QCoreApplication::translate("BarViews", "met"); }
inline QString notMet() { return QCoreApplication::translate("BarViews", "not met"); }
inline QString detectedFromPage() { return QCoreApplication::translate("BarViews", "Detected from the page"); }
inline QString checksAgainstRules() {
    return QCoreApplication::translate("BarViews",
                                       "Vandrel checks it against the site's rules. Nothing changes until you upload.");
}
inline QString pressTheButtonHere() {
    return QCoreApplication::translate(
        "BarViews", "To use the fixed file, press the button here. The dialog's Open sends the original.");
}
inline QString resultFirst() {
    return QCoreApplication::translate("BarViews", "Vandrel shows the result first. Nothing changes until you save.");
}
inline QString show() { return QCoreApplication::translate("BarViews", "Show"); }
inline QString heading() { return QCoreApplication::translate("BarViews", "heading"); }

// "Showing files this site accepts. Click to change which files you can select".
inline QString fileViewTip(const QString& view) {
    return QCoreApplication::translate("BarViews", "Showing %1. Click to change which files you can select").arg(view);
}

}  // namespace vandrel::barViewTexts
