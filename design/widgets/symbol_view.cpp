/*
 * Paints a symbol whose opacity is the product of two shares, one from a cross-fade and one from a
 * pulse. Each share has its own animation, created on first use and owned by the view, whose
 * callback stores the value and asks for a repaint. Painting combines the shares and resolves the
 * colour at that moment against the view's palette.
 */
#include "design/widgets/symbol_view.h"

#include <QPainter>
#include <QVariantAnimation>

#include "design/display_preferences.h"
#include "design/symbols.h"
#include "design/tokens.h"

namespace vandrel {

SymbolView::SymbolView(double pixelSize, QSize box, QWidget* parent)
    : QWidget(parent), pixelSize_(pixelSize), box_(box) {
    setFixedSize(box);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(const std::string& name) {
    if (name == name_) return;
    previous_ = name_;
    name_ = name;
    const int duration = animationMilliseconds(Motion::fade);
    // A fade needs a visible view and an earlier symbol to fade from, so the first symbol set
    // appears at once.
    if (duration > 0 && !previous_.empty() && isVisible()) {
        if (!fadeAnimation_) {
            fadeAnimation_ = new QVariantAnimation(this);
            connect(fadeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                fade_ = value.toDouble();
                update();
            });
        }
        fadeAnimation_->stop();
        fadeAnimation_->setDuration(duration);
        fadeAnimation_->setStartValue(0.0);
        fadeAnimation_->setEndValue(1.0);
        fadeAnimation_->start();
    } else {
        fade_ = 1.0;
    }
    update();
}

void SymbolView::setColor(const DesignColor* color) {
    // Views set their colours again at every refresh: only a new one is drawn.
    if (color == color_) return;
    // Only the pointer is kept, so the colour must outlive its use here.
    color_ = color;
    update();
}

void SymbolView::setExplicitColor(std::optional<QColor> color) {
    explicitColor_ = color;
    update();
}

QColor SymbolView::color() const {
    if (explicitColor_) return *explicitColor_;
    return (color_ ? *color_ : DesignColor::primary()).resolve(palette());
}

void SymbolView::setPulsing(bool on) {
    if (on == pulsing_) return;
    // Stored even when the duration is zero: isPulsing() reports what was asked for, not whether
    // an animation runs.
    pulsing_ = on;
    const int duration = animationMilliseconds(1.0);
    if (on && duration > 0) {
        if (!pulseAnimation_) {
            pulseAnimation_ = new QVariantAnimation(this);
            pulseAnimation_->setKeyValueAt(0, 1.0);
            pulseAnimation_->setKeyValueAt(0.5, 0.35);
            // Ends on the value it starts from, so the endless loop has no jump.
            pulseAnimation_->setKeyValueAt(1, 1.0);
            pulseAnimation_->setLoopCount(-1);
            connect(pulseAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                pulse_ = value.toDouble();
                update();
            });
        }
        pulseAnimation_->setDuration(duration);
        pulseAnimation_->start();
    } else {
        if (pulseAnimation_) pulseAnimation_->stop();
        // Stopping leaves the last animated value in place, which would keep the symbol dimmed.
        pulse_ = 1.0;
        update();
    }
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = color();
    if (fade_ < 1.0 && !previous_.empty()) {
        // With a pulse of 0.8 and a fade of 0.25, the old symbol is drawn at 0.6 and the new one
        // at 0.2.
        painter.setOpacity(pulse_ * (1.0 - fade_));
        Symbols::draw(painter, rect(), previous_, ink, pixelSize_);
    }
    painter.setOpacity(pulse_ * fade_);
    Symbols::draw(painter, rect(), name_, ink, pixelSize_);
}

}  // namespace vandrel
