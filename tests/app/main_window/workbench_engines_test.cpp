// The Fix files page over the real renderer, engines and watch of the files on show.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/main_window/workbench_view_model.h"
#include "engines/picture/picture_libraries.h"
#include "platform/async/manual_executor.h"
#include "platform/async/thread_pool.h"
#include "platform/clipboard/recording_clipboard.h"
#include "platform/files/file_stamp.h"
#include "results/engine_calls.h"
#include "tests/support/fake_panels.h"
#include "tests/support/file_io.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WorkbenchEngines : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializePictureLibraries(); }

    ~WorkbenchEngines() override {
        workbench.reset();
        // A thumbnail or a deletion may still run on the pool: it lands before the executor goes.
        for (int round = 0; round < 3; ++round) {
            ThreadPool::shared().waitUntilIdle();
            executor.runUntil([] { return false; }, 20ms);
        }
    }

    // Runs the page, its bar and the watch's news until `done`.
    bool settlesOn(const std::function<bool()>& done) {
        return executor.runUntil(
            [&] {
                executor.advance(50ms);
                return done();
            },
            std::chrono::minutes(2));
    }
    BarViewModel& bar() { return workbench->bar(); }
    // The bar shows the photo as it is on disk now, with its result made.
    bool showsThePhotoAsItIs() {
        const auto facts = bar().facts().find(photo);
        return facts != bar().facts().end() && facts->second.stamp == regularFileStamp(photo) &&
               bar().hasReadyResult() && bar().readyResult().has_value();
    }

    testing::TempFolder place;
    const fs::path photo = place / "Pictures" / "beach.jpg";
    const fs::path ready = place / "Ready";
    ManualExecutor executor;
    testing::FakePanels panels;
    RecordingClipboard clipboard;
    std::shared_ptr<PreviewRenderer> renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(ready));
    std::unique_ptr<WorkbenchViewModel> workbench = std::make_unique<WorkbenchViewModel>(executor, renderer, nullptr,
                                                                                         panels.port(), clipboard);
};

// Copy files put the photo's fixed copy on the clipboard; the person then asked for a PNG, which
// was never handed over. Another program (a photo manager adding a tag) writes the photo: the page
// checks it again by itself and lets go of both results. The PNG goes; the copy the clipboard names
// stays, whole, for a paste; the ready folder's own clearing takes it in time.
TEST_F(WorkbenchEngines, ACopyOnTheClipboardOutlivesTheCheckAfterAnotherProgramChangesThePhoto) {
    const testing::Bytes clean = testing::saveAs(testing::noisyPhoto(640, 480, 20.0), "jpegsave");
    testing::writeFile(photo, testing::withLocation(clean));
    workbench->add({photo});
    ASSERT_TRUE(settlesOn([&] { return showsThePhotoAsItIs(); })) << "the photo's fix was never made";

    workbench->copy();
    ASSERT_TRUE(clipboard.files() && clipboard.files()->size() == 1u);
    const fs::path copied = clipboard.files()->front();
    ASSERT_EQ(copied.parent_path().parent_path(), ready);
    const std::string copiedBytes = testing::readFile(copied);

    bar().setFormat(FileFormat::png);
    ASSERT_TRUE(settlesOn([&] { return showsThePhotoAsItIs() && bar().latest()->recipe.format == FileFormat::png; }));
    const fs::path neverHandedOver = bar().latest()->outputs.front().location;
    ASSERT_TRUE(fs::exists(neverHandedOver));

    // Written as photo managers write a tag: beside, then renamed over the photo.
    const fs::path beside = photo.parent_path() / ".beach.jpg.tmp";
    testing::writeFile(beside, testing::withLocation(testing::saveAs(testing::noisyPhoto(320, 240, 20.0), "jpegsave")));
    fs::rename(beside, photo);
    ASSERT_TRUE(settlesOn([&] { return showsThePhotoAsItIs() && !fs::exists(neverHandedOver); }))
        << "the page never checked the photo again, or kept the result nobody was given";

    EXPECT_TRUE(fs::exists(copied)) << "the copy on the clipboard was deleted";
    EXPECT_EQ(testing::readFile(copied), copiedBytes) << "the copy on the clipboard is no longer whole";
}

}  // namespace
}  // namespace vandrel
