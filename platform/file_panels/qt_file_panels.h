#pragma once

// Qt's file dialogs, in the form the main window's pages ask for them.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QFileDialog;

namespace vandrel {

// Qt's dialogs remember their view mode, columns, sidebar and folders in a settings file every Qt
// program shares (QtProject.conf in the config folder), and each program's dialogs open as another's
// were left. From this call on, this program's Qt settings live in its own config folder instead:
// its dialogs remember their own state and leave the other programs' as they were. Every panel below
// calls it; a file dialog made elsewhere calls it before it is made.
void keepDialogStateApart();

// The file panels the screens use to hand files in and out. Each shows a
// QFileDialog without blocking: window-modal on our active window when there is
// one, else a window of its own; the answer comes through the callback. The
// dialog is returned for tests; it deletes itself once answered. The save
// panels open in the folder given, else in the home folder.
QFileDialog* chooseSaveFolder(std::optional<std::filesystem::path> start,
                              std::function<void(std::optional<std::filesystem::path>)> done);
// The save panel opens in `folder` (the home folder when none) with the name field holding
// `suggestedName`.
QFileDialog* chooseSaveLocation(std::optional<std::filesystem::path> folder, const QString& suggestedName,
                                std::function<void(std::optional<std::filesystem::path>)> done);
// The open panel opens in `start`, else in the Pictures folder, else in the home folder. Each of
// `types` is one type of file, by its lower-case extensions with the best known first ("jpg",
// "jpeg"); the panel names it as the desktop names the first one. The panel offers "All supported
// files" first, then each type, and takes only files of those types; none means any file.
QFileDialog* chooseFiles(std::optional<std::filesystem::path> start, std::optional<std::vector<QStringList>> types,
                         const QString& message, std::function<void(std::vector<std::filesystem::path>)> done);

}  // namespace vandrel
