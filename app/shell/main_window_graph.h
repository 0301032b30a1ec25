#pragma once

// The main window's part of the application's object graph, and the Qt file panels its models use.

#include <memory>

#include "app/main_window/main_window_model.h"
#include "app/main_window/views/main_window_view.h"
#include "app/main_window/tools_model.h"
#include "app/main_window/workbench_view_model.h"
#include "app/shell/window_manager.h"
#include "platform/clipboard/qt_clipboard.h"
#include "tools/preset_library.h"

class QWidget;

namespace vandrel {

class Executor;
class SettingsStore;

// The main window's part of the object graph: the presets library, the Fix
// files workbench (with its own bar), the five tool batches and the window's
// model, over the desktop's file panels and clipboard. `pages` says where the
// tool screens, the settings pages and the presets menu come from (the settings
// pages are the object graph's to give); it is read each time a main window is made.
struct MainWindowGraph {
    MainWindowGraph(Executor& executor, std::shared_ptr<const PreviewRendering> renderer, SettingsStore& settings);
    MainWindowGraph(const MainWindowGraph&) = delete;
    MainWindowGraph& operator=(const MainWindowGraph&) = delete;

    // The main window's content over these models.
    QWidget* makeContent();
    // What the shell's commands reach: the selection, Add Files… and opened files.
    AppCoordinator::Hooks coordinatorHooks();

    QtClipboard clipboard;
    PresetLibrary presets;
    WorkbenchViewModel workbench;
    ToolsModel tools;
    MainWindowModel main;
    MainWindowView::Pages pages;
};

// The desktop's file panels (Qt's dialogs, never application-modal) in the
// form the main window's models ask for them. The save panels open in the
// folder last saved into, kept in `settings` across runs, while it exists.
FilePanelsPort qtFilePanels(SettingsStore& settings);

// The folder last saved into, kept in `settings`, while it still is one.
std::optional<std::filesystem::path> rememberedSaveFolder(SettingsStore& settings);

}  // namespace vandrel
