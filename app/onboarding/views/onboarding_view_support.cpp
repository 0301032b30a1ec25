/*
 * Implements the small parts the step views are built from. NoteLabel keeps its text in a child
 * label and paints the symbol itself beside it. For a step change, crossFade lays a picture of the
 * old content over the target and an animation drives its opacity and scale until it deletes
 * itself. swapInLayout then exchanges the real widgets beneath, so the picture has to be taken
 * before the swap.
 */
#include "app/onboarding/views/onboarding_view_support.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include "design/widgets/widget_support.h"
#include "design/widgets/secondary_text.h"
#include "design/design_color.h"
#include "design/display_preferences.h"
#include "design/symbols.h"
#include "design/tokens.h"

namespace vandrel {

QString linuxText(texts::PlatformText text) { return qstr(texts::platformText(text)); }

namespace {
constexpr int noteSymbolSize = 16;
}

NoteLabel::NoteLabel(const QString& text, std::string symbol, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), label_(secondaryLabel(text, TypeSize::body, this)) {
    auto* row = new QHBoxLayout(this);
    // The left margin keeps a strip free for the symbol that paintEvent draws; without it the
    // label would lie over the symbol.
    row->setContentsMargins(noteSymbolSize + Spacing::related, 0, 0, 0);
    label_->setObjectName("noteText");
    row->addWidget(label_, 1);
    setAccessibleName(text);
}

void NoteLabel::setText(const QString& text) {
    label_->setText(text);
    updateAccessibleName(this, text);
}

void NoteLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int lineHeight = label_->fontMetrics().height();
    Symbols::draw(painter, QRectF(0, label_->y() + (lineHeight - noteSymbolSize) / 2.0, noteSymbolSize, noteSymbolSize),
                  symbol_, DesignColor::secondary().resolve(palette()), noteSymbolSize);
}

namespace {

// Paints a picture of the old content with the animation's opacity and scale. It stays above
// the content its parent gains meanwhile, so the new content shows only as the old fades.
class FadingPicture final : public QWidget {
public:
    FadingPicture(QWidget* parent, QPixmap picture, double endScale)
        : QWidget(parent), picture_(std::move(picture)), endScale_(endScale) {
        setObjectName("fadingPicture");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        // Installed after the QWidget base has joined the parent, so the filter sees only children
        // added later.
        parent->installEventFilter(this);
    }
    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
            const QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child != this && child->isWidgetType()) raise();
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(1 - progress_);
        // Runs from 1 to endScale: with an endScale of 0.9, half way through gives 0.95.
        const double scale = 1 + (endScale_ - 1) * progress_;
        const QPointF centre = QRectF(rect()).center();
        // Moving the origin to the centre and back makes the scaling keep the centre fixed instead
        // of the top left corner.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        // The parent's background first, so the new content does not show through the old.
        painter.fillRect(rect(), palette().window());
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    double endScale_;
    double progress_ = 0;
};

}  // namespace

void crossFade(QWidget* target, double seconds, double endScale) {
    const int milliseconds = animationMilliseconds(seconds);
    if (!target || milliseconds <= 0 || !target->isVisible()) return;
    // The grab is evaluated before the picture becomes a child, so it holds only the old content.
    auto* picture = new FadingPicture(target, target->grab(), endScale);
    picture->show();
    picture->raise();
    // The picture owns the animation, so deleting the picture or its target also ends the
    // animation.
    auto* animation = new QVariantAnimation(picture);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, picture,
                     [picture](const QVariant& value) { picture->setProgress(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, picture, &QObject::deleteLater);
    animation->start();
}

void swapInLayout(QLayout& layout, QWidget* old, QWidget* fresh) {
    if (old) {
        // The old part's layout item is ours once replaced.
        delete layout.replaceWidget(old, fresh);
    } else {
        layout.addWidget(fresh);
    }
    // A child added to a visible parent stays hidden until shown; under a hidden parent it appears
    // along with it. The layout must already belong to a widget.
    if (layout.parentWidget()->isVisible()) fresh->show();
}

}  // namespace vandrel
