#pragma once

// The sentences the welcome window's views build around their own texts, as
// whole patterns with Qt's %1 and %2.

#include <QCoreApplication>
#include <QString>

namespace vandrel::onboardingViewTexts {

// "Not quite. Try again, and leave Vandrel's suggestions on.": the practice
// field's state as read out, its title alone when there is no detail.
inline QString practiceDescription(const QString& title, const QString& detail) {
    if (detail.isEmpty()) return title;
    return QCoreApplication::translate("OnboardingViews", "%1. %2").arg(title, detail);
}

}  // namespace vandrel::onboardingViewTexts
