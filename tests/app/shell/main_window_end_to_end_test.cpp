// The real main window offscreen, built by the object graph over the real
// renderer and engines in a private home: photographs dropped on Fix files
// leave without their location by Save, Copy and the drag handle, the quit
// guard follows what was handed over, and the toolbar's Presets menu works with
// the Presets settings page over the presets file.

#include <gtest/gtest.h>

#include <vips/vips8>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "app/main_window/views/main_window_view.h"
#include "app/main_window/views/workbench_view.h"
#include "app/main_window/views/presets_menu.h"
#include "app/settings/views/presets_settings_view.h"
#include "app/settings/views/settings_section_view.h"
#include "app/shell/app_environment.h"
#include "app/shell/shell_runtime.h"
#include "app/shell/main_window_graph.h"
#include "design/widgets/drag_handle.h"
#include "engines/picture/picture_libraries.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "platform/files/file_stamp.h"
#include "tests/support/commands.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/private_home.h"
#include "tests/support/qt_application.h"
#include "tests/support/named_child.h"
#include "tools/preset_library.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the bytes untranslated, so comparing two results compares whole files. A file that can't
// be opened gives an empty string rather than an error, so a caller that depends on the file being
// there checks that separately.
std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns the event loop until `done` holds or `limit` passes.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns without turning
    // the loop, and one that comes true in the last turn still counts. Conditions run once a turn
    // and should be cheap to repeat.
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The one file panel that is open now, when there is one.
QFileDialog* openPanel() {
    // Dialogs that were closed but not yet destroyed are still in this list, so visibility
    // decides. The list is read afresh on each call, which lets waitFor poll it until a panel
    // opens.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible()) return panel;
    }
    return nullptr;
}

// Each test gets its own application environment over a private home, in-memory settings and an
// executor. The helpers go in order: make photos, drop them on a page, wait in resultTaken for the
// render, then hand the result over by a button or a drag. Tests read the outcome from the view
// models, the disk or the clipboard. Everything runs on the test's own thread, so progress that
// needs the event loop happens while waitFor or processEvents turns it.
class MainWindowEndToEnd : public ::testing::Test {
protected:
    MainWindowEndToEnd() {
        // The ready folder and the socket lie under the private home, so runs share neither. The
        // peer check turns every peer away, and no quit callback is set.
        environment_ = std::make_unique<AppEnvironment>(
            executor_, settings_,
            AppEnvironment::Options{.readyFolder = root_.path() / "cache/Vandrel/Ready",
                                    .socketPath = root_.path() / "bridge.sock",
                                    .appVersion = "test",
                                    .requestQuit = {},
                                    .peerCheck = [](int) { return false; }});
        // Set before any test opens the main window, so the environment counts onboarding as
        // finished from the start.
        environment_->preferences().setDidFinishOnboarding(true);
    }
    ~MainWindowEndToEnd() override {
        // Reset by hand, because the check below is about what is left once the environment is
        // gone. Left to member destruction, it would happen after this body and nothing could be
        // checked.
        environment_.reset();
        // The main window's views went with the environment, not on a later turn.
        for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_NE(window->objectName(), "main");
        // Events still queued run here, while the executor, settings and private home exist; those
        // members are destroyed after this body ends.
        QApplication::processEvents();
    }

    // A photograph with GPS in its EXIF, made here.
    fs::path photoWithLocation(const std::string& name, double sigma) {
        // The picture libraries must be ready before the photo is made. The call repeats for each
        // photo, so it has to bear being made more than once in a process.
        initializePictureLibraries();
        const fs::path file = root_.path() / "Pictures" / name;
        // The width of 480 is what tests later expect of the saved files, so a change of size here
        // must be made there too.
        testing::writeFile(file,
                           testing::withLocation(testing::saveAs(testing::noisyPhoto(480, 360, sigma), "jpegsave")));
        return file;
    }

    // Opens the main window on Fix files and drops the files on its page.
    WorkbenchView& dropOnFixFiles(const std::vector<fs::path>& files) {
        // The window has to be shown and its events handled before the search below, which accepts
        // a visible window and no other.
        environment_->coordinator().showMainWindow(MainSection::tool(Tool::fixFiles));
        QApplication::processEvents();
        WorkbenchView* page = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Our views have no meta-object of their own: found by name, then cast.
            if (window->objectName() == "main" && window->isVisible()) {
                page = dynamic_cast<WorkbenchView*>(window->findChild<QWidget*>("workbench"));
            }
        }
        // An ASSERT can't be used here: it returns nothing, and this method returns a reference.
        EXPECT_NE(page, nullptr);
        QList<QUrl> urls;
        for (const fs::path& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
        QMimeData data;
        data.setUrls(urls);
        // A real drag sends an enter event before the drop, so both are sent. sendEvent delivers
        // at once, which is why the mime data and events can live on the stack.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &enter);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &drop);
        // The page accepts the drop event when it takes the files; a page that ignored them would
        // fail here and not in a later wait for a result.
        EXPECT_TRUE(drop.isAccepted());
        return *page;
    }

    // Clicks Save All… and chooses `out` in the real folder panel.
    void saveAllInto(WorkbenchView& page, const fs::path& out) {
        // This label belongs to a result of several files, so callers drop at least two. The test
        // with a single photo clicks the button itself and picks a file name instead of a folder.
        ASSERT_EQ(testing::namedChild<QPushButton>(page, "save")->text(), "Save All…");
        testing::namedChild<QPushButton>(page, "save")->click();
        QFileDialog* panel = nullptr;
        // The panel may open on a later turn than the click, so the loop turns until it is found.
        // The assignment inside the condition keeps the pointer for the lines below.
        ASSERT_TRUE(waitFor([&] { return (panel = openPanel()) != nullptr; }, 60s));
        EXPECT_EQ(panel->windowTitle(), "Choose where to save the files");
        // The folder must exist before the panel is pointed at it and asked to accept it as the
        // choice.
        fs::create_directories(out);
        panel->setDirectory(QString::fromStdString(out.string()));
        panel->selectFile(QString::fromStdString(out.string()));
        // QFileDialog makes accept protected while QDialog has it public, hence the cast. The call
        // is virtual, so the file panel's own checks still run.
        static_cast<QDialog*>(panel)->accept();
    }

    // The content of the open main window.
    MainWindowView* mainWindowView() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != "main" || !window->isVisible()) continue;
            // The view is told by its C++ type, since findChildren can match no more closely than
            // QWidget for a class without a meta-object. Null means no visible main window holds
            // one.
            for (QWidget* child : window->findChildren<QWidget*>()) {
                if (auto* view = dynamic_cast<MainWindowView*>(child)) return view;
            }
        }
        return nullptr;
    }

    // The view model belongs to the environment, so the reference is good until the destructor
    // resets it.
    WorkbenchViewModel& workbench() { return environment_->mainWindow().workbench; }

    // The bar has rendered, and the page has taken the result's files.
    bool resultTaken(WorkbenchView& page) {
        // The bar can have its result before the page's controls catch up, so both sides are
        // awaited. A click on Save or a drag made sooner could meet a disabled control.
        const bool taken = waitFor([&] {
            const BarViewModel& bar = workbench().bar();
            return bar.hasReadyResult() && bar.readyResult() &&
                   testing::namedChild<QPushButton>(page, "save")->isEnabled() &&
                   testing::namedChild<DragHandle>(page, "dragHandle")->isDragEnabled();
        });
        // On a timeout each part of the condition is reported by itself, along with the selection,
        // revision and stage, so the log tells which part held the wait up. The bool lets the
        // caller stop with ASSERT_TRUE.
        if (!taken) {
            const BarViewModel& bar = workbench().bar();
            ADD_FAILURE() << "selection " << bar.selection().size() << " ready " << bar.hasReadyResult() << " taken "
                          << bar.readyResult().has_value() << " revision " << bar.revision() << " save "
                          << testing::namedChild<QPushButton>(page, "save")->isEnabled() << " drag "
                          << testing::namedChild<DragHandle>(page, "dragHandle")->isDragEnabled() << " working "
                          << bar.stage().is<BarViewModel::Stage::Working>();
        }
        return taken;
    }

    // Order matters: the application comes first because widgets need it, and the environment last
    // because it is built from the executor, the settings and paths under the private home.
    // Destruction runs in reverse.
    QApplication& app_ = testing::application();
    testing::PrivateHome root_;
    MainExecutor executor_;
    InMemorySettingsStore settings_;
    std::unique_ptr<AppEnvironment> environment_;
};

TEST_F(MainWindowEndToEnd, SaveAllWritesPhotosWithoutTheirLocationAndLeavesTheOriginals) {
    const fs::path first = photoWithLocation("beach.jpg", 20);
    const fs::path second = photoWithLocation("harbour.jpg", 30);
    // Taken before the drop, so the comparison at the end covers everything the app did, rendering
    // as well as saving.
    const std::string firstBytes = contentsOf(first);
    const std::string secondBytes = contentsOf(second);
    WorkbenchView& page = dropOnFixFiles({first, second});
    ASSERT_TRUE(resultTaken(page));
    EXPECT_TRUE(workbench().bar().recipe().cleanUp.contains(Recipe::CleanUp::removeLocation))
        << "location removal is on by default";
    // A rendered result counts as unsaved until it is handed over; the same question is asked
    // again after the save, when the answer has to have changed.
    EXPECT_TRUE(environment_->runtime().hasUnsavedResult());

    const fs::path out = root_.path() / "Saved";
    saveAllInto(page, out);
    // The photos are decoded as soon as both names exist, so this relies on a name appearing with
    // its contents complete.
    ASSERT_TRUE(waitFor([&] { return fs::exists(out / "beach.jpg") && fs::exists(out / "harbour.jpg"); }, 60s));

    for (const fs::path& saved : {out / "beach.jpg", out / "harbour.jpg"}) {
        SCOPED_TRACE(saved.string());
        const vips::VImage decoded = vips::VImage::new_from_file(saved.c_str());
        EXPECT_EQ(decoded.width(), 480);
        EXPECT_EQ(testing::exiftoolTag(saved, "GPSLatitude"), "");
        EXPECT_EQ(testing::exiftoolTag(saved, "GPSLongitude"), "");
    }
    // Also shows that the photo had a location to begin with; without that, the missing tags in
    // the saved copies would prove nothing.
    EXPECT_EQ(testing::exiftoolTag(first, "GPSLatitudeRef"), "North") << "the original keeps its location";
    EXPECT_EQ(contentsOf(first), firstBytes);
    EXPECT_EQ(contentsOf(second), secondBytes);
    // Waited for and not read once, because the files can be on disk a few turns before the
    // runtime hears that the save ended.
    EXPECT_TRUE(waitFor([&] { return !environment_->runtime().hasUnsavedResult(); }))
        << "the saved result is handed over";

    // A fix that changes the output makes the new result unsaved.
    workbench().bar().setCleanUp(Recipe::CleanUp::removeMetadata, true);
    ASSERT_TRUE(resultTaken(page));
    EXPECT_TRUE(environment_->runtime().hasUnsavedResult());
}

// Save All of 2,000 photos: the window's thread goes on turning while the files are written: the
// folder panel is gone and the window draws and answers while the folder is partly written, and
// the page learns the save's end once the last file is written.
TEST_F(MainWindowEndToEnd, TheWindowKeepsTurningWhileSaveAllWritesItsFiles) {
    initializePictureLibraries();
    // One tiny photo is encoded once and written 2,000 times, so the test's time goes into the
    // number of files and not into pixels.
    const testing::Bytes photo = testing::saveAs(testing::noisyPhoto(16, 12, 20), "jpegsave");
    constexpr std::size_t count = 2000;
    std::vector<fs::path> files;
    for (std::size_t index = 0; index < count; ++index) {
        // Counting from 10000 keeps the names equally long, m10000.jpg to m11999.jpg, so sorting
        // by name gives the same order as sorting by number.
        files.push_back(root_.path() / "Pictures" / ("m" + std::to_string(10000 + index) + ".jpg"));
        testing::writeFile(files.back(), photo);
    }
    WorkbenchView& page = dropOnFixFiles(files);
    QPushButton* save = testing::namedChild<QPushButton>(page, "save");
    // Waits directly instead of through resultTaken, whose limit of 20 seconds is meant for a few
    // photos; 2,000 get 180.
    ASSERT_TRUE(waitFor([&] { return save->isEnabled() && save->text() == "Save All…"; }, 180s));

    const fs::path out = root_.path() / "Saved";
    // The error code makes a folder that can't be listed count as zero instead of throwing. Names
    // starting with .vandrel- are left out of the count, so entries so named aren't taken for
    // saved photos.
    const auto savedCount = [&] {
        std::size_t saved = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(out, error)) {
            if (!entry.path().filename().string().starts_with(".vandrel-")) ++saved;
        }
        return saved;
    };
    saveAllInto(page, out);
    // Counting begins after the panel has been accepted, so ticks from the wait for the panel
    // don't pass for turns made during the save.
    int turns = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++turns; });
    ticking.start(1);
    EXPECT_TRUE(waitFor(
        [&] {
            // Holds when the folder is seen partly written, 1 to 1,999 files, after at least two
            // ticks. Had the save blocked this thread, the first look would find all 2,000, the
            // condition could not come true, and the wait would run out.
            const std::size_t saved = savedCount();
            return saved > 0 && saved < count && turns > 1;
        },
        60s))
        << "saved " << savedCount() << " of " << count << " before the window's thread turned";
    EXPECT_EQ(openPanel(), nullptr) << "the folder panel has gone";
    EXPECT_FALSE(page.window()->grab().isNull());
    // The exact count is checked after the ledger reports delivery, since until then files may
    // still be arriving.
    ASSERT_TRUE(waitFor([&] { return workbench().ledger().isDelivered(); }, 120s)) << "saved " << savedCount();
    EXPECT_EQ(savedCount(), count);
    EXPECT_EQ(workbench().failure(), std::nullopt);
}

// The real save panel, pointed at a link to the photo being fixed: Qt's own
// "replace?" question is answered Yes, and still the photo is never written over.
TEST_F(MainWindowEndToEnd, ASaveOverAnOriginalThroughALinkIsRefusedAndThePanelComesBack) {
    const fs::path original = photoWithLocation("beach.jpg", 20);
    const std::string originalBytes = contentsOf(original);
    const fs::path out = root_.path() / "Saved";
    fs::create_directories(out);
    // The link has the photo's own name but lies in another folder, so comparing path text would
    // not show that it leads to the original.
    fs::create_symlink(original, out / "beach.jpg");
    WorkbenchView& page = dropOnFixFiles({original});
    ASSERT_TRUE(resultTaken(page));

    testing::namedChild<QPushButton>(page, "save")->click();
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = openPanel()) != nullptr; }, 60s));
    panel->setDirectory(QString::fromStdString(out.string()));
    panel->selectFile(QString::fromStdString((out / "beach.jpg").string()));
    // The panel asks whether to replace the existing file in a nested loop.
    bool askedToReplace = false;
    // The accept call below doesn't return while the panel's question is open, so nothing after it
    // could answer. A timer goes on firing inside that nested loop and clicks Yes from there.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* question = qobject_cast<QMessageBox*>(widget);
            // The app's own failure alert is a message box too; it is passed over so that it stays
            // open for the checks below.
            if (!question || !question->isVisible() || question->objectName() == "failureAlert") continue;
            if (QAbstractButton* yes = question->button(QMessageBox::Yes)) {
                askedToReplace = true;
                yes->click();
            }
        }
    });
    answerer.start(20);
    static_cast<QDialog*>(panel)->accept();

    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            // Looked up on every turn, because the alert may not exist yet when the panel's accept
            // returns.
            alert = page.window()->findChild<QMessageBox*>("failureAlert");
            return alert && alert->isVisible();
        },
        10s));
    answerer.stop();
    EXPECT_TRUE(askedToReplace);
    // The whole text is compared, so a change of wording in the app has to be made here too.
    EXPECT_EQ(alert->informativeText().toStdString(),
              "That file is one of the originals being fixed, and Vandrel never writes over an original. Choose "
              "another name or place.");
    EXPECT_EQ(contentsOf(original), originalBytes);
    // Checked besides the original's bytes: putting a new file in the link's place would leave the
    // original untouched and still destroy the link.
    EXPECT_TRUE(fs::is_symlink(out / "beach.jpg"));
    const QString artifacts = QString(VANDREL_BINARY_DIR) + "/test-artifacts/main_window";
    QDir().mkpath(artifacts);
    alert->grab().save(artifacts + "/save_over_original_alert.png");

    alert->button(QMessageBox::Ok)->click();
    // The wait stores whichever panel is open now, so the steps below don't rely on the earlier
    // pointer.
    ASSERT_TRUE(waitFor([&] { return (panel = openPanel()) != nullptr; }, 60s)) << "the panel comes back";
    // No file has this name yet, so the panel has nothing to ask about replacing and the answerer
    // can stay stopped.
    panel->selectFile(QString::fromStdString((out / "beach fixed.jpg").string()));
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(waitFor([&] { return fs::exists(out / "beach fixed.jpg"); }, 60s));
    EXPECT_EQ(testing::exiftoolTag(out / "beach fixed.jpg", "GPSLatitude"), "");
    EXPECT_EQ(contentsOf(original), originalBytes);
    EXPECT_FALSE(environment_->runtime().hasUnsavedResult());
}

TEST_F(MainWindowEndToEnd, CopyPutsTheResultFilesOnTheClipboardForFileManagers) {
    WorkbenchView& page = dropOnFixFiles({photoWithLocation("a.jpg", 20), photoWithLocation("b.jpg", 25)});
    ASSERT_TRUE(resultTaken(page));
    testing::namedChild<QPushButton>(page, "copy")->click();
    // Copy may finish on a later turn, so the clipboard is read once the runtime reports the
    // result as handed over.
    ASSERT_TRUE(waitFor([&] { return !environment_->runtime().hasUnsavedResult(); }, 60s));

    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->hasFormat("text/uri-list"));
    ASSERT_TRUE(copied->hasFormat("x-special/gnome-copied-files"));
    const QList<QByteArray> lines = copied->data("x-special/gnome-copied-files").split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "copy");
    const QList<QUrl> urls = copied->urls();
    ASSERT_EQ(urls.size(), 2);
    for (int index = 0; index < urls.size(); ++index) {
        const fs::path file = urls[index].toLocalFile().toStdString();
        EXPECT_EQ(QUrl(QString::fromUtf8(lines[index + 1])), urls[index]);
        EXPECT_TRUE(fs::exists(file));
        // Order counts as well: the clipboard lists the files as the workbench does.
        EXPECT_EQ(file, workbench().currentReadyFiles()[static_cast<std::size_t>(index)].location);
        EXPECT_EQ(testing::exiftoolTag(file, "GPSLatitude"), "");
    }
}

// Copy on a tool page, then another program writes an original's metadata, as a photo manager
// adding a tag does: the page makes that file again, and the files already on the clipboard stay
// there, whole, for the paste that may still come.
TEST_F(MainWindowEndToEnd, AToolPagesCopyStaysWholeWhenAnotherProgramRewritesAnOriginal) {
    const fs::path first = photoWithLocation("beach.jpg", 20);
    const fs::path second = photoWithLocation("harbour.jpg", 30);
    ToolBatch& batch = *environment_->mainWindow().tools.batch(Tool::convert);
    // The target is set before the files are dropped, so the first result made is already a PNG.
    batch.setConvertSettings(ConvertSettings{.target = ConvertSettings::Target::png});
    environment_->coordinator().showMainWindow(MainSection::tool(Tool::convert));
    QApplication::processEvents();
    QWidget* page = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != "main" || !window->isVisible()) continue;
        // The window can hold more than one widget of this name, so the visible one is taken.
        for (QWidget* screen : window->findChildren<QWidget*>("toolScreen")) {
            if (screen->isVisible()) page = screen;
        }
    }
    ASSERT_NE(page, nullptr);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first.string())),
                  QUrl::fromLocalFile(QString::fromStdString(second.string()))});
    QDragEnterEvent enter(QPoint(50, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &enter);
    QDropEvent drop(QPointF(50, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &drop);
    ASSERT_TRUE(drop.isAccepted());
    QPushButton* copy = testing::namedChild<QPushButton>(*page, "copy");
    ASSERT_TRUE(waitFor([&] { return copy->isEnabled(); }, 60s)) << batch.statusLine();
    copy->click();
    ASSERT_TRUE(waitFor([&] { return batch.ledger().isDelivered(); }, 60s));
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 2);
    // The bytes are kept by path before the original changes, so the later check can tell a file
    // left alone from one written again under the same name.
    std::map<fs::path, std::string> copied;
    for (const QUrl& url : urls) copied[url.toLocalFile().toStdString()] = contentsOf(url.toLocalFile().toStdString());

    // Changes the file's metadata and not its pixels. The overwrite option makes exiftool replace
    // the file without leaving a backup copy beside it.
    const testing::CommandResult tagged = testing::runCommand("exiftool -q -overwrite_original -Keywords=harbour " +
                                                              testing::quoted(first));
    ASSERT_EQ(tagged.status, 0) << tagged.output;
    // The page has seen the change once the row shows the file as it is now, made again.
    ASSERT_TRUE(waitFor(
        [&] {
            // Until the page notices the change, the row is still Done and the batch idle from the
            // first run. The stamp tells the runs apart: it is compared with the file on disk as
            // it is at this moment.
            const ToolRow& row = batch.rows().front();
            return !batch.isBusy() && row.facts && row.facts->stamp == regularFileStamp(first) &&
                   row.state.is<ToolRow::State::Done>();
        },
        60s))
        << batch.statusLine();
    // One more round of events, so that work queued by the second run has had its chance to touch
    // the copied files before they are checked.
    QApplication::processEvents();

    for (const auto& [file, bytes] : copied) {
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(fs::exists(file)) << "a paste finds the copied file";
        EXPECT_EQ(contentsOf(file), bytes);
        EXPECT_EQ(vips::VImage::new_from_file(file.c_str()).width(), 480);
    }
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(), urls);
}

TEST_F(MainWindowEndToEnd, OnlyAnAcceptedDragHandsTheResultOver) {
    WorkbenchView& page = dropOnFixFiles({photoWithLocation("a.jpg", 20)});
    ASSERT_TRUE(resultTaken(page));
    std::vector<std::vector<fs::path>> offered;
    bool accepted = false;
    // Stands in for the system's drag and notes what was offered. It holds the accepted flag by
    // reference, so the same callback refuses the first drag and accepts the second.
    testing::namedChild<DragHandle>(page, "dragHandle")->setStartDrag([&](const std::vector<fs::path>& files) {
        offered.push_back(files);
        return accepted;
    });
    // A press, a move 16 pixels to the right and a release, sent straight to the handle. The
    // release names the left button as its cause but reports no button as still held, as Qt does.
    auto drag = [&] {
        DragHandle& handle = *testing::namedChild<DragHandle>(page, "dragHandle");
        for (const auto& [type, at] :
             {std::pair{QEvent::MouseButtonPress, QPoint(8, 8)}, std::pair{QEvent::MouseMove, QPoint(24, 8)},
              std::pair{QEvent::MouseButtonRelease, QPoint(24, 8)}}) {
            QMouseEvent event(type, QPointF(at), handle.mapToGlobal(QPointF(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&handle, &event);
        }
        QApplication::processEvents();
    };
    drag();
    ASSERT_EQ(offered.size(), 1u);
    ASSERT_EQ(offered[0].size(), 1u);
    EXPECT_EQ(offered[0][0], workbench().currentReadyFiles().front().location);
    EXPECT_TRUE(environment_->runtime().hasUnsavedResult()) << "a refused drop changes nothing";

    // With the flag turned, the same gesture on the same result has to clear the unsaved state, so
    // the drop's answer is what makes the difference.
    accepted = true;
    drag();
    EXPECT_FALSE(environment_->runtime().hasUnsavedResult());
}

TEST_F(MainWindowEndToEnd, TheShellsCommandsReachTheMainWindow) {
    MainWindowModel& main = environment_->mainWindow().main;
    environment_->coordinator().openTool(Tool::compress);
    QApplication::processEvents();
    EXPECT_EQ(main.selection(), MainSection::tool(Tool::compress));
    QWidget* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "main") window = top;
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Compress — Vandrel");

    const fs::path photo = photoWithLocation("opened.jpg", 20);
    // Files that come with a launch request must bring Fix files forward from Compress and become
    // the bar's selection.
    environment_->runtime().handleRequest(LaunchRequest{.files = {photo.string()}});
    QApplication::processEvents();
    EXPECT_EQ(main.selection(), MainSection::tool(Tool::fixFiles));
    EXPECT_EQ(workbench().bar().selection(), std::vector<fs::path>{photo});
    EXPECT_EQ(window->windowTitle(), "Fix files — Vandrel");

    // Leaves Fix files first, so that the check after addFiles shows a real change of section.
    main.setSelection(MainSection::settings(SettingsTab::about));
    environment_->coordinator().addFiles();
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (panel = openPanel()) != nullptr; }, 60s));
    EXPECT_EQ(main.selection(), MainSection::tool(Tool::fixFiles));
    EXPECT_EQ(panel->windowTitle(), "Choose images or PDFs");
    // Cancelling the panel must leave the earlier selection as it was, which the check below
    // confirms.
    panel->reject();
    QApplication::processEvents();
    EXPECT_EQ(workbench().bar().selection(), std::vector<fs::path>{photo});
    ASSERT_TRUE(waitFor([&] { return workbench().bar().hasReadyResult(); }));

    // Ctrl+W closes the window from its File menu.
    QAction* close = nullptr;
    for (QAction* action : window->findChildren<QAction*>()) {
        // Found by its shortcut, so the label can be checked separately afterwards.
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_W)) close = action;
    }
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close Window");
    // Closing may destroy the window, and the guarded pointer then turns null instead of dangling.
    // Destroyed, hidden and minimized each count as closed.
    const QPointer<QWidget> closing(window);
    close->trigger();
    EXPECT_TRUE(waitFor([&] { return !closing || !closing->isVisible() || closing->isMinimized(); }));
}

// An item of the Presets menu, as it reads when the menu opens.
QAction* menuItem(PresetsMenu& menu, const QString& text) {
    // Rebuilding first makes the items match the presets and the page as they are now. Callers use
    // the action they get before asking for another.
    menu.rebuild();
    for (QAction* action : menu.menu()->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

std::vector<std::string> presetNamesOnDisk() {
    std::vector<std::string> names;
    // A new store loads the file on every call, so the names come from disk and not from the
    // library the window holds in memory.
    for (const auto& preset : PresetStore::atDefaultLocation().load()) names.push_back(preset.name);
    return names;
}

TEST_F(MainWindowEndToEnd, PresetsMenuAndPresetsPageWorkOnThePresetsFile) {
    Recipe passport;
    passport.format = FileFormat::jpeg;
    // Added in small letters before the window opens, so that the later save as Passport meets a
    // name that differs in its capital alone.
    environment_->mainWindow().presets.add("passport", passport);
    WorkbenchView& page = dropOnFixFiles({photoWithLocation("one.jpg", 20), photoWithLocation("two.jpg", 30)});
    ASSERT_TRUE(resultTaken(page));
    MainWindowView* view = mainWindowView();
    ASSERT_NE(view, nullptr);
    auto* menu = dynamic_cast<PresetsMenu*>(view->presetsMenu());
    ASSERT_NE(menu, nullptr) << "Fix files' toolbar holds the Presets menu";

    QAction* web = menuItem(*menu, QStringLiteral("Web photo, 1600 px"));
    ASSERT_NE(web, nullptr);
    web->trigger();
    EXPECT_EQ(workbench().bar().recipe().format, FileFormat::jpeg);
    // The preset changes the fixes, so the result has to be made again before it can be saved.
    ASSERT_TRUE(resultTaken(page));
    const fs::path out = root_.path() / "Web";
    saveAllInto(page, out);
    ASSERT_TRUE(waitFor([&] { return fs::exists(out / "one.jpg") && fs::exists(out / "two.jpg"); }, 60s));
    for (const fs::path& saved : {out / "one.jpg", out / "two.jpg"}) {
        SCOPED_TRACE(saved.string());
        EXPECT_LE(fs::file_size(saved), 500000u);
        // The preset's limit is 1600 pixels on the longest side; these photos are 480 wide, below
        // it, and must keep their width.
        EXPECT_EQ(vips::VImage::new_from_file(saved.c_str()).width(), 480) << "never enlarged";
        EXPECT_EQ(testing::exiftoolTag(saved, "GPSLatitude"), "");
    }

    // The current fixes saved under a name taken in other capitals.
    QAction* save = menuItem(*menu, QStringLiteral("Save Current Settings as Preset…"));
    ASSERT_TRUE(save && save->isEnabled());
    save->trigger();
    NameSheet* sheet = testing::namedChild<NameSheet>(*menu->window(), "saveAsPresetSheet");
    ASSERT_NE(sheet, nullptr);
    testing::namedChild<QLineEdit>(*sheet, "nameField")->setText(QStringLiteral("Passport"));
    sheet->submit();
    // Capitals don't make a name different, so Passport counts as taken by passport and gets the
    // number 2. The earlier preset keeps its name and its place.
    EXPECT_EQ(presetNamesOnDisk(), (std::vector<std::string>{"passport", "Passport 2"}));

    // Manage Presets… shows the Presets page with its sidebar row selected.
    menuItem(*menu, QStringLiteral("Manage Presets…"))->trigger();
    QApplication::processEvents();
    const MainSection presetsSection = MainSection::settings(SettingsTab::presets);
    EXPECT_EQ(environment_->mainWindow().main.selection(), presetsSection);
    // The model's selection and the row marked in the sidebar are separate states, so both are
    // checked.
    EXPECT_EQ(view->selectedRow(), presetsSection);
    auto* section = dynamic_cast<SettingsSectionView*>(view->currentPage());
    ASSERT_NE(section, nullptr);
    auto* presetsPage = dynamic_cast<PresetsSettingsView*>(testing::namedChild<QWidget>(*section, "settingsPage"));
    ASSERT_NE(presetsPage, nullptr);
    QStringList summaries;
    for (auto* label :
         testing::namedChild<QWidget>(*presetsPage, "userPresets")->findChildren<QLabel*>(QStringLiteral("summary"))) {
        summaries << label->text();
    }
    // This is the line of the preset just saved, which carries the web preset's size and byte
    // limits; passport was given no more than a format.
    EXPECT_TRUE(summaries.contains(QStringLiteral("JPG · longest side 1600 px · under 500 KB · no location")))
        << summaries.join(" | ").toStdString();

    // A rename and a delete on the page reach the file, and the menu follows.
    PresetLibrary& presets = environment_->mainWindow().presets;
    // Index 1 is Passport 2 and index 0 is passport. The rename keeps that order, so the delete
    // below still finds passport at index 0, and Shop photos is what remains.
    presetsPage->startRename(presets.user()[1]);
    NameSheet* renameSheet = presetsPage->window()->findChild<NameSheet*>(QStringLiteral("renameSheet"));
    ASSERT_NE(renameSheet, nullptr);
    testing::namedChild<QLineEdit>(*renameSheet, "nameField")->setText(QStringLiteral("Shop photos"));
    renameSheet->submit();
    // Deleting takes two steps, the question and then its confirmation, and the file is read after
    // the second.
    presetsPage->askDelete(presets.user()[0]);
    presetsPage->confirmDelete();
    EXPECT_EQ(presetNamesOnDisk(), std::vector<std::string>{"Shop photos"});
    // The menu belongs to Fix files' toolbar, so that page is shown again before the menu is asked
    // for its items.
    environment_->mainWindow().main.setSelection(MainSection::tool(Tool::fixFiles));
    QApplication::processEvents();
    EXPECT_NE(menuItem(*menu, QStringLiteral("Shop photos")), nullptr);
    EXPECT_EQ(menuItem(*menu, QStringLiteral("passport")), nullptr);
    EXPECT_EQ(menuItem(*menu, QStringLiteral("Passport 2")), nullptr);
}

}  // namespace
}  // namespace vandrel
