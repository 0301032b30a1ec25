#pragma once

// Every sentence, label and button title the main window's views show, in one
// place for translators, as whole patterns with Qt's %1 where a value goes in.

#include <QCoreApplication>
#include <QString>
#include <cstdint>

namespace vandrel::mainWindowViewTexts {

// ---- The sidebar and toolbar

inline QString sidebar() { return QCoreApplication::translate("MainWindowViews", "Sidebar"); }
inline QString tools() { return QCoreApplication::translate("MainWindowViews", "Tools"); }
inline QString tool() { return QCoreApplication::translate("MainWindowViews", "Tool"); }
inline QString settings() { return QCoreApplication::translate("MainWindowViews", "Settings"); }
inline QString addFilesButton() { return QCoreApplication::translate("MainWindowViews", "Add Files…"); }
inline QString addFilesName() { return QCoreApplication::translate("MainWindowViews", "Add files"); }

// "Fix files — Vandrel": the window's title names the program too, since a taskbar and the window
// switcher show a window by its title alone.
inline QString windowTitle(const QString& page) {
    return QCoreApplication::translate("MainWindowViews", "%1 — Vandrel").arg(page);
}

// "Add files to Convert": the toolbar's Add Files button's tip on a page.
inline QString addFilesTip(const QString& page) {
    return QCoreApplication::translate("MainWindowViews", "Add files to %1").arg(page);
}

// ---- The presets menu

inline QString presets() { return QCoreApplication::translate("MainWindowViews", "Presets"); }
inline QString presetsTip() {
    return QCoreApplication::translate("MainWindowViews", "Apply a preset to the files in Fix files");
}
inline QString builtInPresets() { return QCoreApplication::translate("MainWindowViews", "Built In"); }
inline QString yourPresets() { return QCoreApplication::translate("MainWindowViews", "Your Presets"); }
inline QString saveAsPresetItem() {
    return QCoreApplication::translate("MainWindowViews", "Save Current Settings as Preset…");
}
inline QString managePresets() { return QCoreApplication::translate("MainWindowViews", "Manage Presets…"); }
inline QString saveAsPreset() { return QCoreApplication::translate("MainWindowViews", "Save as Preset"); }
inline QString saveAsPresetExplanation() {
    return QCoreApplication::translate("MainWindowViews",
                                       "Keeps the format, quality, size, dimensions and clean-up you chose.");
}
inline QString save() { return QCoreApplication::translate("MainWindowViews", "Save"); }

// ---- Fix files and the tool screens

inline QString dropArea() { return QCoreApplication::translate("MainWindowViews", "Drop area"); }
inline QString dropFilesHere() { return QCoreApplication::translate("MainWindowViews", "Drop files here"); }
inline QString chooseFilesButton() { return QCoreApplication::translate("MainWindowViews", "Choose Files…"); }
inline QString chooseFilesName() { return QCoreApplication::translate("MainWindowViews", "Choose files"); }
inline QString chooseFilesHint() {
    return QCoreApplication::translate("MainWindowViews", "Opens a panel to pick images and PDFs");
}
inline QString addFilesHint() {
    return QCoreApplication::translate("MainWindowViews", "Opens a panel to choose files");
}
inline QString alsoInFileDialogs() {
    return QCoreApplication::translate("MainWindowViews", "Vandrel also works inside your file dialogs");
}
inline QString dropToConvert() {
    return QCoreApplication::translate("MainWindowViews", "Drop pictures to change their format");
}
inline QString dropToCompress() {
    return QCoreApplication::translate("MainWindowViews", "Drop pictures or PDFs to make them smaller");
}
inline QString dropToResize() {
    return QCoreApplication::translate("MainWindowViews", "Drop pictures to change their size");
}
inline QString dropForPDFTools() { return QCoreApplication::translate("MainWindowViews", "Drop PDFs or pictures"); }
inline QString dropToZip() {
    return QCoreApplication::translate("MainWindowViews", "Drop any files to put them in one ZIP");
}

// "Drop area. Drop PDFs or pictures": a tool screen's empty state for screen readers.
inline QString dropAreaName(const QString& toolTitle) {
    return QCoreApplication::translate("MainWindowViews", "Drop area. %1").arg(toolTitle);
}

// ---- The file lists and footers

inline QString files() { return QCoreApplication::translate("MainWindowViews", "Files"); }
inline QString waiting() { return QCoreApplication::translate("MainWindowViews", "Waiting"); }
// Another program is writing the row's file.
inline QString beingWritten() { return QCoreApplication::translate("MainWindowViews", "Being written"); }
inline QString working() { return QCoreApplication::translate("MainWindowViews", "Working…"); }
inline QString removeFromList() { return QCoreApplication::translate("MainWindowViews", "Remove from the list"); }
inline QString moveUp() { return QCoreApplication::translate("MainWindowViews", "Move up"); }
inline QString moveDown() { return QCoreApplication::translate("MainWindowViews", "Move down"); }
inline QString clear() { return QCoreApplication::translate("MainWindowViews", "Clear"); }
inline QString clearName() { return QCoreApplication::translate("MainWindowViews", "Clear all files"); }
inline QString copy() { return QCoreApplication::translate("MainWindowViews", "Copy"); }
inline QString copyName() { return QCoreApplication::translate("MainWindowViews", "Copy files"); }
inline QString saveOne() { return QCoreApplication::translate("MainWindowViews", "Save…"); }
inline QString saveAll() { return QCoreApplication::translate("MainWindowViews", "Save All…"); }
inline QString saveOneName() { return QCoreApplication::translate("MainWindowViews", "Save file"); }
inline QString saveAllName() { return QCoreApplication::translate("MainWindowViews", "Save all files"); }
inline QString ok() { return QCoreApplication::translate("MainWindowViews", "OK"); }

// "Remove beach.jpg": a file row's remove button as read out.
inline QString removeFileName(const QString& file) {
    return QCoreApplication::translate("MainWindowViews", "Remove %1").arg(file);
}

// "2000×1500 · Smaller in pixels to fit": a done row's second line, from its parts.
inline QString detailLine(const QString& first, const QString& second) {
    return QCoreApplication::translate("MainWindowViews", "%1 · %2").arg(first, second);
}

// ---- The tool screens' settings rows: captions

inline QString resizeBy() { return QCoreApplication::translate("ToolControls", "Resize by"); }
inline QString pixels() { return QCoreApplication::translate("ToolControls", "Pixels"); }
inline QString fitWithin() { return QCoreApplication::translate("ToolControls", "Fit within"); }
inline QString size() { return QCoreApplication::translate("ToolControls", "Size"); }
inline QString printedSize() { return QCoreApplication::translate("ToolControls", "Printed size"); }
inline QString dpi() { return QCoreApplication::translate("ToolControls", "DPI"); }
inline QString whenShapesDiffer() { return QCoreApplication::translate("ToolControls", "When shapes differ"); }
inline QString background() { return QCoreApplication::translate("ToolControls", "Background"); }
inline QString cleanUp() { return QCoreApplication::translate("ToolControls", "Clean up"); }
inline QString makeSmaller() { return QCoreApplication::translate("ToolControls", "Make smaller"); }
inline QString fitUnder() { return QCoreApplication::translate("ToolControls", "Fit under"); }
inline QString strength() { return QCoreApplication::translate("ToolControls", "Strength"); }
inline QString format() { return QCoreApplication::translate("ToolControls", "Format"); }
inline QString quality() { return QCoreApplication::translate("ToolControls", "Quality"); }
inline QString job() { return QCoreApplication::translate("ToolControls", "Job"); }
inline QString pageSize() { return QCoreApplication::translate("ToolControls", "Page size"); }
inline QString pages() { return QCoreApplication::translate("ToolControls", "Pages"); }
inline QString split() { return QCoreApplication::translate("ToolControls", "Split"); }
inline QString make() { return QCoreApplication::translate("ToolControls", "Make"); }
inline QString name() { return QCoreApplication::translate("ToolControls", "Name"); }

// ---- The settings rows' choices

inline QString longestSide() { return QCoreApplication::translate("ToolControls", "Longest side"); }
inline QString exactSize() { return QCoreApplication::translate("ToolControls", "Exact size"); }
inline QString crop() { return QCoreApplication::translate("ToolControls", "Crop"); }
inline QString stretch() { return QCoreApplication::translate("ToolControls", "Stretch"); }
inline QString fitWithBackground() { return QCoreApplication::translate("ToolControls", "Fit with background"); }
inline QString white() { return QCoreApplication::translate("ToolControls", "White"); }
inline QString black() { return QCoreApplication::translate("ToolControls", "Black"); }
inline QString light() { return QCoreApplication::translate("ToolControls", "Light"); }
inline QString medium() { return QCoreApplication::translate("ToolControls", "Medium"); }
inline QString strong() { return QCoreApplication::translate("ToolControls", "Strong"); }
inline QString merge() { return QCoreApplication::translate("ToolControls", "Merge"); }
inline QString extractPages() { return QCoreApplication::translate("ToolControls", "Extract pages"); }
inline QString imagesToPDF() { return QCoreApplication::translate("ToolControls", "Images to PDF"); }
inline QString matchPicture() { return QCoreApplication::translate("ToolControls", "Match picture"); }
inline QString a4() { return QCoreApplication::translate("ToolControls", "A4"); }
inline QString letter() { return QCoreApplication::translate("ToolControls", "Letter"); }
inline QString everyPage() { return QCoreApplication::translate("ToolControls", "Every page"); }
inline QString pageRanges() { return QCoreApplication::translate("ToolControls", "Page ranges"); }
inline QString onePDFForAll() { return QCoreApplication::translate("ToolControls", "One PDF for all"); }
inline QString onePDFEach() { return QCoreApplication::translate("ToolControls", "One PDF each"); }
inline QString removeLocation() { return QCoreApplication::translate("ToolControls", "Remove location"); }
inline QString removeAllMetadata() { return QCoreApplication::translate("ToolControls", "Remove all metadata"); }
inline QString removeMetadata() { return QCoreApplication::translate("ToolControls", "Remove metadata"); }
inline QString safeFilenames() { return QCoreApplication::translate("ToolControls", "Safe filenames"); }

// ---- The settings rows' fields, units and menus

inline QString longestSideInPixels() { return QCoreApplication::translate("ToolControls", "Longest side in pixels"); }
inline QString widthInPixels() { return QCoreApplication::translate("ToolControls", "Width in pixels"); }
inline QString heightInPixels() { return QCoreApplication::translate("ToolControls", "Height in pixels"); }
inline QString width() { return QCoreApplication::translate("ToolControls", "Width"); }
inline QString height() { return QCoreApplication::translate("ToolControls", "Height"); }
inline QString dotsPerInch() { return QCoreApplication::translate("ToolControls", "Dots per inch"); }
inline QString unit() { return QCoreApplication::translate("ToolControls", "Unit"); }
inline QString mode() { return QCoreApplication::translate("ToolControls", "Mode"); }
inline QString sizeLimit() { return QCoreApplication::translate("ToolControls", "Size limit"); }
inline QString zipName() { return QCoreApplication::translate("ToolControls", "ZIP name"); }
inline QString pagesToKeep() { return QCoreApplication::translate("ToolControls", "Pages to keep"); }
inline QString pixelUnit() { return QCoreApplication::translate("ToolControls", "px"); }
inline QString centimetres() { return QCoreApplication::translate("ToolControls", "cm"); }
inline QString inches() { return QCoreApplication::translate("ToolControls", "in"); }
inline QString kilobytes() { return QCoreApplication::translate("ToolControls", "KB"); }
inline QString megabytes() { return QCoreApplication::translate("ToolControls", "MB"); }
inline QString by() { return QCoreApplication::translate("ToolControls", "×"); }
inline QString idPhotoSizes() { return QCoreApplication::translate("ToolControls", "ID photo sizes"); }
inline QString commonLimits() { return QCoreApplication::translate("ToolControls", "Common limits"); }
inline QString forPictures() { return QCoreApplication::translate("ToolControls", "for pictures"); }
inline QString pagesExample() { return QCoreApplication::translate("ToolControls", "1-3, 5"); }
inline QString backgroundTip() {
    return QCoreApplication::translate("ToolControls", "Fills transparent areas, which this format can't keep");
}

// "80 percent" and "80%": the quality slider's value as read out and as shown beside it.
inline QString percentName(std::int64_t percent) {
    return QCoreApplication::translate("ToolControls", "%1 percent").arg(percent);
}
inline QString percentShown(std::int64_t percent) {
    return QCoreApplication::translate("ToolControls", "%1%").arg(percent);
}

}  // namespace vandrel::mainWindowViewTexts
