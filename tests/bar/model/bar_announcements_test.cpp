// What the bar says aloud, heard through a recording announcer: a notice as it appears, several
// files beside a dialog that takes one, a file another program starts writing, and what a check
// after a change found. The bar runs on the manual executor with the fake renderer; the file
// written slowly is a real file, watched on disk.

#include "bar/model/bar_announcements.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/announcer/recording_announcer.h"
#include "platform/files/folder_watcher.h"
#include "tests/bar/model/bar_view_model_fixture.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Said = std::vector<std::string>;
using testing::BarTest;
using testing::TempFolder;

class BarAnnouncementsTest : public BarTest {
protected:
    void listen() { announcements = std::make_unique<BarAnnouncements>(executor, *bar, announcer); }
    // What was said since the last call, once the bar's turn has ended.
    Said heard() {
        executor.runPending();
        return std::exchange(announcer.spoken, {});
    }

    const fs::path beach = "/pics/beach.jpg";
    const fs::path dunes = "/pics/dunes.jpg";
    RecordingAnnouncer announcer;
    std::unique_ptr<BarAnnouncements> announcements;
};

BarNotice notice(std::string title, std::string detail) {
    return BarNotice{.title = std::move(title), .detail = std::move(detail), .symbol = "", .action = std::nullopt};
}

// A notice is said as it appears, title and detail as one sentence, once however often it is stored;
// stored again after it went (a second refusal), it is said again. What shows when the bar begins to
// be followed is not news.
TEST_F(BarAnnouncementsTest, ANoticeIsSaidAsItAppearsAndAgainOnlyWhenItCameBack) {
    bar->begin(Destination::app("zenity"), UploadRules::noRules());
    bar->setNotice(notice("Couldn't hand the file over", "The dialog is unchanged."));
    listen();
    EXPECT_EQ(heard(), Said{});

    bar->setNotice(notice("The file changed after Vandrel checked it", "Nothing was handed over."));
    EXPECT_EQ(heard(), Said{"The file changed after Vandrel checked it. Nothing was handed over."});
    bar->setNotice(notice("The file changed after Vandrel checked it", "Nothing was handed over."));
    EXPECT_EQ(heard(), Said{}) << "stored again while it shows";

    bar->setNotice(std::nullopt);
    bar->setNotice(notice("The file changed after Vandrel checked it", "Nothing was handed over."));
    EXPECT_EQ(heard(), Said{"The file changed after Vandrel checked it. Nothing was handed over."})
        << "gone and back within one turn";

    bar->setNotice(notice("Reading the selection\u2026", "Vandrel shows what it can fix once it has read every file."));
    EXPECT_EQ(heard(), Said{"Reading the selection\u2026 Vandrel shows what it can fix once it has read every file."});
    bar->setNotice(std::nullopt);
    EXPECT_EQ(heard(), Said{});
}

// Beside another program's dialog, which takes one file, several photos chosen: the card says so
// where the result would be, with the merge and the ZIP it offers, and so does the bar aloud, once; with the ZIP
// switched on there is one file to hand over, and nothing more is said.
TEST_F(BarAnnouncementsTest, SeveralFilesBesideADialogThatTakesOneAreSaidToBeOneTooMany) {
    renderer->factsOf[beach] = testing::pictureFacts(FileFormat::jpeg, 2'000'000, 640, 480, true);
    renderer->factsOf[dunes] = testing::pictureFacts(FileFormat::jpeg, 1'000'000, 640, 480, true);
    bar->begin(Destination::app("zenity"), UploadRules::noRules());
    listen();
    bar->select({beach, dunes});
    finish();
    EXPECT_EQ(heard(), Said{"zenity takes one file. Switch on Merge into PDF or Make one ZIP, or pick one file."});
    finish();
    EXPECT_EQ(heard(), Said{}) << "said once";

    bar->setZip(true);
    finish();
    EXPECT_EQ(heard(), Said{});
    EXPECT_TRUE(bar->canConfirm());
}

// A check of a file found changed ends: what the card shows now is said, with the verdict.
TEST_F(BarAnnouncementsTest, ACheckAfterAChangeIsSaidWithWhatItFound) {
    renderer->factsOf[beach] = testing::pictureFacts(FileFormat::jpeg, 2'000'000, 640, 480);
    bar->begin(Destination::app("zenity"), UploadRules::noRules());
    bar->select({beach});
    finish();
    listen();

    renderer->factsOf[beach] = testing::pictureFacts(FileFormat::jpeg, 2'100'000, 1024, 768, true);
    bar->checkAgain({beach});
    EXPECT_EQ(heard(), Said{}) << "nothing before the check shows what it found";
    finish();
    EXPECT_EQ(heard(), Said{"Checked again: beach.jpg, JPG \u00B7 1 KB \u00B7 1024\u00D7768 \u00B7 no location. "
                            "Ready to use."});

    // A new choice is no check of a change.
    bar->select({dunes});
    finish();
    EXPECT_EQ(heard(), Said{});
}

// Another program writes the photo on show slowly: the bar says it is being written as the writing
// begins, and what it found once it has checked the whole file.
TEST_F(BarAnnouncementsTest, AFileWrittenSlowlyIsSaidAtItsStartAndItsCheckAtItsEnd) {
    FolderWatcher watcher;
    renderer->folders = &watcher;
    TempFolder root;
    const fs::path file = root / "beach.jpg";
    std::ofstream(file) << "a clean photo";
    renderer->factsOf[file] = testing::pictureFacts(FileFormat::jpeg, 718'000, 640, 480);
    bar->begin(Destination::app("zenity"), UploadRules::noRules());
    bar->select({file});
    finish();
    listen();

    renderer->factsOf[file] = testing::pictureFacts(FileFormat::jpeg, 697'000, 640, 480, true);
    std::atomic<bool> writing = true;
    std::thread writer([&] {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string chunk(64 * 1024, 'x');
        for (int i = 0; i < 16; ++i) {
            out << chunk << std::flush;
            std::this_thread::sleep_for(150ms);
        }
        writing = false;
    });
    Said said;
    const auto hears = [&](const std::string& words) {
        for (const std::string& one : heard()) said.push_back(one);
        return std::find(said.begin(), said.end(), words) != said.end();
    };
    EXPECT_TRUE(
        executor.runUntil([&] { return hears("beach.jpg is being written. Vandrel checks it once it's written."); },
                          60s))
        << ::testing::PrintToString(said);
    writer.join();
    EXPECT_TRUE(executor.runUntil(
        [&] {
            executor.advance(50ms);
            return hears(
                "Checked again: beach.jpg, JPG \u00B7 1 KB \u00B7 640\u00D7480 \u00B7 no location. Ready to use.");
        },
        60s))
        << ::testing::PrintToString(said);
    // The watch ends before its watcher.
    announcements.reset();
    bar.reset();
}

}  // namespace
}  // namespace vandrel
