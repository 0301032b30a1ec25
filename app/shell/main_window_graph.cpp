#include "app/shell/main_window_graph.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/main_window/open_folder_memory.h"
#include "app/main_window/views/presets_menu.h"
#include "app/main_window/views/tool_screen.h"
#include "design/display_following.h"
#include "core/file_format.h"
#include "core/file_name.h"
#include "platform/file_panels/qt_file_panels.h"
#include "platform/settings/settings_store.h"

namespace vandrel {

namespace {

// A folder the save panels remember, kept in the settings so that it outlives the run: the program
// starts again at every login, and a person who keeps files in one place expects the panels to
// open there the next day too, as the desktop's own panels do. The folders files were last added
// from are remembered apart (OpenFolderMemory).
class FolderMemory {
public:
    FolderMemory(SettingsStore& store, std::string_view key) : store_(store), key_(key) {}

    // The remembered folder while it still is one, else `fallback`.
    std::optional<FilePanelsPort::Path> startIn(std::optional<FilePanelsPort::Path> fallback) const {
        std::optional<FilePanelsPort::Path> folder = storedFolder(store_, key_);
        return folder ? folder : fallback;
    }

    void remember(const FilePanelsPort::Path& folder) { store_.set(key_, SettingsData{folder.string()}); }

private:
    SettingsStore& store_;
    std::string key_;
};

// The open panel's types: "image/*" stands for every picture format the engines tell apart, each
// listed once with the extensions the engines read it by.
std::vector<QStringList> panelTypes(const std::vector<std::string>& mimeTypes) {
    std::vector<FileFormat> formats;
    for (const std::string& type : mimeTypes) {
        if (type == imageTypes) {
            for (FileFormat format : CaseList<FileFormat>::cases) {
                if (isImage(format)) formats.push_back(format);
            }
        } else if (type == pdfType) {
            formats.push_back(FileFormat::pdf);
        }
    }
    std::vector<QStringList> types;
    for (FileFormat format : formats) {
        QStringList extensions;
        for (std::string_view extension : extensionsOf(format)) {
            extensions << QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
        }
        if (!extensions.isEmpty() && std::find(types.begin(), types.end(), extensions) == types.end()) {
            types.push_back(std::move(extensions));
        }
    }
    return types;
}

// Where a panel opens before any file of its kinds was added: a panel for PDFs alone in the
// documents folder, where PDFs are kept; any other where the panels open by default (none).
std::optional<FilePanelsPort::Path> defaultOpenFolder(const OpenFolderMemory::Kinds& kinds) {
    if (!kinds || *kinds != std::vector<std::string>{std::string(pdfType)}) return std::nullopt;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QFileInfo(documents).isDir()) return std::nullopt;
    return FilePanelsPort::Path(documents.toStdString());
}

}  // namespace

std::optional<std::filesystem::path> rememberedSaveFolder(SettingsStore& settings) {
    return FolderMemory(settings, "lastSaveFolder").startIn(std::nullopt);
}

FilePanelsPort qtFilePanels(SettingsStore& settings) {
    auto memory = std::make_shared<FolderMemory>(settings, "lastSaveFolder");
    auto openMemory = std::make_shared<OpenFolderMemory>(settings);
    return FilePanelsPort{
        .chooseFiles =
            [openMemory](std::optional<std::vector<std::string>> types, std::vector<std::string> folderKinds,
                         std::string message, FilePanelsPort::FilesAnswer answer) {
                std::optional<std::vector<QStringList>> listed;
                OpenFolderMemory::Kinds kinds;
                if (types) {
                    listed = panelTypes(*types);
                    kinds = std::move(folderKinds);
                }
                std::optional<FilePanelsPort::Path> start = openMemory->startFor(kinds);
                if (!start) start = defaultOpenFolder(kinds);
                chooseFiles(start, std::move(listed), QString::fromStdString(message),
                            [openMemory, kinds, answer = std::move(answer)](std::vector<FilePanelsPort::Path> files) {
                                openMemory->remember(files, kinds);
                                answer(std::move(files));
                            });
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
            [memory](std::optional<FilePanelsPort::Path> start, FilePanelsPort::NameIn suggestedName,
                     FilePanelsPort::PlaceAnswer answer) {
                const FilePanelsPort::Path folder = memory->startIn(std::move(start))
                                                        .value_or(QDir::homePath().toStdString());
                chooseSaveLocation(folder, QString::fromStdString(suggestedName(folder)),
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
      main(workbench, tools) {
    pages.toolScreen = [this](Tool tool) -> QWidget* {
        return followingDisplayPreferences(new ToolScreen(this->tools, tool));
    };
    pages.presetsMenu = [](WorkbenchViewModel& bar, std::function<void()> manage) -> QWidget* {
        return new PresetsMenu(bar, std::move(manage));
    };
}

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
