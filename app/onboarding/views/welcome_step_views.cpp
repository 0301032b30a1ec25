/*
 * Builds two onboarding pages from child widgets and keeps them in step with the onboarding model.
 * Both constructors lay their widgets out in one column, connect the control the user works, and
 * end with refresh(), which is also the callback handed to the model binding. Input goes the other
 * way: the checkbox writes to the model, and the settings button calls a hook in the context. The
 * pages hold the context by reference, so it must outlive them.
 */
#include "app/onboarding/views/welcome_step_views.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/onboarding/onboarding_view_model.h"
#include "app/onboarding/views/fix_preview.h"
#include "app/onboarding/views/onboarding_step_header.h"
#include "design/widgets/control_colours.h"
#include "design/widgets/status_label.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/brand_mark.h"
#include "design/tokens.h"
#include "app/onboarding/views/onboarding_view_texts.h"

namespace vandrel {

WelcomeStepView::WelcomeStepView(OnboardingContext& context, QWidget* parent)
    : QWidget(parent), context_(context), binding_(context.model, this, [this] { refresh(); }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::page);
    column->addWidget(new BrandMark(44, this));
    column->addWidget(new OnboardingStepHeader(onboardingViewTexts::welcomeTitle(),
                                               linuxText(texts::PlatformText::welcomeMessage), this));
    column->addWidget(new FixPreview(this));
    toggle_ = new QCheckBox(onboardingViewTexts::openAtLogin(), this);
    frameCheckBox(*toggle_);
    toggle_->setObjectName("loginToggle");
    column->addWidget(toggle_);
    column->addStretch(1);
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) { context_.model.setLaunchesAtLogin(on); });
    refresh();
}

WelcomeStepView::~WelcomeStepView() = default;

void WelcomeStepView::refresh() {
    // setChecked() emits toggled when the state changes, and the constructor connects that signal
    // to the model's setter. Without the blocker, showing the model's value would write it
    // straight back as if the user had clicked.
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(context_.model.launchesAtLogin());
}

OtherAppsStepView::OtherAppsStepView(OnboardingContext& context, QWidget* parent)
    : QWidget(parent), context_(context), binding_(context.model, this, [this] { refresh(); }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::section);
    column->addWidget(
        new OnboardingStepHeader(onboardingViewTexts::otherAppsTitle(), onboardingViewTexts::otherAppsMessage(), this));

    scope_ = secondaryLabel(onboardingViewTexts::turnOnScope(), TypeSize::body, this);
    scope_->setObjectName("turnOnScope");
    column->addWidget(scope_);

    granted_ = new StatusLabel(onboardingViewTexts::accessibilityOn(), "checkmark.circle.fill", StatusLabel::Tone::good,
                               this);
    granted_->setObjectName("accessibilityOn");
    column->addWidget(granted_);

    // The instruction, the button and the hint share this container, so that refresh() can show or
    // hide them together.
    instructions_ = new QWidget(this);
    instructions_->setObjectName("instructions");
    auto* steps = new QVBoxLayout(instructions_);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(Spacing::rows);
    auto* instruction = new QLabel(linuxText(texts::PlatformText::accessibilitySwitchInstruction), instructions_);
    // A QLabel guesses the format by default; this keeps markup-like characters in the text
    // literal.
    instruction->setTextFormat(Qt::PlainText);
    instruction->setWordWrap(true);
    instruction->setFont(uiFont(TypeSize::body));
    steps->addWidget(instruction);
    settingsButton_ = new QPushButton(linuxText(texts::PlatformText::accessibilitySettingsButton), instructions_);
    settingsButton_->setObjectName("openSettings");
    settingsButton_->setFlat(true);
    settingsButton_->setCursor(Qt::PointingHandCursor);
    // The button is dressed as a link: its text takes the palette's link colour, and the style
    // sheet below removes the border and padding that would set it off from the text above.
    QPalette link = settingsButton_->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    settingsButton_->setPalette(link);
    settingsButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    steps->addWidget(settingsButton_, 0, Qt::AlignLeft);
    hint_ = secondaryLabel(linuxText(texts::PlatformText::accessibilityStillOffHint), TypeSize::body, instructions_);
    hint_->setObjectName("hint");
    steps->addWidget(hint_);
    column->addWidget(instructions_);
    column->addStretch(1);

    connect(settingsButton_, &QPushButton::clicked, this, [this] {
        if (context_.openAccessibilitySettings) context_.openAccessibilitySettings();
    });
    refresh();
}

OtherAppsStepView::~OtherAppsStepView() = default;

// Shows one of three states: the granted label while an advance is pending, the instructions while
// the model waits for the switch, and otherwise the scope note. Pending wins over waiting, so the
// three are never shown together.
void OtherAppsStepView::refresh() {
    const OnboardingFlow& flow = context_.model.flow();
    const bool pending = flow.isAdvancePending();
    const bool waiting = !pending && context_.model.isWaitingForSwitch();
    scope_->setVisible(!pending && !waiting);
    granted_->setVisible(pending);
    instructions_->setVisible(waiting);
    // An unset callback counts as "cannot open", which hides the button instead of calling an
    // empty hook.
    settingsButton_->setVisible(context_.canOpenAccessibilitySettings && context_.canOpenAccessibilitySettings());
    // The hint sits inside instructions_, so this flag has no visible effect until the
    // instructions are shown too.
    hint_->setVisible(flow.showsOlderCopyHint);
}

}  // namespace vandrel
