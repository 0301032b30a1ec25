/*
 * Provides the parts a settings group is put together from: a group stacks rows and dividers in a
 * painted card, and a row places an icon tile, two lines of text and an optional control side by
 * side. The parts hold no settings of their own; the caller sets what they show and listens to the
 * controls. Theme colours are resolved against the palette while painting, so a repaint is enough
 * to follow a palette change.
 */
#include "bar/views/settings_rows.h"

#include <algorithm>

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "design/symbols.h"
#include "design/widgets/text_line.h"
#include "design/widgets/widget_support.h"
#include "design/tokens.h"
#include "bar/views/bar_view_texts.h"

namespace vandrel {
namespace {

// Together with the row's spacing of 10 this makes the 34 of SettingsDivider::indent. Change one
// of them and the dividers no longer start under the titles.
constexpr int tileSide = 24;
constexpr double groupRadius = 10;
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

// The rounded background of a group. The edge is drawn after the fill and inset by 0.25, half its
// 0.5 pen, so that no part of the line is cut off at the widget's border.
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

// Returns the text as displayed, so a group made with "Pages" gives "PAGES".
QString SettingsGroup::shownTitle() const { return title_->text(); }

// Adding the row to the layout makes it a child of the card, which then owns it.
void SettingsGroup::addRow(QWidget* row) { rows_->addWidget(row); }

void SettingsGroup::addDivider() { rows_->addWidget(new SettingsDivider); }

// The title and the empty card stay, ready for new rows. Each row is hidden at once and deleted
// when control returns to the event loop, so a row may be cleared from a handler of its own
// control. Pointers a caller has kept to the rows must not be used after that.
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
    // This stretch and the one below the texts share any spare height, which keeps one or two
    // lines centred against the tile and the control.
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    if (trailing_) {
        // The fixed policy holds the control at its size hint; the texts carry the layout's
        // stretch and take up or give back the remaining width.
        trailing_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(trailing_);
    }
    // Comes last because it also describes the trailing controls, which needs the title to be set.
    // The controls must already be inside the trailing widget when it is passed in; one added
    // later gets no description until the subtitle is next set.
    setSubtitle(subtitle);
}

// The row's least height is a floor under its texts' height, never a height it is squeezed to: at
// a larger font the texts need more.
QSize SettingsRow::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    return {hint.width(), std::max(hint.height(), minimumHeight)};
}

// With both hints floored, a layout short of space cannot press the row below the floor either:
// texts needing 30 give 38, and texts needing 44 give 44.
QSize SettingsRow::minimumSizeHint() const {
    const QSize hint = QWidget::minimumSizeHint();
    return {hint.width(), std::max(hint.height(), minimumHeight)};
}

// No value hides the line, so the title is centred alone, whereas an empty string keeps an empty
// line in place. The descriptions are renewed last because they read the new text.
void SettingsRow::setSubtitle(const std::optional<QString>& subtitle) {
    subtitle_->setText(subtitle.value_or(QString()));
    subtitle_->setVisible(subtitle.has_value());
    describeControls();
}

// Each control at the row's end is read with the row's title and subtitle, so a listener on a
// menu or a field knows which row it is in.
void SettingsRow::describeControls() {
    if (!trailing_) return;
    const QString description = subtitle_->text().isEmpty() ? title_->text()
                                                            : barViewTexts::labelled(title_->text(), subtitle_->text());
    // The search goes through all levels below the trailing widget but does not include the widget
    // itself, so it is added in front. Containers and labels that Tab does not stop at are passed
    // over, as the description belongs on the controls a user lands on.
    QList<QWidget*> controls = trailing_->findChildren<QWidget*>();
    controls.prepend(trailing_);
    for (QWidget* control : controls) {
        if (!(control->focusPolicy() & Qt::TabFocus)) continue;
        updateAccessibleDescription(control, description);
    }
}

// ---- SettingsDivider

SettingsDivider::SettingsDivider(QWidget* parent, int indent) : QWidget(parent), indent_(indent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The indent is taken off the width as well, so the line ends at the right edge: at a width of
    // 380 and an indent of 34 it runs 346 from x 34. An indent of 0 gives a full-width line.
    painter.fillRect(QRect(indent_, 0, width() - indent_, 1), DesignColor::separator().resolve(palette()));
}

// ---- RowSwitch

RowSwitch::RowSwitch(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(title);
    setText(title);
    // sizeHint is virtual, but inside the constructor it resolves to this class's own 28 by 16.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

// setChecked emits toggled when the state changes; the blocker holds that back until the end of
// the scope. The repaint is not a signal, so the switch still shows its new state.
void RowSwitch::display(bool on) {
    const QSignalBlocker blocker(this);
    setChecked(on);
}

void RowSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 28 by 16 the track is 27 by 15 with a radius of 7.5, and the knob is 12 across. Its left
    // edge is at 2 when off and at 27.5 - 1.5 - 12 = 14 when on, leaving the same gap of 1.5 to
    // the track's end on both sides.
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
    if (hasFocus()) {
        // The keyboard focus, as the chips show it: an accent ring along the edge, and on the
        // accent track a white one inside it, so that the ring shows on both states.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(DesignColor::accent().resolve(palette()), 2));
        // The ring's path lies 1 inside the widget, so its 2-wide pen reaches exactly to the edge
        // without being cut off. Here and for the white ring the radius shrinks by as much as the
        // path is inset, which keeps the ends parallel to the track's.
        painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        if (isChecked()) {
            painter.setPen(QPen(Qt::white, 1.25));
            painter.drawRoundedRect(track.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
        }
    }
}

}  // namespace vandrel
