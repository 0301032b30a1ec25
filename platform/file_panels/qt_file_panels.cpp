#include "platform/file_panels/qt_file_panels.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMimeDatabase>
#include <algorithm>

#include "platform/content_types/content_types.h"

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

// The plain "*.ext" globs of a type, kept when `keep` approves the extension.
template <typename Keep>
QStringList globsOf(const QMimeType& type, Keep keep) {
    QStringList globs;
    for (const QString& glob : type.globPatterns()) {
        if (!glob.startsWith(QStringLiteral("*.")) || glob.size() < 3) continue;
        const QString extension = glob.mid(2);
        const bool plain = std::none_of(extension.begin(), extension.end(), [](QChar c) {
            return c == '*' || c == '?' || c == '[' || c == ']' || c == '.';
        });
        if (plain && keep(extension)) globs << glob;
    }
    return globs;
}

// One entry of the panel's type list.
struct TypeEntry {
    QString name;
    QStringList globs;
};

// The concrete types `types` stands for. Qt's panel drops wildcard types such as "image/*", so a
// wildcard of pictures becomes every picture type of the desktop's MIME database whose files the
// picture reader decodes, with only the extensions it decodes.
std::vector<TypeEntry> typeEntries(const QStringList& types) {
    const QMimeDatabase database;
    const ContentTypes& readable = systemContentTypes();
    std::vector<TypeEntry> entries;
    auto addEntry = [&](const QMimeType& type, QStringList globs) {
        if (globs.isEmpty()) return;
        const bool known = std::any_of(entries.begin(), entries.end(),
                                       [&](const TypeEntry& entry) { return entry.globs == globs; });
        if (!known) entries.push_back({type.comment(), std::move(globs)});
    };
    for (const QString& wanted : types) {
        if (wanted == QStringLiteral("image/*")) {
            for (const QMimeType& type : database.allMimeTypes()) {
                if (!type.name().startsWith(QStringLiteral("image/"))) continue;
                addEntry(type, globsOf(type, [&](const QString& extension) {
                             return readable.namesImage(extension.toStdString());
                         }));
            }
        } else if (const QMimeType type = database.mimeTypeForName(wanted); type.isValid()) {
            addEntry(type, globsOf(type, [](const QString&) { return true; }));
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const TypeEntry& a, const TypeEntry& b) { return QString::localeAwareCompare(a.name, b.name) < 0; });
    return entries;
}

// "All supported files" with every extension first, then one entry per type.
QStringList nameFilters(const QStringList& types) {
    const std::vector<TypeEntry> entries = typeEntries(types);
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

QFileDialog* chooseFiles(std::optional<QStringList> types, const QString& message,
                         std::function<void(std::vector<std::filesystem::path>)> done) {
    QFileDialog* dialog = makeDialog();
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(message);
    dialog->setLabelText(QFileDialog::Accept, QCoreApplication::translate("FilePanels", "Add"));
    if (types) {
        // Type names read better than a hundred extensions; the extensions still filter.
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
