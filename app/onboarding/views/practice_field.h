#pragma once

// The pretend form field of the welcome window's practice step, which shows how the practice
// upload is going.

#include <QLocale>
#include <QWidget>

#include "app/onboarding/onboarding_view_model.h"

class QLabel;

namespace vandrel {

// The practice step's pretend form field: its label, then a file box whose icon, title and
// detail follow the practice state. For assistive technology it is one element.
class PracticeField final : public QWidget {
    Q_OBJECT
public:
    explicit PracticeField(QWidget* parent = nullptr);

    void setState(const OnboardingViewModel::PracticeState& state);
    const OnboardingViewModel::PracticeState& state() const { return state_; }

    QString symbolName() const { return QString::fromStdString(symbol_); }

    // "48.2 KB": the bytes in thousands, one fraction digit, in the user's locale.
    static QString kilobytes(std::int64_t bytes, const QLocale& locale);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Box;
    OnboardingViewModel::PracticeState state_{};
    std::string symbol_;
    Box* box_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
};

}  // namespace vandrel
