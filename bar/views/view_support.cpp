#include "bar/views/view_support.h"

#include <cmath>

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QVariantAnimation>

#include "design/display_preferences.h"
#include "design/symbols.h"
#include "design/tokens.h"
#include "design/type_scale.h"

namespace vandrel {

QWidget* firstTabStop(QWidget* root) {
    for (QWidget* widget = root->nextInFocusChain(); widget && widget != root; widget = widget->nextInFocusChain()) {
        if (root->isAncestorOf(widget) && widget->isVisibleTo(root) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    }
    return nullptr;
}

void placeInTabOrderBefore(const std::vector<QWidget*>& widgets, QWidget* next) {
    // setTabOrder ignores widgets that take no focus: start from the last stop before `next`.
    QWidget* previous = next->previousInFocusChain();
    while (previous != next && previous->focusPolicy() == Qt::NoFocus) previous = previous->previousInFocusChain();
    if (previous == next) return;
    for (QWidget* widget : widgets) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

QFont uiFont(double size, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(typePixels(size));
    font.setWeight(weight);
    return font;
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style='white-space:pre'>") + escaped + QStringLiteral("</p>");
}

QString mnemonicSafe(std::string_view text) {
    QString safe = qstr(text);
    safe.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return safe;
}

// ---- TextLine

TextLine::TextLine(QFont font, const DesignColor* color, Qt::TextElideMode elide, QWidget* parent)
    : QWidget(parent), color_(color), elide_(elide) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLine::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextLine::setColor(const DesignColor* color) {
    color_ = color;
    update();
}

void TextLine::setExplicitColor(std::optional<QColor> color) {
    explicitColor_ = color;
    update();
}

void TextLine::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

int TextLine::fullWidth() const { return fontMetrics().horizontalAdvance(text_); }

QString TextLine::displayedText() const { return fontMetrics().elidedText(text_, elide_, width()); }

bool TextLine::isCut() const { return fullWidth() > width(); }

// A cut line shows itself whole in a tooltip, unless it or what holds it has
// a tooltip of its own, which then says more.
bool TextLine::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && isCut()) {
        bool explained = false;
        for (const QWidget* widget = this; widget && !explained; widget = widget->parentWidget()) {
            explained = !widget->toolTip().isEmpty();
        }
        if (!explained) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainToolTip(text_), this);
            return true;
        }
    }
    return QWidget::event(event);
}

QSize TextLine::sizeHint() const { return {fullWidth() + 1, fontMetrics().height()}; }

QSize TextLine::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void TextLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const DesignColor& role = color_ ? *color_ : DesignColor::primary();
    painter.setPen(explicitColor_ ? *explicitColor_ : role.resolve(palette()));
    painter.drawText(rect(), alignment_, displayedText());
}

// ---- SymbolView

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
    pulsing_ = on;
    const int duration = animationMilliseconds(1.0);
    if (on && duration > 0) {
        if (!pulseAnimation_) {
            pulseAnimation_ = new QVariantAnimation(this);
            pulseAnimation_->setKeyValueAt(0, 1.0);
            pulseAnimation_->setKeyValueAt(0.5, 0.35);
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
        pulse_ = 1.0;
        update();
    }
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = color();
    if (fade_ < 1.0 && !previous_.empty()) {
        painter.setOpacity(pulse_ * (1.0 - fade_));
        Symbols::draw(painter, rect(), previous_, ink, pixelSize_);
    }
    painter.setOpacity(pulse_ * fade_);
    Symbols::draw(painter, rect(), name_, ink, pixelSize_);
}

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
