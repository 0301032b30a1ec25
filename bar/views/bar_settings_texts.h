/*
 * Looks up the texts of the setting groups under the one translation context "BarViews". Each
 * function runs QCoreApplication::translate() when called and stores nothing, so the text fits the
 * translators installed at that moment, and a string kept from an earlier call does not follow a
 * change of language. The context and the English text together form the key: editing a word here
 * leaves its existing translation unfound until the translation files are updated, and the English
 * shows instead. The few functions with a parameter put it in only after the lookup, so one
 * pattern serves every value.
 */
#pragma once

// The titles, subtitles, choices and accessible names of the More-actions
// panel's setting groups, in one place for translators, as whole patterns with
// Qt's %1 where a value goes in.

#include <QCoreApplication>
#include <QString>

namespace vandrel::barSettingsTexts {

// ---- Size

inline QString size() { return QCoreApplication::translate("BarViews", "Size"); }
// Names a size limit; the picture choice fit() further down has the separate key "Fit", so the two
// can be translated by different words.
inline QString fitUnder() { return QCoreApplication::translate("BarViews", "Fit under"); }
// Tells the order of the two steps: quality goes down first and the pixel count only after that,
// so the words have to change if that order does.
inline QString lowersQualityFirst() {
    return QCoreApplication::translate("BarViews", "Lowers quality first, then pixels");
}
// The wording promises an attempt and not a result, so it stays true for a file that ends above
// the limit.
inline QString triesToGetUnder() { return QCoreApplication::translate("BarViews", "Tries to get under your limit"); }
inline QString fitBetween() { return QCoreApplication::translate("BarViews", "Fit between"); }
inline QString betweenTwoSizes() { return QCoreApplication::translate("BarViews", "Between two sizes"); }
// The unit is part of this text and of the maximum's, so each reads complete without the separate
// "KB" of kilobytes().
inline QString minimumSizeInKB() { return QCoreApplication::translate("BarViews", "Minimum size in KB"); }
inline QString maximumSizeInKB() { return QCoreApplication::translate("BarViews", "Maximum size in KB"); }
// Between the minimum and maximum fields: "100 – 500 KB".
inline QString rangeDash() { return QCoreApplication::translate("BarViews", "\u2013"); }
inline QString kilobytes() { return QCoreApplication::translate("BarViews", "KB"); }
// Verb here, noun in compression(): two keys, because many languages use different words where
// English differs by an ending.
inline QString compress() { return QCoreApplication::translate("BarViews", "Compress"); }
inline QString compression() { return QCoreApplication::translate("BarViews", "Compression"); }
inline QString smallerFileSofterPictures() {
    return QCoreApplication::translate("BarViews", "Smaller file, softer pictures");
}
// Repeats the words of fitUnder() inside a longer sentence and does not insert them, so a new name
// for that setting has to be written in both places.
inline QString fitUnderPicksTheLevel() { return QCoreApplication::translate("BarViews", "Fit under picks the level"); }
// Shares its context with the other bar texts, so another "Small" looked up under "BarViews" would
// get this same translation.
inline QString compressionSmall() { return QCoreApplication::translate("BarViews", "Small"); }
inline QString compressionMedium() { return QCoreApplication::translate("BarViews", "Medium"); }
inline QString compressionStrong() { return QCoreApplication::translate("BarViews", "Strong"); }
inline QString goSmallerAnyway() { return QCoreApplication::translate("BarViews", "Go smaller anyway"); }
inline QString belowTheReadableSize() { return QCoreApplication::translate("BarViews", "Below the readable size"); }
inline QString goSmaller() { return QCoreApplication::translate("BarViews", "Go smaller"); }

// ---- Dimensions

inline QString dimensions() { return QCoreApplication::translate("BarViews", "Dimensions"); }
inline QString exactSize() { return QCoreApplication::translate("BarViews", "Exact size"); }
inline QString widthByHeightInPixels() {
    return QCoreApplication::translate("BarViews", "Width \u00d7 height in pixels");
}
inline QString widthInPixels() { return QCoreApplication::translate("BarViews", "Width in pixels"); }
inline QString heightInPixels() { return QCoreApplication::translate("BarViews", "Height in pixels"); }
// Between the width and height fields: "1200 × 800".
inline QString timesSign() { return QCoreApplication::translate("BarViews", "\u00d7"); }
inline QString printSize() { return QCoreApplication::translate("BarViews", "Print size"); }

// "At 300 dpi": the resolution a print size is made at.
inline QString atDPI(int dotsPerInch) { return QCoreApplication::translate("BarViews", "At %1 dpi").arg(dotsPerInch); }

inline QString width() { return QCoreApplication::translate("BarViews", "Width"); }
inline QString height() { return QCoreApplication::translate("BarViews", "Height"); }
inline QString unit() { return QCoreApplication::translate("BarViews", "Unit"); }
inline QString centimetres() { return QCoreApplication::translate("BarViews", "cm"); }
inline QString inches() { return QCoreApplication::translate("BarViews", "in"); }
inline QString whenTheShapeDiffers() { return QCoreApplication::translate("BarViews", "When the shape differs"); }
inline QString crop() { return QCoreApplication::translate("BarViews", "Crop"); }
inline QString fit() { return QCoreApplication::translate("BarViews", "Fit"); }
inline QString pad() { return QCoreApplication::translate("BarViews", "Pad"); }
// Each of the three help sentences opens with the word of its choice, crop(), fit() or pad(),
// written out again, so a renamed choice needs its sentence changed too.
inline QString cropHelp() {
    return QCoreApplication::translate("BarViews", "Crop fills the size and trims the overflow.");
}
// Stretching gives up the picture's proportions: a 1000 × 1000 picture fitted to 1200 × 800 grows
// to 1.2 times its width and shrinks to 0.8 of its height.
inline QString fitHelp() { return QCoreApplication::translate("BarViews", "Fit stretches the picture to the size."); }
inline QString padHelp() {
    return QCoreApplication::translate("BarViews", "Pad keeps the whole picture and adds a border.");
}
inline QString longestSide() { return QCoreApplication::translate("BarViews", "Longest side"); }
inline QString scalesDownNeverUp() { return QCoreApplication::translate("BarViews", "Scales down, never up"); }

// "1600 px": a choice of the longest side's menu.
inline QString pixels(qint64 count) { return QCoreApplication::translate("BarViews", "%1 px").arg(count); }

inline QString rotate() { return QCoreApplication::translate("BarViews", "Rotate"); }
// The order matters to the sizes: turned by 90°, a 1200 × 800 picture is 800 × 1200 by the time it
// is resized.
inline QString appliedBeforeResizing() { return QCoreApplication::translate("BarViews", "Applied before resizing"); }
inline QString dontRotate() { return QCoreApplication::translate("BarViews", "Don't rotate"); }
inline QString clockwise90() { return QCoreApplication::translate("BarViews", "90\u00b0 clockwise"); }
inline QString rotate180() { return QCoreApplication::translate("BarViews", "180\u00b0"); }
inline QString counterclockwise90() { return QCoreApplication::translate("BarViews", "90\u00b0 counterclockwise"); }

// ---- Pages

inline QString pages() { return QCoreApplication::translate("BarViews", "Pages"); }
inline QString mergeIntoOnePDF() { return QCoreApplication::translate("BarViews", "Merge into one PDF"); }
inline QString inTheOrderListed() { return QCoreApplication::translate("BarViews", "In the order they're listed"); }
inline QString extractPages() { return QCoreApplication::translate("BarViews", "Extract pages"); }
inline QString keepsJustThese() { return QCoreApplication::translate("BarViews", "Keeps just these, in order"); }
// Shows the notation by example: a hyphen for a range and a comma between entries, so "1-3, 5"
// stands for the four pages 1, 2, 3 and 5.
inline QString usePageNumbersLike() { return QCoreApplication::translate("BarViews", "Use page numbers like 1-3, 5"); }
inline QString pagesToKeep() { return QCoreApplication::translate("BarViews", "Pages to keep"); }
inline QString splitIntoSinglePages() { return QCoreApplication::translate("BarViews", "Split into single pages"); }
inline QString oneFileForEveryPage() { return QCoreApplication::translate("BarViews", "One file for every page"); }

// ---- Clean up

inline QString cleanUp() { return QCoreApplication::translate("BarViews", "Clean up"); }
inline QString removeLocation() { return QCoreApplication::translate("BarViews", "Remove location"); }
inline QString pixelsStayUntouched() { return QCoreApplication::translate("BarViews", "Pixels stay untouched"); }
inline QString removeMetadata() { return QCoreApplication::translate("BarViews", "Remove metadata"); }
inline QString authorDatesAndMore() { return QCoreApplication::translate("BarViews", "Author, dates and more"); }
inline QString removeAllMetadata() { return QCoreApplication::translate("BarViews", "Remove all metadata"); }
inline QString cameraDateLocationAndMore() {
    return QCoreApplication::translate("BarViews", "Camera, date, location and more");
}
inline QString safeFilename() { return QCoreApplication::translate("BarViews", "Safe filename"); }
inline QString plainLettersAndNumbers() {
    return QCoreApplication::translate("BarViews", "Plain letters and numbers only");
}
inline QString flattenTransparency() { return QCoreApplication::translate("BarViews", "Flatten transparency"); }
inline QString fillsSeeThroughAreas() { return QCoreApplication::translate("BarViews", "Fills see-through areas"); }
inline QString convertToSRGB() { return QCoreApplication::translate("BarViews", "Convert to sRGB"); }
inline QString coloursEveryScreenShows() {
    return QCoreApplication::translate("BarViews", "Colours every screen shows alike");
}

// ---- Format

inline QString format() { return QCoreApplication::translate("BarViews", "Format"); }
inline QString convertFormat() { return QCoreApplication::translate("BarViews", "Convert format"); }
inline QString keepsTheOriginalFormat() { return QCoreApplication::translate("BarViews", "Keeps the original format"); }

// "Uploads as JPG".
inline QString uploadsAs(const QString& format) {
    // arg() runs on the translated pattern, so a translation may put %1 anywhere in its sentence;
    // one without %1 would drop the format.
    return QCoreApplication::translate("BarViews", "Uploads as %1").arg(format);
}

inline QString original() { return QCoreApplication::translate("BarViews", "Original"); }
// The format of a picture whose kind has no name of its own.
inline QString image() { return QCoreApplication::translate("BarViews", "Image"); }
inline QString quality() { return QCoreApplication::translate("BarViews", "Quality"); }
inline QString setByYou() { return QCoreApplication::translate("BarViews", "Set by you"); }
// The long form; autoQuality() has its own key for the short one, so a translation can shorten it
// in its own way.
inline QString automatic() { return QCoreApplication::translate("BarViews", "Automatic"); }
// The quality shown beside the slider before the user sets one.
inline QString autoQuality() { return QCoreApplication::translate("BarViews", "Auto"); }

// "85%".
inline QString percent(long wholePercent) { return QCoreApplication::translate("BarViews", "%1%").arg(wholePercent); }

}  // namespace vandrel::barSettingsTexts
