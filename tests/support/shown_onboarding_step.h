#pragma once

// The step the welcome window shows now, found the way the view names it rather than through a
// getter kept for tests.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QWidget>

namespace vandrel::testing {

// The one step view on the stage of `onboardingView`, as T; null when it shows another step.
// The step views declare no meta-object of their own, so the name finds them and the cast checks them.
template <class T>
T* shownOnboardingStep(const QWidget& onboardingView) {
    const auto* stage = onboardingView.findChild<QWidget*>(QStringLiteral("stepStage"));
    if (stage == nullptr) return nullptr;
    const QList<QWidget*> steps = stage->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^step\\d$")),
                                                                Qt::FindDirectChildrenOnly);
    return steps.size() == 1 ? dynamic_cast<T*>(steps.front()) : nullptr;
}

}  // namespace vandrel::testing
