/*
 * Lays out a batch tool's page and carries files into the batch and news out of it. Dropped files
 * reach the batch through dropUrls, and the change of its rows comes back through a binding that
 * swaps the empty state for the list and footer, or the reverse. Drags arrive either at the screen
 * itself or at the list's viewport, whose events are filtered here, and both take the same
 * handlers. For a tool without a batch, build stops early, so the event handlers test for missing
 * parts before using them.
 */
#include "app/main_window/views/tool_screen.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/main_window/views/main_window_view_texts.h"
#include "app/main_window/views/page_support.h"
#include "app/main_window/views/tool_controls.h"
#include "app/main_window/views/tool_file_list.h"
#include "app/main_window/views/tool_footer.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/symbol_view.h"
#include "design/widgets/secondary_text.h"
#include "design/design_color.h"
#include "design/widgets/control_colours.h"
#include "design/drop_outline.h"
#include "platform/announcer/qt_announcer.h"
#include "design/tokens.h"

namespace vandrel {

namespace {

// Plain text format keeps Qt from reading characters such as < in the text as markup.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    // A plain widget paints its Window colour only with auto-fill on; without it the line would
    // not show.
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, DesignColor::separator().resolve(palette));
    line->setPalette(palette);
    return line;
}

}  // namespace

// ---- Empty state

QString ToolEmptyState::title(Tool tool) {
    switch (tool) {
        case Tool::convert: return mainWindowViewTexts::dropToConvert();
        case Tool::compress: return mainWindowViewTexts::dropToCompress();
        case Tool::resize: return mainWindowViewTexts::dropToResize();
        case Tool::pdfTools: return mainWindowViewTexts::dropForPDFTools();
        case Tool::zip: return mainWindowViewTexts::dropToZip();
        case Tool::fixFiles: break;
    }
    // Reached only by Fix files, which has no batch and so nothing to drop here. The switch has no
    // default, so a compiler that checks enum switches can point out a tool added later.
    return {};
}

// The title serves twice, as the heading and inside the accessible name of the whole area. The
// outline is a child outside the layout, so resizeEvent has to size it.
ToolEmptyState::ToolEmptyState(Tool tool, std::function<void()> choose, QWidget* parent)
    : QWidget(parent), outline_(new DropOutline(DropOutline::Style::area, this)) {
    setObjectName(QStringLiteral("emptyState"));
    outline_->setObjectName(QStringLiteral("dropArea"));
    setAccessibleName(mainWindowViewTexts::dropAreaName(title(tool)));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(Spacing::stack);
    column->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    column->addStretch(1);

    symbol_ = new SymbolView(40, QSize(56, 48), this);
    symbol_->setObjectName(QStringLiteral("symbol"));
    symbol_->setSymbol(std::string(vandrel::symbol(tool)));
    symbol_->setColor(&DesignColor::secondary());
    column->addWidget(symbol_, 0, Qt::AlignHCenter);

    QLabel* heading = plainLabel(title(tool), uiFont(TypeSize::title, QFont::DemiBold), this);
    heading->setObjectName(QStringLiteral("title"));
    column->addWidget(heading);

    add_ = new QPushButton(mainWindowViewTexts::addFilesButton(), this);
    add_->setObjectName(QStringLiteral("addFiles"));
    add_->setAccessibleName(mainWindowViewTexts::addFilesName());
    add_->setAccessibleDescription(mainWindowViewTexts::addFilesHint());
    add_->setAutoDefault(false);
    add_->setMinimumHeight(30);
    add_->setFont(uiFont(TypeSize::body, QFont::Medium));
    makeProminent(*add_);
    add_->setContentsMargins(Spacing::padding, 0, Spacing::padding, 0);
    // Measured after the font and the prominent style are set, because the size hint depends on
    // them.
    add_->setMinimumWidth(add_->sizeHint().width() + 16);
    // The button's handler takes over the callback and calls it untested, so it must not be empty:
    // an empty std::function throws when called.
    QObject::connect(add_, &QPushButton::clicked, this, [choose = std::move(choose)] { choose(); });
    column->addWidget(add_, 0, Qt::AlignHCenter);

    QLabel* caption = plainLabel(mainWindowViewTexts::alsoInFileDialogs(), uiFont(TypeSize::body), this);
    caption->setObjectName(QStringLiteral("caption"));
    useSecondaryColor(caption);
    column->addWidget(caption);
    column->addStretch(1);

    // The outline covers the whole widget, so it has to lie beneath the symbol, the texts and the
    // button.
    outline_->lower();
    // The symbol turns to the accent colour with the outline.
    outline_->setOnProgress([this](double progress) {
        // Both colours are resolved at every step, so a palette changed in the meantime is picked
        // up.
        const QColor rest = DesignColor::secondary().resolve(this->palette());
        const QColor accent = DesignColor::accent().resolve(this->palette());
        QColor mixed = blended(rest, accent, progress);
        // Opacity is interpolated separately from the blend: from 0.6 at rest to 1.0 for the
        // accent, half progress gives 0.6 + 0.4 * 0.5 = 0.8.
        mixed.setAlphaF(static_cast<float>(rest.alphaF() + (accent.alphaF() - rest.alphaF()) * progress));
        // At zero progress no explicit colour is passed, rather than a fixed copy of the resting
        // one.
        symbol_->setExplicitColor(progress > 0 ? std::optional<QColor>(mixed) : std::nullopt);
    });
}

void ToolEmptyState::setTargeted(bool targeted) {
    if (targeted == targeted_) return;
    targeted_ = targeted;
    outline_->setTargeted(targeted);
}

void ToolEmptyState::setReduceMotion(bool on) { outline_->setReduceMotion(on); }

void ToolEmptyState::resizeEvent(QResizeEvent* event) {
    outline_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

// ---- Screen

ToolScreen::ToolScreen(ToolsModel& model, Tool tool, QWidget* parent)
    : QWidget(parent),
      model_(model),
      tool_(tool),
      batch_(model.batch(tool)),
      ownAnnouncer_(std::make_unique<QtAnnouncer>(this)),
      announcer_(*ownAnnouncer_) {
    // announcer_ refers to the object held by ownAnnouncer_, so the class has to declare
    // ownAnnouncer_ first: members are initialised in order of declaration.
    build();
}

// Uses the caller's announcer by reference and owns none, so that announcer must outlive the
// screen.
ToolScreen::ToolScreen(ToolsModel& model, Tool tool, Announcer& announcer, QWidget* parent)
    : QWidget(parent), model_(model), tool_(tool), batch_(model.batch(tool)), announcer_(announcer) {
    build();
}

ToolScreen::~ToolScreen() = default;

void ToolScreen::build() {
    setObjectName(QStringLiteral("toolScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, DesignColor::windowBackground().resolve(palette));
    setPalette(palette);
    // Has to come before the children are made: ToolFooter aborts when the model has no batch for
    // its tool. Drops stay off as well.
    if (batch_ == nullptr) return;  // Fix files has its own page
    setAcceptDrops(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(Spacing::page, Spacing::padding, Spacing::page, Spacing::padding);
    controls_ = new ToolControls(tool_, *batch_, top);
    controls_->setObjectName(QStringLiteral("controls"));
    topLayout->addWidget(controls_);
    // Files dropped on a settings field belong to the screen, not to the field's text.
    for (QLineEdit* field : controls_->findChildren<QLineEdit*>()) field->setAcceptDrops(false);
    column->addWidget(top);
    column->addWidget(divider(this));

    // This holder and listHolder_ have the same stretch and only one is shown at a time, so the
    // shown one takes all the height below the controls.
    emptyHolder_ = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(emptyHolder_);
    emptyLayout->setContentsMargins(Spacing::page, Spacing::page, Spacing::page, Spacing::page);
    empty_ = new ToolEmptyState(
        tool_, [this] { model_.chooseFiles(tool_); }, emptyHolder_);
    emptyLayout->addWidget(empty_);
    column->addWidget(emptyHolder_, 1);

    listHolder_ = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listHolder_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    list_ = new ToolFileList(*batch_, tool_, listHolder_);
    // Qt delivers drags over an item view to its viewport, not to the view, so the filter has to
    // sit there.
    list_->viewport()->installEventFilter(this);
    listLayout->addWidget(list_, 1);
    listLayout->addWidget(divider(listHolder_));
    auto* footerHolder = new QWidget(listHolder_);
    auto* footerLayout = new QVBoxLayout(footerHolder);
    footerLayout->setContentsMargins(Spacing::page, Spacing::padding, Spacing::page, Spacing::padding);
    footer_ = new ToolFooter(model_, tool_, footerHolder);
    footer_->setObjectName(QStringLiteral("footer"));
    footerLayout->addWidget(footer_);
    listLayout->addWidget(footerHolder);
    column->addWidget(listHolder_, 1);

    // Kept out of the layout and placed by resizeEvent, since it lies over the other parts.
    highlight_ = new DropOutline(DropOutline::Style::highlight, this);
    highlight_->setObjectName(QStringLiteral("dropHighlight"));
    highlight_->hide();

    // At once: files chosen from the empty state's Add Files… hide that button while the chooser
    // still has the keyboard, so the window gives the focus on to its next control when it comes
    // back; a turn later the window may have taken the focus back already and it lands elsewhere.
    rowsBinding_.emplace(
        *batch_, std::vector{ToolBatch::Property::rows}, this, [this] { showRowsOrEmptyState(); },
        BindingTiming::atOnce);
    completionBinding_.emplace(*batch_, std::vector{ToolBatch::Property::completion}, this,
                               [this] { completionChanged(); });
    failureBinding_.emplace(model_.handOver(), std::vector{HandOver::Property::failure}, this,
                            [this] { failureAlert_.follow(); });
    // A batch can already hold a completion when its screen is built; noting its id keeps
    // completionChanged from announcing it.
    if (const auto& completion = batch_->completion()) seenCompletion_ = completion->id;
    showRowsOrEmptyState();
}

void ToolScreen::setDisplayPreferences(DisplayPreferences preferences) {
    preferences_ = preferences;
    if (empty_ != nullptr) empty_->setReduceMotion(preferences.reduceMotion);
}

// Asks isHidden rather than isVisible, which would be false for both holders as long as the window
// itself is not shown.
bool ToolScreen::showsEmptyState() const { return emptyHolder_ != nullptr && !emptyHolder_->isHidden(); }

void ToolScreen::showRowsOrEmptyState() {
    const bool empty = batch_->rows().empty();
    // Both holders must already agree. On the first call neither is hidden yet, so with an empty
    // batch the first test alone would pass and leave the list showing beside the empty state.
    if (empty == showsEmptyState() && listHolder_->isHidden() == empty) return;
    // A list shown again starts with nothing selected.
    if (empty) list_->clearSelection();
    emptyHolder_->setVisible(empty);
    listHolder_->setVisible(!empty);
    // Rows can come or go while a drag is over the screen; the highlight then follows without
    // waiting for the next setTargeted.
    highlight_->setVisible(targeted_ && !empty);
}

// ---- Drops

bool ToolScreen::dropUrls(const QList<QUrl>& urls) {
    // True means the drop was handed to the batch, whatever the batch makes of the files; false
    // means there was nothing to take or no batch to take it.
    if (urls.isEmpty() || batch_ == nullptr) return false;
    batch_->add(localFiles(urls));
    return true;
}

// The empty state is told even while hidden, so its outline is right if it comes back during the
// drag. The highlight shows only over a list with rows.
void ToolScreen::setTargeted(bool targeted) {
    if (targeted == targeted_) return;
    targeted_ = targeted;
    if (empty_ != nullptr) empty_->setTargeted(targeted);
    if (highlight_ != nullptr) {
        highlight_->setVisible(targeted && !batch_->rows().empty());
        highlight_->raise();
    }
}

// These four also receive what eventFilter passes on from the list's viewport, so a drag is
// treated alike wherever it is over the page.
void ToolScreen::dragEnterEvent(QDragEnterEvent* event) { drops_.enter(event); }
void ToolScreen::dragMoveEvent(QDragMoveEvent* event) { drops_.move(event); }
void ToolScreen::dragLeaveEvent(QDragLeaveEvent* event) { drops_.leave(event); }
void ToolScreen::dropEvent(QDropEvent* event) { drops_.drop(event); }

// The list's viewport takes the drags of its own rows; files from elsewhere
// dragged over it are the screen's.
bool ToolScreen::eventFilter(QObject* watched, QEvent* event) {
    // Other watched objects, and events that come before the list exists, go to the base class.
    if (list_ == nullptr || watched != list_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // A drag that started in the list is one of its own rows being moved; breaking out
            // lets the list handle it. For a drag from another program source() is null, so it
            // goes to the screen.
            if (drag->source() == list_) break;
            dragEnterEvent(drag);
            return true;
        }
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->source() == list_) break;
            dragMoveEvent(drag);
            return true;
        }
        // A leave event carries no source, so the mark is cleared for both kinds of drag, which
        // does nothing if it was not set. The list still gets the event.
        case QEvent::DragLeave: setTargeted(false); break;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->source() == list_) break;
            dropEvent(drop);
            return true;
        }
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Keys, layout, announcements and alerts

void ToolScreen::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return saves only while the list is showing, and in a text field it stays with the field. A
    // footer exists only where listHolder_ does, so testing the footer covers both.
    if (isReturn && footer_ != nullptr && !listHolder_->isHidden() && !isTextField(QApplication::focusWidget())) {
        footer_->save();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ToolScreen::resizeEvent(QResizeEvent* event) {
    if (highlight_ != nullptr) {
        highlight_->setGeometry(DropOutline::highlightBounds(rect()));
    }
    QWidget::resizeEvent(event);
}

void ToolScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (batch_ == nullptr) return;
    // What was finished before the screen appeared is not news.
    if (const auto& completion = batch_->completion()) seenCompletion_ = completion->id;
    failureAlert_.follow();
}

void ToolScreen::completionChanged() {
    const auto& completion = batch_->completion();
    // Compared by id, not by text, so two runs that end with the same words are both announced. A
    // cleared completion leaves the last seen id in place.
    if (!completion || seenCompletion_ == completion->id) return;
    // Noted before the visibility test: a run that ends while the screen is hidden counts as seen
    // and is not announced later.
    seenCompletion_ = completion->id;
    if (isVisible()) announcer_.announce(completion->text);
}

}  // namespace vandrel
