#include "platform/file_panels/qt_file_panels.h"

#include <QApplication>
#include <QFileDialog>

namespace vandrel {

namespace {

// Window-modal on the active window of ours, or free-standing and non-modal.
QFileDialog* makeDialog() {
    QWidget* owner = QApplication::activeWindow();
    auto* dialog = new QFileDialog(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    return dialog;
}

// open() would make even a free-standing panel modal.
void showPanel(QFileDialog* dialog) {
    if (dialog->parentWidget()) {
        dialog->open();
    } else {
        dialog->show();
    }
}

std::vector<std::filesystem::path> chosen(const QFileDialog* dialog) {
    std::vector<std::filesystem::path> files;
    for (const QString& file : dialog->selectedFiles()) files.emplace_back(file.toStdString());
    return files;
}

}  // namespace

QFileDialog* chooseSaveFolder(std::optional<std::filesystem::path> start,
                              std::function<void(std::optional<std::filesystem::path>)> done) {
    QFileDialog* dialog = makeDialog();
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle("Choose where to save the files");
    dialog->setLabelText(QFileDialog::Accept, "Save");
    if (start) dialog->setDirectory(QString::fromStdString(start->string()));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const auto files = chosen(dialog);
        done(result == QDialog::Accepted && !files.empty() ? std::optional(files.front()) : std::nullopt);
    });
    showPanel(dialog);
    return dialog;
}

QFileDialog* chooseSaveLocation(const QString& suggestedName,
                                std::function<void(std::optional<std::filesystem::path>)> done) {
    QFileDialog* dialog = makeDialog();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const auto files = chosen(dialog);
        done(result == QDialog::Accepted && !files.empty() ? std::optional(files.front()) : std::nullopt);
    });
    showPanel(dialog);
    return dialog;
}

QFileDialog* chooseFiles(std::optional<QStringList> types, const QString& message,
                         std::function<void(std::vector<std::filesystem::path>)> done) {
    QFileDialog* dialog = makeDialog();
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(message);
    dialog->setLabelText(QFileDialog::Accept, "Add");
    if (types) dialog->setMimeTypeFilters(*types);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? chosen(dialog) : std::vector<std::filesystem::path>());
    });
    showPanel(dialog);
    return dialog;
}

}  // namespace vandrel
