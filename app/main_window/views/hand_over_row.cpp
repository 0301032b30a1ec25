/*
 * Hands a source's results out by drag, copy and save, and shows an alert when the hand-over
 * reports a failure. HandOverRow passes each action to the HandOver together with its source, and
 * refresh brings the count, labels and enabled states in line with what the source has ready.
 * HandOverFailureAlert::follow compares the HandOver's current failure with the one last shown and
 * opens or closes the alert to match. Closing the alert clears that failure in turn.
 */
#include "app/main_window/views/hand_over_row.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>

#include "app/main_window/views/main_window_view_texts.h"
#include "app/main_window/views/page_support.h"
#include "design/widgets/widget_support.h"
#include "design/tokens.h"
#include "design/widgets/drag_handle.h"
#include "platform/texts/texts.h"

namespace vandrel {

// ---- HandOverRow

HandOverRow::HandOverRow(HandOver& handOver, HandOverSource& source, QWidget* parent)
    : QWidget(parent), handOver_(handOver), source_(source) {
    setObjectName(QStringLiteral("handOverRow"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing::inlineItems);

    handle_ = new DragHandle(this);
    handle_->setObjectName(QStringLiteral("dragHandle"));
    handle_->setUrls([this] { return handOver_.dragURLs(source_); });
    // Only a drag that ended in a drop counts as taking the files; a cancelled one is not noted.
    handle_->setFinished([this](bool dropped) {
        if (dropped) HandOver::noteDropped(source_);
    });
    row->addWidget(handle_);

    copy_ = new QPushButton(mainWindowViewTexts::copy(), this);
    copy_->setObjectName(QStringLiteral("copy"));
    copy_->setAccessibleName(mainWindowViewTexts::copyName());
    copy_->setAccessibleDescription(qstr(texts::platformText(texts::PlatformText::copyFilesHint)));
    copy_->setAutoDefault(false);
    row->addWidget(copy_);
    QObject::connect(copy_, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the source may have changed since the last refresh set
        // the button.
        if (canHandOver()) handOver_.copy(source_);
    });

    save_ = new QPushButton(mainWindowViewTexts::saveOne(), this);
    save_->setObjectName(QStringLiteral("save"));
    save_->setDefault(true);
    row->addWidget(save_);
    QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });

    // Ctrl+S anywhere in the window while this row is shown.
    saveShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    saveShortcut_->setObjectName(QStringLiteral("saveShortcut"));
    saveShortcut_->setContext(Qt::WindowShortcut);
    QObject::connect(saveShortcut_, &QShortcut::activated, this, [this] { save(); });

    // Comes last because it uses the handle, both buttons and the shortcut, which must all exist
    // by then.
    refresh();
}

HandOverRow::~HandOverRow() = default;

void HandOverRow::save() {
    if (canHandOver()) handOver_.save(source_);
}

void HandOverRow::setButtonHeight(int height) {
    copy_->setMinimumHeight(height);
    save_->setMinimumHeight(height);
}

void HandOverRow::refresh() {
    const bool handsOver = canHandOver();
    const auto ready = static_cast<long long>(source_.readyCount());
    handle_->setCount(ready);
    // The handle also needs at least one ready file to carry, while the buttons follow canHandOver
    // alone.
    handle_->setDragEnabled(handsOver && ready > 0);
    enableButtons(handsOver);
    saveShortcut_->setEnabled(handsOver);
    const bool several = ready > 1;
    save_->setText(several ? mainWindowViewTexts::saveAll() : mainWindowViewTexts::saveOne());
    updateAccessibleName(save_, several ? mainWindowViewTexts::saveAllName() : mainWindowViewTexts::saveOneName());
}

// Qt passes the focus of a button it disables on to the window's next control: on a tool page that
// is the sidebar, where the list's keys would then switch pages. It comes back unless the person
// has moved it since.
void HandOverRow::enableButtons(bool enabled) {
    // Read before the buttons are disabled, as disabling the focused one moves the focus away.
    QWidget* focus = window()->focusWidget();
    const bool buttonHadFocus = focus == copy_ || focus == save_;
    copy_->setEnabled(enabled);
    save_->setEnabled(enabled);
    if (!enabled && buttonHadFocus) {
        focusOwner_ = focus;
        focusPassedTo_ = window()->focusWidget();
    }
    if (enabled && focusOwner_) {
        // Focus still on the control Qt passed it to means nobody has moved it since. The owner is
        // forgotten in either case, so a later refresh does not pull the focus back.
        if (window()->focusWidget() == focusPassedTo_) focusOwner_->setFocus(Qt::OtherFocusReason);
        focusOwner_ = nullptr;
    }
}

// ---- HandOverFailureAlert

HandOverFailureAlert::HandOverFailureAlert(QWidget& page, HandOver& handOver, When when)
    : page_(page), handOver_(handOver), when_(when) {}

HandOverFailureAlert::~HandOverFailureAlert() {
    // Ended first, so that a finished signal from the alert, which lives on until the event loop
    // deletes it, no longer reaches this object.
    lifetime_.end();
    if (alert_) alert_->deleteLater();
}

void HandOverFailureAlert::follow() {
    const std::optional<Failure>& failure = handOver_.failure();
    if (!failure) {
        shown_.reset();
        // Closing can run the alert's closed handler at once; with shown_ reset and no failure
        // left, it finds nothing to clear.
        if (alert_) alert_->close();
        return;
    }
    // One failure opens one alert, however often this is called. When the page is hidden, shown_
    // stays as it was, so a later call can still open the alert.
    if (shown_ == failure->id || (when_ == When::whileShown && !page_.isVisible())) return;
    // The older alert's handler knows only its own id, so closing it leaves the new failure in
    // place.
    if (alert_) alert_->close();
    shown_ = failure->id;

    alert_ = openFailureAlert(&page_, *failure);
    // Copied because `failure` refers to the HandOver's own state, which can change while the
    // alert is open.
    const std::string id = failure->id;
    const auto closed = lifetime_.guard([this, id] {
        if (shown_ == id) shown_.reset();
        // Closing the alert clears its failure, not a newer one.
        if (handOver_.failure() && handOver_.failure()->id == id) handOver_.setFailure(std::nullopt);
    });
    QObject::connect(alert_, &QMessageBox::finished, &page_, [closed] { closed(); });
}

}  // namespace vandrel
