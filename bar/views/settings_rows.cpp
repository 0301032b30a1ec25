#include "bar/views/settings_rows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "bar/views/view_support.h"
#include "design/symbols.h"
#include "design/tokens.h"
#include "bar/views/bar_view_texts.h"

namespace vandrel {
namespace {

constexpr int tileSide = 24;
constexpr double groupRadius = 10;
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

// The tinted square with a white symbol at the start of a row.
class IconTile : public QWidget {
public:
    IconTile(std::string symbol, QColor tint, QWidget* parent = nullptr)
        : QWidget(parent), symbol_(std::move(symbol)), tint_(tint) {
        setFixedSize(tileSide, tileSide);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, tint_.lighter(115));
        gradient.setColorAt(1, tint_);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(tile, gradient);
        Symbols::draw(painter, rect(), symbol_, Qt::white, 15);
    }

private:
    std::string symbol_;
    QColor tint_;
};

class GroupCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), groupRadius, groupRadius);
        painter.fillPath(card, DesignColor::quinaryFill().resolve(palette()));
        QPainterPath edge;
        edge.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), groupRadius, groupRadius);
        painter.setPen(QPen(DesignColor::separator().resolve(palette()), 0.5));
        painter.drawPath(edge);
    }
};

}  // namespace

QWidget* secondaryText(const QString& text, double size) {
    auto* line = new TextLine(uiFont(size), &DesignColor::secondary(), Qt::ElideNone);
    line->setText(text);
    // Fixed at its text's width, which follows a font set on it later.
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return line;
}

// ---- SettingsGroup

SettingsGroup::SettingsGroup(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    QFont font = uiFont(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    title_ = new TextLine(font, &DesignColor::secondary());
    title_->setText(title.toUpper());
    title_->setAccessibleDescription(barViewTexts::heading());
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(4, 0, 0, 0);
    titleRow->addWidget(title_);
    stack->addLayout(titleRow);
    card_ = new GroupCard;
    rows_ = new QVBoxLayout(card_);
    rows_->setContentsMargins(10, 2, 10, 2);
    rows_->setSpacing(0);
    stack->addWidget(card_);
}

QString SettingsGroup::shownTitle() const { return title_->text(); }

void SettingsGroup::addRow(QWidget* row) { rows_->addWidget(row); }

void SettingsGroup::addDivider() { rows_->addWidget(new SettingsDivider); }

void SettingsGroup::clear() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// ---- SettingsRow

SettingsRow::SettingsRow(const std::string& symbol, const QColor& tint, const QString& title,
                         const std::optional<QString>& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), trailing_(trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(new IconTile(symbol, tint));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = new TextLine(uiFont(12, QFont::Medium), &DesignColor::primary());
    title_->setObjectName(QStringLiteral("rowTitle"));
    title_->setText(title);
    subtitle_ = new TextLine(uiFont(11), &DesignColor::secondary());
    subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    if (trailing_) {
        trailing_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(trailing_);
    }
    setSubtitle(subtitle);
}

// The row's least height is a floor under its texts' height, never a height it is squeezed to: at
// a larger font the texts need more.
QSize SettingsRow::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    return {hint.width(), std::max(hint.height(), minimumHeight)};
}

QSize SettingsRow::minimumSizeHint() const {
    const QSize hint = QWidget::minimumSizeHint();
    return {hint.width(), std::max(hint.height(), minimumHeight)};
}

void SettingsRow::setSubtitle(const std::optional<QString>& subtitle) {
    subtitle_->setText(subtitle.value_or(QString()));
    subtitle_->setVisible(subtitle.has_value());
}

// ---- SettingsDivider

SettingsDivider::SettingsDivider(QWidget* parent, int indent) : QWidget(parent), indent_(indent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(indent_, 0, width() - indent_, 1), DesignColor::separator().resolve(palette()));
}

// ---- RowSwitch

RowSwitch::RowSwitch(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(title);
    setText(title);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void RowSwitch::display(bool on) {
    const QSignalBlocker blocker(this);
    setChecked(on);
}

void RowSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    const QColor fill = isChecked() ? DesignColor::accent().resolve(palette()) : DesignColor::mark().resolve(palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 3;
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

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

MenuPicker::MenuPicker(const QString& title, QWidget* parent) : QComboBox(parent) {
    setAccessibleName(title);
    setFont(uiFont(11));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (onChosen_) onChosen_(index);
    });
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

QWidget* controls(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget* widget : widgets) row->addWidget(widget);
    return box;
}

}  // namespace vandrel
