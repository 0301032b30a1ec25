#include "bar/views/bar_actions_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "bar/views/bar_view_texts.h"
#include "bar/views/chip_button.h"
#include "bar/views/file_view_menu.h"
#include "bar/views/more_actions_view.h"
#include "bar/views/view_support.h"
#include "design/widgets/widget_support.h"
#include "design/tokens.h"

namespace vandrel {
namespace {
constexpr int chipPadding = 11;
constexpr int closePadding = 8;
// Between the More button and its panel.
constexpr int morePanelGap = 4;
// The groups keep at least this height when the screen is too short for the whole panel.
constexpr int leastGroupsHeight = 96;
// Between the row's controls, and between its lines when it wraps.
constexpr int controlGap = 8;
constexpr int lineGap = 6;

// The row as assistive tools see it: its own controls and, while it is open, the More-actions
// popover. A popup window is nobody's child in Qt's tree, so a screen reader walking the window
// would never meet the panel it just opened.
class ActionRowAccessible final : public QAccessibleWidget {
public:
    explicit ActionRowAccessible(BarActionsView* row) : QAccessibleWidget(row) {}

    int childCount() const override { return QAccessibleWidget::childCount() + (popupShown() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        if (popupShown() && index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(row()->morePopup());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (popupShown() && child && child->object() == row()->morePopup()) return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    BarActionsView* row() const { return static_cast<BarActionsView*>(widget()); }
    bool popupShown() const { return row()->morePopup() && row()->morePopup()->isVisible(); }
};

QAccessibleInterface* actionRowFactory(const QString&, QObject* object) {
    if (auto* row = dynamic_cast<BarActionsView*>(object)) return new ActionRowAccessible(row);
    // The popover holds controls and is left with Escape: a dialog, not another frame of the program.
    if (auto* popup = dynamic_cast<MorePopup*>(object)) return new QAccessibleWidget(popup, QAccessible::Dialog);
    return nullptr;
}

}  // namespace

// ---- MorePopup

// Frameless said outright: a platform that would frame it would place it off its button.
MorePopup::MorePopup(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setFrameShape(QFrame::StyledPanel);
    // A click outside closes the popover without also landing on what it hit
    // (the More button would open it again).
    setAttribute(Qt::WA_NoMouseReplay);
    setAccessibleName(barViewTexts::moreActions());
    quietHostWhileShown(this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

void MorePopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closingByEscape_ = true;
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void MorePopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    const Closing closing = std::exchange(closingByEscape_, false) ? Closing::byEscape : Closing::otherwise;
    if (onHidden_) onHidden_(closing);
}

QRect morePanelPlace(const QRect& area, const QRect& button, const QSize& panel) {
    const int below = area.bottom() - (button.bottom() + morePanelGap);
    const int above = button.top() - morePanelGap - area.top();
    const bool under = panel.height() <= below || (panel.height() > above && below >= above);
    const int height = std::min(panel.height(), std::max(0, under ? below : above));
    const int width = std::min(panel.width(), area.width());
    const int x = std::clamp(button.center().x() - width / 2, area.left(), area.right() + 1 - width);
    const int y = under ? button.bottom() + 1 + morePanelGap : button.top() - morePanelGap - height;
    return QRect(x, y, width, height);
}

// ---- BarActionsView

BarActionsView::BarActionsView(BarViewModel& model, BarStyle style, QWidget* parent)
    : QWidget(parent), model_(model), style_(style), binding_(model, this, [this] { refresh(); }) {
    keeper_ = new KeyboardKeeper(this);
    static const bool accessible = [] {
        QAccessible::installFactory(actionRowFactory);
        return true;
    }();
    (void)accessible;
    setFixedHeight(Sizes::actionRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(lineGap);
    row_ = new QHBoxLayout;
    row_->setSpacing(controlGap);
    row_->addSpacerItem(new QSpacerItem(controlGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    lines->addLayout(row_);
    // Empty, and so taking no room, while the row holds everything on one line.
    secondLine_ = new QHBoxLayout;
    secondLine_->setSpacing(controlGap);
    secondLine_->addStretch(1);
    lines->addLayout(secondLine_);

    if (style_ == BarStyle::dialog) {
        fileViewMenu_ = new FileViewMenu(model_);
        fileViewMenu_->setObjectName(QStringLiteral("fileViewMenu"));
        row_->addWidget(fileViewMenu_);
    }

    more_ = new ChipButton(false, chipPadding);
    more_->setObjectName(QStringLiteral("moreActionsButton"));
    more_->setSymbol("slider.horizontal.3");
    more_->setTitle(barViewTexts::moreActions());
    row_->addWidget(more_);
    connect(more_, &QAbstractButton::clicked, this, [this] { model_.setIsShowingMore(!model_.isShowingMore()); });

    if (style_ == BarStyle::attached) {
        confirm_ = new ChipButton(true, chipPadding);
        confirm_->setObjectName(QStringLiteral("confirmButton"));
        confirm_->setSemibold(true);
        row_->addWidget(confirm_);
        connect(confirm_, &QAbstractButton::clicked, this, [this] { confirmPressed(); });
        for (const auto& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
            auto* shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this] { confirm(); });
        }

        close_ = new ChipButton(false, closePadding);
        close_->setObjectName(QStringLiteral("closeButton"));
        close_->setSymbol("xmark", 12);
        close_->setToolTip(barViewTexts::hideForThisDialog());
        close_->setAccessibleName(barViewTexts::closeVandrel());
        row_->addWidget(close_);
        connect(close_, &QAbstractButton::clicked, this, [this] {
            if (onClose_) onClose_();
        });
    }
    trailing_ = {fileViewMenu_, more_, confirm_, close_};
    std::erase(trailing_, nullptr);

    popup_ = new MorePopup(this);
    popup_->setObjectName(QStringLiteral("moreActionsPopup"));
    popup_->setOnHidden([this, &model](MorePopup::Closing closing) {
        if (panel_) panel_->deleteLater();
        panel_ = nullptr;
        if (!model.isShowingMore()) return;
        if (closing == MorePopup::Closing::byEscape) {
            model.closeMoreActionsByEscape();
        } else {
            model.setIsShowingMore(false);
        }
    });
    refresh();
}

BarActionsView::~BarActionsView() {
    // Gone with the row: no more word to the model from the popover.
    popup_->setOnHidden({});
}

void BarActionsView::setDisplayPreferences(DisplayPreferences preferences) {
    preferences_ = preferences;
    for (ChipButton* chip : chips_) chip->setDisplayPreferences(preferences);
    more_->setDisplayPreferences(preferences);
    if (confirm_) confirm_->setDisplayPreferences(preferences);
    if (close_) close_->setDisplayPreferences(preferences);
}

void BarActionsView::setKeyboardHolder(QWidget* holder, std::function<void()> hold) {
    keeper_->setHolder(holder, std::move(hold));
}

bool BarActionsView::closesTheBar(const QWidget* control) const { return control && control == close_; }

void BarActionsView::holdKeyboardUntilOffered() {
    keeper_->holdFor(confirm_ ? confirm_ : more_);
    keeper_->giveBack();
}

void BarActionsView::offer(QWidget* control, bool offered) {
    if (!offered) keeper_->keepFrom(control);
    control->setEnabled(offered);
}

void BarActionsView::rebuildChips(const std::vector<BarChip>& chips) {
    std::vector<BarOption> ids;
    for (const auto& chip : chips) ids.push_back(chip.id);
    if (ids == chipIds_) return;
    // The keyboard on a chip that goes comes back to the chip made for the same fix, or else to More
    // actions after the chips.
    std::optional<BarOption> keptFrom;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        if (keeper_->keepFrom(chips_[i])) keptFrom = chipIds_[i];
    }
    for (ChipButton* chip : chips_) {
        row_->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    chips_.clear();
    chipIds_ = ids;
    int index = 0;
    for (const BarOption id : ids) {
        auto* button = new ChipButton(false, chipPadding);
        button->setObjectName(QStringLiteral("suggestionChip"));
        button->setCheckable(true);
        button->setDisplayPreferences(preferences_);
        connect(button, &QAbstractButton::clicked, this, [this, id] { model_.toggle(id); });
        row_->insertWidget(index++, button);
        chips_.push_back(button);
        if (keptFrom == id) keeper_->giveBackTo(button);
    }
    if (keptFrom && std::find(ids.begin(), ids.end(), *keptFrom) == ids.end()) keeper_->giveBackTo(more_);
    placeChipsInTabOrder();
}

// Chips come where they are read: just before the controls after them. Placed while the row is a
// window of its own, as it is when it is made, they would go after those controls: before More
// actions there is no Tab stop but the last of the row. So they are placed again once the row is
// in its bar, after the card.
void BarActionsView::placeChipsInTabOrder() {
    if (!chips_.empty()) placeInTabOrderBefore(std::vector<QWidget*>(chips_.begin(), chips_.end()), trailing_.front());
}

bool BarActionsView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) placeChipsInTabOrder();
    // A control's width changed (a chip's title, a badge): the lines are chosen anew.
    if (event->type() == QEvent::LayoutRequest) arrangeLines(width());
    return handled;
}

void BarActionsView::refresh() {
    const std::vector<BarChip> chips = model_.chips();
    rebuildChips(chips);
    const bool changeable = model_.hasChangeableFiles();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        ChipButton* button = chips_[i];
        const BarChip& chip = chips[i];
        button->setOn(chip.isOn);
        button->setSymbol(chip.isOn ? "checkmark.circle.fill" : chip.symbol);
        button->setTitle(qstr(chip.title));
        button->setToolTip(plainToolTip(qstr(chip.reason)));
        // Named by what it does: the check box's own checked state says whether it is on, and a
        // screen reader reads that state once.
        updateAccessibleName(button, qstr(chip.title));
        offer(button, changeable);
    }

    if (fileViewMenu_) {
        const bool offersViews = model_.fileViewFilter() && !model_.fileViewFilter()->views().empty();
        if (!offersViews) keeper_->keepFrom(fileViewMenu_);
        fileViewMenu_->setVisible(offersViews);
    }

    const int count = model_.moreCount();
    more_->setBadge(count);
    updateAccessibleName(more_, barViewTexts::moreActionsName(count));
    offer(more_, changeable);

    if (confirm_) {
        const bool handingOff = model_.isHandingOff();
        const QString title = handingOff ? barViewTexts::handingOverTitle() : qstr(model_.confirmTitle());
        confirm_->setSpinning(handingOff);
        confirm_->setTitle(title);
        updateAccessibleName(confirm_, handingOff ? barViewTexts::handingOverName() : title);
        offer(confirm_, model_.canConfirm() || handingOff);
    }

    arrangeLines(width());
    keeper_->giveBack();

    // The panel's title and subtitle, said as the panel opens.
    updateAccessibleName(popup_, moreActionsTitle(model_.kind()));
    updateAccessibleDescription(popup_, moreActionsSubtitle(model_.kind()));
    if (model_.isShowingMore() && !popup_->isVisible()) openPopup();
    if (!model_.isShowingMore() && popup_->isVisible()) popup_->hide();
}

void BarActionsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeLines(width());
}

int BarActionsView::oneLineWidth() const {
    int width = controlGap;  // the least room between the chips and the controls after them
    int shown = 1;
    auto add = [&](const QWidget* control) {
        if (control->isHidden()) return;
        width += control->sizeHint().width();
        ++shown;
    };
    for (const ChipButton* chip : chips_) add(chip);
    for (const QWidget* control : trailing_) add(control);
    return width + (shown - 1) * controlGap;
}

// Where the chips and the controls after them are wider than the row, as with a large desktop
// font in a narrow window, those controls move to a second line so that every title reads whole.
void BarActionsView::arrangeLines(int width) {
    const bool wraps = oneLineWidth() > width;
    QHBoxLayout* target = wraps ? secondLine_ : row_;
    if (target->indexOf(trailing_.front()) >= 0) return;
    QHBoxLayout* source = wraps ? row_ : secondLine_;
    for (QWidget* control : trailing_) {
        source->removeWidget(control);
        target->addWidget(control);
    }
    setFixedHeight(wraps ? 2 * Sizes::actionRowHeight + lineGap : Sizes::actionRowHeight);
}

void BarActionsView::confirm() {
    if (model_.canConfirm() && onConfirm_) onConfirm_();
}

void BarActionsView::confirmPressed() {
    // While handing over, the button shows the hand-off under way: a press is part of it.
    if (!model_.isHandingOff() && onConfirm_) onConfirm_();
}

void BarActionsView::openPopup() {
    if (!isVisible()) return;
    if (panel_) panel_->deleteLater();
    panel_ = new MoreActionsView(model_, moreScrollLimit);
    panel_->setObjectName(QStringLiteral("moreActionsPanel"));
    popup_->layout()->addWidget(panel_);
    popup_->adjustSize();
    if (const QScreen* screen = more_->screen()) {
        const QRect area = screen->availableGeometry();
        const QRect button(more_->mapToGlobal(QPoint(0, 0)), more_->size());
        QRect place = morePanelPlace(area, button, popup_->size());
        // A screen too short for the whole panel: its groups scroll in the room left beside the button.
        if (const int over = popup_->height() - place.height(); over > 0) {
            panel_->setScrollLimit(std::max(leastGroupsHeight, panel_->groupsHeight() - over));
            popup_->adjustSize();
            place = morePanelPlace(area, button, popup_->size());
        }
        popup_->move(place.topLeft());
    } else {
        popup_->move(more_->mapToGlobal(QPoint(more_->width() / 2 - popup_->width() / 2, more_->height())));
    }
    popup_->show();
    // The keyboard goes with the eye into the panel; Escape closes it and gives the focus back to
    // More actions, which kept it in its own window.
    panel_->firstControl()->setFocus(Qt::PopupFocusReason);
}

}  // namespace vandrel
