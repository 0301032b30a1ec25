#include "app/onboarding/views/try_it_step_view.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "app/onboarding/onboarding_view_model.h"
#include "app/onboarding/views/onboarding_step_header.h"
#include "app/onboarding/views/practice_field.h"
#include "design/tokens.h"
#include "app/onboarding/views/onboarding_view_texts.h"

namespace vandrel {

TryItStepView::TryItStepView(OnboardingContext& context, QWidget* parent)
    : QWidget(parent), context_(context), binding_(context.model, this, [this] { refresh(); }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::page);
    column->addWidget(
        new OnboardingStepHeader(onboardingViewTexts::tryItTitle(), onboardingViewTexts::tryItMessage(), this));
    field_ = new PracticeField(this);
    field_->setObjectName("practiceField");
    // It takes the focus only to have its outcome read, or by a click: Tab passes over it.
    field_->setFocusPolicy(Qt::ClickFocus);
    column->addWidget(field_);
    note_ = new NoteLabel({}, "info.circle", this);
    note_->setObjectName("practiceNote");
    column->addWidget(note_);
    column->addStretch(1);
    refresh();
}

TryItStepView::~TryItStepView() = default;

void TryItStepView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    context_.model.practiceDialog().makePanel();
}

void TryItStepView::refresh() {
    using Kind = OnboardingViewModel::PracticeState::Kind;
    const OnboardingViewModel::PracticeState& practice = context_.model.practice();
    const bool outcomeArrives = (practice.kind == Kind::accepted || practice.kind == Kind::notAccepted) &&
                                !(field_->state() == practice);
    field_->setState(practice);
    // The practice's outcome is read where the focus goes: onto the field that shows it, which a
    // screen reader reads with its state as the panel closes.
    if (outcomeArrives) field_->setFocus(Qt::OtherFocusReason);
    const bool hasNote = practice.kind == OnboardingViewModel::PracticeState::Kind::note;
    note_->setText(hasNote ? QString::fromStdString(practice.text) : QString());
    note_->setVisible(hasNote);
}

}  // namespace vandrel
