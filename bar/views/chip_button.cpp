/*
 * Draws a capsule-shaped button with an optional symbol or spinner, a title and a count badge, and
 * offers it to assistive technology as a button or a check box. The setters change one part each
 * and ask for a new layout or a repaint. contentWidth() adds the parts up, and sizeHint(), the
 * spinner's place and paintEvent() build on it, so a change to a part's size has to be made in the
 * measuring and in the drawing alike. The on and hover looks are shares from 0 to 1, which
 * animateTo() moves and paintEvent() blends by.
 */
#include "bar/views/chip_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "design/widgets/widget_support.h"
#include "bar/views/view_support.h"
#include "design/design_color.h"
#include "design/symbols.h"
#include "design/tokens.h"

namespace vandrel {
namespace {

constexpr int symbolGap = 6;
constexpr int spinnerSide = 10;

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QColor mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * share));
}

// A chip reads as a button, or as a check box when it is a switch, as Qt reads its own buttons. Its action,
// Press or Toggle, is a click: the caller decides what is on, so a toggle that only flipped the checked state
// would announce a change that never happened.
class ChipAccessible final : public QAccessibleWidget {
public:
    explicit ChipAccessible(ChipButton* chip) : QAccessibleWidget(chip, QAccessible::Button) {}

    // Worked out anew on each query, so a chip made checkable after this object was built still
    // reads as a check box, whatever role the base was given.
    QAccessible::Role role() const override {
        return chip()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && chip()->accessibleName().isEmpty()) return chip()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = chip()->isCheckable();
        state.checked = chip()->isCheckable() && chip()->isChecked();
        state.pressed = chip()->isDown();
        return state;
    }
    QStringList actionNames() const override {
        // A disabled chip offers no click, and doAction() checks again because the chip may have
        // been disabled since the names were asked for.
        if (!chip()->isEnabled()) return QAccessibleWidget::actionNames();
        return QStringList{clickName()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == clickName() && chip()->isEnabled()) return chip()->click();
        QAccessibleWidget::doAction(action);
    }

private:
    ChipButton* chip() const { return static_cast<ChipButton*>(widget()); }
    QString clickName() const { return chip()->isCheckable() ? toggleAction() : pressAction(); }
};

QAccessibleInterface* chipFactory(const QString&, QObject* object) {
    if (auto* chip = dynamic_cast<ChipButton*>(object)) return new ChipAccessible(chip);
    return nullptr;
}

}  // namespace

ChipButton::ChipButton(bool isOn, int horizontalPadding, QWidget* parent)
    : QAbstractButton(parent), isOn_(isOn), padding_(horizontalPadding), onShare_(isOn ? 1 : 0) {
    // The static's initializer runs once, with the first chip, so the factory isn't installed
    // again for each one.
    static const bool accessible = [] {
        QAccessible::installFactory(chipFactory);
        return true;
    }();
    (void)accessible;
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Moves a share to its target, or sets it at once when the duration is zero or the chip is hidden.
// The callback keeps a reference to value, so value has to live as long as the chip, and each
// animation pointer must go with the same share on every call, since the callback is connected
// only when the animation is made.
void ChipButton::animateTo(double& value, double target, QVariantAnimation*& animation, double seconds) {
    const int duration = animationMilliseconds(seconds);
    if (duration <= 0 || !isVisible()) {
        if (animation) animation->stop();
        value = target;
        update();
        return;
    }
    if (!animation) {
        animation = new QVariantAnimation(this);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, &value](const QVariant& v) {
            value = v.toDouble();
            update();
        });
    }
    animation->stop();
    animation->setDuration(duration);
    // Starts from where the share stands now: a hover left at 0.4 runs back from 0.4 to 0 without
    // a jump.
    animation->setStartValue(value);
    animation->setEndValue(target);
    animation->start();
}

void ChipButton::setOn(bool isOn) {
    // Comes before the early return: a click on a checkable chip flips Qt's checked state by
    // itself, and this puts it back to the caller's value even when isOn_ hasn't changed.
    if (isCheckable()) setChecked(isOn);
    if (isOn == isOn_) return;
    isOn_ = isOn;
    animateTo(onShare_, isOn ? 1.0 : 0.0, onAnimation_, Motion::toggle);
    if (spinner_) spinner_->setColor(isOn_ ? std::optional<QColor>(Qt::white) : std::nullopt);
}

void ChipButton::setSymbol(const std::string& name, double pixelSize) {
    if (name == symbol_ && pixelSize == symbolSize_) return;
    symbol_ = name;
    symbolSize_ = pixelSize;
    updateGeometry();
    update();
}

void ChipButton::setTitle(const QString& title) {
    if (title == text()) return;
    setText(title);
    updateGeometry();
}

void ChipButton::setSemibold(bool on) {
    semibold_ = on;
    updateGeometry();
    update();
}

void ChipButton::setBadge(int count) {
    if (count == badge_) return;
    badge_ = count;
    updateGeometry();
    update();
}

void ChipButton::setSpinning(bool on) {
    if (on == isSpinning()) return;
    if (on) {
        spinner_ = new Spinner(spinnerSide, this);
        spinner_->setObjectName(QStringLiteral("chipSpinner"));
        spinner_->setColor(isOn_ ? std::optional<QColor>(Qt::white) : std::nullopt);
        placeSpinner();
        spinner_->show();
    } else {
        delete spinner_;
        spinner_ = nullptr;
    }
    updateGeometry();
    update();
}

double ChipButton::drawnScale() const { return pressLook(isEnabled(), isDown(), preferences_.reduceMotion).scale; }

double ChipButton::drawnOpacity() const { return pressLook(isEnabled(), isDown(), preferences_.reduceMotion).opacity; }

QFont ChipButton::labelFont() const { return uiFont(TypeSize::secondary, semibold_ ? QFont::DemiBold : QFont::Medium); }

// The spinner takes the symbol's place, so only one of them counts. With a symbol size of 13, a
// title 80 wide and no badge this gives 14 + 6 + 80 = 100.
int ChipButton::contentWidth() const {
    int width = 0;
    const bool hasLead = spinner_ || !symbol_.empty();
    if (spinner_) width += spinnerSide;
    else if (!symbol_.empty()) width += static_cast<int>(symbolSize_ + 1);
    if (!text().isEmpty()) {
        if (hasLead) width += symbolGap;
        width += QFontMetrics(labelFont()).horizontalAdvance(text());
    }
    return width + badgeWidth();
}

int ChipButton::badgeWidth() const {
    if (badge_ <= 0) return 0;
    const QFontMetrics badgeMetrics(uiFont(10, QFont::Bold));
    // At least 16 wide for a round badge: a digit 6 wide needs 14 and gets 16, digits 14 wide
    // together get 22; the gap before it adds 6.
    return symbolGap + std::max(16, badgeMetrics.horizontalAdvance(QString::number(badge_)) + 8);
}

// Centred while the chip has its width. A narrow row that squeezes it takes from the padding first,
// down to half of it; past that the symbol stays whole and the title is cut with an ellipsis.
double ChipButton::squeezedPadding() const { return padding_ / 2.0; }

// With a padding of 12 and 100 of content the hint is 124 and the left edge 12. At a width of 116
// it is 8; at 108 centring would give 4, so the halved padding of 6 holds.
double ChipButton::contentLeft() const { return std::max(squeezedPadding(), (width() - contentWidth()) / 2.0); }

QSize ChipButton::sizeHint() const { return {contentWidth() + 2 * padding_, Sizes::control}; }

void ChipButton::resizeEvent(QResizeEvent*) { placeSpinner(); }

void ChipButton::placeSpinner() {
    if (!spinner_) return;
    spinner_->move(static_cast<int>(contentLeft()), (height() - spinnerSide) / 2);
}

// The corners outside the capsule don't take clicks.
bool ChipButton::hitButton(const QPoint& position) const { return capsule(QRectF(rect())).contains(QPointF(position)); }

// A switch chip is still a button to the eye: Return presses it as it presses every other button.
void ChipButton::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is masked out; with Ctrl, Shift or
    // another modifier the key goes to the base class.
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ChipButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    animateTo(hoverShare_, 1.0, hoverAnimation_, Motion::hover);
}

void ChipButton::leaveEvent(QEvent*) {
    hovering_ = false;
    animateTo(hoverShare_, 0.0, hoverAnimation_, Motion::hover);
}

void ChipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PressLook look = pressLook(isEnabled(), isDown(), preferences_.reduceMotion);
    painter.setOpacity(look.opacity);
    const QPointF centre = QRectF(rect()).center();
    // Scales about the centre, so the press effect keeps the chip in its place instead of pulling
    // it towards the top left corner.
    painter.translate(centre);
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);

    const QPalette& colours = palette();
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const QPainterPath shape = capsule(box);

    // Off look, then the on look over it by share, so a switch cross-fades.
    const QColor primary = DesignColor::primary().resolve(colours);
    const QColor offBorder = DesignColor::primary().resolve(colours, 0.12 + 0.13 * hoverShare_);
    painter.fillPath(shape, DesignColor::quinaryFill().resolve(colours));
    if (onShare_ > 0) {
        const QColor fill = DesignColor::accentFill().resolve(colours);
        QLinearGradient gradient(box.topLeft(), box.bottomLeft());
        gradient.setColorAt(0, fill);
        gradient.setColorAt(1, fill.darker(108));
        painter.save();
        // Multiplied so that the opacity of the press look still counts: 0.5 at a share of 0.4
        // gives 0.2.
        painter.setOpacity(painter.opacity() * onShare_);
        painter.fillPath(shape, gradient);
        painter.restore();
    }
    const QColor border = mix(offBorder, QColor(255, 255, 255, 51), onShare_);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(capsule(box.adjusted(0.25, 0.25, -0.25, -0.25)));

    const QColor ink = mix(primary, DesignColor::onAccent().resolve(colours), onShare_);
    double x = contentLeft();
    const double midY = height() / 2.0;
    if (spinner_) {
        x += spinnerSide;
    } else if (!symbol_.empty()) {
        const double side = symbolSize_ + 1;
        Symbols::draw(painter, QRectF(x, midY - side / 2, side, side), symbol_, ink, symbolSize_);
        x += side;
    }
    if (!text().isEmpty()) {
        if (spinner_ || !symbol_.empty()) x += symbolGap;
        painter.setFont(labelFont());
        painter.setPen(ink);
        // What is left for the title after the squeezed padding on the right and the badge. In a
        // chip 108 wide with 6 on each side and nothing else, a title of 100 gets 96 and is cut.
        const int room = static_cast<int>(width() - squeezedPadding() - badgeWidth() - x);
        const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, room));
        const int textWidth = painter.fontMetrics().horizontalAdvance(shown);
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += textWidth;
    }
    if (badge_ > 0) {
        x += symbolGap;
        const QFont badgeFont = uiFont(10, QFont::Bold);
        const QString count = QString::number(badge_);
        const double side = std::max(16, QFontMetrics(badgeFont).horizontalAdvance(count) + 8);
        const QRectF circle(x, midY - 8, side, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignColor::accentFill().resolve(colours));
        painter.drawRoundedRect(circle, 8, 8);
        painter.setFont(badgeFont);
        painter.setPen(DesignColor::onAccent().resolve(colours));
        painter.drawText(circle, Qt::AlignCenter, count);
    }
    if (hasFocus()) {
        // The keyboard focus: an accent ring along the edge, and on an accent-filled chip a white
        // one inside it, so the ring shows on both looks.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(DesignColor::accent().resolve(colours), 2));
        painter.drawPath(capsule(box.adjusted(1, 1, -1, -1)));
        // Follows the state and not the fading share, so the white ring appears at once. The
        // accent ring covers 0.25 to 2.25 from the widget's edge and this one 2.25 to 3.75, so
        // they touch without overlapping.
        if (isOn_) {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.drawPath(capsule(box.adjusted(2.75, 2.75, -2.75, -2.75)));
        }
    }
}

}  // namespace vandrel
