#pragma once

// The titles, subtitles, choices and accessible names of the More-actions
// panel's setting groups, in one place for translators, as whole patterns with
// Qt's %1 where a value goes in.

#include <QCoreApplication>
#include <QString>

namespace vandrel::barSettingsTexts {

// ---- Size

inline QString size() { return QCoreApplication::translate("BarViews", "Size"); }
inline QString fitUnder() { return QCoreApplication::translate("BarViews", "Fit under"); }
inline QString lowersQualityFirst() {
    return QCoreApplication::translate("BarViews", "Lowers quality first, then pixels");
}
inline QString triesToGetUnder() { return QCoreApplication::translate("BarViews", "Tries to get under your limit"); }
inline QString fitBetween() { return QCoreApplication::translate("BarViews", "Fit between"); }
inline QString betweenTwoSizes() { return QCoreApplication::translate("BarViews", "Between two sizes"); }
inline QString minimumSizeInKB() { return QCoreApplication::translate("BarViews", "Minimum size in KB"); }
inline QString maximumSizeInKB() { return QCoreApplication::translate("BarViews", "Maximum size in KB"); }
// Between the minimum and maximum fields: "100 – 500 KB".
inline QString rangeDash() { return QCoreApplication::translate("BarViews", "\u2013"); }
inline QString kilobytes() { return QCoreApplication::translate("BarViews", "KB"); }
inline QString compress() { return QCoreApplication::translate("BarViews", "Compress"); }
inline QString compression() { return QCoreApplication::translate("BarViews", "Compression"); }
inline QString smallerFileSofterPictures() {
    return QCoreApplication::translate("BarViews", "Smaller file, softer pictures");
}
inline QString fitUnderPicksTheLevel() { return QCoreApplication::translate("BarViews", "Fit under picks the level"); }
inline QString compressionSmall() { return QCoreApplication::translate("BarViews", "Small"); }
inline QString compressionMedium() { return QCoreApplication::translate("BarViews", "Medium"); }
inline QString compressionStrong() { return QCoreApplication::translate("BarViews", "Strong"); }
inline QString goSmallerAnyway() { return QCoreApplication::translate("BarViews", "Go smaller anyway"); }
inline QString belowTheReadableSize() { return QCoreApplication::translate("BarViews", "Below the readable size"); }
inline QString goSmaller() { return QCoreApplication::translate("BarViews", "Go smaller"); }

}  // namespace vandrel::barSettingsTexts
