/*
 * Paints the how-it-works scenes and moves them through their stages over time. For the shown
 * picture, a chain of delayed posts walks the page's timeline; each post sets a stage, whose
 * layout becomes the target of an interpolation. A Qt animation then only asks for repaints, while
 * the position itself comes from a clock read at paint time. The step view around it holds
 * heading, picture and footnote, and builds a new heading and picture when the page turns. Reduce
 * motion takes the place of the whole chain with the timeline's final stage.
 */
#include "app/onboarding/views/how_it_works_step_view.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/onboarding/views/onboarding_step_header.h"
#include "app/onboarding/views/onboarding_view_support.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/brand_mark.h"
#include "design/design_color.h"
#include "design/display_preferences.h"
#include "design/symbols.h"
#include "design/tokens.h"
#include "design/type_scale.h"
#include "platform/async/executor.h"
#include "app/onboarding/views/onboarding_view_texts.h"

namespace vandrel {

using scenes::Colour;
using scenes::Element;

namespace {

// The size the scenes are laid out in.
constexpr QSize sceneSize(470, 220);

// Colours are resolved at paint time from the palette passed in, so the layouts themselves stay
// free of it. Quaternary has no design colour of its own here: it is the secondary one at 0.32.
QColor resolve(Colour colour, const QPalette& palette) {
    switch (colour) {
        case Colour::clear: return Qt::transparent;
        case Colour::primary: return DesignColor::primary().resolve(palette);
        case Colour::secondary: return DesignColor::secondary().resolve(palette);
        case Colour::tertiary: return DesignColor::tertiary().resolve(palette);
        case Colour::quaternary: return DesignColor::secondary().resolve(palette, 0.32);
        case Colour::windowBackground: return DesignColor::windowBackground().resolve(palette);
        case Colour::separator: return DesignColor::separator().resolve(palette);
        case Colour::accent: return DesignColor::accent().resolve(palette);
        case Colour::success: return DesignColor::success().resolve(palette);
        case Colour::warning: return DesignColor::warning().resolve(palette);
        case Colour::successText: return DesignColor::successText().resolve(palette);
        case Colour::warningText: return DesignColor::warningText().resolve(palette);
        case Colour::white: return Qt::white;
    }
    // Reached only by a value that is none of the enumerators; it then draws nothing.
    return Qt::transparent;
}

// Multiplies instead of replacing, so a colour that is already translucent stays so: alpha 0.5 at
// opacity 0.5 gives 0.25.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

// The outline is given in units of a sixteenth of the frame's width, and the frame's height plays
// no part. A frame 32 wide has a unit of 2, so the tail's lowest point, (6.2, 16), lies 12.4 right
// of and 32 below the tip.
QPainterPath pointerPath(const QRectF& frame) {
    // A classic arrow pointer, its tip at the frame's top-left corner.
    const double unit = frame.width() / 16.0;
    const QPointF points[] = {{0, 0}, {0, 14}, {3.6, 10.8}, {6.2, 16}, {8.4, 15}, {5.9, 9.9}, {10.6, 9.9}};
    QPainterPath path;
    path.moveTo(frame.topLeft() + points[0] * unit);
    for (const QPointF& point : points) path.lineTo(frame.topLeft() + point * unit);
    path.closeSubpath();
    return path;
}

// The four filled shapes lie on top of each other, so the shadow is darkest near the frame and
// thins outwards. At opacity 1 the first has grown by 0 with alpha 22 (45.9 / 2), the last by 6
// with alpha 9 (45.9 / 5). The radius grows along with the shape to keep the corners' curves
// concentric.
void drawShadow(QPainter& painter, const QRectF& frame, double radius, double opacity) {
    // A soft drop shadow from a few widening translucent outlines.
    for (int i = 0; i < 4; ++i) {
        QPainterPath path;
        const double grow = i * 2.0;
        path.addRoundedRect(frame.translated(0, 3).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        painter.fillPath(path, QColor(0, 0, 0, static_cast<int>(255 * 0.18 * opacity / (i + 2))));
    }
}

void paintElement(QPainter& painter, const Element& element, const QPalette& palette, const QIcon& tray) {
    // Leaves before the save, so that each save below is still matched by the restore at the end.
    if (element.opacity <= 0.001) return;
    painter.save();
    // Set before the element's own scale, so the clip stays fixed in scene coordinates while the
    // element grows or shrinks within it. It replaces the panel's clip from paintEvent until the
    // restore.
    if (element.clip) {
        QPainterPath clip;
        const scenes::Frame& c = *element.clip;
        clip.addRoundedRect(QRectF(c.x, c.y, c.width, c.height), 10, 10);
        painter.setClipPath(clip);
    }
    const QRectF frame(element.frame.x, element.frame.y, element.frame.width, element.frame.height);
    // Moving the origin to the centre and back makes the scale work about the centre: an element
    // from x 50 to 150 at scale 0.5 covers 75 to 125. Without the two moves it would also slide
    // towards the scene's corner.
    if (element.scale != 1) {
        painter.translate(frame.center());
        painter.scale(element.scale, element.scale);
        painter.translate(-frame.center());
    }
    // Applies to everything drawn below, on top of the alpha each colour has.
    painter.setOpacity(element.opacity);
    switch (element.kind) {
        case Element::Kind::shape: {
            // Opacity 1, because the painter already carries the element's opacity; passing it
            // again would fade the shadow twice.
            if (element.shadow) drawShadow(painter, frame, element.radius, 1);
            QPainterPath path;
            path.addRoundedRect(frame, element.radius, element.radius);
            if (element.fill != Colour::clear) {
                // The fill's opacity leaves the stroke and the shadow untouched, unlike the
                // element's opacity.
                painter.fillPath(path, withOpacity(resolve(element.fill, palette), element.fillOpacity));
            }
            if (element.stroke != Colour::clear && element.strokeWidth > 0) {
                // The pen is centred on its path, so the path moves in by half the stroke to keep
                // the line inside the frame. A stroke of 2 on a radius of 8 runs 1 inside with
                // radius 7.
                const double inset = element.strokeWidth / 2;
                QPainterPath inner;
                inner.addRoundedRect(frame.adjusted(inset, inset, -inset, -inset), element.radius - inset,
                                     element.radius - inset);
                painter.setPen(QPen(resolve(element.stroke, palette), element.strokeWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(inner);
            }
            break;
        }
        case Element::Kind::text: {
            // The painter already scales the scene with the desktop's type.
            QFont font = QApplication::font();
            // Qt takes whole pixel sizes above 0 only, so the size is rounded and kept at 1 or
            // more.
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(element.fontSize))));
            font.setWeight(element.semibold ? QFont::DemiBold : QFont::Normal);
            painter.setFont(font);
            painter.setPen(resolve(element.fill, palette));
            // Words up to 2 units wider than the frame stay whole, and the rectangle they are
            // drawn in is 4 wider, so the slack is not cut off again. Anything longer ends in an
            // ellipsis.
            const QString words = QFontMetricsF(font).elidedText(QString::fromStdString(element.text), Qt::ElideRight,
                                                                 frame.width() + 2);
            painter.drawText(frame.adjusted(0, 0, 4, 0), Qt::AlignLeft | Qt::AlignVCenter, words);
            break;
        }
        case Element::Kind::symbol:
            Symbols::draw(painter, frame, element.text, resolve(element.fill, palette), element.fontSize + 1);
            break;
        case Element::Kind::brandMark: {
            const QImage& mark = BrandMark::image();
            if (!mark.isNull()) painter.drawImage(frame, mark);
            break;
        }
        // An icon paints into whole coordinates; the aligned rectangle is the smallest one that
        // holds the frame.
        case Element::Kind::trayIcon: tray.paint(&painter, frame.toAlignedRect()); break;
        case Element::Kind::pointer: {
            // The tip lands 4 left of and 6 above the frame's centre: a 16 by 16 frame at (100,
            // 100) puts it at (104, 102).
            const QPainterPath path = pointerPath(QRectF(frame.center() - QPointF(4, 6), frame.size()));
            // A shadow one unit lower, painted first so that the arrow covers all but its edge.
            // The outline in the window's background colour then sets the arrow off from dark
            // elements beneath it.
            painter.fillPath(path.translated(0, 1), QColor(0, 0, 0, 64));
            painter.fillPath(path, DesignColor::primary().resolve(palette));
            painter.setPen(QPen(DesignColor::windowBackground().resolve(palette), 1));
            painter.drawPath(path);
            break;
        }
    }
    painter.restore();
}

}  // namespace

HowItWorksIllustration::HowItWorksIllustration(Executor& executor, int page, bool showsTrayIcon, bool reduceMotion,
                                               QIcon trayArtwork, QWidget* parent)
    : QWidget(parent),
      executor_(executor),
      page_(page),
      showsTrayIcon_(showsTrayIcon),
      reduceMotion_(reduceMotion),
      trayArtwork_(std::move(trayArtwork)) {
    // The scene is drawn at 470 by 220 and scaled with the desktop's type, so that its words keep
    // their room at any font size.
    setFixedSize(typePixels(sceneSize.width()), typePixels(sceneSize.height()));
    setAccessibleName(accessibleLabel(page_, showsTrayIcon_));
    // Both ends start out equal, as no change is under way before the first stage is shown.
    to_ = layoutFor(shownStage());
    from_ = to_;
}

// The pending post's callback holds a bare pointer to this widget, so its lifetime has to end
// here.
HowItWorksIllustration::~HowItWorksIllustration() { stop(); }

QString HowItWorksIllustration::accessibleLabel(int page, bool showsTrayIcon) {
    if (page == 0) {
        return onboardingViewTexts::barAppearsLabel();
    }
    if (page == 1) {
        return onboardingViewTexts::barFixesLabel();
    }
    return linuxText(showsTrayIcon ? texts::PlatformText::howItWorksTrayLabel
                                   : texts::PlatformText::howItWorksTaskbarLabel);
}

// With reduce motion stage_ stays at 0 and this gives the final stage instead, so drawing code has
// to ask here and not read stage_.
int HowItWorksIllustration::shownStage() const {
    return reduceMotion_ ? HowItWorksTimeline::finalStage(page_) : stage_;
}

// Pages 0 and 1 share one scene, and only page 1 shows its result. The tray choice matters to the
// remaining pages alone.
scenes::Layout HowItWorksIllustration::layoutFor(int stage) const {
    if (page_ == 0 || page_ == 1) return scenes::uploadBar(page_ == 1, stage);
    return scenes::mainApp(showsTrayIcon_, stage);
}

// Works out the position from the time since the change, not from the animation's value, so a late
// repaint still shows the right moment. With no animation the target itself is the picture, exact
// and not merely close to settled.
scenes::Layout HowItWorksIllustration::currentLayout() const {
    if (!animation_) return to_;
    const double seconds = static_cast<double>(changeClock_.elapsed()) / 1000.0;
    return scenes::interpolate(from_, to_, scenes::spring(seconds), seconds);
}

void HowItWorksIllustration::setShowsTrayIcon(bool shows) {
    // An unchanged value must not restart the loop, since the step view may pass the same one on
    // many times.
    if (shows == showsTrayIcon_) return;
    showsTrayIcon_ = shows;
    setAccessibleName(accessibleLabel(page_, showsTrayIcon_));
    restart();
}

void HowItWorksIllustration::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    restart();
}

// The widget already counts as visible when this event arrives, which restart needs to see before
// it sets the timeline going.
void HowItWorksIllustration::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restart();
}

void HowItWorksIllustration::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stop();
}

// Ends only the chain of posts; a stage change that is already animating runs to its end.
void HowItWorksIllustration::stop() { timer_.reset(); }

// stage_ goes back to 0 before shownStage reads it, and the jump is not animated. No post is made
// while the widget is hidden or motion is reduced; showEvent or setReduceMotion comes back here
// when that changes.
void HowItWorksIllustration::restart() {
    stop();
    stage_ = 0;
    showStage(shownStage(), false);
    if (reduceMotion_ || !isVisible()) return;
    scheduleStep(0);
}

// Posts one step, whose callback posts the next. With two steps, indexes 0 and 1 wait their own
// delays and index 2 is the hold: after 1.5 s the picture jumps to stage 0 and index 0 is posted
// again.
void HowItWorksIllustration::scheduleStep(std::size_t index) {
    const std::vector<HowItWorksTimeline::Step>& steps = HowItWorksTimeline::steps(page_);
    const bool holding = index >= steps.size();
    const double delay = holding ? HowItWorksTimeline::holdSeconds : steps[index].delay;
    executor_.postAfter(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(delay)),
                        timer_.emplace().guard([this, index, holding] {
                            if (holding) {
                                stage_ = 0;
                                showStage(0, false);
                                scheduleStep(0);
                                return;
                            }
                            stage_ = HowItWorksTimeline::steps(page_)[index].stage;
                            showStage(stage_, true);
                            scheduleStep(index + 1);
                        }));
}

void HowItWorksIllustration::showStage(int stage, bool animated) {
    scenes::Layout target = layoutFor(stage);
    const int milliseconds = animated ? animationMilliseconds(scenes::settleSeconds) : 0;
    // Covers both a plain jump and a stage change whose animation time comes out as nothing. A
    // running animation has to go as well, or currentLayout would keep interpolating.
    if (milliseconds <= 0) {
        delete animation_;
        animation_ = nullptr;
        from_ = target;
        to_ = std::move(target);
        update();
        return;
    }
    // Taken before the target and the clock change, because currentLayout reads both. A change
    // that interrupts another thus sets out from the picture on screen instead of jumping to the
    // old target first.
    from_ = currentLayout();
    to_ = std::move(target);
    changeClock_.start();
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(animation_, &QVariantAnimation::finished, this, [this] {
            // The animation is the sender of this signal, so it is deleted later, not here.
            // Clearing the pointer at once makes currentLayout return the target.
            animation_->deleteLater();
            animation_ = nullptr;
            from_ = to_;
            update();
        });
    }
    // An animation still running is started over for the new change, so its signals are connected
    // only once.
    animation_->stop();
    animation_->setDuration(milliseconds);
    animation_->start();
}

void HowItWorksIllustration::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The panel is measured in widget pixels, so it is filled and set as the clip before the
    // painter is scaled. After that, one unit is one scene unit: a widget 705 wide scales by 1.5.
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(panel, DesignColor::secondary().resolve(palette(), 0.16));
    painter.setClipPath(panel);
    painter.scale(double(width()) / sceneSize.width(), double(height()) / sceneSize.height());
    for (const Element& element : currentLayout()) paintElement(painter, element, palette(), trayArtwork_);
}

HowItWorksStepView::HowItWorksStepView(Executor& executor, int page, bool showsTrayIcon, bool reduceMotion,
                                       QIcon trayArtwork, QWidget* parent)
    : QWidget(parent),
      executor_(executor),
      page_(page),
      showsTrayIcon_(showsTrayIcon),
      reduceMotion_(reduceMotion),
      trayArtwork_(std::move(trayArtwork)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::section);
    header_ = new OnboardingStepHeader(title(page_, showsTrayIcon_), message(page_), this);
    column->addWidget(header_);
    // illustration_ is still null, so this first call has no old picture to replace.
    rebuildIllustration();
    footnote_ = secondaryLabel(linuxText(texts::PlatformText::browserPickerFootnote), TypeSize::body, this);
    footnote_->setObjectName("footnote");
    column->addWidget(footnote_);
    // The footnote exists on every page and is only shown or hidden, so a page turn need not build
    // it.
    footnote_->setVisible(page_ == 1);
    column->addStretch(1);
}

QString HowItWorksStepView::title(int page, bool showsTrayIcon) {
    if (page == 0) return onboardingViewTexts::clickAnUploadField();
    if (page == 1) return onboardingViewTexts::seeTheResult();
    return showsTrayIcon ? linuxText(texts::PlatformText::howItWorksTrayTitle) : onboardingViewTexts::alwaysReady();
}

QString HowItWorksStepView::message(int page) {
    if (page == 0) {
        return onboardingViewTexts::whereTheBarSits();
    }
    if (page == 1) return onboardingViewTexts::originalNeverChanged();
    return onboardingViewTexts::toolsWithoutUpload();
}

// An illustration keeps the page it was built with, so another page needs another illustration.
// The old one leaves the layout before it is deleted.
void HowItWorksStepView::rebuildIllustration() {
    auto* fresh = new HowItWorksIllustration(executor_, page_, showsTrayIcon_, reduceMotion_, trayArtwork_, this);
    fresh->setObjectName("illustration");
    swapInLayout(*layout(), illustration_, fresh);
    delete illustration_;
    illustration_ = fresh;
}

void HowItWorksStepView::rebuildHeader() {
    auto* fresh = new OnboardingStepHeader(title(page_, showsTrayIcon_), message(page_), this);
    swapInLayout(*layout(), header_, fresh);
    // A screen reader reads neither a new name of the focused title nor a page that turns beside
    // the focused button under the step: the focus moves to the new page's title, read with the
    // place its step had, before the old one goes.
    QLabel* oldTitle = header_->title();
    // The focus widget is asked of the window, since the focus may sit in the footer, outside this
    // step. With no focus widget, or with one inside the step other than the title, the focus
    // stays where it is.
    const QWidget* focus = window()->focusWidget();
    if (focus && (focus == oldTitle || !isAncestorOf(focus))) {
        QLabel* newTitle = fresh->title();
        // The description was set on the old label from outside this class, so a new label would
        // lack it.
        newTitle->setAccessibleDescription(oldTitle->accessibleDescription());
        newTitle->setFocus(Qt::OtherFocusReason);
    }
    delete header_;
    header_ = fresh;
}

void HowItWorksStepView::setPage(int page) {
    if (page == page_) return;
    // The fade starts while the old page is still in place. page_ changes before the two rebuilds,
    // as both read it.
    crossFade(this, reduceMotion_ ? 0.15 : 0.3);
    page_ = page;
    rebuildHeader();
    rebuildIllustration();
    footnote_->setVisible(page_ == 1);
}

void HowItWorksStepView::setShowsTrayIcon(bool shows) {
    if (shows == showsTrayIcon_) return;
    showsTrayIcon_ = shows;
    // The header is kept and only its words change, so the focus stays on the title if it was
    // there.
    header_->set(title(page_, showsTrayIcon_), message(page_));
    illustration_->setShowsTrayIcon(shows);
}

}  // namespace vandrel
