/*
 * Draws a single line of text, cut to whatever width the widget has at the time. The cut is never
 * stored: painting, the tooltip check and the public queries each measure the text again with the
 * current font and width, so a resize needs no bookkeeping. An explicit colour wins over the
 * design colour, and clearing it brings that one back.
 */
#include "design/widgets/text_line.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "design/widgets/widget_support.h"

namespace vandrel {

TextLine::TextLine(QFont font, const DesignColor* color, Qt::TextElideMode elide, QWidget* parent)
    : QWidget(parent), color_(color), elide_(elide) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLine::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to ask for it again.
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
        // The search starts at the line itself and climbs its parents, stopping at the first
        // tooltip found.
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

// Text 120 pixels wide asks for 121, and at that width it is not cut.
QSize TextLine::sizeHint() const { return {fullWidth() + 1, fontMetrics().height()}; }

// A least width of zero lets a layout squeeze the line, which is then elided, while the height
// stays one full line.
QSize TextLine::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void TextLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const DesignColor& role = color_ ? *color_ : DesignColor::primary();
    painter.setPen(explicitColor_ ? *explicitColor_ : role.resolve(palette()));
    painter.drawText(rect(), alignment_, displayedText());
}

}  // namespace vandrel
