/*
 * Builds the page for chosen files and keeps it in step with the workbench model. Clicks, drops
 * and keys act on the model or the parts it owns; the binding then calls refresh(), which picks
 * the empty page or the files page from the bar's selection, passes that selection to the list and
 * the notice to both pages, and sizes the bar. The hover state of a drag takes its own path
 * through setTargeted(). The list throws its rows away and makes new ones when the selection
 * changes, and its layout is the one record of the current rows, read by the arrow keys, the
 * accessibility interface and the list's accessors alike.
 */
#include "app/main_window/views/workbench_view.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_window/views/hand_over_row.h"
#include "app/main_window/views/page_support.h"
#include "design/widgets/clamped_label.h"
#include "design/widgets/control_colours.h"
#include "design/widgets/symbol_icon.h"
#include "bar/views/bar_view.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/text_line.h"
#include "design/widgets/symbol_view.h"
#include "design/widgets/secondary_text.h"
#include "design/design_color.h"
#include "design/drop_outline.h"
#include "design/tokens.h"
#include "platform/announcer/qt_announcer.h"
#include "platform/texts/text_format.h"
#include "platform/texts/texts.h"
#include "app/main_window/views/main_window_view_texts.h"

namespace vandrel {

namespace {

QString pathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
QString nameText(const std::filesystem::path& path) { return QString::fromStdString(path.filename().string()); }

// The format is fixed as plain text before the text is set, so angle brackets or ampersands in a
// text, such as a file name inside a notice, appear as written and are not read as markup.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setText(text);
    return label;
}

// A hairline between two rows of the list.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedHeight(1);
        // dividerCount() finds dividers by this name.
        setObjectName("divider");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), DesignColor::separator().resolve(palette()));
    }
};

// The list's rounded, faintly filled and outlined background.
class ListPanel final : public QWidget {
public:
    explicit ListPanel(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the centre of the 1-wide pen in the middle of the edge pixels:
        // on a panel 100 wide the line runs from 0.5 to 99.5 and its stroke fills pixels 0 and 99
        // exactly. Without it half the stroke would be cut off and the rest blurred.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius::small, CornerRadius::small);
        painter.fillPath(path, DesignColor::quinaryFill().resolve(palette()));
        painter.setPen(QPen(DesignColor::separator().resolve(palette()), 1));
        painter.drawPath(path);
    }
};

// The rows' holder, read as the named list of files.
class FileRows final : public QWidget {
public:
    explicit FileRows(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("fileRowsList");
        setAccessibleName(mainWindowViewTexts::files());
    }
};

// One file of the list: a Tab stop read as the list's item, with Up and Down to its neighbours.
class FileRow final : public QWidget {
public:
    explicit FileRow(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("fileRow");
        // A click passes the row by and gives the focus to the page, which takes it on clicks, so
        // Return still saves after clicking into the list.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
        if (step == 0 || event->modifiers() != Qt::NoModifier) return QWidget::keyPressEvent(event);
        // Accepted before the check for the ends, so Up on the first row and Down on the last do
        // nothing at all and don't travel on to the scroll area, which would scroll.
        event->accept();
        const QList<FileRow*> rows = listed(parentWidget());
        const auto at = rows.indexOf(this) + step;
        if (at < 0 || at >= rows.size()) return;
        rows[at]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // The row doesn't know its scroll area, so it climbs its parents to the nearest one. The
        // zero margins scroll just far enough to show the whole neighbour.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) return scroll->ensureWidgetVisible(rows[at], 0, 0);
        }
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        // The ring is painted only while the row has the focus, so gaining and losing it must both
        // ask for a repaint.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(DesignColor::accent().resolve(palette()), 2));
        // The inset of 2 keeps the 2-wide pen inside the row: its stroke covers the band from 1 to
        // 3 pixels within the edge, so nothing is clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), CornerRadius::small, CornerRadius::small);
    }

public:
    // The rows of `list` in their order, without those on their way out.
    static QList<FileRow*> listed(const QWidget* list) {
        // Goes through the layout and not the widget's children: showSelection() takes old rows
        // out of the layout at once, but they stay children until their deferred deletion runs.
        // Dividers fail the cast, and so does the closing stretch, whose widget is null.
        QList<FileRow*> rows;
        const QLayout* layout = list->layout();
        for (int index = 0; index < layout->count(); ++index) {
            if (auto* row = dynamic_cast<FileRow*>(layout->itemAt(index)->widget())) rows << row;
        }
        return rows;
    }
};

// The list as a reader meets it: its rows as its items, and no dividers among them.
class FileRowsAccessible final : public QAccessibleWidget {
public:
    explicit FileRowsAccessible(FileRows* rows) : QAccessibleWidget(rows, QAccessible::List) {}

    // childCount(), child() and indexOfChild() must number the same items, so all three use
    // rows(). With three files the layout holds six items (three rows, two dividers, the stretch),
    // while a reader is told of three children, numbered 0 to 2.
    int childCount() const override { return static_cast<int>(rows().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<FileRow*> all = rows();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // An interface that stands for anything but a listed row, or for no object, casts to null;
        // null is not in the list, so the answer is -1.
        return child ? static_cast<int>(rows().indexOf(dynamic_cast<FileRow*>(child->object()))) : -1;
    }

private:
    QList<FileRow*> rows() const { return FileRow::listed(widget()); }
};

QAccessibleInterface* fileListFactory(const QString&, QObject* object) {
    // The classes are told apart by dynamic_cast because neither has a Q_OBJECT macro: the class
    // name Qt passes in is that of the base widget. Null for everything else leaves the object to
    // Qt's other factories.
    if (auto* rows = dynamic_cast<FileRows*>(object)) return new FileRowsAccessible(rows);
    if (auto* row = dynamic_cast<FileRow*>(object)) return new QAccessibleWidget(row, QAccessible::ListItem);
    return nullptr;
}

}  // namespace

// ---- WorkbenchEmptyState

WorkbenchEmptyState::WorkbenchEmptyState(WorkbenchViewModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName("emptyState");
    setAccessibleName(mainWindowViewTexts::dropArea());
    // The outline is a child outside the layout, so that it can lie under the whole content.
    // lower() keeps it beneath the labels and the button, and resizeEvent() gives it its size.
    outline_ = new DropOutline(DropOutline::Style::area, this);
    outline_->setObjectName("dropArea");
    outline_->lower();
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(Spacing::stack);
    stack->addStretch(1);

    symbol_ = new SymbolView(40, QSize(48, 48));
    symbol_->setSymbol("square.and.arrow.down");
    symbol_->setColor(&DesignColor::secondary());
    stack->addWidget(symbol_, 0, Qt::AlignHCenter);

    QLabel* title = plainLabel(mainWindowViewTexts::dropFilesHere(), uiFont(TypeSize::title, QFont::DemiBold));
    title->setObjectName("dropTitle");
    stack->addWidget(title, 0, Qt::AlignHCenter);

    choose_ = new QPushButton(mainWindowViewTexts::chooseFilesButton());
    choose_->setObjectName("chooseFiles");
    choose_->setAccessibleName(mainWindowViewTexts::chooseFilesName());
    choose_->setAccessibleDescription(mainWindowViewTexts::chooseFilesHint());
    choose_->setMinimumSize(150, 32);
    choose_->setFont(uiFont(TypeSize::body));
    makeProminent(*choose_);
    // The button's handler keeps this pointer, so the model has to outlive the widget.
    WorkbenchViewModel* workbench = &model;
    connect(choose_, &QPushButton::clicked, this, [workbench] { workbench->chooseFiles(); });
    stack->addWidget(choose_, 0, Qt::AlignHCenter);

    QLabel* caption = plainLabel(mainWindowViewTexts::alsoInFileDialogs(), uiFont(TypeSize::body));
    caption->setObjectName("dropCaption");
    useSecondaryColor(caption);
    stack->addWidget(caption, 0, Qt::AlignHCenter);

    notice_ = plainLabel(QString(), uiFont(TypeSize::body));
    notice_->setObjectName("emptyNotice");
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignHCenter);
    // Hidden explicitly, so that showing the page doesn't bring up an empty label; while hidden it
    // takes no room in the layout.
    notice_->hide();
    stack->addWidget(notice_);
    stack->addStretch(1);
}

void WorkbenchEmptyState::showNotice(const std::optional<std::string>& notice) {
    const QString text = notice ? qstr(*notice) : QString();
    if (notice_->text() != text) notice_->setText(text);
    // Visibility goes by whether there is a notice, not by its text: a notice holding an empty
    // string still shows the label.
    notice_->setVisible(notice.has_value());
}

void WorkbenchEmptyState::setTargeted(bool targeted) {
    // A repeated value ends here, so the symbol and the outline hear of changes only.
    if (targeted == targeted_) return;
    targeted_ = targeted;
    symbol_->setColor(targeted ? &DesignColor::accent() : &DesignColor::secondary());
    outline_->setTargeted(targeted);
}

void WorkbenchEmptyState::setDisplayPreferences(DisplayPreferences preferences) {
    outline_->setReduceMotion(preferences.reduceMotion);
}

double WorkbenchEmptyState::targetedAmount() const { return outline_->progress(); }

void WorkbenchEmptyState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    outline_->setGeometry(rect());
}

// ---- WorkbenchFileList

WorkbenchFileList::WorkbenchFileList(WorkbenchViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Qt keeps accessibility factories for the whole process, so the static installs this one once
    // however many lists are made. It happens before the rows' holder is created below, because Qt
    // caches the interface it first makes for an object.
    static const bool installed = [] {
        QAccessible::installFactory(fileListFactory);
        return true;
    }();
    (void)installed;
    setObjectName("fileList");
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Spacing::rows);

    auto* header = new QHBoxLayout;
    count_ = plainLabel({}, uiFont(TypeSize::body, QFont::DemiBold));
    count_->setObjectName("fileCount");
    useSecondaryColor(count_);
    header->addWidget(count_);
    header->addStretch(1);
    clear_ = new QPushButton(mainWindowViewTexts::clear());
    clear_->setObjectName("clear");
    clear_->setAccessibleName(mainWindowViewTexts::clearName());
    clear_->setFont(uiFont(TypeSize::secondary));
    connect(clear_, &QPushButton::clicked, this, [this] {
        // The notice is dropped along with the files because refresh() also hands it to the empty
        // page, which the empty selection brings up next.
        model_.setNotice(std::nullopt);
        model_.bar().select({});
    });
    header->addWidget(clear_);
    stack->addLayout(header);

    auto* panel = new ListPanel;
    auto* panelLayout = new QVBoxLayout(panel);
    // One pixel on each side keeps the rows off the panel's outline, which would otherwise be
    // covered.
    panelLayout->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("fileRows");
    // The rows' buttons are the stops; they scroll themselves into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the rows' holder leave their backgrounds unpainted, so the panel's rounded
    // fill shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new FileRows;
    content->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // The stretch pushes the rows to the top. It has to stay the layout's last item:
    // showSelection() removes everything before it and inserts in front of it.
    rows_->addStretch(1);
    scroll->setWidget(content);
    panelLayout->addWidget(scroll);
    stack->addWidget(panel, 1);
}

void WorkbenchFileList::showSelection(const std::vector<std::filesystem::path>& selection) {
    // The page's refresh() calls this for every change it follows, so an equal selection must
    // leave the rows alone: rebuilding would lose the focus and scroll position. Order counts in
    // the comparison, so the same files in another order do rebuild.
    if (selection == shown_) return;
    shown_ = selection;
    count_->setText(QString::fromStdString(texts::fileCount(static_cast<std::int64_t>(selection.size()))));
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        // Deletion is deferred because the change may come from a click on a remove button inside
        // one of these rows, whose signal is then still being delivered. The layout item doesn't
        // own its widget and is deleted separately.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const bool removable = selection.size() > 1;
    // `at` counts rows and dividers together. Three files fill places 0 to 4 as row, divider, row,
    // divider, row and move the stretch to 5; a single file gives one row and no divider.
    int at = 0;
    std::vector<QWidget*> stops;
    for (std::size_t index = 0; index < selection.size(); ++index) {
        QWidget* row = makeRow(selection[index], removable);
        rows_->insertWidget(at++, row);
        stops.push_back(row);
        if (auto* remove = row->findChild<QAbstractButton*>("remove")) stops.push_back(remove);
        if (index + 1 < selection.size()) rows_->insertWidget(at++, new Divider);
    }
    // The rows are read after Clear: they and their buttons come next in the Tab order, not last.
    QWidget* previous = clear_;
    // Runs after the insertion, since setTabOrder() needs both widgets in one window. For files A
    // and B the chain is Clear, A, A's remove button, B, B's remove button.
    for (QWidget* stop : stops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

// The object names given here are what showSelection(), shownNames() and removeButtons() look
// widgets up by, so a renamed one has to change there too. The row has no parent until the caller
// inserts it into the layout.
QWidget* WorkbenchFileList::makeRow(const std::filesystem::path& file, bool removable) {
    auto* row = new FileRow;
    row->setFixedHeight(30);
    const QString name = nameText(file);
    row->setAccessibleName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(Spacing::listRow, 0, Spacing::listRow, 0);
    line->setSpacing(Spacing::inlineItems);

    auto* icon = new QLabel;
    icon->setFixedSize(20, 20);
    icon->setPixmap(QFileIconProvider().icon(QFileInfo(pathText(file))).pixmap(20, 20));
    line->addWidget(icon);

    auto* title = new TextLine(uiFont(TypeSize::body), &DesignColor::primary(), Qt::ElideMiddle);
    title->setObjectName("fileName");
    title->setText(name);
    // The name alone has a stretch factor, so it takes the spare width and the icon and button
    // keep their sizes.
    line->addWidget(title, 1);
    line->addSpacing(Spacing::inlineItems);

    if (removable) {
        auto* remove = new QToolButton;
        remove->setObjectName("remove");
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon("xmark.circle.fill", DesignColor::secondary().resolve(palette()),
                                   DesignColor::secondary().resolve(palette()), 16));
        remove->setIconSize(QSize(16, 16));
        remove->setAccessibleName(mainWindowViewTexts::removeFileName(name));
        remove->setToolTip(mainWindowViewTexts::removeFromList());
        remove->setCursor(Qt::PointingHandCursor);
        // The handler holds its own copy of the path, as `file` refers into a selection that
        // changes while the row lives. The full path identifies the file: two files of the same
        // name in different folders look alike here but are removed separately.
        connect(remove, &QToolButton::clicked, this, [this, file] { model_.remove(file); });
        line->addWidget(remove);
    }
    return row;
}

QStringList WorkbenchFileList::shownNames() const {
    QStringList names;
    for (int index = 0; index < rows_->count(); ++index) {
        QWidget* row = rows_->itemAt(index)->widget();
        // The name is read without a check because makeRow() gives every row a "fileName" child.
        if (row && row->objectName() == "fileRow") names << row->findChild<TextLine*>("fileName")->text();
    }
    return names;
}

std::vector<QAbstractButton*> WorkbenchFileList::removeButtons() const {
    std::vector<QAbstractButton*> buttons;
    for (int index = 0; index < rows_->count(); ++index) {
        QWidget* row = rows_->itemAt(index)->widget();
        // The null of a row without a button is pushed as well, so that each entry lines up with
        // the name at the same place in shownNames().
        if (row && row->objectName() == "fileRow") buttons.push_back(row->findChild<QAbstractButton*>("remove"));
    }
    return buttons;
}

// Gives one less than the number of files, and 0 for a single file or none.
int WorkbenchFileList::dividerCount() const {
    int count = 0;
    for (int index = 0; index < rows_->count(); ++index) {
        QWidget* row = rows_->itemAt(index)->widget();
        if (row && row->objectName() == "divider") ++count;
    }
    return count;
}

// ---- WorkbenchView

WorkbenchView::WorkbenchView(WorkbenchViewModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      ownAnnouncer_(std::make_unique<QtAnnouncer>(this)),
      announcer_(*ownAnnouncer_),
      seenNotice_(model.notice()),
      binding_(model, this, [this] { refresh(); }) {
    // seenNotice_ already holds the notice the model came with, so the refresh() that ends build()
    // has nothing new to announce.
    build();
}

WorkbenchView::WorkbenchView(WorkbenchViewModel& model, Announcer& announcer, QWidget* parent)
    : QWidget(parent), model_(model), announcer_(announcer), seenNotice_(model.notice()), binding_(model, this, [this] {
          refresh();
      }) {
    // ownAnnouncer_ stays null here: the announcer belongs to the caller and has to outlive the
    // page.
    build();
}

void WorkbenchView::build() {
    setObjectName("workbench");
    setAcceptDrops(true);
    // A click on the page takes the focus (Return saves from there); Tab goes to its controls.
    setFocusPolicy(Qt::ClickFocus);
    pages_ = new QStackedLayout(this);
    empty_ = new WorkbenchEmptyState(model_);
    auto* emptyPage = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    emptyLayout->addWidget(empty_);
    // The empty page must be added first, as refresh() reaches it as widget 0 of the stack.
    pages_->addWidget(emptyPage);
    filesPage_ = makeFilesPage();
    pages_->addWidget(filesPage_);

    // A direct child of the page outside the stack, so it can lie over the files; setTargeted()
    // and resizeEvent() place it.
    highlight_ = new DropOutline(DropOutline::Style::highlight, this);
    highlight_->setObjectName("dropHighlight");
    highlight_->hide();

    // The selection lives in the bar's model and the state of saving and copying in the
    // hand-over's, so changes to the workbench model alone wouldn't keep the page current.
    binding_.alsoFollow(model_.bar());
    binding_.alsoFollow(model_.handOver());
    // Comes last because refresh() uses the widgets of both pages and the highlight without
    // checking for null.
    refresh();
}

WorkbenchView::~WorkbenchView() = default;

QWidget* WorkbenchView::makeFilesPage() {
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    stack->setSpacing(stackSpacing);

    strip_ = new QScrollArea;
    strip_->setObjectName("barStrip");
    strip_->setFocusPolicy(Qt::NoFocus);
    strip_->setFrameShape(QFrame::NoFrame);
    // The bar keeps the size layOutBar() gives it. If the strip resized it to fit, a bar wider
    // than the page would be squeezed and not scroll.
    strip_->setWidgetResizable(false);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->viewport()->setAutoFillBackground(false);
    bar_ = new BarView(model_.bar(), BarStyle::dialog);
    strip_->setWidget(bar_);
    // Lets eventFilter() see the bar's layout requests, which the page would not receive
    // otherwise.
    bar_->installEventFilter(this);
    stack->addWidget(strip_);

    list_ = new WorkbenchFileList(model_);
    stack->addWidget(list_, 1);
    stack->addWidget(makeBottomRow());
    return page;
}

QWidget* WorkbenchView::makeBottomRow() {
    auto* rowWidget = new QWidget;
    rowWidget->setObjectName("bottomRow");
    // As high as the buttons, or as the notice's two lines where they are higher.
    rowWidget->setMinimumHeight(32);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing::inlineItems);

    noticeRow_ = new QWidget;
    noticeRow_->setObjectName("noticeRow");
    auto* noticeLine = new QHBoxLayout(noticeRow_);
    noticeLine->setContentsMargins(0, 0, 0, 0);
    noticeLine->setSpacing(Spacing::tight);
    auto* clock = new SymbolView(TypeSize::caption, QSize(14, 14));
    clock->setSymbol("clock.arrow.circlepath");
    clock->setColor(&DesignColor::secondary());
    // Beside the first line: the notice may take two.
    noticeLine->addWidget(clock, 0, Qt::AlignTop);
    // Two lines at most, shortened to them where a long file name leaves no room.
    notice_ = new ClampedLabel(2);
    notice_->setObjectName("notice");
    notice_->setFont(uiFont(TypeSize::caption));
    useSecondaryColor(notice_);
    noticeLine->addWidget(notice_, 1);
    noticeRow_->hide();
    row->addWidget(noticeRow_, 1, Qt::AlignVCenter);
    row->addSpacing(Spacing::padding);
    // While the notice shows, its factor of 1 outweighs this 0 and it gets the spare width. Once
    // the notice row is hidden, this stretch can fill the space before the hand-over controls.
    row->addStretch(0);

    handOver_ = new HandOverRow(model_.handOver(), model_.handOverSource());
    handOver_->setButtonHeight(28);
    row->addWidget(handOver_);
    return rowWidget;
}

void WorkbenchView::setDisplayPreferences(DisplayPreferences preferences) {
    empty_->setDisplayPreferences(preferences);
    bar_->setDisplayPreferences(preferences);
}

// A page narrower than the standard width plus both margins gets the standard width; layOutBar()
// then finds the bar too wide and adds room for the scroll bar.
int WorkbenchView::barWidthFor(int pageWidth) { return std::max(pageWidth - 2 * pageMargin, BarView::standardWidth); }

QWidget* WorkbenchView::dropHighlight() const { return highlight_; }

bool WorkbenchView::showsFiles() const { return pages_->currentWidget() == filesPage_; }

// Brings every part up to date from the models, whichever of them changed, so it must be harmless
// to repeat: the list skips an equal selection and the announcement skips a notice already seen.
void WorkbenchView::refresh() {
    const BarViewModel& bar = model_.bar();
    const bool hasFiles = !bar.selection().empty();
    pages_->setCurrentWidget(hasFiles ? filesPage_ : pages_->widget(0));
    list_->showSelection(bar.selection());
    empty_->showNotice(model_.notice());

    handOver_->refresh();

    if (const auto& notice = model_.notice()) {
        notice_->setWholeText(qstr(*notice));
        noticeRow_->show();
    } else {
        noticeRow_->hide();
    }
    if (model_.notice() != seenNotice_) {
        // Recorded even while the page is hidden, so a notice that came then is not read out
        // later. A notice that stays is announced once; one that is cleared and comes back with
        // the same text is announced again, because the empty value was recorded in between.
        seenNotice_ = model_.notice();
        if (seenNotice_ && isVisible()) announcer_.announce(*seenNotice_);
    }
    // The files may come or go during a drag, so the highlight is decided again here and not only
    // in setTargeted().
    highlight_->setVisible(targeted_ && hasFiles);
    layOutBar();
    failureAlert_.follow();
}

void WorkbenchView::layOutBar() {
    const int pageWidth = width();
    // The width is set first because the bar's height depends on how its content wraps;
    // adjustSize() then takes the resulting size, which the lines below measure.
    bar_->setBarWidth(barWidthFor(pageWidth));
    bar_->adjustSize();
    const bool scrolls = bar_->width() > pageWidth - 2 * pageMargin;
    // The scroll bar's height is added only when the bar overflows, so it doesn't cover the bar's
    // lower edge. A bar 80 high with a scroll bar 12 high makes the strip 92; a bar that just fits
    // leaves it at 80.
    const int scrollBar = scrolls ? strip_->horizontalScrollBar()->sizeHint().height() : 0;
    strip_->setFixedHeight(bar_->height() + scrollBar);
}

// The bar asks for a new size of its own when its action row wraps or unwraps: the strip follows.
bool WorkbenchView::eventFilter(QObject* watched, QEvent* event) {
    // The event is only watched, not swallowed: the base class's answer lets it go on to the bar,
    // which still has to lay itself out.
    if (watched == bar_ && event->type() == QEvent::LayoutRequest) layOutBar();
    return QWidget::eventFilter(watched, event);
}

void WorkbenchView::setTargeted(bool targeted) {
    targeted_ = targeted;
    // Both pages are told, but only one look is seen: the empty state lights its own outline,
    // while the highlight shows only over the files page. It is raised each time to lie above the
    // page's content.
    empty_->setTargeted(targeted);
    highlight_->setGeometry(DropOutline::highlightBounds(rect()));
    highlight_->raise();
    highlight_->setVisible(targeted && showsFiles());
}

// The four drag events go to drops_, which works through the callbacks set in the header:
// setTargeted() for the hover look and takeDrop() for the files.
void WorkbenchView::dragEnterEvent(QDragEnterEvent* event) { drops_.enter(event); }
void WorkbenchView::dragMoveEvent(QDragMoveEvent* event) { drops_.move(event); }
void WorkbenchView::dragLeaveEvent(QDragLeaveEvent* event) { drops_.leave(event); }
void WorkbenchView::dropEvent(QDropEvent* event) { drops_.drop(event); }

bool WorkbenchView::takeDrop(const QList<QUrl>& urls) {
    // The result says whether the drop was taken, not whether a file was added: one URL is enough
    // for true, whatever localFiles() and the model make of it.
    if (urls.isEmpty()) return false;
    model_.add(localFiles(urls));
    return true;
}

void WorkbenchView::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad arrives with the keypad modifier, which is masked out so that it
    // saves like Return. With Shift, Ctrl or another modifier the key goes on to the base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Keys reach the page when the focused child leaves them unhandled, so a text field has to be
    // ruled out here, or Return in it could save. The empty page has nothing to save.
    if (isReturn && modifiers == Qt::NoModifier && !isTextField(QApplication::focusWidget()) && showsFiles()) {
        handOver_->save();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

void WorkbenchView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The highlight is outside the layout and the bar's width is derived from the page's, so
    // neither follows a resize by itself.
    highlight_->setGeometry(DropOutline::highlightBounds(rect()));
    layOutBar();
}

void WorkbenchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), DesignColor::windowBackground().resolve(palette()));
}

}  // namespace vandrel
