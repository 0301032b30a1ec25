/*
 * Puts text in the secondary colour in two ways: ordinary widgets have it written into their own
 * palette, while the one-line caption hands the colour to a TextLine.
 */
#include "design/widgets/secondary_text.h"

#include <QLabel>
#include <QPalette>

#include "design/design_color.h"
#include "design/widgets/text_line.h"
#include "design/widgets/widget_support.h"

namespace vandrel {

void useSecondaryColor(QWidget* widget) {
    QPalette palette = widget->palette();
    // Resolved once, before either role is overwritten, so both get the same colour.
    const QColor secondary = DesignColor::secondary().resolve(palette);
    palette.setColor(QPalette::WindowText, secondary);
    palette.setColor(QPalette::Text, secondary);
    widget->setPalette(palette);
}

QLabel* secondaryLabel(const QString& text, double size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(uiFont(size));
    useSecondaryColor(label);
    return label;
}

// Created without a parent, so the caller must place it in a layout or parent it, which then owns
// it.
QWidget* secondaryCaption(const QString& text, double size) {
    auto* line = new TextLine(uiFont(size), &DesignColor::secondary(), Qt::ElideNone);
    line->setText(text);
    // Fixed at its text's width, which follows a font set on it later.
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return line;
}

}  // namespace vandrel
