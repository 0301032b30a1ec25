#pragma once

// Every sentence, label and button title the main window's views show, in one
// place for translators, as whole patterns with Qt's %1 where a value goes in.

#include <QCoreApplication>
#include <QString>

namespace vandrel::mainWindowViewTexts {

// ---- The sidebar and toolbar

inline QString sidebar() { return QCoreApplication::translate("MainWindowViews", "Sidebar"); }
inline QString tools() { return QCoreApplication::translate("MainWindowViews", "Tools"); }
inline QString tool() { return QCoreApplication::translate("MainWindowViews", "Tool"); }
inline QString settings() { return QCoreApplication::translate("MainWindowViews", "Settings"); }
inline QString addFilesButton() { return QCoreApplication::translate("MainWindowViews", "Add Files…"); }
inline QString addFilesName() { return QCoreApplication::translate("MainWindowViews", "Add files"); }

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

}  // namespace vandrel::mainWindowViewTexts
