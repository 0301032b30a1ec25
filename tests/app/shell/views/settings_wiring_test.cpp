// The settings pages as the object graph makes them, over a temporary home: the
// real clipboard, settings file, presets file, autostart entry and browser
// manifests.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileDialog>
#include <QTimer>
#include <QDesktopServices>
#include <QUrl>
#include <QLabel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <fstream>

#include "app/settings/views/about_settings_view.h"
#include "app/settings/views/apps_settings_view.h"
#include "app/settings/views/excluded_apps_list.h"
#include "app/settings/views/presets_settings_view.h"
#include "app/settings/views/settings_section_view.h"
#include "app/settings/settings_view_model.h"
#include "app/shell/app_environment.h"
#include "app/shell/settings_graph.h"
#include "design/display_preferences.h"
#include "platform/desktop_settings/fake_desktop_settings.h"
#include "app/state/autostart_entry.h"
#include "app/shell/main_window_graph.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/json_settings_store.h"
#include "tests/support/named_child.h"
#include "tests/support/next_turn.h"
#include "tests/support/private_home.h"
#include "tests/support/qt_application.h"
#include "tools/preset_library.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// Records the local folders QDesktopServices is asked to show, instead of starting a file manager.
class FolderRecorder : public QObject {
public:
    // The handler is set for the whole process, not for this object alone. The destructor has to
    // take it away again, or Qt would go on passing file addresses to an object that no longer
    // exists.
    FolderRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "record"); }
    ~FolderRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;
    // Runs during the request itself, so a test can look at what is on disk at the very moment the
    // folder is opened.
    std::function<void()> onOpen;

    // Qt finds this method by the name given to `setUrlHandler`, so it must stay invokable and
    // keep its name. The class is declared in a source file, which is why the moc output is
    // included at the end.
    Q_INVOKABLE void record(const QUrl& url) {
        opened << url.toLocalFile();
        if (onOpen) onOpen();
    }

private:
    Q_OBJECT
};

// A file that cannot be opened gives an empty string, just like an empty one. Tests that compare
// before and after therefore first assert that the text is not empty.
std::string readAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class SettingsWiringTest : public ::testing::Test {
protected:
    // The environment is given the caller's store, so a test declares the store first and it is
    // destroyed last. A quit request only raises a counter; the test program keeps running.
    std::unique_ptr<AppEnvironment> makeEnvironment(SettingsStore& settings) {
        return std::make_unique<AppEnvironment>(executor_, settings,
                                                AppEnvironment::Options{.readyFolder = root_.path() / "ready",
                                                                        .socketPath = root_.path() / "bridge.sock",
                                                                        .appVersion = "1.0",
                                                                        .requestQuit = [this] { ++quitRequests_; },
                                                                        .peerCheck = [](int) { return true; }});
    }
    template <typename Page>
    Page* pageOf(QWidget& section) {
        // The page is found by object name and then checked for its type. A wrong type fails the
        // test but does not stop it: the caller gets null.
        auto* page = dynamic_cast<Page*>(testing::namedChild<QWidget>(section, "settingsPage"));
        EXPECT_NE(page, nullptr);
        return page;
    }
    static void processEvents() {
        // Several passes, because handling one event can post another.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    QApplication& app_ = testing::application();
    testing::PrivateHome root_;
    fs::path settingsFile_ = root_.path() / "config" / "Vandrel" / "settings.json";
    MainExecutor executor_;
    int quitRequests_ = 0;
};

// The desktop's reduce-motion setting becomes the views' display preferences at start and on change.
TEST_F(SettingsWiringTest, TheDesktopsReduceMotionDrivesTheDisplayPreferencesLive) {
    JsonSettingsStore settings(settingsFile_);
    auto desktop = std::make_unique<FakeDesktopSettings>();
    // Ownership moves into the environment through the factory, so this plain pointer is the
    // test's only way to change the setting. It must not be used after `environment.reset()`.
    FakeDesktopSettings* fake = desktop.get();
    fake->setReduceMotion(true);
    // The preferences are global. Starting from the defaults makes sure that the value checked
    // below was set by the environment and not left by another test.
    setCurrentDisplayPreferences({});
    auto environment = std::make_unique<AppEnvironment>(
        executor_, settings,
        AppEnvironment::Options{.readyFolder = root_.path() / "ready",
                                .socketPath = root_.path() / "bridge.sock",
                                .appVersion = "1.0",
                                .requestQuit = {},
                                .peerCheck = [](int) { return true; },
                                .sessionFacts = {},
                                .makeDesktopSettings =
                                    [&desktop] { return std::unique_ptr<DesktopSettings>(std::move(desktop)); }});
    EXPECT_TRUE(currentDisplayPreferences().reduceMotion);
    // No event loop turn follows: the change must arrive within the call.
    fake->setReduceMotion(false);
    EXPECT_FALSE(currentDisplayPreferences().reduceMotion);
    fake->setReduceMotion(true);
    EXPECT_TRUE(currentDisplayPreferences().reduceMotion);
    environment.reset();
    // Put back only once the environment is gone, so that other tests start from the defaults.
    setCurrentDisplayPreferences({});
}

TEST_F(SettingsWiringTest, CopyDiagnosticsPutsTheReportOnTheClipboard) {
    JsonSettingsStore settings(settingsFile_);
    settings.releaseWrites();
    auto environment = makeEnvironment(settings);
    std::unique_ptr<QWidget> section(environment->settings().makePage(SettingsTab::about));
    section->resize(800, 600);
    section->show();
    auto* about = pageOf<AboutSettingsView>(*section);
    ASSERT_NE(about, nullptr);
    // Emptied first, so that text found afterwards must come from the click.
    QApplication::clipboard()->clear();
    QTest::mouseClick(testing::namedChild<QPushButton>(*about, "copyDiagnostics"), Qt::LeftButton);
    const std::string expected = environment->settings().model.diagnosticsReport().text();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
    // The version handed to `makeEnvironment` has to appear in the report; comparing the two texts
    // alone would not notice its absence.
    EXPECT_NE(expected.find("1.0"), std::string::npos);
    // The button's new label is checked only after another turn of the event loop.
    testing::nextTurn();
    EXPECT_EQ(testing::namedChild<QPushButton>(*about, "copyDiagnostics")->text(), QStringLiteral("Copied"));
}

TEST_F(SettingsWiringTest, RemoveDeletesOnlyOurFilesAndAsksToQuit) {
    JsonSettingsStore settings(settingsFile_);
    settings.releaseWrites();
    auto environment = makeEnvironment(settings);
    // Two browsers' manifests and the login item, plus files that must stay.
    const BrowserConnections& connections = environment->browsers().connections();
    std::vector<fs::path> manifests;
    for (BrowserKind kind : {BrowserKind::chrome, BrowserKind::chromium}) {
        // Asks the environment's own connections for the path, so the files lie exactly where the
        // removal will look for them.
        const fs::path manifest = connections.manifestPath(kind);
        fs::create_directories(manifest.parent_path());
        std::ofstream(manifest) << "{}";
        manifests.push_back(manifest);
    }
    const AutostartEntry autostartEntry = AutostartEntry::forThisProgram();
    // A false result means that it worked, as the check for the file below confirms.
    ASSERT_FALSE(autostartEntry.setLaunchAtLogin(true));
    ASSERT_TRUE(fs::exists(autostartEntry.entryPath()));
    Recipe recipe;
    recipe.format = FileFormat::png;
    environment->mainWindow().presets.add("Keep me", recipe);
    // Gives the settings file something to hold. The flush then writes it out before the snapshot
    // is taken; without it the text read below could be empty or out of date.
    environment->preferences().setOtherAppsRouteOn(false);
    settings.flush();
    const std::string presetsBefore = readAll(environment->mainWindow().presets.store().url());
    const std::string settingsBefore = readAll(settingsFile_);
    ASSERT_FALSE(presetsBefore.empty());
    ASSERT_FALSE(settingsBefore.empty());

    FolderRecorder folders;
    std::vector<std::string> order;
    // Notes the state at the moment of opening. If the autostart entry still existed the note
    // would read "open before removal", and a quit already asked for would add a second note. A
    // single "open" thus proves the order: remove, show the folder, quit.
    folders.onOpen = [&] {
        order.push_back(fs::exists(autostartEntry.entryPath()) ? "open before removal" : "open");
        if (quitRequests_ > 0) order.push_back("open after quit");
    };

    std::unique_ptr<QWidget> section(environment->settings().makePage(SettingsTab::about));
    section->show();
    auto* about = pageOf<AboutSettingsView>(*section);
    QTest::mouseClick(testing::namedChild<QPushButton>(*about, "removeVandrel"), Qt::LeftButton);
    // The click returns with the alert still open, so the test can find it by name and answer it.
    // It belongs to the page's window, not to the page.
    auto* alert = about->window()->findChild<QMessageBox*>(QStringLiteral("removalAlert"));
    ASSERT_NE(alert, nullptr);
    // The alert's buttons are told apart by their text, so a change of wording there has to be
    // made here too.
    for (auto* button : alert->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Remove")) QTest::mouseClick(button, Qt::LeftButton);
    }
    for (const auto& manifest : manifests) EXPECT_FALSE(fs::exists(manifest)) << manifest;
    EXPECT_FALSE(fs::exists(autostartEntry.entryPath()));
    EXPECT_EQ(quitRequests_, 1) << "quit goes through the application's own path";
    // The test program's folder is the user's own, as a build's is: it is shown, before the quit.
    EXPECT_EQ(folders.opened, QStringList{QCoreApplication::applicationDirPath()});
    EXPECT_EQ(order, std::vector<std::string>{"open"});
    // Writes out anything still pending, so that a change made by the removal would show in the
    // comparison.
    settings.flush();
    EXPECT_EQ(readAll(environment->mainWindow().presets.store().url()), presetsBefore);
    EXPECT_EQ(readAll(settingsFile_), settingsBefore);
}

TEST_F(SettingsWiringTest, ExcludedAppsSurviveARestartThroughTheSettingsFile) {
    const fs::path entry = root_.path() / "data" / "applications" / "org.example.Wallet.desktop";
    fs::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Example Wallet\nExec=wallet\n";
    {
        // The first run. Leaving the block destroys the environment and then the store, so the
        // settings file is all that carries the exclusion over to the second run.
        JsonSettingsStore settings(settingsFile_);
        settings.releaseWrites();
        auto environment = makeEnvironment(settings);
        environment->settings().model.addExcludedDesktopFile(entry);
        EXPECT_FALSE(environment->settings().model.exclusionNotice().has_value());
        settings.flush();
    }
    // A new store on the same file: the list below can only come from what was flushed.
    JsonSettingsStore settings(settingsFile_);
    auto environment = makeEnvironment(settings);
    std::unique_ptr<QWidget> section(environment->settings().makePage(SettingsTab::apps));
    section->show();
    processEvents();
    auto* apps = pageOf<AppsSettingsView>(*section);
    auto* list = dynamic_cast<ExcludedAppsList*>(testing::namedChild<QWidget>(*apps, "excludedApps"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->apps().size(), 1u);
    // The name shown is the entry's Name line, not the id taken from its file name.
    EXPECT_EQ(list->apps()[0].name, "Example Wallet");
    // Its remove button says which app it removes.
    QAbstractButton* button = list->removeButton(0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Remove Example Wallet"));
    const QPoint centre = button->rect().center();
    QHelpEvent help(QEvent::ToolTip, centre, button->mapToGlobal(centre));
    // Sends the tooltip event directly, so the test needs neither a resting pointer nor the usual
    // delay.
    QApplication::sendEvent(button, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Remove Example Wallet"));
}

TEST_F(SettingsWiringTest, AddAppAsksThroughTheChooseAnAppPanel) {
    const fs::path applications = root_.path() / "data" / "applications";
    // The subfolder matters to the id: it is joined to the file name with a hyphen, so
    // sub/org.example.Tool.desktop becomes sub-org.example.Tool.
    const fs::path entry = applications / "sub" / "org.example.Tool.desktop";
    fs::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n";
    JsonSettingsStore settings(settingsFile_);
    settings.releaseWrites();
    auto environment = makeEnvironment(settings);

    QString title, accept, directory;
    QStringList filters;
    bool sawPanel = false;
    // Must be called before the panel is opened, since `addExcludedApp()` returns only after the
    // panel has closed. The timer fires in the panel's own event loop and answers it from there.
    // `choose` is captured by value because the parameter is gone by then; the rest are the test's
    // locals and live on.
    auto answer = [&](bool choose) {
        QTimer::singleShot(0, [&, choose] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel) return;
            sawPanel = true;
            title = panel->windowTitle();
            accept = panel->labelText(QFileDialog::Accept);
            filters = panel->nameFilters();
            directory = panel->directory().absolutePath();
            if (choose) {
                panel->selectFile(QString::fromStdString(entry.string()));
                // `accept()` is protected in `QFileDialog` but public in `QDialog`, so the call
                // goes through the base class and still reaches the panel's override.
                static_cast<QDialog*>(panel)->accept();
            } else {
                panel->reject();
            }
        });
    };
    answer(false);
    environment->settings().model.addExcludedApp();
    ASSERT_TRUE(sawPanel);
    EXPECT_EQ(title, QStringLiteral("Choose an app"));
    EXPECT_EQ(accept, QStringLiteral("Add"));
    EXPECT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters.value(0).contains(QStringLiteral("*.desktop")));
    // The expected path is resolved too, so a temporary folder reached through a symbolic link
    // does not make the two differ.
    EXPECT_EQ(directory.toStdString(), fs::weakly_canonical(applications).string());
    EXPECT_TRUE(environment->preferences().excludedApps().empty()) << "a cancel changes nothing";

    answer(true);
    environment->settings().model.addExcludedApp();
    EXPECT_EQ(environment->preferences().excludedApps(), std::vector<std::string>{"sub-org.example.Tool"});
}

TEST_F(SettingsWiringTest, RenameAndDeleteOnThePresetsPageReachThePresetsFile) {
    JsonSettingsStore settings(settingsFile_);
    settings.releaseWrites();
    auto environment = makeEnvironment(settings);
    Recipe recipe;
    recipe.format = FileFormat::jpeg;
    environment->mainWindow().presets.add("First", recipe);
    environment->mainWindow().presets.add("Second", recipe);
    std::unique_ptr<QWidget> section(environment->settings().makePage(SettingsTab::presets));
    section->show();
    auto* page = pageOf<PresetsSettingsView>(*section);
    page->startRename(environment->mainWindow().presets.user()[0]);
    // The sheet hangs from the page's window, so it is looked up there; `submit()` below stands
    // for confirming it.
    NameSheet* renameSheet = page->window()->findChild<NameSheet*>(QStringLiteral("renameSheet"));
    ASSERT_NE(renameSheet, nullptr);
    testing::namedChild<QLineEdit>(*renameSheet, "nameField")->setText(QStringLiteral("Renamed"));
    renameSheet->submit();
    // Index 1 is still "Second", as the rename leaves the order alone. Only "Renamed" should
    // remain.
    page->askDelete(environment->mainWindow().presets.user()[1]);
    page->confirmDelete();

    // A separate store reads the file anew, so the check does not rest on the library's state in
    // memory.
    PresetStore onDisk(environment->mainWindow().presets.store().url());
    const auto stored = onDisk.load();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "Renamed");
}

}  // namespace
}  // namespace vandrel

#include "settings_wiring_test.moc"
