/*
 * Lays out a sentence in a child label and paints the symbol beside it in the widget's own paint
 * event. The layout's left margin reserves the strip where the symbol goes, which keeps the text
 * clear of it. Replacing the status swaps sentence, symbol and tone together and schedules a
 * repaint, in which the symbol's colour is worked out afresh.
 */
#include "design/widgets/status_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "design/widgets/secondary_text.h"
#include "design/design_color.h"
#include "design/symbols.h"
#include "design/tokens.h"
#include "design/widgets/widget_support.h"

namespace vandrel {
namespace {

constexpr int symbolSize = 16;

}  // namespace

StatusLabel::StatusLabel(const QString& text, std::string systemImage, Tone tone, QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), systemImage_(std::move(systemImage)), tone_(tone) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(symbolSize + Spacing::tight + 2, 0, 0, 0);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setText(text);
    layout->addWidget(label_, 1);
    setMinimumHeight(symbolSize + 4);
    setAccessibleName(text);
}

void StatusLabel::set(const QString& text, std::string systemImage, Tone tone) {
    label_->setText(text);
    updateAccessibleName(this, text);
    systemImage_ = std::move(systemImage);
    tone_ = tone;
    update();
}

QString StatusLabel::text() const { return label_->text(); }

void StatusLabel::setWraps(bool wraps) { label_->setWordWrap(wraps); }

void StatusLabel::setSecondary() { useSecondaryColor(label_); }

QColor StatusLabel::symbolColor() const {
    switch (tone_) {
        case Tone::good: return SystemTint::green();
        case Tone::warning: return SystemTint::orange();
        case Tone::neutral: break;
    }
    return DesignColor::secondary().resolve(palette());
}

void StatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred on one line's height, not the whole label's, so wrapped text does not pull the
    // symbol down to its middle. With a font height of 20 it starts (20 - 16) / 2 = 2 pixels below
    // the label's top.
    const int top = label_->geometry().top() + (label_->fontMetrics().height() - symbolSize) / 2;
    Symbols::draw(painter, QRectF(1, top, symbolSize, symbolSize), systemImage_, symbolColor(), symbolSize);
}

}  // namespace vandrel
