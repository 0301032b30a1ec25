// The file panels as the object graph hands them to the main window's models:
// Qt's real file dialog, offscreen, over real folders.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/main_window/hand_over.h"
#include "app/shell/app_environment.h"
#include "app/shell/main_window_graph.h"
#include "platform/async/manual_executor.h"
#include "platform/clipboard/recording_clipboard.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/json_settings_store.h"
#include "tests/support/looks.h"
#include "tests/support/private_home.h"
#include "tests/support/qt_application.h"
#include "tests/support/unusable_roots.h"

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

FilePanelsPort::NameIn plainName(std::string name) {
    return [name = std::move(name)](const fs::path&) { return name; };
}

fs::path shownFolder(const QFileDialog& dialog) { return fs::path(dialog.directory().absolutePath().toStdString()); }

// Checks that the open panel shows `folder`, then picks `choose` there or cancels it.
void answerPanelIn(const fs::path& folder, const std::optional<fs::path>& choose) {
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownFolder(*dialog), folder);
    if (choose) {
        dialog->selectFile(QString::fromStdString(choose->string()));
        static_cast<QDialog*>(dialog)->accept();
    } else {
        dialog->reject();
    }
    QApplication::processEvents();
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
        // Each type the engines read once, by the desktop's name for it; none the desktop knows as a
        // picture that only a converter would read (camera raws, JPEG 2000), no entry for any file.
        const QStringList types = filters.mid(1);
        EXPECT_EQ(types.size(), c.listed.contains("report.pdf") ? 9 : 8) << filters.join(" | ").toStdString();
        QStringList names;
        for (const QString& type : types) {
            const QString name = type.section(QStringLiteral(" ("), 0, 0).toLower();
            EXPECT_FALSE(names.contains(name)) << type.toStdString();
            names << name;
        }
        for (const QString& filter : filters) {
            for (const char* glob : {"*.rw2", "*.nef", "*.jp2", "*.jxl", "(*)", "*.*"}) {
                EXPECT_FALSE(filter.contains(QString::fromLatin1(glob))) << filter.toStdString();
            }
        }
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
// folder, never in the process's working folder; the name field holds the name proposed there.
TEST_F(FilePanelsTest, SavePanelsOpenWhereTheLastSaveWentElseBesideTheOriginal) {
    const fs::path elsewhere = home_.path() / "Uploads";
    fs::create_directories(elsewhere);
    std::optional<fs::path> saved;

    FilePanelsPort panels = qtFilePanels(settings_);
    panels.chooseSaveLocation(folder_, plainName("beach.jpg"), [&](std::optional<fs::path> file) { saved = file; });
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
    restarted.chooseSaveLocation(folder_, plainName("logo.png"), [](std::optional<fs::path>) {});
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownFolder(*dialog), elsewhere);
    dialog->reject();
    QApplication::processEvents();

    // A remembered folder that has gone gives way to the original's.
    fs::remove_all(elsewhere);
    restarted.chooseSaveLocation(folder_, plainName("logo.png"), [](std::optional<fs::path>) {});
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownFolder(*dialog), folder_);
    dialog->reject();
    QApplication::processEvents();
}

// One ready result called as its original is, and that original.
class OneResult final : public HandOverSource {
public:
    OneResult(ReadyFile file, Path original) : file_(std::move(file)), original_(std::move(original)) {}

    std::vector<ReadyFile> readyFiles() const override { return {file_}; }
    bool canHandOver() const override { return true; }
    void takeFiles(FilesAnswer answer) override { answer(readyFiles()); }
    std::optional<std::vector<ReadyFile>> takeFilesNow() override { return readyFiles(); }
    void noteHandedOver() override {}
    void noteSaved(std::int64_t count) override { saved += count; }
    std::vector<Path> originals() const override { return {original_}; }
    void checkAgain(const std::vector<Path>& changed) override { checkedAgain.push_back(changed); }
    std::optional<Path> saveFolder() const override { return original_.parent_path(); }
    void holdChanges() override {}
    void releaseChanges() override {}

    std::int64_t saved = 0;
    std::vector<std::vector<Path>> checkedAgain;

private:
    ReadyFile file_;
    Path original_;
};

// Save opens beside the original on a name that is free there, so that Return saves without a
// question to replace and without a refusal. The next Save opens in the folder saved to last, and
// there too proposes a name that is free: the plain name is the result saved before, which Return
// and the panel's "Yes" would replace.
TEST_F(FilePanelsTest, SaveProposesANameFreeInTheFolderThePanelOpensIn) {
    const fs::path rendered = home_.path() / "ready" / "beach.jpg";
    fs::create_directories(rendered.parent_path());
    std::ofstream(rendered) << "fixed";
    std::ofstream(folder_ / "beach 2.jpg") << "an earlier save";
    OneResult source(ReadyFile{.name = "beach.jpg", .location = rendered}, folder_ / "beach.jpg");
    RecordingClipboard clipboard;
    ManualExecutor executor;
    HandOver handOver(executor, qtFilePanels(settings_), clipboard, HandOver::SavingSpan::wholeSave, "test");

    handOver.save(source);
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownFolder(*dialog), folder_);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(name->text(), QStringLiteral("beach 3.jpg"));
    QTest::keyClick(name, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(source.saved, 1);
    EXPECT_FALSE(handOver.failure());
    std::ifstream saved(folder_ / "beach 3.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "fixed");
    std::ifstream original(folder_ / "beach.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(original), {}), "x");

    const fs::path elsewhere = home_.path() / "Uploads";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "beach.jpg") << "uploaded before";
    handOver.save(source);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownFolder(*dialog), folder_);
    dialog->selectFile(QString::fromStdString((elsewhere / "beach.jpg").string()));
    dialog->setOption(QFileDialog::DontConfirmOverwrite);  // the question is Qt's own, answered yes
    static_cast<QDialog*>(dialog)->accept();
    QApplication::processEvents();
    handOver.save(source);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownFolder(*dialog), elsewhere);
    name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("beach 2.jpg"));
    dialog->reject();
    QApplication::processEvents();
}

TEST_F(FilePanelsTest, SavePanelWithNothingToGoOnOpensInTheHomeFolder) {
    const fs::path working = fs::current_path();
    FilePanelsPort panels = qtFilePanels(settings_);
    panels.chooseSaveLocation(std::nullopt, plainName("beach.jpg"), [](std::optional<fs::path>) {});
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), home_.path());
    EXPECT_NE(home_.path(), working);
    dialog->reject();
    QApplication::processEvents();
}

// Every label of the panel labels the control beside it, so a screen reader reads the label with
// its control and not as stray words when the panel opens.
TEST_F(FilePanelsTest, EachLabelOfThePanelsNamesItsControl) {
    FilePanelsPort panels = qtFilePanels(settings_);
    const std::function<void()> open[] = {
        [&] { panels.chooseSaveLocation(std::nullopt, plainName("beach.jpg"), [](std::optional<fs::path>) {}); },
        [&] { panels.chooseFiles(std::vector<std::string>{"image/*"}, {"image/*"}, "Choose images", [](auto) {}); },
    };
    for (const auto& show : open) {
        show();
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(dialog) || label->text().isEmpty()) continue;
            SCOPED_TRACE(label->text().toStdString());
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
            const auto labelled = accessible->relations(QAccessible::Labelled);
            ASSERT_EQ(labelled.size(), 1u);
            // The control, in turn, is read with its label.
            const auto labels = labelled.front().first->relations(QAccessible::Label);
            EXPECT_TRUE(
                std::any_of(labels.begin(), labels.end(), [&](const auto& one) { return one.first == accessible; }));
        }
        dialog->reject();
        QApplication::processEvents();
    }
}

// Add Files, Save and Save All open with their names whole and their sizes, types and dates whole
// beside them, at the standard font and at a 14 pt one, and within the screen.
TEST_F(FilePanelsTest, ChoosersOpenWithTheirColumnsWhole) {
    // A photo of 997.9 KiB and a statement of 2.4 MiB, as a person's folder has them, and a folder.
    std::ofstream(folder_ / "harbour at dusk.jpg") << std::string(1'021'850, 'x');
    std::ofstream(folder_ / "statement.pdf") << std::string(2'500'000, 'x');
    fs::create_directories(folder_ / "Holidays" / "Lakes");
    std::ofstream(folder_ / "Holidays" / "holiday snaps from the alps.jpg") << std::string(3'400'000, 'x');
    std::ofstream(folder_ / "Holidays" / "holiday snaps from the alps.pdf") << std::string(3'400'000, 'x');
    FilePanelsPort panels = qtFilePanels(settings_);
    const std::pair<const char*, std::function<void()>> choosers[] = {
        {"add-files",
         [&] {
             panels.chooseFiles(std::vector<std::string>{"image/*", "application/pdf"}, {"image/*", "application/pdf"},
                                "Choose", [](auto) {});
         }},
        {"save", [&] { panels.chooseSaveLocation(folder_, plainName("beach.jpg"), [](std::optional<fs::path>) {}); }},
        {"save-all", [&] { panels.chooseSaveFolder(folder_, [](std::optional<fs::path>) {}); }},
    };
    const QString artifacts = QStringLiteral(VANDREL_BINARY_DIR "/test-artifacts/file-panels");
    QDir().mkpath(artifacts);
    for (const testing::Look& look : {testing::allLooks[0], testing::largeFontLook}) {
        const testing::LookScope scope(look);
        for (const auto& [what, open] : choosers) {
            SCOPED_TRACE(std::string(what) + " " + look.name);
            open();
            QFileDialog* dialog = openDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(listedNames(*dialog, folder_).empty());
            auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(list->isVisibleTo(dialog)) << "the panel lists its files with their details";
            // The names first, whole, then each detail whole after them; where the screen is too
            // narrow for all, the list scrolls sideways. So too in a folder opened from the panel.
            const QAbstractItemView& view = *list;
            auto expectWhole = [&] {
                for (int i = 0; i < 5; ++i) QApplication::processEvents();
                for (int column = 0; column < 4; ++column) {
                    EXPECT_LE(view.sizeHintForColumn(column), list->header()->sectionSize(column))
                        << list->model()->headerData(column, Qt::Horizontal).toString().toStdString();
                }
            };
            expectWhole();
            const QRect screen = dialog->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << "the panel lies within the screen";
            dialog->grab().save(artifacts + QStringLiteral("/%1-%2.png").arg(what, look.name));
            EXPECT_FALSE(listedNames(*dialog, folder_ / "Holidays").empty());
            expectWhole();
            dialog->grab().save(artifacts + QStringLiteral("/%1-%2-holidays.png").arg(what, look.name));
            dialog->reject();
            QApplication::processEvents();
        }
    }
}

// Qt's dialogs remember their view mode, columns, sidebar and folders in a settings file every Qt
// program on the desktop shares, and read them from there. Ours keep their own: a mode changed in
// one of our choosers is what our next chooser opens in, and the shared file, which other programs'
// choosers read, stays byte for byte as they left it (or absent when there was none).
TEST_F(FilePanelsTest, ChoosersRememberTheirModesApartFromOtherQtPrograms) {
    const fs::path shared = home_.path() / "config" / "QtProject.conf";
    const std::string otherPrograms =
        "[FileDialog]\n"
        "history=file:///home/someone/Drawings\n"
        "lastVisited=file:///home/someone/Drawings\n"
        "qtVersion=6.4.2\n"
        "shortcuts=file:, file:///home/someone\n"
        "sidebarWidth=120\n"
        "viewMode=List\n";
    auto sharedNow = [&]() -> std::optional<std::string> {
        if (!fs::exists(shared)) return std::nullopt;
        std::ifstream in(shared, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    FilePanelsPort panels = qtFilePanels(settings_);
    const std::function<void()> choosers[] = {
        [&] {
            panels.chooseFiles(std::vector<std::string>{"image/*", "application/pdf"}, {"image/*", "application/pdf"},
                               "Choose", [](auto) {});
        },
        [&] { panels.chooseSaveLocation(folder_, plainName("beach.jpg"), [](std::optional<fs::path>) {}); },
        [&] { panels.chooseSaveFolder(folder_, [](std::optional<fs::path>) {}); },
    };
    for (const std::optional<std::string>& before : {std::optional(otherPrograms), std::optional<std::string>()}) {
        SCOPED_TRACE(before ? "another program's choosers were used" : "no Qt program's chooser was used");
        fs::remove_all(home_.path() / "config");
        fs::create_directories(home_.path() / "config");
        if (before) std::ofstream(shared, std::ios::binary) << *before;
        // Where a fresh start of the program finds the shared file: Qt reads the config folder once
        // per process, and this test's home is not the first one this process has had.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((home_.path() / "config").string()));
        QFileDialog::ViewMode mode = QFileDialog::Detail;
        for (int round = 0; round < 2; ++round) {
            for (const auto& open : choosers) {
                open();
                QFileDialog* dialog = openDialog();
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->viewMode(), mode) << "our choosers open as ours were last left";
                // The other mode, by its button, as a person switches it.
                mode = mode == QFileDialog::Detail ? QFileDialog::List : QFileDialog::Detail;
                auto* button = dialog->findChild<QToolButton*>(
                    mode == QFileDialog::List ? QStringLiteral("listModeButton") : QStringLiteral("detailModeButton"));
                ASSERT_NE(button, nullptr);
                button->click();
                EXPECT_EQ(dialog->viewMode(), mode);
                dialog->reject();
                // The dialog writes what it remembers as it goes.
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_EQ(openDialog(), nullptr);
                EXPECT_EQ(sharedNow(), before) << "the file other programs' choosers read is as they left it";
            }
        }
        EXPECT_TRUE(fs::exists(home_.path() / "config" / "Vandrel" / "QtProject.conf"))
            << "our choosers' memory is kept on disk, in our own folder, for the next run";
    }
}

// Where our config folder is not ours (a file, another user's link or folder), our choosers write
// their memory neither through it nor into the shared file: they open as new.
TEST_F(FilePanelsTest, ChoosersWriteNothingThroughAConfigFolderThatIsNotOurs) {
    const fs::path config = home_.path() / "config";
    const fs::path shared = config / "QtProject.conf";
    FilePanelsPort panels = qtFilePanels(settings_);
    for (const testing::UnusableRoot& unusable : testing::makeUnusableRoots(home_.path() / "unusable")) {
        SCOPED_TRACE(unusable.what);
        fs::remove_all(config);
        fs::create_directories(config);
        fs::rename(unusable.root, config / "Vandrel");
        std::ofstream(shared) << "[FileDialog]\nviewMode=List\n";
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config.string()));
        panels.chooseSaveFolder(folder_, [](std::optional<fs::path>) {});
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->viewMode(), QFileDialog::Detail);
        auto* button = dialog->findChild<QToolButton*>(QStringLiteral("listModeButton"));
        ASSERT_NE(button, nullptr);
        button->click();
        dialog->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::ifstream in(shared);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[FileDialog]\nviewMode=List\n");
        EXPECT_TRUE(fs::is_empty(home_.path() / "unusable" / "elsewhere"));
        if (fs::is_directory(fs::symlink_status(config / "Vandrel"))) {
            EXPECT_TRUE(fs::is_empty(config / "Vandrel"));
        }
    }
}

// A name typed into the panel's field is taken only when the list names its type: the panel stays
// open, adds nothing and says which file it refused.
TEST_F(FilePanelsTest, ATypedNameWhoseTypeIsNotListedIsRefused) {
    struct Case {
        const char* typed;
        std::vector<fs::path> added;  // none: refused
        const char* refused;
    };
    const std::vector<Case> cases = {
        {R"("logo.png" "notes.txt")", {}, "notes.txt"},
        {"report.pdf", {}, "report.pdf"},
        {R"("logo.png" "SCAN.JPG")", {folder_ / "logo.png", folder_ / "SCAN.JPG"}, nullptr},
    };
    FilePanelsPort panels = qtFilePanels(settings_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<std::vector<fs::path>> added;
        panels.chooseFiles(std::vector<std::string>{std::string(imageTypes)}, {std::string(imageTypes)},
                           "Choose pictures", [&](std::vector<fs::path> files) { added = std::move(files); });
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromUtf8(c.typed));
        static_cast<QDialog*>(dialog)->accept();
        QApplication::processEvents();
        if (c.refused) {
            EXPECT_EQ(added, std::nullopt);
            EXPECT_TRUE(dialog->isVisible());
            auto* refusal = dialog->findChild<QMessageBox*>(QStringLiteral("typeNotTaken"));
            ASSERT_NE(refusal, nullptr);
            EXPECT_TRUE(refusal->isVisible());
            EXPECT_TRUE(refusal->text().contains(QString::fromLatin1(c.refused))) << refusal->text().toStdString();
            refusal->accept();
            dialog->reject();
        } else {
            EXPECT_EQ(added, c.added);
        }
        QApplication::processEvents();
    }
}

// Adding opens in the Pictures folder at first, then where files were last added from, also after a
// restart; the folder saved into is remembered apart and changes neither.
TEST_F(FilePanelsTest, AddingOpensInPicturesThenWhereFilesLastCameFrom) {
    const fs::path downloads = home_.path() / "Downloads";
    const fs::path uploads = home_.path() / "Uploads";
    fs::create_directories(downloads);
    fs::create_directories(uploads);
    std::ofstream(downloads / "shot.png") << "x";
    const std::vector<std::string> pictures = {std::string(imageTypes)};
    auto opensIn = [&](FilePanelsPort& panels, const fs::path& folder, std::optional<fs::path> choose) {
        std::vector<fs::path> added;
        panels.chooseFiles(pictures, pictures, "Choose pictures", [&](std::vector<fs::path> files) { added = files; });
        answerPanelIn(folder, choose);
        if (choose) {
            EXPECT_EQ(added, std::vector<fs::path>{*choose});
        }
    };

    FilePanelsPort panels = qtFilePanels(settings_);
    opensIn(panels, folder_, downloads / "shot.png");
    opensIn(panels, downloads, std::nullopt);

    panels.chooseSaveLocation(folder_, plainName("shot.png"), [](std::optional<fs::path>) {});
    QFileDialog* save = openDialog();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(shownFolder(*save), folder_) << "a save opens beside the original, not where files came from";
    save->selectFile(QString::fromStdString((uploads / "shot.png").string()));
    static_cast<QDialog*>(save)->accept();
    QApplication::processEvents();
    opensIn(panels, downloads, std::nullopt);

    settings_.flush();
    JsonSettingsStore again(home_.path() / "config" / "Vandrel" / "settings.json");
    FilePanelsPort restarted = qtFilePanels(again);
    opensIn(restarted, downloads, std::nullopt);

    // With the remembered folder and Pictures gone, the home folder.
    fs::remove_all(downloads);
    fs::remove_all(folder_);
    opensIn(restarted, home_.path(), std::nullopt);
}

// A path typed into a tool's panel teaches it where files of that kind come from, as a file picked
// in the list does: typed whole, from the home folder, from the folder shown, or several at once.
TEST_F(FilePanelsTest, ATypedPathTeachesThePanelWhereFilesOfItsKindCameFrom) {
    const fs::path documents = home_.path() / "Letters";
    fs::create_directories(documents);
    std::ofstream(documents / "form.pdf") << "x";
    std::ofstream(documents / "letter.pdf") << "x";
    auto environment = makeEnvironment();
    MainWindowGraph& graph = environment->mainWindow();
    auto openPanel = [&](Tool tool) {
        graph.main.setSelection(MainSection::tool(tool));
        graph.main.addFiles();
        return openDialog();
    };
    const std::string typedForms[] = {
        (documents / "form.pdf").string(),
        "~/Letters/form.pdf",
        "../Letters/form.pdf",
        "\"" + (documents / "form.pdf").string() + "\" \"" + (documents / "letter.pdf").string() + "\"",
    };
    for (const std::string& typed : typedForms) {
        SCOPED_TRACE(typed);
        // Nothing remembered: the panel opens in the Pictures folder.
        for (const char* key : {"lastOpenFolder", "lastOpenFolderOfEachKind"}) settings_.remove(key);
        QFileDialog* dialog = openPanel(Tool::pdfTools);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(shownFolder(*dialog), folder_);
        QApplication::setActiveWindow(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        QTest::keyClicks(name, QString::fromStdString(typed));
        QTest::keyClick(name, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(openDialog(), nullptr) << "the typed files were taken";

        dialog = openPanel(Tool::pdfTools);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(shownFolder(*dialog), documents);
        dialog->reject();
        dialog = openPanel(Tool::resize);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(shownFolder(*dialog), folder_) << "a PDF says nothing of where pictures are";
        dialog->reject();
        QApplication::processEvents();
    }
}

// Each kind of file keeps its own folder: a PDF picked for the PDF tools does not send the next
// pictures panel (Resize's "Choose pictures") to a folder of PDFs, nor a picture picked for Resize
// the PDF tools' panel to a folder of pictures; the ZIP's panel, for any file, keeps where it last
// added files. So too after a restart.
TEST_F(FilePanelsTest, EachToolsPanelOpensWhereFilesOfItsKindsLastCameFrom) {
    const fs::path forms = home_.path() / "Forms";
    const fs::path photos = home_.path() / "Photos";
    const fs::path archive = home_.path() / "Archive";
    for (const fs::path& folder : {forms, photos, archive}) fs::create_directories(folder);
    std::ofstream(forms / "form.pdf") << "x";
    std::ofstream(photos / "beach.jpg") << "x";
    std::ofstream(archive / "notes.txt") << "x";
    auto environment = makeEnvironment();
    MainWindowGraph& graph = environment->mainWindow();
    // Opens the tool's panel, checks where it opens, and picks `choose` there or cancels.
    auto opensIn = [&](Tool tool, const fs::path& folder, std::optional<fs::path> choose) {
        SCOPED_TRACE(std::string(rawValue(tool)));
        graph.main.setSelection(MainSection::tool(tool));
        graph.main.addFiles();
        answerPanelIn(folder, choose);
    };

    opensIn(Tool::pdfTools, folder_, forms / "form.pdf");
    opensIn(Tool::resize, folder_, std::nullopt);
    opensIn(Tool::pdfTools, forms, std::nullopt);
    opensIn(Tool::convert, folder_, photos / "beach.jpg");
    opensIn(Tool::resize, photos, std::nullopt);
    opensIn(Tool::fixFiles, photos, std::nullopt);
    opensIn(Tool::pdfTools, forms, std::nullopt);
    opensIn(Tool::zip, folder_, archive / "notes.txt");
    opensIn(Tool::resize, photos, std::nullopt);
    opensIn(Tool::resize, photos, photos / "beach.jpg");
    opensIn(Tool::zip, archive, std::nullopt);

    settings_.flush();
    JsonSettingsStore again(home_.path() / "config" / "Vandrel" / "settings.json");
    FilePanelsPort restarted = qtFilePanels(again);
    restarted.chooseFiles(std::vector<std::string>{std::string(imageTypes), std::string(pdfType)},
                          {std::string(pdfType)}, "Choose images or PDFs", [](std::vector<fs::path>) {});
    answerPanelIn(forms, std::nullopt);
    restarted.chooseFiles(std::nullopt, {}, "Choose files to put in one ZIP", [](std::vector<fs::path>) {});
    answerPanelIn(archive, std::nullopt);
}

// Before any PDF was added, the PDF tools' panel opens in the documents folder, where PDFs are
// kept, while the panels that take pictures open in the Pictures folder.
TEST_F(FilePanelsTest, ThePDFToolsPanelOpensInTheDocumentsFolderAtFirst) {
    const fs::path documents = home_.path() / "Documents";
    fs::create_directories(documents);
    auto environment = makeEnvironment();
    MainWindowGraph& graph = environment->mainWindow();
    for (const auto& [tool, folder] : {std::pair{Tool::pdfTools, documents}, std::pair{Tool::resize, folder_},
                                       std::pair{Tool::compress, folder_}, std::pair{Tool::fixFiles, folder_}}) {
        SCOPED_TRACE(std::string(rawValue(tool)));
        graph.main.setSelection(MainSection::tool(tool));
        graph.main.addFiles();
        answerPanelIn(folder, std::nullopt);
    }
}

}  // namespace
}  // namespace vandrel
