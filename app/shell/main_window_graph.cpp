#include "app/shell/main_window_graph.h"

#include <QStringList>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/file_panels/qt_file_panels.h"
#include "platform/settings/settings_store.h"

namespace vandrel {

namespace {

// The folder the user last saved into, kept in the settings so that it outlives the run: the
// program starts again at every login, and a person who keeps fixed files in one place expects
// the save panels to open there the next day too, as the desktop's own save panels do.
class SaveFolderMemory {
public:
    explicit SaveFolderMemory(SettingsStore& store) : store_(store) {}

    // The remembered folder while it still is one, else `fallback`.
    std::optional<FilePanelsPort::Path> startIn(std::optional<FilePanelsPort::Path> fallback) const {
        const std::optional<SettingsData> stored = store_.data(key);
        if (!stored || stored->bytes.empty()) return fallback;
        const FilePanelsPort::Path folder(stored->bytes);
        std::error_code error;
        if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error)) return fallback;
        return folder;
    }

    void remember(const FilePanelsPort::Path& folder) { store_.set(std::string(key), SettingsData{folder.string()}); }

private:
    static constexpr std::string_view key = "lastSaveFolder";
    SettingsStore& store_;
};

}  // namespace

FilePanelsPort qtFilePanels(SettingsStore& settings) {
    auto memory = std::make_shared<SaveFolderMemory>(settings);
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
            [memory](std::optional<FilePanelsPort::Path> start, FilePanelsPort::PlaceAnswer answer) {
                chooseSaveFolder(memory->startIn(std::move(start)),
                                 [memory, answer = std::move(answer)](std::optional<FilePanelsPort::Path> folder) {
                                     if (folder) memory->remember(*folder);
                                     answer(std::move(folder));
                                 });
            },
        .chooseSaveLocation =
            [memory](std::optional<FilePanelsPort::Path> start, std::string suggestedName,
                     FilePanelsPort::PlaceAnswer answer) {
                chooseSaveLocation(memory->startIn(std::move(start)), QString::fromStdString(suggestedName),
                                   [memory, answer = std::move(answer)](std::optional<FilePanelsPort::Path> file) {
                                       if (file) memory->remember(file->parent_path());
                                       answer(std::move(file));
                                   });
            },
    };
}

MainWindowGraph::MainWindowGraph(Executor& executor, std::shared_ptr<const PreviewRendering> renderer,
                                 SettingsStore& settings)
    : presets(PresetStore::atDefaultLocation()),
      workbench(executor, renderer, &presets, qtFilePanels(settings), clipboard),
      tools(executor, renderer, settings, qtFilePanels(settings), clipboard),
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
