#include "design/widgets/pickers.h"

#include <utility>

#include <QAccessible>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include "design/design_color.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/widget_texts.h"

namespace vandrel {
namespace {

constexpr const char* segmentName = "segment";

// A picker reads as a named group of radio buttons: one segment is chosen, the others are not.
class SegmentAccessible final : public QAccessibleWidget {
public:
    explicit SegmentAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty()) return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} << QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* segmentedPickerFactory(const QString&, QObject* object) {
    if (auto* picker = dynamic_cast<SegmentedPicker*>(object))
        return new QAccessibleWidget(picker, QAccessible::Grouping);
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->objectName() == QLatin1String(segmentName)) return new SegmentAccessible(button);
    return nullptr;
}

}  // namespace

// ---- SegmentedPicker

SegmentedPicker::SegmentedPicker(const QStringList& items, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    static const bool accessible = [] {
        QAccessible::installFactory(segmentedPickerFactory);
        return true;
    }();
    (void)accessible;
    group_->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QToolButton;
        button->setObjectName(segmentName);
        button->setText(items[i]);
        button->setCheckable(true);
        button->setFont(uiFont(11));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumWidth(1);
        group_->addButton(button, i);
        row->addWidget(button);
    }
    applyPalette();
    // idClicked comes from the user only.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (onChosen_) onChosen_(id);
    });
}

void SegmentedPicker::setCurrent(int index) {
    const QSignalBlocker blocker(group_);
    QAbstractButton* button = group_->button(index);
    if (button) {
        button->setChecked(true);
        return;
    }
    // No choice: an exclusive group cannot uncheck its last button by itself.
    group_->setExclusive(false);
    for (QAbstractButton* each : group_->buttons()) each->setChecked(false);
    group_->setExclusive(true);
}

// Style sheets read colours when they are applied, so the buttons are styled
// from the picker's own palette once it sits in its window (polish) and again
// whenever that palette changes (light and dark).
bool SegmentedPicker::event(QEvent* event) {
    if (event->type() == QEvent::Polish || event->type() == QEvent::PaletteChange) applyPalette();
    return QWidget::event(event);
}

void SegmentedPicker::applyPalette() {
    const QPalette colours = palette();
    const auto name = [&colours](QPalette::ColorRole role) { return colours.color(role).name(QColor::HexArgb); };
    const QList<QAbstractButton*> buttons = group_->buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        const QString outer = QStringLiteral("5px");
        const QString inner = QStringLiteral("0px");
        buttons[i]->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid %1; border-left-width: %2; padding: 2px 3px;"
                           " background: %3; color: %4;"
                           " border-top-left-radius: %5; border-bottom-left-radius: %5;"
                           " border-top-right-radius: %6; border-bottom-right-radius: %6; }"
                           " QToolButton:checked { background: %7; color: %8; }")
                .arg(name(QPalette::Mid), i == 0 ? QStringLiteral("1px") : inner, name(QPalette::Button),
                     name(QPalette::ButtonText), i == 0 ? outer : inner, i + 1 == buttons.size() ? outer : inner,
                     DesignColor::accentFill().resolve(colours).name(QColor::HexArgb),
                     DesignColor::onAccent().resolve(colours).name(QColor::HexArgb)));
    }
}

int SegmentedPicker::current() const { return group_->checkedId(); }

QAbstractButton* SegmentedPicker::button(int index) const { return group_->button(index); }

// ---- MenuPicker

namespace {

// A menu's title with its choice, for screen readers alone: this desktop's bridge reads a menu by
// its choice whatever its name, and a reader says a control's label in its place. Hidden; it sits
// beside the menu, where Qt looks for a control's label.
class MenuReading final : public QLabel {
public:
    MenuReading(MenuPicker* menu, QWidget* parent) : QLabel(parent), menu_(menu) {
        setObjectName(QStringLiteral("menuReading"));
        setBuddy(menu);
        hide();
    }
    QString spoken() const {
        if (!menu_) return {};
        const QString choice = menu_->currentText();
        return choice.isEmpty() ? menu_->accessibleName()
                                : widgetTexts::menuWithChoice(menu_->accessibleName(), choice);
    }

private:
    QPointer<MenuPicker> menu_;
};

class MenuReadingAccessible final : public QAccessibleWidget {
public:
    explicit MenuReadingAccessible(MenuReading* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? static_cast<MenuReading*>(widget())->spoken()
                                         : QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* menuReadingFactory(const QString&, QObject* object) {
    if (auto* label = dynamic_cast<MenuReading*>(object)) return new MenuReadingAccessible(label);
    return nullptr;
}

}  // namespace

MenuPicker::MenuPicker(const QString& title, QWidget* parent) : QComboBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(menuReadingFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(title);
    setFont(uiFont(11));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (onChosen_) onChosen_(index);
    });
    placeReading();
    view()->installEventFilter(this);
}

MenuPicker::~MenuPicker() { delete reading_.data(); }

bool MenuPicker::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) placeReading();
    return QComboBox::event(event);
}

// Qt closes the open list on Escape as the key is offered for shortcuts, and then delivers the
// key press to the focus of the popup under it: a menu in a popup panel would close the panel too.
bool MenuPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::ShortcutOverride && view()->isVisible() &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
        escapeClosedList_ = true;
    return QComboBox::eventFilter(watched, event);
}

void MenuPicker::keyPressEvent(QKeyEvent* event) {
    if (std::exchange(escapeClosedList_, false) && event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// The label follows the menu into each parent it is put in.
void MenuPicker::placeReading() {
    QWidget* parent = parentWidget();
    if (!parent) {
        delete reading_.data();
        return;
    }
    if (!reading_) {
        reading_ = new MenuReading(this, parent);
    } else if (reading_->parentWidget() != parent) {
        reading_->setParent(parent);
        reading_->hide();
    }
}

void MenuPicker::setItems(const QStringList& items) {
    QStringList current;
    for (int i = 0; i < count(); ++i) current << itemText(i);
    if (current == items) return;
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
}

void MenuPicker::setCurrent(int index) {
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
}

}  // namespace vandrel
