#include "app/shell/main_window_graph.h"

#include <QStringList>

#include "platform/file_panels/qt_file_panels.h"

namespace vandrel {

FilePanelsPort qtFilePanels() {
    return FilePanelsPort{
        .chooseFiles =
            [](std::optional<std::vector<std::string>> types, std::string message, FilePanelsPort::FilesAnswer answer) {
                std::optional<QStringList> mimeTypes;
                if (types) {
                    mimeTypes.emplace();
                    for (const std::string& type : *types) mimeTypes->append(QString::fromStdString(type));
                }
                chooseFiles(std::move(mimeTypes), QString::fromStdString(message), std::move(answer));
            },
        .chooseSaveFolder =
            [](std::optional<FilePanelsPort::Path> start, FilePanelsPort::PlaceAnswer answer) {
                chooseSaveFolder(std::move(start), std::move(answer));
            },
        .chooseSaveLocation =
            [](std::string suggestedName, FilePanelsPort::PlaceAnswer answer) {
                chooseSaveLocation(QString::fromStdString(suggestedName), std::move(answer));
            },
    };
}

MainWindowGraph::MainWindowGraph(Executor& executor, std::shared_ptr<const PreviewRendering> renderer,
                                 SettingsStore& settings)
    : presets(PresetStore::atDefaultLocation()),
      workbench(executor, renderer, &presets, qtFilePanels(), clipboard),
      tools(executor, renderer, settings, qtFilePanels(), clipboard),
      main(workbench, tools) {}

QWidget* MainWindowGraph::makeContent() { return new MainWindowView(main, pages); }

AppCoordinator::Hooks MainWindowGraph::coordinatorHooks() {
    return AppCoordinator::Hooks{
        .selectSection = [this](MainSection section) { main.setSelection(section); },
        .addFiles = [this] { main.addFiles(); },
        .openFiles =
            [this](std::vector<std::string> files) {
                std::vector<std::filesystem::path> paths(files.begin(), files.end());
                workbench.add(paths);
            },
    };
}

}  // namespace vandrel
