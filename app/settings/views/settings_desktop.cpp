/*
 * Asks for one existing file through a blocking panel, and opens folders through the desktop's own
 * handler for file URLs.
 */
#include "app/settings/views/settings_desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "app/settings/views/settings_view_texts.h"
#include "platform/file_panels/qt_file_panels.h"

namespace vandrel {

std::optional<std::filesystem::path> chooseDesktopEntry(const std::filesystem::path& start) {
    keepDialogStateApart();
    // With no active window the parent is null, and the panel opens as a top-level window.
    QFileDialog dialog(QApplication::activeWindow(), settingsViewTexts::chooseAnApp(),
                       QString::fromStdString(start.string()),
                       settingsViewTexts::appsFilter(QStringLiteral("*.desktop")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, settingsViewTexts::add());
    // exec runs its own event loop until the panel closes. An accepted panel without a selection
    // counts as cancelled, which keeps first() below valid.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().first().toStdString());
}

void showFolder(const std::filesystem::path& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

}  // namespace vandrel
