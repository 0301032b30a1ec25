// Tool screens offscreen over the real renderer and engines: files dropped on
// the screen, settings chosen in its controls, results saved from its footer.
#include <gtest/gtest.h>

#include <vips/vips8>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "app/main_window/views/tool_controls.h"
#include "app/main_window/views/tool_footer.h"
#include "app/main_window/views/tool_screen.h"
#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "engines/picture/picture_reader.h"
#include "platform/announcer/recording_announcer.h"
#include "platform/async/manual_executor.h"
#include "platform/clipboard/recording_clipboard.h"
#include "platform/settings/in_memory_settings_store.h"
#include "results/engine_calls.h"
#include "tests/support/commands.h"
#include "tests/support/fake_panels.h"
#include "tests/support/file_io.h"
#include "tests/support/named_child.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A noisy photo from a camera: far above 200 KB as a JPEG, with GPS in its EXIF.
fs::path photoWithLocation(const fs::path& file) {
    // The calls nest from the inside out: a noisy 1600×1200 picture is encoded as a JPEG, the
    // location is added to those bytes, and the result is written. Noise compresses badly, which
    // keeps the file above the 200,000 bytes that the Compress test asserts before it relies on
    // them.
    testing::writeFile(file, testing::withLocation(testing::saveAs(testing::noisyPhoto(1600, 1200, 30.0), "jpegsave")));
    return file;
}

// Drives a ToolScreen over a ToolsModel that renders with the real preview renderer, while panels,
// clipboard, announcer and settings are test doubles. A test calls show, then drop, then
// waitForResults. show has to come first, because drop sends its events to the screen that show
// made.
class ToolScreenEngines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initializePictureLibraries();
        initPDFLibraries();
    }

    ToolScreen& show(Tool tool) {
        screen = std::make_unique<ToolScreen>(tools, tool, announcer);
        screen->resize(720, 560);
        screen->show();
        QApplication::processEvents();
        return *screen;
    }

    // Sends a drag enter and then a drop, as a real drag would. sendEvent returns only after
    // delivery, so the mime data on the stack outlives both events. The assertion ends this helper
    // alone; the test that called it runs on with a recorded failure.
    void drop(const std::vector<fs::path>& files) {
        QList<QUrl> urls;
        for (const fs::path& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(40, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(screen.get(), &enter);
        QDropEvent event(QPointF(40, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(screen.get(), &event);
        ASSERT_TRUE(event.isAccepted());
    }

    // Each poll moves the manual clock on by 50 ms, so work that waits for a delay on this
    // executor can come due. Not being busy is too little on its own, since a batch that has not
    // begun is idle too; it must also have something to deliver.
    void waitForResults(Tool tool) {
        ToolBatch& batch = *tools.batch(tool);
        ASSERT_TRUE(executor.runUntil(
            [&] {
                executor.advance(50ms);
                return !batch.isBusy() && batch.canDeliver();
            },
            std::chrono::seconds(60)));
        QApplication::processEvents();
    }

    testing::TempFolder place;
    ManualExecutor executor;
    InMemorySettingsStore store;
    testing::FakePanels panels;
    RecordingClipboard clipboard;
    RecordingAnnouncer announcer;
    ToolsModel tools{executor, std::make_shared<PreviewRenderer>(makePreviewRenderer(place / "Ready")), store,
                     panels.port(), clipboard};
    // Declared after the model, so it is destroyed first and never outlives the model it was built
    // on.
    std::unique_ptr<ToolScreen> screen;
};

TEST_F(ToolScreenEngines, CompressFitUnder200KBSavesEveryPhotoUnderTheLimit) {
    const std::vector<fs::path> originals = {photoWithLocation(place / "in" / "one.jpg"),
                                             photoWithLocation(place / "in" / "two.jpg")};
    // The originals' bytes are kept to compare at the end: a save must leave the source files as
    // they were.
    std::vector<std::string> before;
    for (const fs::path& file : originals) {
        before.push_back(testing::readFile(file));
        ASSERT_GT(fs::file_size(file), 200000u) << "the photos must be too large for the limit";
    }
    show(Tool::compress);
    auto* limits = testing::namedChild<ToolControls>(*screen, "controls")->findChild<QPushButton*>("commonLimits");
    ASSERT_NE(limits, nullptr);
    // The limit is chosen by the text of its menu entry. If no entry read "200 KB", nothing would
    // be triggered, and the assertion on limitBytes below would stop the test before any
    // rendering.
    for (QAction* choice : limits->menu()->actions()) {
        if (choice->text() == "200 KB") choice->trigger();
    }
    ASSERT_EQ(tools.batch(Tool::compress)->compressSettings().limitBytes, 200000);
    drop(originals);
    waitForResults(Tool::compress);
    const QString artifacts = QString(VANDREL_BINARY_DIR) + "/test-artifacts/main_window";
    QDir().mkpath(artifacts);
    screen->grab().save(artifacts + "/compress-real-engines.png");
    EXPECT_EQ(announcer.spoken, (std::vector<std::string>{"2 files ready"}));

    QPushButton* save = testing::namedChild<QPushButton>(*testing::namedChild<ToolFooter>(*screen, "footer"), "save");
    ASSERT_TRUE(save->isEnabled());
    EXPECT_EQ(save->text(), "Save All…");
    save->click();
    ASSERT_EQ(panels.folders.size(), 1u);
    EXPECT_EQ(panels.folders[0].start, place / "in");
    const fs::path out = place / "out";
    fs::create_directories(out);
    // Answers the recorded panel with a folder, as a user's choice would. Two results ask for a
    // folder, not for a file name.
    panels.folders[0].answer(out);
    // The files are written on the pool; the outcome comes back to the executor.
    ASSERT_TRUE(executor.runUntil([&] { return !tools.isSaving(); }));
    EXPECT_FALSE(tools.failure());

    // Counting the entries catches a missing file as well as a surplus one; the limit and the
    // decoding are checked per file, so one good photo can't hide a bad one.
    std::size_t saved = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        ++saved;
        EXPECT_LE(entry.file_size(), 200000u) << entry.path();
        const auto opened = OpenedImage::open(entry.path());
        EXPECT_TRUE(opened) << "decodable: " << entry.path();
    }
    EXPECT_EQ(saved, 2u);
    for (std::size_t i = 0; i < originals.size(); ++i) EXPECT_EQ(testing::readFile(originals[i]), before[i]);
    EXPECT_FALSE(tools.hasResults());
}

TEST_F(ToolScreenEngines, AZipNamedLikeAPathIsOneArchiveInTheChosenFolder) {
    std::vector<fs::path> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        files.push_back(place / "in" / name);
        testing::writeFile(files.back(), std::string("contents of ") + name);
    }
    show(Tool::zip);
    auto* name = testing::namedChild<ToolControls>(*screen, "controls")->findChild<QLineEdit*>("zipName");
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, "../x");
    ASSERT_EQ(tools.batch(Tool::zip)->zipSettings().name, "../x");
    drop(files);
    waitForResults(Tool::zip);

    const fs::path out = place / "out";
    fs::create_directories(out);
    // Counted after "out" exists and before the save, so the folder itself is not taken for
    // something the save made.
    const std::size_t outsideBefore = testing::entryCount(place.path());
    QPushButton* save = testing::namedChild<QPushButton>(*testing::namedChild<ToolFooter>(*screen, "footer"), "save");
    EXPECT_EQ(save->text(), "Save…");
    save->click();
    ASSERT_EQ(panels.locations.size(), 1u);
    // The settings keep the typed "../x", but the suggested name is "-x.zip", which has no
    // separator left and so stays inside whichever folder it is joined to.
    const std::string suggested = panels.locations[0].suggestedName;
    EXPECT_EQ(suggested, "-x.zip");
    panels.locations[0].answer(out / suggested);  // the panel accepted as suggested

    EXPECT_FALSE(tools.failure());
    ASSERT_EQ(testing::entryCount(out), 1u);
    ASSERT_TRUE(fs::exists(out / "-x.zip"));
    EXPECT_EQ(testing::entryCount(place.path()), outsideBefore + 1);  // the archive and nothing else
    // An independent program reads the archive, so the check does not rest on the code that wrote
    // it.
    const auto check = testing::runCommand("unzip -t " + testing::quoted(out / "-x.zip"));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No errors detected"), std::string::npos) << check.output;
    // This is where the typed name would have led: "out/../x.zip" is "x.zip" one folder up.
    EXPECT_FALSE(fs::exists(place / "x.zip"));
}

}  // namespace
}  // namespace vandrel
