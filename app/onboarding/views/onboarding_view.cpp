/*
 * Lays out the welcome window as progress dots, the current step and a footer of buttons, and
 * keeps all three in line with the model's flow. Buttons call the model and change nothing here
 * themselves; the view and the footer each refresh from the flow through a binding of their own.
 * The view builds a new step widget only when the flow's step differs from the one shown, while a
 * page turn within the how-it-works step is handed to the existing widget. Showing and closing the
 * window are reported to the model too.
 */
#include "app/onboarding/views/onboarding_view.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/onboarding/onboarding_view_model.h"
#include "app/onboarding/views/browser_step_views.h"
#include "app/onboarding/views/how_it_works_step_view.h"
#include "app/onboarding/views/onboarding_step_header.h"
#include "app/onboarding/views/try_it_step_view.h"
#include "app/onboarding/views/welcome_step_views.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/secondary_text.h"
#include "design/design_color.h"
#include "design/tokens.h"
#include "app/onboarding/views/onboarding_view_texts.h"

namespace vandrel {

using Step = OnboardingFlow::Step;

namespace {

constexpr int dotSize = 8;
constexpr int dotSpacing = 8;

// The enumerator's value, counted from 0; it serves for the spoken place and for the step views'
// object names.
int position(Step step) { return static_cast<int>(step); }

// Each style keeps a 2 px border, clear until the button has the keyboard focus, so the ring
// shows without moving the title.
void styleProminent(QPushButton* button) {
    // The colours are written into the style sheet as they are at this call.
    const QPalette colours = button->palette();
    const QColor fill = DesignColor::accentFill().resolve(colours);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid transparent;"
                                         " border-radius: 6px; padding: 4px 14px; font-weight: 600; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:focus { border-color: %4; }")
                              .arg(fill.name(), DesignColor::onAccent().resolve(colours).name(),
                                   fill.darker(120).name(), DesignColor::primary().resolve(colours).name()));
}

// Border and padding add up to the same in both states: 1 + 6 and 2 + 5 px above and below, 1 + 16
// and 2 + 15 at the sides. The thicker focus ring therefore does not move the title. The separator
// is written with its alpha, which the plain name would drop.
void styleStandard(QPushButton* button) {
    const QPalette colours = button->palette();
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                         " border-radius: 6px; padding: 6px 16px; }"
                                         "QPushButton:focus { border: 2px solid %4; padding: 5px 15px; }")
                              .arg(colours.color(QPalette::Button).name(), colours.color(QPalette::ButtonText).name(),
                                   DesignColor::separator().resolve(colours).name(QColor::HexArgb),
                                   DesignColor::accent().resolve(colours).name()));
}

void styleBorderless(QPushButton* button) {
    const QPalette colours = button->palette();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 2px solid transparent;"
                       " border-radius: 6px; padding: 4px 6px; }"
                       "QPushButton:focus { border-color: %2; }")
            .arg(DesignColor::secondary().resolve(colours).name(QColor::HexArgb),
                 DesignColor::accent().resolve(colours).name()));
}

}  // namespace

OnboardingProgressDots::OnboardingProgressDots(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    // Sets the accessible name from the start, before any step change.
    setCurrent(current_);
}

// One gap fewer than dots: six steps would take 6 × 8 + 5 × 8 = 88 px.
QSize OnboardingProgressDots::sizeHint() const {
    const int count = static_cast<int>(OnboardingFlow::allSteps().size());
    return {count * dotSize + (count - 1) * dotSpacing, dotSize};
}

// The spoken place counts from 1, so the step at position 0 is read as the first.
// OnboardingView::focusTitle reuses this name as the title's description.
void OnboardingProgressDots::setCurrent(Step step) {
    current_ = step;
    setAccessibleName(
        onboardingViewTexts::stepOf(position(step) + 1, static_cast<int>(OnboardingFlow::allSteps().size())));
    update();
}

void OnboardingProgressDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A dark desktop palette can have a highlight too dim on its window for a mark.
    const QColor reachedInk = withContrast(DesignColor::accent().resolve(palette()), palette().color(QPalette::Window),
                                           markContrast);
    int x = 0;
    for (Step step : OnboardingFlow::allSteps()) {
        // Compares the enumerators' order, so the current step and those declared before it count
        // as reached.
        const bool reached = step <= current_;
        painter.setBrush(reached ? reachedInk : DesignColor::mark().resolve(palette()));
        painter.drawEllipse(QRectF(x, 0, dotSize, dotSize));
        x += dotSize + dotSpacing;
    }
}

OnboardingFooter::OnboardingFooter(OnboardingContext& context, QWidget* parent)
    : QWidget(parent), context_(context), binding_(context.model, this, [this] { refresh(); }) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::window, Spacing::page, Spacing::window, Spacing::page);
    row->setSpacing(Spacing::stack);
    // Keeps the buttons at the trailing edge while the remark is hidden.
    row->addStretch(0);
    remark_ = secondaryLabel(onboardingViewTexts::browserWorksWithout(), TypeSize::caption, this);
    remark_->setObjectName("remark");
    // The remark takes the room the buttons leave, so it wraps only when a large
    // font would otherwise cut it.
    remark_->setWordWrap(true);
    remark_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    remark_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    skip_ = new QPushButton(onboardingViewTexts::skipForNow(), this);
    skip_->setObjectName("skip");
    styleBorderless(skip_);
    open_ = new QPushButton(onboardingViewTexts::openVandrel(), this);
    open_->setObjectName("openVandrel");
    styleStandard(open_);
    main_ = new QPushButton(this);
    main_->setObjectName("main");
    styleProminent(main_);
    // Added in reading order, with the whole stretch given to the remark; the buttons keep their
    // natural width.
    for (QWidget* control : {static_cast<QWidget*>(remark_), static_cast<QWidget*>(skip_), static_cast<QWidget*>(open_),
                             static_cast<QWidget*>(main_)}) {
        control->setMinimumHeight(32);
        row->addWidget(control, control == remark_ ? 1 : 0);
    }
    connect(skip_, &QPushButton::clicked, this, [this] { context_.model.skip(); });
    connect(open_, &QPushButton::clicked, this, [this] { context_.model.complete(true); });
    // The step is read at the click, as this one button serves every step. On the last it
    // completes the flow with false, where the open button passes true.
    connect(main_, &QPushButton::clicked, this, [this] {
        if (context_.model.flow().step == Step::done) {
            context_.model.complete(false);
        } else {
            context_.model.primaryAction();
        }
    });
    // The binding is set up before the controls exist, so the first state is applied here, once
    // they do.
    refresh();
}

OnboardingFooter::~OnboardingFooter() = default;

void OnboardingFooter::refresh() {
    const OnboardingFlow& flow = context_.model.flow();
    const Step step = flow.step;
    remark_->setVisible(step == Step::otherApps);
    // Skipping is not offered on the welcome and done steps, and on the practice step it goes away
    // once the practice is accepted.
    const bool skips = step == Step::howItWorks || step == Step::browser || step == Step::otherApps ||
                       (step == Step::tryIt && !flow.practiceAccepted);
    skip_->setVisible(skips);
    open_->setVisible(step == Step::done);
    // The last step has a fixed title; for the others the model supplies it.
    main_->setText(step == Step::done ? onboardingViewTexts::done()
                                      : QString::fromStdString(context_.model.primaryTitle()));
}

OnboardingView::OnboardingView(OnboardingContext& context, QWidget* parent)
    : QWidget(parent), context_(context), binding_(context.model, this, [this] { refresh(); }) {
    setObjectName("onboardingView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, Spacing::page, 0, 0);
    column->setSpacing(0);
    dots_ = new OnboardingProgressDots(this);
    dots_->setObjectName("progressDots");
    column->addWidget(dots_, 0, Qt::AlignHCenter);
    stage_ = new QWidget(this);
    stage_->setObjectName("stepStage");
    auto* stageLayout = new QVBoxLayout(stage_);
    stageLayout->setContentsMargins(Spacing::window, Spacing::page, Spacing::window, 0);
    column->addWidget(stage_, 1);
    footer_ = new OnboardingFooter(context_, this);
    column->addWidget(footer_);

    // Comes after the dots and the footer are made, since showing a step may need both to place
    // the focus. It also records the step, so the refresh that follows does not build it a second
    // time.
    showStep(context_.model.flow().step);
    refresh();
}

OnboardingView::~OnboardingView() = default;

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a minimised window coming back, and
    // must not count as a new opening.
    if (event->spontaneous()) return;
    focusTitle();
    // The model starts from the real state, before any change.
    context_.model.windowShown();
    // Making the sample takes seconds, many more on a busy machine: it is made while the person
    // reads the steps before the practice.
    if (context_.prepareSample) context_.prepareSample();
}

// Return that no control took (the focus on a step's title, text or check box) presses the step's
// main button; a focused button has taken it for itself.
void OnboardingView::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries the keypad modifier, which is masked out so that it works like
    // Return. With Shift, Ctrl or Alt held the key goes on to the base class.
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        footer_->defaultButton()->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window hides spontaneously and keeps its practice.
    if (event->spontaneous()) return;
    context_.model.windowClosed();
}

void OnboardingView::refresh() {
    const OnboardingFlow& flow = context_.model.flow();
    // The dots go first: showStep may move the focus to the new title, whose description is taken
    // from the dots' name and would otherwise give the old place.
    dots_->setCurrent(flow.step);
    if (flow.step != shownStep_) showStep(flow.step);
    // Looked up after showStep, so it sees the view now shown. A view just built already has these
    // values, and both setters return at once.
    if (auto* howItWorks = dynamic_cast<HowItWorksStepView*>(stepView_)) {
        // A missing callback counts as no tray icon. The flag is set before the page, so a page
        // turn builds its picture with the right one.
        howItWorks->setShowsTrayIcon(context_.showsTrayIcon && context_.showsTrayIcon());
        howItWorks->setPage(flow.howItWorksPage);
    }
}

// The fade starts while the old view is still in place, and is left out for the first step, which
// has none. Reduce motion shortens it from 0.28 to 0.15 s and holds the scale at 1. The old view
// is deleted only after the new one has its place in the layout.
void OnboardingView::showStep(Step step) {
    const bool reduce = context_.display.reduceMotion;
    if (stepView_) crossFade(stage_, reduce ? 0.15 : 0.28, reduce ? 1.0 : 0.98);
    QWidget* fresh = makeStepView(step);
    swapInLayout(*stage_->layout(), stepView_, fresh);
    delete stepView_;
    stepView_ = fresh;
    // refresh compares against this; without it, every model change would build the step again and
    // lose what the person had entered or focused.
    shownStep_ = step;
    // Whichever control changed the step, the focus goes to the new step's title, read with its
    // place in the steps; Tab goes on to the step's first control. A screen reader reads neither
    // a step that changes around the focus nor the new name of a focused button.
    if (isVisible()) focusTitle();
}

// Tries the step's title, then its first tab stop, then the footer's main button, so the focus has
// somewhere to go even in a step without a title or controls.
void OnboardingView::focusTitle() {
    if (QLabel* title = OnboardingStepHeader::titleOf(stepView_)) {
        title->setAccessibleDescription(dots_->accessibleName());
        title->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* target = firstTabStop(stepView_);
    (target ? target : footer_->defaultButton())->setFocus(Qt::OtherFocusReason);
}

// Each step needs a case here, because the naming after the switch uses the view without a check.
// The how-it-works view is given the flow's current page, so it opens on the right one.
QWidget* OnboardingView::makeStepView(Step step) {
    QWidget* view = nullptr;
    switch (step) {
        case Step::welcome: view = new WelcomeStepView(context_, stage_); break;
        case Step::howItWorks:
            view = new HowItWorksStepView(context_.executor, context_.model.flow().howItWorksPage,
                                          context_.showsTrayIcon && context_.showsTrayIcon(),
                                          context_.display.reduceMotion, context_.trayArtwork, stage_);
            break;
        case Step::browser: view = new BrowserStepView(context_, stage_); break;
        case Step::otherApps: view = new OtherAppsStepView(context_, stage_); break;
        case Step::tryIt: view = new TryItStepView(context_, stage_); break;
        case Step::done: view = new DoneStepView(context_, stage_); break;
    }
    // Names the view by position, from step0 on.
    view->setObjectName(QString::fromLatin1("step%1").arg(position(step)));
    return view;
}

}  // namespace vandrel
