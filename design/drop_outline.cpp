/*
 * Paints a dashed, rounded outline whose colours follow a progress from 0 to 1. A change of target
 * moves that progress, at once or through an animation; each step stores it, tells the listener
 * and asks for a repaint, which derives stroke and fill from it. The highlight style starts at 1
 * and stays there.
 */
#include "design/drop_outline.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "design/design_color.h"
#include "design/display_preferences.h"
#include "design/tokens.h"

namespace vandrel {

DropOutline::DropOutline(Style style, QWidget* parent)
    : QWidget(parent),
      style_(style),
      progress_(style == Style::highlight ? 1 : 0),
      animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        if (onProgress_) onProgress_(progress_);
        update();
    });
}

void DropOutline::setTargeted(bool targeted) {
    if (targeted == targeted_) return;
    targeted_ = targeted;
    // The flag is already stored, so isTargeted answers for a highlight too, though its look does
    // not change.
    if (style_ == Style::highlight) return;
    const double end = targeted ? 1 : 0;
    // Must come before the jump below, or a running animation would overwrite the progress just
    // set.
    animation_->stop();
    const int duration = reduceMotion_ ? 0 : animationMilliseconds(Motion::hover);
    if (duration == 0) {
        progress_ = end;
        if (onProgress_) onProgress_(progress_);
        update();
        return;
    }
    animation_->setDuration(duration);
    // Starts from wherever the look is now: a drag that leaves at 0.4 eases from 0.4 back to 0
    // without a jump.
    animation_->setStartValue(progress_);
    animation_->setEndValue(end);
    animation_->start();
}

bool DropOutline::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

QColor DropOutline::strokeColor() const {
    const QColor accent = DesignColor::accent().resolve(palette());
    if (style_ == Style::highlight) return accent;
    const QColor separator = DesignColor::separator().resolve(palette());
    QColor mixed = blended(separator, accent, progress_);
    // The blend keeps the separator's alpha, so alpha is interpolated here. From 0.15 to an opaque
    // accent, half-way is 0.575.
    mixed.setAlphaF(static_cast<float>(separator.alphaF() + (accent.alphaF() - separator.alphaF()) * progress_));
    return mixed;
}

QColor DropOutline::fillColor() const {
    if (style_ == Style::highlight) return DesignColor::accent().resolve(palette(), highlightFillOpacity);
    return DesignColor::accent().resolve(palette(), areaFillOpacity * progress_);
}

void DropOutline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroked inside the bounds: the path runs half a line in from the edge.
    const double half = lineWidth / 2;
    const QRectF shape = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath path;
    // The radius shrinks with the inset: 11 on the path plus half a line of 1 gives the outer edge
    // its 12.
    path.addRoundedRect(shape, radius - half, radius - half);
    painter.fillPath(path, fillColor());
    // Flat caps keep the dashes to their length; square or round ones would reach 1 px into the
    // gap at each end.
    QPen pen(strokeColor(), lineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    // Gives 3.5 and 2.5 for a dash of 7 and a gap of 5 at width 2.
    pen.setDashPattern({dash / lineWidth, gap / lineWidth});  // Qt counts dashes in line widths
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}  // namespace vandrel
