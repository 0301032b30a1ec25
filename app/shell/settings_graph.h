#pragma once

// The settings' part of the object graph: the settings' model over the desktop, and what the
// settings pages are made with.

#include "app/settings/app_catalogue.h"
#include "app/settings/settings_view_model.h"
#include "app/settings/views/settings_section_view.h"

class QWidget;

namespace vandrel {

class AutostartEntry;
class Clipboard;
class DesktopSession;
class PresetLibrary;

// The installed apps the Apps page lists, the settings' model over the desktop (the autostart
// entry, the clipboard, announcements, the "Choose an app" panel, the file manager) and the
// models the pages are made over. The pages' refresh of the browsers is wired by the graph.
struct SettingsGraph {
    // The shell's objects the settings read and change.
    struct Shell {
        Executor& executor;
        Preferences& preferences;
        BrowserStatus& browsers;
        UpdateController& updates;
        AccessibilityAccess& accessibility;
        DesktopSession& session;
        Clipboard& clipboard;
        PresetLibrary& presets;
        const AutostartEntry& autostart;
    };

    explicit SettingsGraph(Shell shell);
    SettingsGraph(const SettingsGraph&) = delete;
    SettingsGraph& operator=(const SettingsGraph&) = delete;

    // The page of a tab for the main window's detail area, made anew on each call (no sheet or
    // rename carried over), owned by the caller.
    QWidget* makePage(SettingsTab tab) const;

    AppCatalogue catalogue;
    SettingsViewModel model;
    SettingsPageModels pages;
};

}  // namespace vandrel
