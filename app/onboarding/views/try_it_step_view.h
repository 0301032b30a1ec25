#pragma once

// The welcome window's practice step, where the user tries an upload on a pretend form.

#include <cstdint>

#include <QWidget>

#include "app/onboarding/views/onboarding_context.h"
#include "app/onboarding/views/onboarding_view_support.h"
#include "design/widgets/view_binding.h"

namespace vandrel {

class PracticeField;

// The fifth step: the pretend form's field showing the practice's progress, and the note of a
// practice that could not run. Coming on screen readies the practice panel and the sample.
class TryItStepView final : public QWidget {
public:
    TryItStepView(OnboardingContext& context, QWidget* parent = nullptr);
    ~TryItStepView() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    OnboardingContext& context_;
    PracticeField* field_;
    NoteLabel* note_;
    ViewBinding<OnboardingViewModel> binding_;
};

}  // namespace vandrel
