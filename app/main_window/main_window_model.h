#pragma once

// The main window's model: which section shows, the toolbar's Add Files and the quit guard's
// question, over the Fix files workbench and the batch tools; testable without a display.

#include <memory>

#include "app/state/navigation.h"
#include "app/main_window/tools_model.h"
#include "app/main_window/workbench_view_model.h"
#include "platform/async/observer_list.h"

namespace vandrel {

// The properties MainWindowModel announces to its observers.
enum class MainWindowModelProperty { selection };

// The main window's model: the page models, the selected section (not kept
// between launches), the Add Files action of whatever page shows, and the quit
// guard's question. The settings pages' model comes with those pages.
class MainWindowModel : public Observable<MainWindowModelProperty> {
public:
    using Property = MainWindowModelProperty;

    MainWindowModel(WorkbenchViewModel& workbench, ToolsModel& tools);
    MainWindowModel(const MainWindowModel&) = delete;
    MainWindowModel& operator=(const MainWindowModel&) = delete;

    WorkbenchViewModel& workbench() const { return workbench_; }
    ToolsModel& tools() const { return tools_; }

    const MainSection& selection() const { return selection_; }
    void setSelection(MainSection section) { assign(selection_, section, Property::selection); }

    // Shows the selected tool (Fix files instead of a settings page) and asks
    // for files to add to it.
    void addFiles();
    // Quitting now would lose a result that was neither saved nor handed over.
    bool hasUnsavedResult() const;

private:
    WorkbenchViewModel& workbench_;
    ToolsModel& tools_;
    MainSection selection_ = MainSection::tool(Tool::fixFiles);
};

}  // namespace vandrel
