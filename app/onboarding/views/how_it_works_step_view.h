#pragma once

// The welcome window's how-it-works step: a heading over an animated scene on each of its pages.

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QIcon>
#include <QWidget>

#include "app/onboarding/views/how_it_works_scenes.h"
#include "platform/async/lifetime.h"

class QLabel;
class QVariantAnimation;

namespace vandrel {

class Executor;
class OnboardingStepHeader;

// The picture of one how-it-works page: the page's scene on a rounded panel, stepped through
// its stages by a chain of delayed posts on the main executor for as long as it is shown. With
// reduce motion it stands still on the finished picture. One element for assistive technology.
class HowItWorksIllustration final : public QWidget {
public:
    HowItWorksIllustration(Executor& executor, int page, bool showsTrayIcon, bool reduceMotion, QIcon trayArtwork,
                           QWidget* parent = nullptr);
    ~HowItWorksIllustration() override;

    // Either change restarts the loop from stage 0.
    void setShowsTrayIcon(bool shows);
    void setReduceMotion(bool reduce);

    int stage() const { return stage_; }
    int shownStage() const;
    bool isTimerRunning() const { return timer_.has_value(); }
    // The picture being drawn now (mid-change while a stage change animates).
    scenes::Layout currentLayout() const;
    scenes::Layout layoutFor(int stage) const;
    static QString accessibleLabel(int page, bool showsTrayIcon);

    QSize sizeHint() const override { return {470, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restart();
    void stop();
    void scheduleStep(std::size_t index);
    void showStage(int stage, bool animated);

    Executor& executor_;
    int page_;
    bool showsTrayIcon_;
    bool reduceMotion_;
    QIcon trayArtwork_;
    int stage_ = 0;
    std::optional<Lifetime> timer_;  // the pending post's own: ends with the view and with every newer post
    scenes::Layout from_;
    scenes::Layout to_;
    QElapsedTimer changeClock_;
    QVariantAnimation* animation_ = nullptr;
};

// The second welcome step: the page's heading, its illustration and, on page 1, a footnote. A
// page change cross-fades the old heading and picture into the new.
class HowItWorksStepView final : public QWidget {
public:
    HowItWorksStepView(Executor& executor, int page, bool showsTrayIcon, bool reduceMotion, QIcon trayArtwork,
                       QWidget* parent = nullptr);

    void setPage(int page);
    void setShowsTrayIcon(bool shows);

    static QString title(int page, bool showsTrayIcon);
    static QString message(int page);

private:
    // Each page has a title of its own, so that its turn is heard.
    void rebuildHeader();
    void rebuildIllustration();

    Executor& executor_;
    int page_;
    bool showsTrayIcon_;
    bool reduceMotion_;
    QIcon trayArtwork_;
    OnboardingStepHeader* header_;
    HowItWorksIllustration* illustration_ = nullptr;
    QLabel* footnote_;
};

}  // namespace vandrel
