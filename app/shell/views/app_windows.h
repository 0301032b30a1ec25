#pragma once

// The application's Qt windows: the main and welcome windows, and the X11 hints that keep an
// application living in the tray out of the task bar.

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

#include "app/shell/window_manager.h"
#include "platform/settings/settings_store.h"

class QWidget;

namespace vandrel {

// What the main window's menu bar calls; the welcome window's Ctrl+Q calls `quit` too.
struct MainWindowCommands {
    std::function<void()> addFiles;
    std::function<void()> settings;
    std::function<void()> quit;
    std::function<void(Tool)> openTool;
};

// A window's size and place that keep it, frame included, wholly on a screen's
// available geometry (without panels and docks).
struct ScreenFit {
    QSize size;            // the window's own, without the frame
    QSize minimum;         // never more than fits
    QPoint framePosition;  // the frame's top-left corner
    bool operator==(const ScreenFit&) const = default;
};

// The window at `wanted` size and at least `minimum`, each cut to what fits on
// `available` with the window manager's `frame` around it; centred there, or
// at `kept` (a frame position from an earlier run) moved as little as it takes.
ScreenFit fitOnScreen(const QRect& available, const QSize& wanted, const QSize& minimum, const QMargins& frame,
                      std::optional<QPoint> kept = std::nullopt);

// Gives `window` the `wanted` size, as far as it fits its screen's available geometry with the
// window manager's frame, centred there; and fits it again once the window manager has framed it,
// each time it shows, when the real frame would leave part of it off screen. Its least size is its
// layout's, cut to what fits.
void keepOnScreen(QWidget* window, QSize wanted);

// Makes the main window ("Vandrel", 960 × 620, its place kept in the settings
// under "main") and the welcome window ("Welcome to Vandrel", 560 × 480). A
// screen too small for them (a small laptop, a large scale factor) gets them
// smaller, their content scrolling, and never partly off screen.
class QtWindowFactory final : public WindowFactory {
public:
    QtWindowFactory(SettingsStore& settings, MainWindowCommands commands);
    std::unique_ptr<AppWindow> make(WindowKind kind, std::function<void()> onClosing) override;

    // Content for each kind, given by the screens as they land; an empty page before.
    std::function<QWidget*()> mainContent;
    std::function<QWidget*()> onboardingContent;
    // Asked when the user closes a window: true minimises it instead (the last window with no tray to come back by).
    std::function<bool()> minimisesOnClose;

private:
    SettingsStore& settings_;
    MainWindowCommands commands_;
};

// On X11 an application kept to its tray keeps its windows out of the task bar and the
// window switcher (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER); elsewhere the
// presence is only remembered.
class QtTaskbarPresencePort final : public TaskbarPresencePort {
public:
    TaskbarPresence current() const override { return presence_; }
    void set(TaskbarPresence presence) override;
    // Applies the presence to a window about to be shown or already shown.
    void apply(QWidget* window) const;

private:
    TaskbarPresence presence_ = TaskbarPresence::trayOnly;
};

QtTaskbarPresencePort& taskbarPresencePort();

// Whether one of Vandrel's windows has the keyboard focus now.
bool isApplicationActive();

}  // namespace vandrel
