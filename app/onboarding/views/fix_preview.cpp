/*
 * Paints two file cards side by side with an arrow between them, all in one paint event and
 * without child widgets. The paint event splits the width into two equal cards and passes each
 * rectangle, with its fixed example data, to one card-drawing function. Both cards share one
 * height, worked out from the body font, and the size hints use it too, so the space asked of the
 * layout matches what is painted.
 */
#include "app/onboarding/views/fix_preview.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/onboarding/views/onboarding_view_support.h"
#include "app/onboarding/views/onboarding_view_texts.h"
#include "design/widgets/widget_support.h"
#include "design/design_color.h"
#include "design/symbols.h"
#include "design/tokens.h"

namespace vandrel {

namespace {

constexpr double padding = 12;
constexpr double arrowWidth = 16;
constexpr double spacing = 12;
constexpr double tagHeight = 22;

// The name's line: 18 high at the standard font, as high as a larger desktop font's lines, so that
// the name's descenders are never cut.
double nameLineHeight() { return std::max(18.0, std::ceil(QFontMetricsF(uiFont(TypeSize::body)).height())); }

double cardHeight() { return padding + nameLineHeight() + 8 + tagHeight + padding; }

void drawCard(QPainter& painter, const QRectF& frame, const FixPreviewFile& file, const QPalette& colours) {
    QPainterPath card;
    card.addRoundedRect(frame, 12, 12);
    painter.fillPath(card, DesignColor::secondary().resolve(colours, 0.12));

    const QRectF line(frame.x() + padding, frame.y() + padding, frame.width() - 2 * padding, nameLineHeight());
    Symbols::draw(painter, QRectF(line.x(), line.y(), 16, line.height()), "doc",
                  DesignColor::secondary().resolve(colours), 15);
    const QFont nameFont = uiFont(TypeSize::body);
    painter.setFont(nameFont);
    painter.setPen(DesignColor::primary().resolve(colours));
    // The name starts 22 in: 16 for the symbol and a gap of 6. It is elided to what remains, so a
    // long name ends in dots inside the card.
    const QRectF nameRect(line.x() + 22, line.y(), line.width() - 22, line.height());
    const QString name = QFontMetricsF(nameFont).elidedText(QString::fromStdString(file.name), Qt::ElideRight,
                                                            nameRect.width());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);

    const bool success = file.tone == FixPreviewFile::Tone::success;
    const QColor tint = (success ? DesignColor::success() : DesignColor::warning()).resolve(colours);
    const QColor text = (success ? DesignColor::successText() : DesignColor::warningText()).resolve(colours);
    const QFont tagFont = uiFont(TypeSize::previewTag, QFont::DemiBold);
    const QString tag = QString::fromStdString(file.tag);
    // The capsule holds 9 of padding on either side (18), a symbol 14 wide and a gap of 4 before
    // the text, which therefore starts 27 in. A long tag stops at the card's inner width.
    const double tagWidth = std::min(line.width(), QFontMetricsF(tagFont).horizontalAdvance(tag) + 18 + 14 + 4);
    const QRectF tagRect(line.x(), line.bottom() + 8, tagWidth, tagHeight);
    QPainterPath capsule;
    capsule.addRoundedRect(tagRect, tagHeight / 2, tagHeight / 2);
    QColor fill = tint;
    fill.setAlphaF(0.13f);
    painter.fillPath(capsule, fill);
    Symbols::draw(painter, QRectF(tagRect.x() + 9, tagRect.y(), 14, tagHeight), file.systemImage, text, 12);
    painter.setFont(tagFont);
    painter.setPen(text);
    painter.drawText(tagRect.adjusted(9 + 14 + 4, 0, -9, 0), Qt::AlignLeft | Qt::AlignVCenter, tag);
}

}  // namespace

const FixPreviewFile& FixPreview::before() {
    // Built at the first call and kept until the program ends, so the reference stays valid and
    // the texts are not looked up again.
    static const FixPreviewFile file{onboardingViewTexts::previewOriginal().toStdString(),
                                     onboardingViewTexts::tooLarge().toStdString(), "exclamationmark.triangle.fill",
                                     FixPreviewFile::Tone::warning};
    return file;
}

const FixPreviewFile& FixPreview::after() {
    static const FixPreviewFile file{onboardingViewTexts::previewFixed().toStdString(),
                                     onboardingViewTexts::readyToUpload().toStdString(), "checkmark.circle.fill",
                                     FixPreviewFile::Tone::success};
    return file;
}

FixPreview::FixPreview(QWidget* parent) : QWidget(parent) {
    setAccessibleName(onboardingViewTexts::previewLabel());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The height is whole, as the font's part is rounded up, so the cast loses nothing. The fixed
// vertical policy holds the widget to it.
QSize FixPreview::sizeHint() const { return {480, static_cast<int>(cardHeight())}; }
QSize FixPreview::minimumSizeHint() const { return {200, static_cast<int>(cardHeight())}; }

void FixPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At a width of 480 each card gets (480 - 16 - 24) / 2 = 220; the arrow starts at 232 and the
    // second card at 260, ending at 480.
    const double cardWidth = (width() - arrowWidth - 2 * spacing) / 2;
    const double high = cardHeight();
    const double top = (height() - high) / 2;
    drawCard(painter, QRectF(0, top, cardWidth, high), before(), palette());
    Symbols::draw(painter, QRectF(cardWidth + spacing, top, arrowWidth, high), "arrow.right",
                  DesignColor::secondary().resolve(palette()), 16);
    drawCard(painter, QRectF(cardWidth + 2 * spacing + arrowWidth, top, cardWidth, high), after(), palette());
}

}  // namespace vandrel
