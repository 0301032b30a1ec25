#pragma once

// What the welcome window's views are handed besides their model: the shell's objects they read
// and call.

#include <functional>

#include <QIcon>

#include "design/display_preferences.h"

namespace vandrel {

class Executor;
class OnboardingViewModel;

// What the welcome window's views read and call besides their model.
struct OnboardingContext {
    OnboardingViewModel& model;
    Executor& executor;
    // The tray icon as the shell applies it: switched on, and a tray to show it in.
    std::function<bool()> showsTrayIcon;
    // The desktop's accessibility settings: whether we know its program, and opening it.
    std::function<bool()> canOpenAccessibilitySettings;
    std::function<void()> openAccessibilitySettings;
    // Starts making the practice's sample photo ahead of need.
    std::function<void()> prepareSample;
    QIcon trayArtwork;
    DisplayPreferences display;
};

}  // namespace vandrel
