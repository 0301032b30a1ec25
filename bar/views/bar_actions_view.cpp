#include "bar/views/bar_actions_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "bar/views/bar_view_texts.h"
#include "bar/views/chip_button.h"
#include "bar/views/file_view_menu.h"
#include "bar/views/more_actions_view.h"
#include "bar/views/view_support.h"
#include "design/tokens.h"

namespace vandrel {
namespace {
constexpr int chipPadding = 11;
constexpr int closePadding = 8;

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

MorePopup::MorePopup(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setFrameShape(QFrame::StyledPanel);
    // A click outside closes the popover without also landing on what it hit
    // (the More button would open it again).
    setAttribute(Qt::WA_NoMouseReplay);
    setAccessibleName(barViewTexts::moreActions());
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

void MorePopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void MorePopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (onHidden_) onHidden_();
}

// ---- BarActionsView

BarActionsView::BarActionsView(BarViewModel& model, BarStyle style, QWidget* parent)
    : QWidget(parent), model_(model), style_(style), binding_(model, this, [this] { refresh(); }) {
    static const bool accessible = [] {
        QAccessible::installFactory(actionRowFactory);
        return true;
    }();
    (void)accessible;
    setFixedHeight(Sizes::actionRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(8);
    row_->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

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
        connect(confirm_, &QAbstractButton::clicked, this, [this] { confirm(); });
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

    popup_ = new MorePopup(this);
    popup_->setObjectName(QStringLiteral("moreActionsPopup"));
    popup_->setOnHidden([this, &model] {
        if (panel_) panel_->deleteLater();
        panel_ = nullptr;
        if (model.isShowingMore()) model.setIsShowingMore(false);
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

void BarActionsView::rebuildChips(const std::vector<BarChip>& chips) {
    std::vector<BarOption> ids;
    for (const auto& chip : chips) ids.push_back(chip.id);
    if (ids == chipIds_) return;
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
    }
    // New chips come where they are read: just before the file-view menu and More actions.
    placeInTabOrderBefore(std::vector<QWidget*>(chips_.begin(), chips_.end()),
                          fileViewMenu_ ? static_cast<QWidget*>(fileViewMenu_) : more_);
}

void BarActionsView::refresh() {
    const std::vector<BarChip> chips = model_.chips();
    rebuildChips(chips);
    const bool changeable = !model_.changeableFiles().empty();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        ChipButton* button = chips_[i];
        const BarChip& chip = chips[i];
        button->setOn(chip.isOn);
        button->setSymbol(chip.isOn ? "checkmark.circle.fill" : chip.symbol);
        button->setTitle(qstr(chip.title));
        button->setToolTip(plainToolTip(qstr(chip.reason)));
        button->setAccessibleName(barViewTexts::chipName(qstr(chip.title), chip.isOn));
        button->setEnabled(changeable);
    }

    if (fileViewMenu_) {
        const bool offersViews = model_.fileViewFilter() && !model_.fileViewFilter()->views().empty();
        fileViewMenu_->setVisible(offersViews);
    }

    const int count = model_.moreCount();
    more_->setBadge(count);
    more_->setAccessibleName(barViewTexts::moreActionsName(count));
    more_->setEnabled(changeable);

    if (confirm_) {
        const bool handingOff = model_.isHandingOff();
        const QString title = handingOff ? barViewTexts::handingOverTitle() : qstr(model_.confirmTitle());
        confirm_->setSpinning(handingOff);
        confirm_->setTitle(title);
        confirm_->setAccessibleName(handingOff ? barViewTexts::handingOverName() : title);
        confirm_->setEnabled(model_.canConfirm() || handingOff);
    }

    if (model_.isShowingMore() && !popup_->isVisible()) openPopup();
    if (!model_.isShowingMore() && popup_->isVisible()) popup_->hide();
}

void BarActionsView::confirm() {
    if (model_.canConfirm() && onConfirm_) onConfirm_();
}

void BarActionsView::openPopup() {
    if (!isVisible()) return;
    if (panel_) panel_->deleteLater();
    panel_ = new MoreActionsView(model_, moreScrollLimit);
    panel_->setObjectName(QStringLiteral("moreActionsPanel"));
    popup_->layout()->addWidget(panel_);
    popup_->adjustSize();
    const QPoint below = more_->mapToGlobal(QPoint(more_->width() / 2 - popup_->width() / 2, more_->height() + 4));
    QPoint place = below;
    if (const QScreen* screen = more_->screen()) {
        const QRect area = screen->availableGeometry();
        place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() - popup_->width())));
        if (place.y() + popup_->height() > area.bottom()) {
            place.setY(std::max(area.top(), more_->mapToGlobal(QPoint(0, 0)).y() - popup_->height() - 4));
        }
    }
    popup_->move(place);
    popup_->show();
    // The keyboard goes with the eye into the panel; Escape closes it and gives the focus back to
    // More actions, which kept it in its own window.
    if (QWidget* first = firstTabStop(popup_)) first->setFocus(Qt::PopupFocusReason);
}

}  // namespace vandrel
