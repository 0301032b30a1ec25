/*
 * Builds a file browser dialog in which a QFileSystemModel feeds EnableRuleProxy, and the proxy
 * feeds the tree. A change in the tree runs through selectionChanged() to setSelection(), which
 * stores the paths in selected_, updates the confirm button and tells the delegate; a typed file
 * path joins at setSelection(). accept() asks the delegate to validate before it closes the panel,
 * and QDialog::finished then reports the outcome through ended. Delegate callbacks may be unset,
 * so each is tested before it is called.
 */
#include "app/shell/views/open_panel.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/shell/views/app_windows.h"
#include "app/shell/views/shell_view_texts.h"
#include "bar/views/bar_view.h"
#include "design/display_following.h"
#include "design/widgets/widget_support.h"
#include "platform/file_panels/mount_places.h"
#include "rules/byte_text.h"

namespace vandrel {

// Greys out the files the enable rule refuses; folders stay enabled.
class EnableRuleProxy final : public QSortFilterProxyModel {
public:
    static constexpr int sizeColumn = 1;  // QFileSystemModel's
    std::function<bool(const std::filesystem::path&)> rule;

    // The view asks for flags again and again while it paints and handles input, so the rule runs
    // often and its answer isn't kept. A refused file loses the selectable flag as well as the
    // enabled one, which keeps it out of range selections and Select All.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
        auto* files = static_cast<QFileSystemModel*>(sourceModel());
        const QModelIndex source = mapToSource(index);
        if (!source.isValid() || files->isDir(source) || !rule) return flags;
        if (!rule(std::filesystem::path(files->filePath(source).toStdString()))) {
            flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        return flags;
    }

    // Sizes read as everywhere else in Vandrel ("2.5 KB", "1 B"), where Qt
    // would write binary units and "1 bytes".
    QVariant data(const QModelIndex& index, int role) const override {
        // Other roles, such as alignment, and the cells of folders fall through to the base class.
        if (index.column() == sizeColumn && role == Qt::DisplayRole) {
            auto* files = static_cast<QFileSystemModel*>(sourceModel());
            const QModelIndex source = mapToSource(index);
            if (source.isValid() && !files->isDir(source)) {
                return QString::fromStdString(ByteText::format(files->size(source)));
            }
        }
        return QSortFilterProxyModel::data(index, role);
    }

    void recheck() {
        // Without the row check an empty model would give a last row of -1.
        if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        invalidate();
    }

protected:
    // Both indexes belong to the source model, so they go to the file model without mapToSource().
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        auto* files = static_cast<QFileSystemModel*>(sourceModel());
        const bool leftDir = files->isDir(left);
        const bool rightDir = files->isDir(right);
        if (leftDir != rightDir) return leftDir;  // folders first
        return QString::localeAwareCompare(files->fileName(left), files->fileName(right)) < 0;
    }
};

namespace {

// With the home folder /home/me, "~/pics" becomes "/home/me/pics". "~bob/pics" stays as typed, and
// pathEntered() then takes it as relative to the shown folder.
QString expandHome(QString text) {
    if (text == "~" || text.startsWith("~/")) text.replace(0, 1, QDir::homePath());
    return text;
}

}  // namespace

OpenPanel::OpenPanel(QWidget* accessory, QWidget* parent) : QDialog(parent) {
    setModal(false);
    setSizeGripEnabled(true);

    files_ = new QFileSystemModel(this);
    // Without QDir::Hidden in the filter, hidden entries aren't listed, but a hidden file can
    // still be opened by typing its path.
    files_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // Keeps the tree from renaming, moving or deleting anything on disk.
    files_->setReadOnly(true);
    proxy_ = new EnableRuleProxy();
    proxy_->setParent(this);
    proxy_->setSourceModel(files_);
    proxy_->setDynamicSortFilter(true);

    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);  // page text
    message_->setWordWrap(true);

    places_ = new QListWidget(this);
    places_->setObjectName(QStringLiteral("places"));
    places_->setAccessibleName(shellViewTexts::places());
    places_->setMinimumWidth(120);
    buildPlaces();

    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("files"));
    view_->setAccessibleName(shellViewTexts::files());
    view_->installEventFilter(this);
    // setModel() also creates the selection model that is connected further down, so that
    // connection has to come after this line.
    view_->setModel(proxy_);
    view_->setRootIsDecorated(false);
    // The tree shows one folder at a time: activated() moves into a folder instead of unfolding
    // it.
    view_->setItemsExpandable(false);
    view_->setSortingEnabled(true);
    view_->sortByColumn(0, Qt::AscendingOrder);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view_->setColumnHidden(2, true);  // the type column says little

    auto* splitter = new QSplitter(this);
    splitter->addWidget(places_);
    splitter->addWidget(view_);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({170, 630});

    pathField_ = new QLineEdit(this);
    pathField_->setObjectName(QStringLiteral("path"));
    pathField_->setAccessibleName(shellViewTexts::location());
    pathField_->setClearButtonEnabled(true);

    buttons_ = new QDialogButtonBox(this);
    buttons_->addButton(QDialogButtonBox::Cancel);
    confirm_ = buttons_->addButton(shellViewTexts::open(), QDialogButtonBox::AcceptRole);
    confirm_->setObjectName(QStringLiteral("confirm"));
    confirm_->setDefault(true);
    confirm_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(pathField_);
    layout->addWidget(splitter, 1);
    if (accessory) {
        // From here the panel owns the accessory and deletes it with its other children.
        accessory->setParent(this);
        accessory_ = accessory;
        fitAccessory();
        // The accessory asks for a layout whenever its rows may wrap anew (a chip more, a larger
        // font); its size is fixed, so the panel follows its height itself.
        accessory->installEventFilter(this);
        layout->addWidget(accessory, 0, Qt::AlignHCenter);
    }
    layout->addWidget(buttons_);
    keepOnScreen(this, QSize(820, 640));

    connect(buttons_, &QDialogButtonBox::accepted, this, &OpenPanel::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &OpenPanel::reject);
    // The lambda tells the panel's own selectionChanged() from the signal of the same name.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    connect(view_, &QTreeView::activated, this, &OpenPanel::activated);
    connect(pathField_, &QLineEdit::returnPressed, this, &OpenPanel::pathEntered);
    // The model can take a listed entry in without showing it, when it met that
    // entry before the listing came back; sorting again shows every entry the
    // filter passes. Without this a folder sometimes looked empty.
    connect(files_, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) {
        // The signal also comes for folders other than the shown one. folder_ is a cleaned path,
        // so the reported one is cleaned too before they are compared.
        if (QDir::cleanPath(folder) == folder_) files_->setNameFilters(files_->nameFilters());
    });
    connect(places_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showFolder(item->data(Qt::UserRole).toString()); });
    // A plain click doesn't activate an item on every desktop, hence both signals. Where both
    // fire, the same folder is simply shown twice.
    connect(places_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showFolder(item->data(Qt::UserRole).toString()); });
    connect(this, &QDialog::finished, this, [this](int result) {
        // finished comes after a cancel as well as after a confirm, so the delegate hears of both.
        if (delegate_.ended) delegate_.ended(result == QDialog::Accepted);
    });

    // Gives folder_ a value from the start, which pathEntered() needs to resolve relative paths.
    showFolder(QDir::homePath());
}

OpenPanel::~OpenPanel() = default;

void OpenPanel::buildPlaces() {
    auto add = [this](const QString& title, const QString& path) {
        if (path.isEmpty() || !QFileInfo(path).isDir()) return;
        // The first title for a path wins, so a mount on a folder that is already listed adds no
        // second row.
        for (int row = 0; row < places_->count(); ++row) {
            if (places_->item(row)->data(Qt::UserRole).toString() == path) return;
        }
        auto* item = new QListWidgetItem(title, places_);
        item->setData(Qt::UserRole, path);
        // A tooltip treats text that looks like markup as rich text, so a folder name with a "<"
        // in it has to be escaped.
        item->setToolTip(path.toHtmlEscaped());
    };
    add(shellViewTexts::home(), QDir::homePath());
    for (auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
          QStandardPaths::PicturesLocation, QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation}) {
        // A desktop can point one of these at the home folder itself, which is already listed as
        // Home.
        const QString path = QStandardPaths::writableLocation(location);
        if (path != QDir::homePath()) add(QStandardPaths::displayName(location), path);
    }
    // The mounts the desktop's own panels list, by the name of the folder each is mounted on.
    for (const Mount& mount : mountPlaces(currentMounts(), PlaceViewer::current())) {
        // A stick mounted on /media/me/STICK is listed as "STICK".
        const QString root = QString::fromStdString(mount.path);
        add(QFileInfo(root).fileName(), root);
    }
    add(shellViewTexts::computer(), QStringLiteral("/"));
}

// The proxy gets its own copy of the rule, so greying and the checks in this class ask the same
// question. Paths already selected aren't tested here; revalidate() does that.
void OpenPanel::setDelegate(Delegate delegate) {
    delegate_ = std::move(delegate);
    proxy_->rule = delegate_.shouldEnable;
    proxy_->recheck();
}

// The message is also the window title, which accept() reuses as the title of its refusal box.
void OpenPanel::setMessage(const std::string& message) {
    const QString text = QString::fromStdString(message);
    message_->setText(text);
    setWindowTitle(text);
}

void OpenPanel::setPrompt(const std::string& prompt) { confirm_->setText(mnemonicSafe(prompt)); }

void OpenPanel::setConfirmable(bool confirmable) {
    confirmable_ = confirmable;
    updateConfirm();
}

// Both conditions count: setConfirmable(true) leaves the button disabled while nothing is
// selected, and a selection leaves it disabled while confirmable_ is false.
void OpenPanel::updateConfirm() { confirm_->setEnabled(!selected_.empty() && confirmable_); }

void OpenPanel::revalidate() {
    proxy_->recheck();
    // A selected entry that is now refused leaves the selection.
    std::vector<Url> kept;
    for (const Url& url : selected_) {
        if (!delegate_.shouldEnable || delegate_.shouldEnable(url)) kept.push_back(url);
    }
    // The delegate hears of a real change only. With a and b selected and b now refused, it is
    // told {a}; a further call finds nothing to drop and stays silent, so a delegate may call
    // revalidate() from its own selectionChanged.
    if (kept != selected_) setSelection(std::move(kept));
}

void OpenPanel::present() {
    // Cleared before the tree, so that the signal from clearSelection() finds nothing changed and
    // the delegate isn't called. That also skips setSelection(), hence the updateConfirm() below.
    selected_.clear();
    view_->clearSelection();
    pathField_->clear();
    updateConfirm();
    // Returns at once; the outcome arrives later through finished.
    open();
    bringToFront();
    pathField_->setFocus(Qt::OtherFocusReason);
}

void OpenPanel::bringToFront() {
    show();
    raise();
    activateWindow();
}

void OpenPanel::cancel() {
    // Rejecting a panel that is already closed would emit finished again and report a second end
    // to the delegate.
    if (isVisible()) reject();
}

std::vector<OpenPanel::Url> OpenPanel::urls() const { return selected_; }

void OpenPanel::showFolder(const QString& folder) {
    folder_ = QDir::cleanPath(folder);
    // The model reads the folder in the background, so its entries may arrive after this returns.
    // The index it gives is its own and must be mapped before the view can use it.
    const QModelIndex source = files_->setRootPath(folder_);
    view_->setRootIndex(proxy_->mapFromSource(source));
}

QString OpenPanel::shownSize(const QString& path) const {
    // Asks through the proxy, so the text is the one data() formats for the list.
    const QModelIndex index = proxy_->mapFromSource(files_->index(path, EnableRuleProxy::sizeColumn));
    return index.isValid() ? index.data().toString() : QString();
}

bool OpenPanel::isShownEnabled(const QString& path) const {
    const QModelIndex index = proxy_->mapFromSource(files_->index(path));
    return index.isValid() && (proxy_->flags(index) & Qt::ItemIsEnabled);
}

// selected_ and the button are up to date before the delegate is called, so the callback can read
// urls() or call setConfirmable().
void OpenPanel::setSelection(std::vector<Url> urls) {
    selected_ = std::move(urls);
    updateConfirm();
    if (delegate_.selectionChanged) delegate_.selectionChanged(selected_);
}

void OpenPanel::selectionChanged() {
    std::vector<Url> urls;
    // selectedRows(0) gives one index per row rather than one per cell. Folders are left out: a
    // folder and two files give two paths, and a folder alone gives none, which disables the
    // confirm button.
    for (const QModelIndex& index : view_->selectionModel()->selectedRows(0)) {
        const QModelIndex source = proxy_->mapToSource(index);
        if (!files_->isDir(source)) urls.emplace_back(files_->filePath(source).toStdString());
    }
    if (urls != selected_) setSelection(std::move(urls));
}

void OpenPanel::activated(const QModelIndex& index) {
    const QModelIndex source = proxy_->mapToSource(index);
    if (files_->isDir(source)) {
        showFolder(files_->filePath(source));
    } else {
        // accept() works from selected_, not from this index.
        accept();
    }
}

void OpenPanel::pathEntered() {
    QString text = pathField_->text().trimmed();
    if (text.isEmpty()) return;
    text = expandHome(text);
    // With /home/me shown, "pics/a.png" means /home/me/pics/a.png.
    QFileInfo info(QDir::isAbsolutePath(text) ? text : QDir(folder_).filePath(text));
    if (info.isDir()) {
        showFolder(info.absoluteFilePath());
        pathField_->clear();
        return;
    }
    const Url url(QDir::cleanPath(info.absoluteFilePath()).toStdString());
    // The typed text stays in the field so that it can be corrected.
    if (!info.exists() || (delegate_.shouldEnable && !delegate_.shouldEnable(url))) {
        QApplication::beep();
        return;
    }
    // If validation then refuses the file, the panel stays open on its folder. The path goes
    // straight to setSelection() because the tree may not have loaded that row yet.
    showFolder(info.absolutePath());
    setSelection({url});
    accept();
}

// Up or Down in the list with nothing selected selects the current row: Qt makes the first row
// current as the list takes the focus, and with one row the arrow would move nowhere and select nothing.
// The bar at the standard font, wider and taller with a larger one, and as tall as its rows are.
void OpenPanel::fitAccessory() {
    // A hint of 700 by 150 gives 700 by 168, and one of 600 by 200 gives 680 by 200.
    const QSize wanted = accessory_->sizeHint().expandedTo(QSize(680, 168));
    // Setting a size can itself cause another layout request, so an unchanged size is left alone.
    if (accessory_->minimumSize() != wanted || accessory_->maximumSize() != wanted) accessory_->setFixedSize(wanted);
}

bool OpenPanel::eventFilter(QObject* watched, QEvent* event) {
    // The event isn't consumed, so the accessory still does its own layout.
    if (watched == accessory_ && event->type() == QEvent::LayoutRequest) fitAccessory();
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Down || key->key() == Qt::Key_Up;
        const QModelIndex current = view_->currentIndex();
        // Arrows with a modifier, and a current row that the rule refuses, are left to the tree.
        if (arrow && key->modifiers() == Qt::NoModifier && current.isValid() &&
            !view_->selectionModel()->hasSelection() && (current.flags() & Qt::ItemIsSelectable)) {
            view_->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            announceCurrentRow();
            // Passed on, the same key would also move the tree to the next row.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The list tells assistive tools that the focus is on a row only when the current row changes, and
// it announced only itself as it took the focus: a screen reader reads a row only once told it has
// the focus.
void OpenPanel::announceCurrentRow() {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view_);
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    const QModelIndex current = view_->currentIndex();
    QAccessibleInterface* cell = table ? table->cellAt(current.row(), current.column()) : nullptr;
    if (!cell) return;
    QAccessibleEvent focus(view_, QAccessible::Focus);
    // The child index makes the event name the cell instead of the list as a whole.
    focus.setChild(list->indexOfChild(cell));
    QAccessible::updateAccessibility(&focus);
}

void OpenPanel::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A closed panel gives back its window, so that assistive tools no longer list an invisible
    // dialog; the next present() makes a new one.
    QTimer::singleShot(0, this, [this] {
        // By the time the timer fires the panel may have been shown again, and then it must keep
        // its window.
        if (!isVisible()) destroy();
    });
}

void OpenPanel::accept() {
    // Reached from the button, an activated file and a typed path, so the empty selection is
    // checked here too.
    if (selected_.empty()) return;
    if (delegate_.validate) {
        // A returned text is the reason for refusing. The panel then stays open with its
        // selection, and ended isn't called.
        if (std::optional<std::string> refusal = delegate_.validate()) {
            // Window-modal on the panel, without a nested event loop.
            auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(*refusal),
                                        QMessageBox::Ok, this);
            box->setTextFormat(Qt::PlainText);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName("refusal");
            box->open();
            return;
        }
    }
    QDialog::accept();
}

std::unique_ptr<OpenPanel> makeOpenPanelWithBar(BarViewModel& bar) {
    // The widget passed in becomes the accessory, so the panel owns it.
    return std::make_unique<OpenPanel>(followingDisplayPreferences(new BarView(bar, BarStyle::dialog)));
}

}  // namespace vandrel
