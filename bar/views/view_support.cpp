#include "bar/views/view_support.h"
#include <cmath>

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <utility>

#include "design/design_color.h"
#include "design/display_preferences.h"
#include "design/tokens.h"

namespace vandrel {

// ---- Spinner

Spinner::Spinner(int side, QWidget* parent) : QWidget(parent), side_(side) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::setColor(std::optional<QColor> color) {
    color_ = color;
    update();
}

void Spinner::showEvent(QShowEvent*) {
    const int duration = animationMilliseconds(0.9);
    if (duration <= 0) return;
    if (!turn_) {
        turn_ = new QVariantAnimation(this);
        turn_->setStartValue(0);
        turn_->setEndValue(360);
        turn_->setLoopCount(-1);
        connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            angle_ = value.toInt();
            update();
        });
    }
    turn_->setDuration(duration);
    turn_->start();
}

void Spinner::hideEvent(QHideEvent*) {
    if (turn_) turn_->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = color_ ? *color_ : DesignColor::secondary().resolve(palette());
    const double line = std::max(1.5, side_ / 8.0);
    const QRectF box = QRectF(rect()).adjusted(line, line, -line, -line);
    QColor track = ink;
    track.setAlphaF(track.alphaF() * 0.25f);
    painter.setPen(QPen(track, line));
    painter.drawEllipse(box);
    painter.setPen(QPen(ink, line, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, -angle_ * 16, 100 * 16);
}

// ---- Chip press look

PressLook pressLook(bool enabled, bool pressed, bool reduceMotion) {
    if (!enabled) return {1.0, 0.4};
    if (!pressed) return {1.0, 1.0};
    if (reduceMotion) return {1.0, 0.7};
    return {Motion::pressedScale, 1.0};
}

// ---- KeyboardKeeper

namespace {

// The widget that has the keyboard in `widget`'s window, or has it again once the window is active.
QWidget* windowFocus(const QWidget* widget) { return widget->window()->focusWidget(); }

}  // namespace

KeyboardKeeper::KeyboardKeeper(QWidget* holder, std::function<void()> hold) : QObject(holder) {
    setHolder(holder, std::move(hold));
}

void KeyboardKeeper::setHolder(QWidget* holder, std::function<void()> hold) {
    if (holder_) holder_->removeEventFilter(this);
    holder_ = holder;
    hold_ = hold ? std::move(hold) : [holder] { holder->setFocus(Qt::OtherFocusReason); };
    holder_->installEventFilter(this);
}

bool KeyboardKeeper::holderHasFocus() const { return holder_ && windowFocus(holder_) == holder_; }

bool KeyboardKeeper::keepFrom(QWidget* control) {
    const QWidget* focus = windowFocus(control);
    if (!holder_ || !focus || (focus != control && !control->isAncestorOf(focus))) return false;
    if (holder_ == control || control->isAncestorOf(holder_) || !holder_->isEnabled()) return false;
    hold_();
    if (!holderHasFocus()) return false;
    owner_ = control;
    return true;
}

void KeyboardKeeper::holdFor(QWidget* control) {
    if (!holder_ || !holder_->isEnabled()) return;
    hold_();
    if (holderHasFocus()) owner_ = control;
}

void KeyboardKeeper::giveBackTo(QWidget* control) {
    if (isKeeping()) owner_ = control;
}

void KeyboardKeeper::giveBack() {
    if (!owner_) return;
    if (!holderHasFocus()) {
        owner_.clear();
        return;
    }
    if (!owner_->isEnabled() || !owner_->isVisibleTo(owner_->window())) return;
    const QPointer<QWidget> owner = std::exchange(owner_, nullptr);
    owner->setFocus(Qt::OtherFocusReason);
}

bool KeyboardKeeper::eventFilter(QObject* watched, QEvent* event) {
    // Moved on by the person (Tab, a click) the keyboard is theirs again; taken away for a while by
    // another window or a popup, it comes back as it left.
    if (watched == holder_ && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) owner_.clear();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vandrel
