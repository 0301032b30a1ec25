#pragma once

// The application's windows by kind and whether it shows in the task bar, over interfaces that Qt
// implements in the program and tests implement by hand.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/navigation.h"
#include "app/state/preferences.h"
#include "platform/async/lifetime.h"

namespace vandrel {

class Executor;

enum class WindowKind { main, onboarding };
std::string_view rawValue(WindowKind kind);  // "main", "onboarding"

// One of the application's windows, as the window manager sees it.
class AppWindow {
public:
    virtual ~AppWindow() = default;
    // Shows the window, raises it and gives it the keyboard.
    virtual void present() = 0;
    // Asks the window to close; its close report follows.
    virtual void close() = 0;
};

// Makes the windows; `onClosing` is called when the window starts closing.
class WindowFactory {
public:
    virtual ~WindowFactory() = default;
    virtual std::unique_ptr<AppWindow> make(WindowKind kind, std::function<void()> onClosing) = 0;
};

// Whether the application's windows show in the task bar and window switcher, or it keeps to
// its tray icon.
enum class TaskbarPresence { shown, trayOnly };

class TaskbarPresencePort {
public:
    virtual ~TaskbarPresencePort() = default;
    virtual TaskbarPresence current() const = 0;
    virtual void set(TaskbarPresence presence) = 0;
};

// Keeps the open windows by kind and decides the taskbar presence: tray only
// while no window is open, else shown when the user wants a task-bar entry.
class WindowManager {
public:
    WindowManager(Executor& executor, Preferences& preferences, TaskbarPresencePort& taskbar);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    AppWindow* window(WindowKind kind) const;
    // Stores the window under its kind, replacing an earlier one; none removes the kind.
    void setWindow(std::unique_ptr<AppWindow> window, WindowKind kind);
    void close(WindowKind kind);
    void updateTaskbarPresence();
    // The window reports it is closing: it is forgotten, and the presence follows once
    // the close has returned to the event loop.
    void windowWillClose(const AppWindow* window);
    bool isEmpty() const { return windows_.empty(); }
    std::size_t count() const { return windows_.size(); }
    // Shows every open window, raised and active, as when the user opens the program again.
    void presentAll();

private:
    Executor& executor_;
    Preferences& preferences_;
    TaskbarPresencePort& taskbar_;
    std::map<WindowKind, std::unique_ptr<AppWindow>> windows_;
    Lifetime lifetime_;
};

// Opens the main and welcome windows, answers the commands that need a window,
// and handles files and links opened with the application.
class AppCoordinator {
public:
    struct Hooks {
        std::function<void(MainSection)> selectSection;           // the main window model's selection
        std::function<void()> addFiles;                           // the main window model's file chooser
        std::function<void(std::vector<std::string>)> openFiles;  // into Fix files
    };

    AppCoordinator(WindowManager& windows, Preferences& preferences, WindowFactory& factory);

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    void showMainOrOnboarding();
    void showMainWindow(std::optional<MainSection> section = std::nullopt);
    void showOnboarding();
    void addFiles();
    void openTool(Tool tool);
    // Files (paths or file: URLs) and links, in their order. Files given before onboarding is
    // finished wait for its end.
    void handleOpenedURLs(const std::vector<std::string>& items);
    // Closes the welcome window; Fix files opens when asked, or when files wait for it.
    void finishOnboarding(bool openMain);

private:
    void show(WindowKind kind);
    void openInFixFiles(std::vector<std::string> files);

    WindowManager& windows_;
    Preferences& preferences_;
    WindowFactory& factory_;
    Hooks hooks_;
    std::vector<std::string> filesAfterOnboarding_;
};

// A file given to the application: a path, or a file: URL's path; none for a link.
std::optional<std::string> openedFilePath(std::string_view item);

}  // namespace vandrel
