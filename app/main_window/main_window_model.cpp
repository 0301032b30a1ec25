#include "app/main_window/main_window_model.h"

#include <utility>

namespace vandrel {

MainWindowModel::MainWindowModel(WorkbenchViewModel& workbench, ToolsModel& tools, FilePanelsPort panels)
    : workbench_(workbench), tools_(tools), panels_(std::move(panels)) {}

void MainWindowModel::addFiles() {
    const Tool* selected = std::get_if<Tool>(&selection_.value);
    const Tool target = selected != nullptr ? *selected : Tool::fixFiles;
    setSelection(MainSection::tool(target));
    if (target != Tool::fixFiles) return tools_.chooseFiles(target);
    if (!panels_.chooseFiles) return;
    ToolsModel::ChooseRequest request = ToolsModel::chooseRequest(Tool::fixFiles);
    std::weak_ptr<MainWindowModel*> weak = self_;
    panels_.chooseFiles(std::move(request.types), std::move(request.message),
                        [weak](std::vector<std::filesystem::path> urls) {
                            if (const auto self = weak.lock()) (*self)->workbench_.add(urls);
                        });
}

bool MainWindowModel::hasUnsavedResult() const {
    const BarViewModel& bar = workbench_.bar();
    if (bar.hasReadyResult()) {
        if (workbench_.stamp() != bar.revision()) return true;
        if (!workbench_.ledger().isDelivered()) return true;
    }
    return tools_.hasResults();
}

}  // namespace vandrel
