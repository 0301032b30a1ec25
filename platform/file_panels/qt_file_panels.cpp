#include "platform/file_panels/qt_file_panels.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "platform/paths/paths.h"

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

// The room a cell of the list needs for `text`, its margins included.
int cellWidth(const QTreeView& list, const QString& text) {
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    return list.fontMetrics().horizontalAdvance(text) + 2 * margin;
}

// The width the size, type and date columns take for a usual file, each at least its title's.
int otherColumnsWidth(const QTreeView& list) {
    const QLocale locale = QLocale::system();
    const QString widest[] = {
        locale.formattedDataSize(999'990'000),
        QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment(),
        locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat),
    };
    int width = 0;
    for (int column = 1; column <= 3; ++column) {
        width += std::max(cellWidth(list, widest[column - 1]), list.header()->sectionSizeHint(column));
    }
    return width;
}

// Keeps the names whole first: their column is as wide as the longest name listed, and wider when
// the other columns leave more room beside them. It follows the list as it fills, as the folder
// changes and as the panel is resized. Where the panel is too narrow for every column whole, the
// list scrolls sideways rather than cut a name.
class NamesFirst final : public QObject {
public:
    explicit NamesFirst(QTreeView* list) : QObject(list), list_(list) {
        refit_.setSingleShot(true);
        refit_.setInterval(0);
        connect(&refit_, &QTimer::timeout, this, &NamesFirst::fit);
        connect(list->header(), &QHeaderView::sectionResized, this, [this](int column) {
            if (column != 0) refit_.start();
        });
        QAbstractItemModel* files = list->model();
        for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
            connect(files, changed, &refit_, [this] { refit_.start(); });
        }
        connect(files, &QAbstractItemModel::dataChanged, &refit_, [this] { refit_.start(); });
        connect(files, &QAbstractItemModel::layoutChanged, &refit_, [this] { refit_.start(); });
        connect(files, &QAbstractItemModel::modelReset, &refit_, [this] { refit_.start(); });
        // A folder read before lists its names again without a change of rows.
        if (auto* folders = qobject_cast<QFileSystemModel*>(files)) {
            connect(folders, &QFileSystemModel::rootPathChanged, &refit_, [this] { refit_.start(); });
        }
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) refit_.start();
        return false;
    }

private:
    void fit() {
        QHeaderView* header = list_->header();
        int others = 0;
        for (int column = 1; column < header->count(); ++column) others += header->sectionSize(column);
        const QAbstractItemView& view = *list_;  // QTreeView keeps its own override protected
        const int width = std::max(view.sizeHintForColumn(0), list_->viewport()->width() - others);
        if (width > 0 && width != header->sectionSize(0)) header->resizeSection(0, width);
    }

    QTreeView* list_;
    QTimer refit_;
};

// Qt's panel opens at its own small size with column widths guessed for another desktop, cutting
// names, sizes, types and dates. The names come first (NamesFirst); the size, type and date columns
// follow, each as wide as what it lists; the panel opens wide enough for a name beside them, as far
// as its screen allows with a title bar above.
void fitColumns(QFileDialog* dialog) {
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list || list->header()->count() < 4) return;
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    for (int column = 1; column < header->count(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    new NamesFirst(list);
    if (dialog->layout()) dialog->layout()->activate();
    const int nameRoom = list->fontMetrics().averageCharWidth() * 28;
    const int besideList = dialog->width() - list->viewport()->width();
    QSize wanted(std::max(dialog->width(), besideList + nameRoom + otherColumnsWidth(*list)), 0);
    wanted.setHeight(std::max(dialog->height(), dialog->height() * wanted.width() / std::max(1, dialog->width())));
    if (const QScreen* screen = dialog->screen()) {
        const int titleBar = dialog->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(0, titleBar));
    }
    dialog->resize(wanted);
}

// Window-modal on the active window of ours, or free-standing and non-modal.
template <typename Dialog = QFileDialog, typename... Arguments>
Dialog* makeDialog(const Arguments&... arguments) {
    keepDialogStateApart();
    QWidget* owner = QApplication::activeWindow();
    auto* dialog = new Dialog(owner, arguments...);
    dialog->installEventFilter(new PopupCloser(dialog));
    labelMenus(dialog);
    fitColumns(dialog);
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

void keepDialogStateApart() {
    std::filesystem::path folder = paths::configFolder() / "Vandrel";
    // Where our folder is not ours (another user's link or folder), Qt's state goes nowhere rather
    // than through it: below a device no file can be made, and the dialogs open as new each time.
    if (paths::ensurePrivateFolder(folder)) folder = "/dev/null/Vandrel";
    const QString path = QString::fromStdString(folder.string());
    // Qt's dialogs ask for the native format, which is the INI file on this platform; both are moved.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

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
