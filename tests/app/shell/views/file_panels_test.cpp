// The file panels as the object graph hands them to the main window's models:
// Qt's real file dialog, offscreen, over real folders.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/shell/app_environment.h"
#include "app/shell/main_window_graph.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/json_settings_store.h"
#include "tests/support/private_home.h"
#include "tests/support/qt_application.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// The names the dialog's file list shows in `folder`, once it has read it.
std::set<std::string> listedNames(QFileDialog& dialog, const fs::path& folder) {
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (list == nullptr) {
        ADD_FAILURE() << "the dialog has no file list";
        return {};
    }
    dialog.setDirectory(QString::fromStdString(folder.string()));
    auto* files = qobject_cast<QFileSystemModel*>(dialog.findChild<QFileSystemModel*>());
    // Qt reads the folder on a thread of its own: wait for the list to show entries and then to
    // stay the same for a while, however busy the machine is.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    Clock::time_point lastChange = Clock::now();
    std::set<std::string> names;
    while (Clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        const QModelIndex root = list->rootIndex();
        if (files != nullptr && files->canFetchMore(root)) files->fetchMore(root);
        std::set<std::string> shown;
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            const QModelIndex index = list->model()->index(row, 0, root);
            if (!list->isRowHidden(row)) shown.insert(index.data().toString().toStdString());
        }
        if (shown != names) {
            names = std::move(shown);
            lastChange = Clock::now();
        }
        if (!names.empty() && Clock::now() - lastChange > std::chrono::milliseconds(400)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return names;
}

class FilePanelsTest : public ::testing::Test {
protected:
    FilePanelsTest() {
        for (const char* name : {"beach.jpg", "SCAN.JPG", "logo.png", "portrait.heic", "report.pdf", "notes.txt"}) {
            std::ofstream(folder_ / name) << "x";
        }
        settings_.releaseWrites();
    }
    ~FilePanelsTest() override {
        while (QFileDialog* dialog = openDialog()) dialog->reject();
        QApplication::processEvents();
    }

    std::unique_ptr<AppEnvironment> makeEnvironment() {
        return std::make_unique<AppEnvironment>(executor_, settings_,
                                                AppEnvironment::Options{.readyFolder = home_.path() / "ready",
                                                                        .socketPath = home_.path() / "bridge.sock",
                                                                        .appVersion = "1.0",
                                                                        .requestQuit = [] {},
                                                                        .peerCheck = [](int) { return true; }});
    }

    QApplication& app_ = testing::application();
    testing::PrivateHome home_;
    fs::path folder_ = [this] {
        const fs::path made = home_.path() / "Pictures";
        fs::create_directories(made);
        return made;
    }();
    JsonSettingsStore settings_{home_.path() / "config" / "Vandrel" / "settings.json"};
    MainExecutor executor_;
};

// Each tool asks for its own kinds of file; the real dialog then lists exactly those, whatever the
// case of the extension, and offers "All supported files" first.
TEST_F(FilePanelsTest, ChoosersListThePicturesAndPDFsEachToolReads) {
    const std::set<std::string> picturesAndPDFs = {"beach.jpg", "SCAN.JPG", "logo.png", "portrait.heic", "report.pdf"};
    const std::set<std::string> pictures = {"beach.jpg", "SCAN.JPG", "logo.png", "portrait.heic"};
    struct Case {
        Tool tool;
        std::set<std::string> listed;
    };
    const std::vector<Case> cases = {
        {Tool::fixFiles, picturesAndPDFs}, {Tool::compress, picturesAndPDFs}, {Tool::pdfTools, picturesAndPDFs},
        {Tool::convert, pictures},         {Tool::resize, pictures},
    };
    auto environment = makeEnvironment();
    MainWindowGraph& graph = environment->mainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.tool)));
        graph.main.setSelection(MainSection::tool(c.tool));
        graph.main.addFiles();
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(listedNames(*dialog, folder_), c.listed);
        const QStringList filters = dialog->nameFilters();
        ASSERT_FALSE(filters.isEmpty());
        EXPECT_TRUE(filters.front().startsWith(QStringLiteral("All supported files (")))
            << filters.front().toStdString();
        for (const char* glob : {"*.jpg", "*.jpeg", "*.png", "*.heic", "*.webp", "*.tiff"}) {
            EXPECT_TRUE(filters.front().contains(QString::fromLatin1(glob))) << glob;
        }
        EXPECT_EQ(filters.front().contains(QStringLiteral("*.pdf")), c.listed.contains("report.pdf"));
        // Icons and editors' layered files are pictures the engines cannot read.
        EXPECT_FALSE(filters.front().contains(QStringLiteral("*.ico")));
        EXPECT_FALSE(filters.front().contains(QStringLiteral("*.psd")));
        const bool namesJPEG = std::any_of(filters.begin() + 1, filters.end(), [](const QString& filter) {
            return filter.contains(QStringLiteral("*.jpg")) && !filter.contains(QStringLiteral("*.png"));
        });
        EXPECT_TRUE(namesJPEG) << "each type has its own entry after the first";
        auto* shown = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->itemText(0), QStringLiteral("All supported files"));
        EXPECT_EQ(shown->currentIndex(), 0);
        if (c.tool == Tool::fixFiles) {
            dialog->resize(900, 560);
            const fs::path artifacts = fs::path(VANDREL_BINARY_DIR) / "test-artifacts";
            fs::create_directories(artifacts);
            EXPECT_TRUE(dialog->grab().save(QString::fromStdString((artifacts / "file_chooser_types.png").string())));
        }
        dialog->reject();
        QApplication::processEvents();
    }
}

// The save panels open in the folder last saved into, also after a restart, else in the original's
// folder, never in the process's working folder; the name field holds the original's name.
TEST_F(FilePanelsTest, SavePanelsOpenWhereTheLastSaveWentElseBesideTheOriginal) {
    const fs::path elsewhere = home_.path() / "Uploads";
    fs::create_directories(elsewhere);
    std::optional<fs::path> saved;
    auto shownFolder = [](QFileDialog& dialog) { return fs::path(dialog.directory().absolutePath().toStdString()); };

    FilePanelsPort panels = qtFilePanels(settings_);
    panels.chooseSaveLocation(folder_, "beach.jpg", [&](std::optional<fs::path> file) { saved = file; });
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownFolder(*dialog), folder_);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("beach.jpg"));
    dialog->selectFile(QString::fromStdString((elsewhere / "beach fixed.jpg").string()));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog keeps its own accept() protected
    QApplication::processEvents();
    EXPECT_EQ(saved, elsewhere / "beach fixed.jpg");

    // Several files go into a folder: the folder panel opens there too.
    panels.chooseSaveFolder(folder_, [](std::optional<fs::path>) {});
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownFolder(*dialog), elsewhere);
    dialog->reject();
    QApplication::processEvents();

    // Started again over the same settings file.
    settings_.flush();
    JsonSettingsStore again(home_.path() / "config" / "Vandrel" / "settings.json");
    FilePanelsPort restarted = qtFilePanels(again);
    restarted.chooseSaveLocation(folder_, "logo.png", [](std::optional<fs::path>) {});
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownFolder(*dialog), elsewhere);
    dialog->reject();
    QApplication::processEvents();

    // A remembered folder that has gone gives way to the original's.
    fs::remove_all(elsewhere);
    restarted.chooseSaveLocation(folder_, "logo.png", [](std::optional<fs::path>) {});
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownFolder(*dialog), folder_);
    dialog->reject();
    QApplication::processEvents();
}

TEST_F(FilePanelsTest, SavePanelWithNothingToGoOnOpensInTheHomeFolder) {
    const fs::path working = fs::current_path();
    FilePanelsPort panels = qtFilePanels(settings_);
    panels.chooseSaveLocation(std::nullopt, "beach.jpg", [](std::optional<fs::path>) {});
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), home_.path());
    EXPECT_NE(home_.path(), working);
    dialog->reject();
    QApplication::processEvents();
}

}  // namespace
}  // namespace vandrel
