#include "app/main_window/main_window_model.h"

#include <utility>

namespace vandrel {

MainWindowModel::MainWindowModel(WorkbenchViewModel& workbench, ToolsModel& tools)
    : workbench_(workbench), tools_(tools) {}

void MainWindowModel::addFiles() {
    const Tool* selected = std::get_if<Tool>(&selection_.value);
    const Tool target = selected != nullptr ? *selected : Tool::fixFiles;
    setSelection(MainSection::tool(target));
    if (target != Tool::fixFiles) return tools_.chooseFiles(target);
    workbench_.chooseFiles();
}

bool MainWindowModel::hasUnsavedResult() const {
    const BarViewModel& bar = workbench_.bar();
    if (bar.hasReadyResult()) {
        if (!bar.readyResult()) return true;
        if (!workbench_.ledger().isDelivered()) return true;
    }
    return tools_.hasResults();
}

}  // namespace vandrel
