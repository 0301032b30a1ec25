#pragma once

// The title and message that head every step of the welcome window.

#include <QWidget>

class QLabel;

namespace vandrel {

// The heading of every welcome-window step: a title, then a message that wraps onto as many
// lines as it needs and pushes the rest of the step down.
class OnboardingStepHeader final : public QWidget {
public:
    OnboardingStepHeader(const QString& title, const QString& message, QWidget* parent = nullptr);

    void set(const QString& title, const QString& message);
    QLabel* title() const { return title_; }

    // The title of the step shown in `step`, if it has one: where the focus goes as the step
    // shows, so a screen reader reads it. It takes the focus only so, or by a click, never by Tab.
    static QLabel* titleOf(QWidget* step);

private:
    QLabel* title_;
    QLabel* message_;
};

}  // namespace vandrel
