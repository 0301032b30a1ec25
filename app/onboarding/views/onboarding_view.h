#pragma once

// The welcome window's content over its model: the progress dots, the current step and the buttons
// under it.

#include <cstdint>

#include <QWidget>

#include "app/onboarding/views/onboarding_context.h"
#include "app/onboarding/views/onboarding_view_support.h"
#include "design/widgets/view_binding.h"
#include "app/onboarding/onboarding_flow.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vandrel {

// Six dots, one per step; those up to and including the current one tinted. One element.
class OnboardingProgressDots final : public QWidget {
public:
    explicit OnboardingProgressDots(QWidget* parent = nullptr);
    void setCurrent(OnboardingFlow::Step step);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingFlow::Step current_ = OnboardingFlow::Step::welcome;
};

// The buttons under each step, at the trailing edge.
class OnboardingFooter final : public QWidget {
public:
    OnboardingFooter(OnboardingContext& context, QWidget* parent = nullptr);
    ~OnboardingFooter() override;

    // What Return presses: the main button, or "Done".
    QPushButton* defaultButton() const { return main_; }

private:
    void refresh();
    OnboardingContext& context_;
    QLabel* remark_;
    QPushButton* skip_;
    QPushButton* open_;
    QPushButton* main_;
    ViewBinding<OnboardingViewModel> binding_;
};

// The welcome window's content: progress dots, the current step's view and the footer. It
// tells the model when the window is shown and closed; closing it stops a running practice.
class OnboardingView final : public QWidget {
public:
    OnboardingView(OnboardingContext& context, QWidget* parent = nullptr);
    ~OnboardingView() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void showStep(OnboardingFlow::Step step);
    // Puts the focus on the shown step's title (or, without one, its first control).
    void focusTitle();
    QWidget* makeStepView(OnboardingFlow::Step step);

    OnboardingContext& context_;
    OnboardingProgressDots* dots_;
    QWidget* stage_;
    QWidget* stepView_ = nullptr;
    OnboardingFlow::Step shownStep_ = OnboardingFlow::Step::welcome;
    OnboardingFooter* footer_;
    ViewBinding<OnboardingViewModel> binding_;
};

}  // namespace vandrel
