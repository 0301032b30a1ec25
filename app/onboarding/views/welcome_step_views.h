#pragma once

// Two steps of the welcome window: the greeting with the open-at-login choice, and the access the
// bar needs for other programs' dialogs.

#include <cstdint>

#include <QWidget>

#include "app/onboarding/views/onboarding_context.h"
#include "app/onboarding/views/onboarding_view_support.h"
#include "design/widgets/view_binding.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace vandrel {

class StatusLabel;

// The first step: the mark, a greeting, the before-and-after example and the open-at-login
// choice (recorded only; the entry is written when the step is left with the main button).
class WelcomeStepView final : public QWidget {
public:
    WelcomeStepView(OnboardingContext& context, QWidget* parent = nullptr);
    ~WelcomeStepView() override;

private:
    void refresh();
    OnboardingContext& context_;
    QCheckBox* toggle_;
    ViewBinding<OnboardingViewModel> binding_;
};

// The fourth step: access for other apps. The heading and what "Turn On" switches on
// (the whole desktop's accessibility) until it is pressed; then the
// instructions (and, ten seconds on, the hint); "Accessibility is on" while the advance waits.
class OtherAppsStepView final : public QWidget {
public:
    OtherAppsStepView(OnboardingContext& context, QWidget* parent = nullptr);
    ~OtherAppsStepView() override;

private:
    void refresh();
    OnboardingContext& context_;
    QLabel* scope_;
    StatusLabel* granted_;
    QWidget* instructions_;
    QPushButton* settingsButton_;
    QLabel* hint_;
    ViewBinding<OnboardingViewModel> binding_;
};

}  // namespace vandrel
