#include "bar/views/view_support.h"
#include <cmath>

#include <QPainter>
#include <QVariantAnimation>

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

}  // namespace vandrel
