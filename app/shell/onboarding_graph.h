#pragma once

// The onboarding's part of the object graph: the practice upload, built beside the upload dialog
// it is wired with, and later the welcome window's model and what its views are handed.

#include <filesystem>
#include <functional>
#include <memory>

#include "app/onboarding/onboarding_view_model.h"
#include "app/onboarding/practice_dialog_controller.h"
#include "app/onboarding/views/onboarding_context.h"
#include "bar/model/bar_view_model.h"
#include "platform/async/subscription.h"

namespace vandrel {

class AppCoordinator;
class AutostartEntry;
class DesktopSession;
class GeneratedSamplePhoto;
class QtWindowFactory;
class UploadDialogController;

// The practice upload on a bar of its own, with the sample photo it offers.
struct PracticeGraph {
    PracticeGraph(Executor& executor, std::shared_ptr<const PreviewRendering> renderer,
                  const std::filesystem::path& readyFolder);
    PracticeGraph(const PracticeGraph&) = delete;
    PracticeGraph& operator=(const PracticeGraph&) = delete;

    // Wires the practice and the browser's upload dialog both ways: a practice is refused while a
    // browser upload is open, and a browser upload ends a running practice just before its panel shows.
    void wireWith(UploadDialogController& uploadDialog);

    BarViewModel bar;
    std::shared_ptr<GeneratedSamplePhoto> samplePhoto;
    PracticeDialogController dialog;
};

// The welcome window's model, and the content the window factory makes over it.
struct OnboardingGraph {
    // The shell's objects the welcome window reads and calls.
    struct Shell {
        Executor& executor;
        Preferences& preferences;
        AccessibilityAccess& accessibility;
        BrowserStatus& browsers;
        DesktopSession& session;
        AppCoordinator& coordinator;
        QtWindowFactory& windowFactory;
        const AutostartEntry& autostart;
    };

    OnboardingGraph(Shell shell, PracticeGraph& practice);
    // The welcome window's views go before the model they observe.
    ~OnboardingGraph();
    OnboardingGraph(const OnboardingGraph&) = delete;
    OnboardingGraph& operator=(const OnboardingGraph&) = delete;

    OnboardingViewModel model;
    OnboardingContext context;

private:
    QtWindowFactory& windowFactory_;
    Subscription displayObservation_;
    std::function<void()> dropViews_;
};

}  // namespace vandrel
