/*
 * Builds the practice upload and the welcome window's model out of the shell's objects, and joins
 * them through small callbacks that read the current state when they are called. The window
 * factory gets a callback that makes a view over the shared context, and the views made are listed
 * so that they can be deleted while the model still exists. The shell's objects are held by
 * reference and have to outlive these callbacks.
 */
#include "app/shell/onboarding_graph.h"

#include <QPointer>
#include <vector>

#include "app/onboarding/sample/sample_photo.h"
#include "app/onboarding/views/onboarding_view.h"
#include "app/shell/upload_dialog_controller.h"
#include "app/shell/views/app_windows.h"
#include "app/shell/views/open_panel.h"
#include "app/shell/views/tray_icon.h"
#include "app/state/accessibility_access.h"
#include "app/state/autostart_entry.h"
#include "app/state/desktop_session.h"
#include "design/display_preferences.h"
#include "platform/async/wall_clock.h"
#include "platform/paths/paths.h"

namespace vandrel {

// The members are built in the order they are declared: the dialog comes last because it is handed
// the bar and the photo. Its panel callback makes a new panel at each call, over the same bar.
PracticeGraph::PracticeGraph(Executor& executor, std::shared_ptr<const PreviewRendering> renderer,
                             const std::filesystem::path& readyFolder)
    : bar(executor, std::move(renderer), BarSettings::standard()),
      samplePhoto(std::make_shared<GeneratedSamplePhoto>(executor)),
      dialog(
          bar, [this] { return makeOpenPanelWithBar(bar); }, samplePhoto, paths::appDataFolder() / "Practice",
          readyFolder) {}

void PracticeGraph::wireWith(UploadDialogController& uploadDialog) {
    // Each callback refers to the other object without owning it, so neither may be called once
    // that object is gone.
    dialog.setIsRealDialogOpen([&uploadDialog] { return uploadDialog.hasCurrent(); });
    uploadDialog.setWillPresent([this] { dialog.stopForRealUpload(); });
}

// `shell` ends with the constructor, but its fields are references: the captures bind to the
// objects behind them and stay valid afterwards. The context takes the model, so the model is
// built first.
OnboardingGraph::OnboardingGraph(Shell shell, PracticeGraph& practice)
    : model(
          shell.executor, [] { return systemWallClock().now(); }, practice.dialog, shell.browsers, shell.accessibility,
          shell.preferences,
          OnboardingViewModel::Services{
              .launchesAtLoginEnabled =
                  [&autostart = shell.autostart] { return autostart.status() == AutostartEntry::Status::enabled; },
              // A failure is logged by the login item; onboarding goes on without it.
              .setLaunchAtLogin = [&autostart = shell.autostart](bool on) { (void)autostart.setLaunchAtLogin(on); },
              .requestAccessibility = [&accessibility = shell.accessibility] { accessibility.request(); },
              .accessibilityRouteRuns = [&session = shell.session] { return session.dialogRouteRuns(); },
              .hasSupportedBrowsers = [&browsers = shell.browsers] { return !browsers.rows().empty(); },
              // Raises and activates the welcome window; a window manager may refuse the focus.
              .activate =
                  [&preferences = shell.preferences, &coordinator = shell.coordinator] {
                      // Once onboarding is finished, a late call does not bring the window back.
                      if (!preferences.didFinishOnboarding()) coordinator.showOnboarding();
                  },
              .finish = [&coordinator = shell.coordinator](bool openMain) { coordinator.finishOnboarding(openMain); },
          }),
      context(OnboardingContext{
          .model = model,
          .executor = shell.executor,
          // As the shell applies it: without a tray to show it in, there is no icon.
          .showsTrayIcon =
              [&preferences = shell.preferences] { return preferences.showsTrayIcon() && TrayIcon::hostAvailable(); },
          .canOpenAccessibilitySettings = [] { return accessibilitySettingsProgram().has_value(); },
          .openAccessibilitySettings = [] { (void)openAccessibilitySettings(); },
          .prepareSample = [sample = practice.samplePhoto] { sample->prepare(); },
          .trayArtwork = TrayIcon::icon(false),
          .display = currentDisplayPreferences(),
      }),
      windowFactory_(shell.windowFactory) {
    model.setSession(shell.session);
    // The context starts with the preferences read at construction; each change replaces them, so
    // a view made later starts from the current ones.
    displayObservation_ = observeDisplayPreferences(
        [this](DisplayPreferences preferences) { context.display = preferences; });
    // Shared by the two callbacks below. A view deleted elsewhere, by its parent for instance,
    // turns its entry null: with two views made and one already gone, dropping them deletes the
    // one left, and deleting null does nothing.
    auto views = std::make_shared<std::vector<QPointer<QWidget>>>();
    windowFactory_.onboardingContent = [this, views] {
        auto* view = new OnboardingView(context);
        views->emplace_back(view);
        return view;
    };
    dropViews_ = [views] {
        for (const QPointer<QWidget>& view : *views) delete view.data();
        views->clear();
    };
}

OnboardingGraph::~OnboardingGraph() {
    // Cleared first, so that no new view can be made over a context that is going away.
    windowFactory_.onboardingContent = nullptr;
    dropViews_();
}

}  // namespace vandrel
