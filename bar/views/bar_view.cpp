/*
 * Stacks the header, the file card and the action row over one shared model, and fades between
 * looks when the model changes. A change of the model's revision reaches startTransition() before
 * the rows refresh; it grabs the old bar into a label, lays that over the live rows and animates
 * it away. Widths flow downwards: the card sets the bar's width, and the bar the room for the
 * action row's lines. AttachedBarCard holds such a bar in the attached style, hands callbacks and
 * preferences on to it, and paints the surface behind it.
 */
#include "bar/views/bar_view.h"

#include <algorithm>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QPainterPath>
#include <QVBoxLayout>

#include "bar/views/bar_actions_view.h"
#include "bar/views/bar_header_view.h"
#include "bar/views/file_card_view.h"
#include "design/design_color.h"
#include "design/tokens.h"
#include "design/type_scale.h"

namespace vandrel {

BarView::BarView(BarViewModel& model, QWidget* parent) : BarView(model, BarStyle::dialog, parent) {}

BarView::BarView(BarViewModel& model, BarStyle style, QWidget* parent) : QWidget(parent), model_(model), style_(style) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(Spacing::cardHorizontal, Spacing::cardVertical, Spacing::cardHorizontal,
                              Spacing::cardVertical);
    stack->setSpacing(Spacing::stack);
    header_ = new BarHeaderView(model_);
    card_ = new FileCardView(model_);
    actions_ = new BarActionsView(model_, style_);
    stack->addWidget(header_);
    stack->addWidget(card_);
    stack->addWidget(actions_);
    // The card is the harmless neighbour of the row's controls: it reads what the file becomes.
    actions_->setKeyboardHolder(card_, [card = card_] { card->holdKeyboard(); });
    // Needs the layout and actions_ in place, since setBarWidth() reads the margins and arranges
    // the action row.
    setBarWidth(widthAtDesktopFont());

    snapshot_ = new QLabel(this);
    // The picture covers the whole bar during a fade, so clicks have to pass through it to the
    // live controls.
    snapshot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    snapshot_->hide();
    auto* opacity = new QGraphicsOpacityEffect(snapshot_);
    snapshot_->setGraphicsEffect(opacity);
    fade_ = new QVariantAnimation(this);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [opacity](const QVariant& value) { opacity->setOpacity(value.toDouble()); });
    connect(fade_, &QVariantAnimation::finished, snapshot_, &QWidget::hide);
    // Told at once, before the rows refresh, so the picture is of the bar as it was.
    transition_.emplace(
        model_, std::vector{BarViewModel::Property::revision}, this, [this] { startTransition(); },
        BindingTiming::atOnce);
}

BarView::~BarView() = default;

bool BarView::isFading() const { return fade_->state() == QAbstractAnimation::Running; }

bool BarView::fadeEasesInOut() const { return fade_->easingCurve().type() == QEasingCurve::InOutCubic; }

void BarView::startTransition() {
    const int duration = animationMilliseconds(Motion::bar);
    // A change that comes during a fade starts no second one: the picture already showing fades
    // on, and the live rows under it take the newest look.
    if (duration <= 0 || !isVisible() || fade_->state() == QAbstractAnimation::Running) return;
    // Hidden children are left out of grab(), so no earlier picture gets into the new one.
    snapshot_->hide();
    snapshot_->setPixmap(grab());
    snapshot_->setGeometry(rect());
    snapshot_->raise();
    snapshot_->show();
    fade_->setDuration(duration);
    fade_->setEasingCurve(preferences_.reduceMotion ? QEasingCurve::InOutCubic : QEasingCurve::OutCubic);
    fade_->start();
}

int BarView::widthAtDesktopFont() { return grownWithType(standardWidth); }

void BarView::setBarWidth(int width) {
    setFixedWidth(width);
    setMinimumHeight(standardHeight);
    // At once, so that the bar's size hint holds the height it needs at that width before it shows.
    const QMargins margins = layout()->contentsMargins();
    // The row gets the room inside the margins: a bar of 680 with side margins of 16 would leave
    // it 648.
    actions_->arrangeLines(width - margins.left() - margins.right());
}

void BarView::setOnConfirm(std::function<void()> onConfirm) { actions_->setOnConfirm(std::move(onConfirm)); }

void BarView::setOnClose(std::function<void()> onClose) { actions_->setOnClose(std::move(onClose)); }

void BarView::setDisplayPreferences(DisplayPreferences preferences) {
    preferences_ = preferences;
    header_->setDisplayPreferences(preferences);
    card_->setDisplayPreferences(preferences);
    actions_->setDisplayPreferences(preferences);
}

void BarView::setLinkOpener(std::function<void(const QUrl&)> opener) { card_->setLinkOpener(std::move(opener)); }

// ---- AttachedBarCard

BarSurface chooseSurface(std::optional<BarSurface> surface, DisplayPreferences preferences) {
    if (surface) return *surface;
    return preferences.reduceTransparency ? BarSurface::solid : BarSurface::glass;
}

AttachedBarCard::AttachedBarCard(BarViewModel& model, std::optional<BarSurface> surface, QWidget* parent)
    : QWidget(parent), surface_(surface) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* box = new QVBoxLayout(this);
    // No margins, so the bar fills the card and both can be given the same width.
    box->setContentsMargins(0, 0, 0, 0);
    bar_ = new BarView(model, BarStyle::attached);
    box->addWidget(bar_);
    setCardWidth(BarView::widthAtDesktopFont());
}

int AttachedBarCard::leastWidthAtDesktopFont() { return grownWithType(leastStandardWidth); }

void AttachedBarCard::setSurface(std::optional<BarSurface> surface) {
    surface_ = surface;
    // The surface affects the painting only, so a repaint is enough and no layout has to run.
    update();
}

void AttachedBarCard::setCardWidth(int width) {
    bar_->setBarWidth(width);
    setFixedWidth(width);
}

void AttachedBarCard::setOnConfirm(std::function<void()> onConfirm) { bar_->setOnConfirm(std::move(onConfirm)); }

void AttachedBarCard::setOnClose(std::function<void()> onClose) { bar_->setOnClose(std::move(onClose)); }

void AttachedBarCard::setDisplayPreferences(DisplayPreferences preferences) {
    preferences_ = preferences;
    bar_->setDisplayPreferences(preferences);
    update();
}

void AttachedBarCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath card;
    card.addRoundedRect(box, CornerRadius::large, CornerRadius::large);
    QColor base = DesignColor::windowBackground().resolve(palette());
    QPainterPath edge;
    // Inset by half of the 0.5 pen, so the hairline lies wholly within the card's box and isn't
    // cut at the widget's edge.
    edge.addRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), CornerRadius::large, CornerRadius::large);
    if (effectiveSurface() == BarSurface::solid) {
        painter.fillPath(card, base);
        painter.setPen(QPen(DesignColor::separator().resolve(palette()), 0.5));
        painter.drawPath(edge);
        return;
    }
    // Glass: the window colour let through, with a faint sheen at the top.
    base.setAlphaF(0.78f);
    // At an alpha of 0.78, 22% of what lies behind shows through; the widget's translucent
    // background, set in the constructor, makes that possible.
    painter.fillPath(card, base);
    QLinearGradient sheen(box.topLeft(), box.bottomLeft());
    // White at 46 of 255, about 18%, fading to nothing at the bottom edge.
    sheen.setColorAt(0, QColor(255, 255, 255, 46));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(card, sheen);
    painter.setPen(QPen(QColor(255, 255, 255, 70), 0.5));
    painter.drawPath(edge);
}

}  // namespace vandrel
