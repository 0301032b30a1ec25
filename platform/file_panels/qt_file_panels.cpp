#include "platform/file_panels/qt_file_panels.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <algorithm>

namespace vandrel {

namespace {

// "JPEG image (*.jpg *.jpeg)": a type's entry in the panel's list of types.
QString typeFilter(const QString& typeName, const QStringList& globs) {
    return QCoreApplication::translate("FilePanels", "%1 (%2)").arg(typeName, globs.join(' '));
}

// "All supported files (*.jpg *.png)": the entry that lists every type at once.
QString allTypesFilter(const QStringList& globs) {
    return QCoreApplication::translate("FilePanels", "All supported files (%1)").arg(globs.join(' '));
}

// Closes a popup still open when the panel hides. The name field's list of completions can still
// be up when the panel is accepted (with a screen reader running, Qt hands each key to it first and
// delivers it afterwards, so Return reaches the field while the list shows). While a popup is open
// Qt takes no window activation: the window the panel belonged to would stay inactive for Qt and on
// the accessibility bus, with the keyboard going nowhere, although the window manager has given it
// the focus back.
class PopupCloser final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched == parent()) {
            for (int open = 0; open < 8; ++open) {
                QWidget* popup = QApplication::activePopupWidget();
                if (!popup) break;
                popup->close();
            }
        }
        return false;
    }
};

// Qt's panel names its folder and type menus with labels that name nothing for a screen reader:
// the menus were read by their value alone, and the labels as stray words when the panel opened
// ("Save As dialog Files of type:"). Each label is made its menu's.
void labelMenus(QFileDialog* dialog) {
    const std::pair<const char*, const char*> menus[] = {{"lookInLabel", "lookInCombo"},
                                                         {"fileTypeLabel", "fileTypeCombo"}};
    for (const auto& [labelName, menuName] : menus) {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(labelName));
        auto* menu = dialog->findChild<QComboBox*>(QString::fromLatin1(menuName));
        if (label && menu && !label->buddy()) label->setBuddy(menu);
    }
}

// Window-modal on the active window of ours, or free-standing and non-modal.
template <typename Dialog = QFileDialog, typename... Arguments>
Dialog* makeDialog(const Arguments&... arguments) {
    QWidget* owner = QApplication::activeWindow();
    auto* dialog = new Dialog(owner, arguments...);
    dialog->installEventFilter(new PopupCloser(dialog));
    labelMenus(dialog);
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

// One entry of the panel's type list.
struct TypeEntry {
    QString name;
    QStringList globs;
};

// A type by the name the desktop gives its first extension ("JPEG image"), with every extension as
// a glob. Qt's panel matches globs whatever the case of the file's extension.
TypeEntry typeEntry(const QStringList& extensions) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extensions.front(),
                                                           QMimeDatabase::MatchExtension);
    TypeEntry entry{type.isDefault() ? extensions.front().toUpper() : type.comment(), {}};
    for (const QString& extension : extensions) entry.globs << QStringLiteral("*.") + extension;
    return entry;
}

// "All supported files" with every extension first, then one entry per type, by name.
QStringList nameFilters(const std::vector<QStringList>& types) {
    std::vector<TypeEntry> entries;
    for (const QStringList& extensions : types) {
        if (!extensions.isEmpty()) entries.push_back(typeEntry(extensions));
    }
    std::sort(entries.begin(), entries.end(),
              [](const TypeEntry& a, const TypeEntry& b) { return QString::localeAwareCompare(a.name, b.name) < 0; });
    QStringList all;
    QStringList filters;
    for (const TypeEntry& entry : entries) {
        for (const QString& glob : entry.globs) {
            if (!all.contains(glob)) all << glob;
        }
        filters << typeFilter(entry.name, entry.globs);
    }
    if (all.isEmpty()) return {};
    filters.prepend(allTypesFilter(all));
    return filters;
}

// An open panel that takes only files of the types it lists: a name typed into its field whose
// type is not among them is refused with a word why, as a name of a file that is not there is.
class TypedFileDialog final : public QFileDialog {
public:
    TypedFileDialog(QWidget* parent, const std::vector<QStringList>& types) : QFileDialog(parent) {
        for (const QStringList& extensions : types) {
            for (const QString& extension : extensions) taken_ << extension.toLower();
        }
    }

    void accept() override {
        if (!taken_.isEmpty()) {
            for (const QString& file : selectedFiles()) {
                const QFileInfo info(file);
                // A typed folder is opened by the panel, not chosen.
                if (info.isDir() || taken_.contains(info.suffix().toLower())) continue;
                refuse(info.fileName());
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    void refuse(const QString& name) {
        auto* box = new QMessageBox(
            QMessageBox::Warning, windowTitle(),
            QCoreApplication::translate("FilePanels", "“%1” can't be added: its type is not one of those listed.")
                .arg(name),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("typeNotTaken"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }

    QStringList taken_;
};

// Without a folder Qt opens in the process's working folder, which means nothing to the user.
QString openFolder(const std::optional<std::filesystem::path>& start) {
    if (start) return QString::fromStdString(start->string());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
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
    dialog->setWindowTitle(QCoreApplication::translate("FilePanels", "Choose where to save the files"));
    dialog->setLabelText(QFileDialog::Accept, QCoreApplication::translate("FilePanels", "Save"));
    dialog->setDirectory(start ? QString::fromStdString(start->string()) : QDir::homePath());
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const auto files = chosen(dialog);
        done(result == QDialog::Accepted && !files.empty() ? std::optional(files.front()) : std::nullopt);
    });
    showPanel(dialog);
    return dialog;
}

QFileDialog* chooseSaveLocation(std::optional<std::filesystem::path> folder, const QString& suggestedName,
                                std::function<void(std::optional<std::filesystem::path>)> done) {
    QFileDialog* dialog = makeDialog();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Without a folder Qt opens in the process's working folder, which means nothing to the user.
    dialog->setDirectory(folder ? QString::fromStdString(folder->string()) : QDir::homePath());
    dialog->selectFile(suggestedName);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const auto files = chosen(dialog);
        done(result == QDialog::Accepted && !files.empty() ? std::optional(files.front()) : std::nullopt);
    });
    showPanel(dialog);
    return dialog;
}

QFileDialog* chooseFiles(std::optional<std::filesystem::path> start, std::optional<std::vector<QStringList>> types,
                         const QString& message, std::function<void(std::vector<std::filesystem::path>)> done) {
    QFileDialog* dialog = makeDialog<TypedFileDialog>(types.value_or(std::vector<QStringList>()));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(message);
    dialog->setLabelText(QFileDialog::Accept, QCoreApplication::translate("FilePanels", "Add"));
    dialog->setDirectory(openFolder(start));
    if (types) {
        // Type names read better than a row of extensions; the extensions still filter.
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        dialog->setNameFilters(nameFilters(*types));
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? chosen(dialog) : std::vector<std::filesystem::path>());
    });
    showPanel(dialog);
    return dialog;
}

}  // namespace vandrel
