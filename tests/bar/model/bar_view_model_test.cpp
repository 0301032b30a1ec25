// The bar's state and lifecycle, and the selection with its facts and permission wait.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/files/folder_watcher.h"
#include "tests/bar/model/bar_view_model_fixture.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

using testing::BarTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::jpgOrPngUpTo;
using testing::TempFolder;
using Property = BarViewModel::Property;
using Stage = BarViewModel::Stage;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- State and lifecycle

TEST_F(BarTest, NewBarStartsEmpty) {
    EXPECT_EQ(bar->destination(), Destination::workbench());
    EXPECT_EQ(bar->rules(), UploadRules::noRules());
    EXPECT_FALSE(bar->fileViewFilter());
    EXPECT_EQ(bar->fileView(), FileView::fixable);
    EXPECT_EQ(bar->stage(), Stage::idle());
    EXPECT_EQ(bar->revision(), 0);
    EXPECT_EQ(bar->generation(), 0);
    EXPECT_EQ(bar->recipe(), Recipe::untouched());
    EXPECT_EQ(executor.pendingCount(), 0u);
}

// A view that goes while the bar tells of a change (one observer takes down another) must not
// hear of it: the removed observer is never called, also later.
TEST_F(BarTest, AnObserverRemovedWhileTheBarAnnouncesIsNotCalled) {
    int laterCalls = 0;
    Subscription later;
    const Subscription first = bar->observe([&](Property) { later.reset(); });
    later = bar->observe([&](Property) { ++laterCalls; });
    bar->setIsShowingMore(true);
    bar->setIsShowingMore(false);
    EXPECT_EQ(laterCalls, 0);
}

TEST_F(BarTest, AnObserverWhoseSubscriptionIsGoneHearsNothing) {
    int calls = 0;
    {
        const Subscription subscription = bar->observe([&](Property) { ++calls; });
        bar->setIsShowingMore(true);
    }
    bar->setIsShowingMore(false);
    EXPECT_EQ(calls, 1);
}

TEST_F(BarTest, BeginGivesAFilterForWebsitesOnly) {
    const UploadRules rules = jpgOrPngUpTo(500000);
    bar->begin(Destination::website("example.org"), rules);
    ASSERT_TRUE(bar->fileViewFilter());
    EXPECT_EQ(bar->fileViewFilter()->rules, rules);
    EXPECT_EQ(bar->fileViews(), (std::vector<FileView>{FileView::accepted, FileView::fixable, FileView::all}));

    bar->begin(Destination::app("Mail"), rules);
    EXPECT_FALSE(bar->fileViewFilter());
    EXPECT_THAT(bar->fileViews(), IsEmpty());
}

TEST_F(BarTest, BeginForgetsEverythingAndDeletesKeptResults) {
    selectHeicForSite();
    bar->setFormat(FileFormat::png);
    finish();
    ASSERT_TRUE(bar->latest());
    ASSERT_TRUE(bar->older());
    bar->toggle(BarOption::cleanUp(Recipe::CleanUp::removeLocation));
    ASSERT_FALSE(bar->remembered().empty());
    const std::int64_t revision = bar->revision();

    bar->begin(Destination::app("Mail"), UploadRules::noRules());
    executor.runPending();

    EXPECT_THAT(bar->selection(), IsEmpty());
    EXPECT_EQ(bar->recipe(), Recipe::untouched());
    EXPECT_THAT(bar->touched(), IsEmpty());
    EXPECT_THAT(bar->remembered(), IsEmpty());
    EXPECT_THAT(bar->facts(), IsEmpty());
    EXPECT_FALSE(bar->latest());
    EXPECT_FALSE(bar->older());
    EXPECT_GT(bar->revision(), revision);
    EXPECT_THAT(discards(), ElementsAre("discard r2/photo.png r1/photo.jpg"));
}

TEST_F(BarTest, BeginDropsTheLateResultOfARunningRender) {
    selectHeicForSite();
    bar->setFormat(FileFormat::png);
    executor.advance(150ms);  // debounce over, render running
    ASSERT_EQ(renderer->renders, 2);
    bar->begin(Destination::workbench(), UploadRules::noRules());
    finish();
    EXPECT_FALSE(bar->latest());
    EXPECT_EQ(bar->stage(), Stage::idle());
}

TEST_F(BarTest, FileViewChangeAnnouncesOnceAndCallsBack) {
    int calls = 0;
    bar->setOnFileViewChanged([&] { calls += 1; });
    bar->setFileView(FileView::all);
    EXPECT_EQ(calls, 1);
    const std::int64_t revision = bar->revision();
    announced.clear();

    bar->begin(Destination::website("example.org"), UploadRules::noRules());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(count(Property::fileView), 1);
    EXPECT_EQ(bar->fileView(), FileView::fixable);
    // One each for the view, the cleared notice and begin itself.
    EXPECT_EQ(bar->revision(), revision + 3);

    bar->setFileView(FileView::fixable);
    EXPECT_EQ(calls, 2);
}

TEST_F(BarTest, AnnouncementsOnlyWhenTheValueDiffers) {
    const BarNotice notice{.title = "Handed over", .detail = "", .symbol = "checkmark", .action = std::nullopt};
    bar->setNotice(notice);
    EXPECT_EQ(count(Property::notice), 1);
    const std::int64_t revision = bar->revision();
    announced.clear();

    bar->setNotice(notice);  // equal: no announcement, still a visible change
    EXPECT_EQ(count(Property::notice), 0);
    EXPECT_EQ(bar->revision(), revision + 1);

    bar->setIsHandingOff(false);
    EXPECT_EQ(count(Property::isHandingOff), 0);
    bar->setIsHandingOff(true);
    EXPECT_EQ(count(Property::isHandingOff), 1);

    // Callbacks always announce.
    bar->setOnMoreActionsClosed({});
    bar->setOnMoreActionsClosed({});
    EXPECT_EQ(count(Property::onMoreActionsClosed), 2);
}

TEST_F(BarTest, ReadyStageSetAgainAnnouncesNothing) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::jpeg, 1000, 10, 10);
    bar->select({photo});
    finish();
    ASSERT_EQ(bar->stage(), Stage::ready());
    announced.clear();
    bar->switchAllOff();  // settles at once: ready again
    EXPECT_EQ(bar->stage(), Stage::ready());
    EXPECT_EQ(count(Property::stage), 0);
    EXPECT_GT(count(Property::revision), 0);
}

TEST_F(BarTest, ClosingMoreActionsCallsBackOnceAndSaysWhetherEscapeClosedIt) {
    using Closing = BarViewModel::MoreActionsClosing;
    std::vector<Closing> closed;
    bar->setOnMoreActionsClosed([&](Closing closing) { closed.push_back(closing); });
    bar->setIsShowingMore(false);
    bar->closeMoreActionsByEscape();
    EXPECT_THAT(closed, IsEmpty()) << "nothing was open";
    bar->setIsShowingMore(true);
    bar->setIsShowingMore(false);
    bar->setIsShowingMore(false);
    bar->setIsShowingMore(true);
    bar->closeMoreActionsByEscape();
    EXPECT_FALSE(bar->isShowingMore());
    bar->closeMoreActionsByEscape();
    EXPECT_EQ(closed, (std::vector<Closing>{Closing::otherwise, Closing::byEscape}));
}

TEST_F(BarTest, DiscardWithoutKeptResultsStartsNoTask) {
    bar->discard();
    EXPECT_EQ(executor.pendingCount(), 0u);
    EXPECT_THAT(discards(), IsEmpty());
}

TEST_F(BarTest, DiscardOfADraftOnlyClearsIt) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::png, 9000000, 4001, 2000);
    bar->select({photo});
    finish();
    bar->setFormat(FileFormat::webp);
    bar->setSizeTarget(ClosedRange::make(1, 500000));
    executor.advance(120ms + 200ms + 5ms + 1ms);  // debounce, draft render, its thumbnail
    ASSERT_TRUE(bar->draft());
    const std::size_t discardsBefore = discards().size();
    bar->cancelWork();
    bar->discard();
    executor.runPending();
    EXPECT_FALSE(bar->draft());
    EXPECT_EQ(discards().size(), discardsBefore);
}

// ---- Selection, facts and permission wait

TEST_F(BarTest, FactsAreReadOneAtATimeAndCached) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png", c = "/pics/c.png";
    for (const auto& url : {a, b, c}) renderer->factsOf[url] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    bar->select({a, b, c});
    executor.runPending();
    EXPECT_THAT(renderer->entries("facts"), ElementsAre("facts a.png"));
    executor.advance(10ms);
    EXPECT_THAT(renderer->entries("facts"), ElementsAre("facts a.png", "facts b.png"));
    finish();
    EXPECT_THAT(renderer->entries("facts"), ElementsAre("facts a.png", "facts b.png", "facts c.png"));
    EXPECT_THAT(renderer->entries("thumbnail"), ElementsAre("thumbnail a.png"));

    bar->select({c, a});
    finish();
    bar->select({a, b, c});
    finish();
    EXPECT_EQ(renderer->entries("facts").size(), 3u);
    EXPECT_EQ(renderer->entries("thumbnail").size(), 2u);  // c's, as first file once
    EXPECT_EQ(bar->stage(), Stage::ready());
}

TEST_F(BarTest, SameSelectionAgainChangesNothing) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::jpeg, 1000, 10, 10);
    bar->select({photo});
    finish();
    const std::int64_t revision = bar->revision();
    const std::int64_t generation = bar->generation();
    bar->select({photo});
    EXPECT_EQ(bar->revision(), revision);
    EXPECT_EQ(bar->generation(), generation);
    EXPECT_EQ(executor.pendingCount(), 0u);
}

// ---- Files changed on disk

// The bar over real files watched on disk: what another program does to a file on show.
class BarOnDiskTest : public BarTest {
protected:
    BarOnDiskTest() {
        renderer->folders = &watcher;
        std::filesystem::create_directories(folder);
        std::ofstream(file) << "a clean photo";
        renderer->factsOf[file] = testing::pictureFacts(FileFormat::jpeg, 718'000, 640, 480);
    }
    ~BarOnDiskTest() override { bar.reset(); }

    bool removesLocation() const { return bar->recipe().cleanUp.contains(Recipe::CleanUp::removeLocation); }
    std::size_t reads() const { return renderer->entries("facts").size(); }
    // Waits for the watch to tell the bar, and for the bar's work to end.
    bool waitForRead(std::size_t count) {
        const bool read = executor.runUntil([&] { return reads() >= count; }, 60s);
        finish();
        return read;
    }
    // Another program's version of the photo, with a location.
    void locatedVersionComes() {
        renderer->factsOf[file] = testing::pictureFacts(FileFormat::jpeg, 697'000, 640, 480, true);
    }

    FolderWatcher watcher;
    TempFolder root;
    const fs::path folder = root / "Pictures";
    const fs::path file = folder / "beach.jpg";
};

// A photo shown as fine is given a location by another program: written in place, put in its place
// by a rename, or written by cp. The bar reads it again with nobody choosing anything, and what
// it shows follows the file; deleted, it is no longer a file the bar can change.
TEST_F(BarOnDiskTest, AFileOnShowThatChangesOnDiskIsCheckedAgainWithNoCall) {
    struct Case {
        std::string change;
        std::function<void(const fs::path& file)> make;
        bool gone;
    };
    const std::vector<Case> cases = {
        {"written in place", [](const fs::path& file) { std::ofstream(file) << "another version"; }, false},
        {"replaced by a rename",
         [](const fs::path& file) {
             std::ofstream(file.parent_path() / ".beach.jpg.part") << "another version";
             fs::rename(file.parent_path() / ".beach.jpg.part", file);
         },
         false},
        {"deleted", [](const fs::path& file) { fs::remove(file); }, true},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.change);
        std::ofstream(file) << "a clean photo";
        renderer->factsOf[file] = testing::pictureFacts(FileFormat::jpeg, 718'000, 640, 480);
        renderer->log.clear();
        bar->begin(Destination::app("gedit"), UploadRules::noRules());
        bar->select({file});
        finish();
        ASSERT_EQ(reads(), 1u);
        ASSERT_FALSE(removesLocation());

        if (one.gone) {
            renderer->factsOf.erase(file);
        } else {
            locatedVersionComes();
        }
        one.make(file);
        ASSERT_TRUE(waitForRead(2)) << "the change was never seen";
        EXPECT_EQ(bar->stage(), Stage::ready());
        EXPECT_EQ(bar->facts().at(file).stamp, regularFileStamp(file));
        if (one.gone) {
            EXPECT_TRUE(bar->changeableFiles().empty());
        } else {
            EXPECT_TRUE(removesLocation()) << "the bar still shows the file as it was";
            EXPECT_EQ(bar->facts().at(file).bytes, 697'000);
        }
    }
}

// Chosen again, in the same list or in a new one, a file that is no longer the version read is
// read again; one that is still that version is not.
TEST_F(BarOnDiskTest, AFileChosenAgainIsReadAgainOnlyWhenItChanged) {
    renderer->folders = nullptr;  // nothing watches: the choice alone tells
    const fs::path other = folder / "other.jpg";
    std::ofstream(other) << "another photo";
    renderer->factsOf[other] = testing::pictureFacts(FileFormat::jpeg, 1000, 10, 10);
    bar->begin(Destination::app("gedit"), UploadRules::noRules());
    bar->select({file});
    finish();
    bar->select({file});
    EXPECT_EQ(reads(), 1u);

    locatedVersionComes();
    std::ofstream(file) << "another version";
    bar->select({file});
    finish();
    EXPECT_EQ(reads(), 2u);
    EXPECT_TRUE(removesLocation());

    bar->select({other});
    finish();
    std::ofstream(file) << "a third version";
    bar->select({file});
    finish();
    EXPECT_EQ(reads(), 4u) << "the cached facts of the version before were used";
    bar->select({other});
    finish();
    EXPECT_EQ(reads(), 4u) << "an unchanged file is read once";
}

// While a hand-over holds what the bar made, a change found on disk waits: the result it holds is
// not thrown away under it. Once the last hold ends the file is read again.
TEST_F(BarOnDiskTest, AChangeFoundWhileAHandOverHoldsTheResultWaitsForItsEnd) {
    bar->begin(Destination::app("gedit"), UploadRules::noRules());
    renderer->factsOf[file] = testing::pictureFacts(FileFormat::jpeg, 718'000, 640, 480, true);
    bar->select({file});
    finish();
    ASSERT_TRUE(bar->hasReadyResult());
    const std::size_t discarded = discards().size();

    bar->holdChanges();
    bar->holdChanges();
    std::ofstream(file) << "another version";
    EXPECT_FALSE(executor.runUntil([&] { return reads() > 1; }, 1500ms)) << "read again under the hold";
    EXPECT_TRUE(bar->hasReadyResult());
    EXPECT_EQ(discards().size(), discarded);

    bar->releaseChanges();
    executor.runPending();
    EXPECT_EQ(reads(), 1u);
    bar->releaseChanges();
    EXPECT_TRUE(waitForRead(2));
    EXPECT_EQ(bar->facts().at(file).stamp, regularFileStamp(file));
}

// Another program writes the photo on show slowly, in chunks, as a download or a slow copy does.
// Once the bar says so, it offers no confirm, reads nothing and shows no failure while the file is
// written; once it is closed the bar reads the whole file, once, and shows what it is now.
TEST_F(BarOnDiskTest, AFileWrittenSlowlyIsReadOnceItIsWholeAndNothingIsOfferedMeanwhile) {
    bar->begin(Destination::app("gedit"), UploadRules::noRules());
    locatedVersionComes();
    bar->select({file});
    finish();
    ASSERT_TRUE(bar->canConfirm());
    ASSERT_EQ(reads(), 1u);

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
    const bool said = executor.runUntil([&] { return bar->verdictLine() == "Being written" || !writing; }, 60s) &&
                      bar->verdictLine() == "Being written";
    bool offered = false;
    bool failed = false;
    bool faced = true;
    executor.runUntil(
        [&] {
            offered = offered || bar->canConfirm();
            failed = failed || bar->stage().is<Stage::Failed>();
            faced = faced && bar->sourceFace() && bar->sourceFace()->meta == "Being written\u2026";
            return !writing;
        },
        60s);
    const std::size_t readWhileWritten = reads();
    writer.join();
    EXPECT_TRUE(said) << "the bar never said the file is being written";
    EXPECT_FALSE(offered) << "the confirm was offered while the file was written";
    EXPECT_FALSE(failed);
    EXPECT_TRUE(faced);
    EXPECT_EQ(readWhileWritten, 1u) << "read while it was written";

    ASSERT_TRUE(waitForRead(2)) << "the whole file was never read";
    EXPECT_EQ(reads(), 2u);
    EXPECT_EQ(bar->stage(), Stage::ready());
    EXPECT_EQ(bar->facts().at(file).stamp, regularFileStamp(file));
    EXPECT_TRUE(bar->canConfirm());
    EXPECT_NE(bar->verdictLine(), "Being written");
}

// The surface that showed the files is gone: a change is no longer looked at.
TEST_F(BarOnDiskTest, AStoppedWatchTellsNothing) {
    bar->begin(Destination::app("gedit"), UploadRules::noRules());
    bar->select({file});
    finish();
    EXPECT_EQ(watcher.folderCount(), 1u);
    bar->stopWatching();
    EXPECT_EQ(watcher.folderCount(), 0u);
    std::ofstream(file) << "another version";
    EXPECT_FALSE(executor.runUntil([&] { return reads() > 1; }, 1500ms));
}

// A new selection is watched, and the facts kept of its files looked at, through the renderer's
// calls that do that file work away from the main executor (a folder on a network share that
// hangs would otherwise hold the window): never on it.
TEST_F(BarTest, ANewSelectionIsWatchedAndItsKeptFactsLookedAtAwayFromTheMainExecutor) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png";
    for (const auto& url : {a, b}) renderer->factsOf[url] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    bar->select({a});
    finish();
    bar->select({a, b});
    finish();
    EXPECT_THAT(renderer->entries("watch"), ElementsAre("watch away 1", "watch away 2"));
    EXPECT_THAT(renderer->entries("look at kept facts"), ElementsAre("look at kept facts 1"));
    EXPECT_EQ(bar->facts().size(), 2u);
}

TEST_F(BarTest, EmptySelectionPlansAndStartsNothing) {
    bar->select({photo});
    finish();
    const std::int64_t revision = bar->revision();
    bar->select({});
    EXPECT_EQ(bar->stage(), Stage::idle());
    EXPECT_THAT(bar->suggestions(), IsEmpty());
    EXPECT_GT(bar->revision(), revision);
    EXPECT_FALSE(bar->hasWorkTask());
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST_F(BarTest, ReplacedSelectionStopsReadingFacts) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png", c = "/pics/c.png", x = "/pics/x.png";
    for (const auto& url : {a, b, c, x}) renderer->factsOf[url] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    bar->select({a, b, c});
    executor.advance(15ms);  // a read, b in flight
    bar->select({x});
    finish();
    EXPECT_TRUE(bar->facts().contains(a));
    EXPECT_FALSE(bar->facts().contains(b));
    EXPECT_THAT(renderer->entries("facts"), ElementsAre("facts a.png", "facts b.png", "facts x.png"));
}

TEST_F(BarTest, AbsentThumbnailChangesNothing) {
    renderer->noThumbnail.insert(photo);
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::jpeg, 1000, 10, 10);
    renderer->factsDelay = 1s;
    bar->select({photo});
    executor.runPending();
    const std::int64_t revision = bar->revision();
    executor.advance(10ms);  // the thumbnail came back empty
    EXPECT_THAT(bar->thumbnails(), IsEmpty());
    EXPECT_EQ(bar->revision(), revision);
}

TEST_F(BarTest, ThumbnailBeingMadeOutlivesAnEdit) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 3000000, 4000, 3000);
    renderer->thumbnailDelay = 500ms;  // slower than the facts, so the chips come first
    bar->select({photo});
    executor.advance(20ms);  // facts read, the thumbnail still being made
    ASSERT_TRUE(bar->facts().contains(photo));
    ASSERT_TRUE(bar->thumbnails().empty());

    bar->setFormat(FileFormat::png);
    executor.advance(450ms);
    ASSERT_TRUE(bar->thumbnails().empty());
    const std::int64_t revision = bar->revision();
    announced.clear();

    executor.advance(50ms);
    EXPECT_TRUE(bar->thumbnails().contains(photo));
    EXPECT_EQ(count(Property::thumbnails), 1);
    EXPECT_GT(bar->revision(), revision);
    const auto thumbnails = renderer->entries("thumbnail");
    EXPECT_EQ(std::count(thumbnails.begin(), thumbnails.end(), "thumbnail photo.heic"), 1);  // never made again
}

TEST_F(BarTest, NewSelectionOrDialogDropsTheThumbnailBeingMade) {
    const fs::path other = "/pics/other.png";
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 3000000, 4000, 3000);
    renderer->factsOf[other] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    renderer->thumbnailDelay = 500ms;
    const std::vector<std::function<void()>> leaves = {
        [&] { bar->select({other}); },
        [&] { bar->begin(Destination::workbench(), UploadRules::noRules()); },
    };
    for (const auto& leave : leaves) {
        bar->begin(Destination::workbench(), UploadRules::noRules());
        bar->select({photo});
        executor.advance(20ms);
        bar->setFormat(FileFormat::png);
        leave();
        finish();
        EXPECT_FALSE(bar->thumbnails().contains(photo));
    }
}

TEST_F(BarTest, PermissionWaitOnlyForAProtectedFolder) {
    makeBar(ProtectedFolders::standard(), "/home/user");
    renderer->factsDelay = 3s;
    const fs::path downloaded = "/home/user/Downloads/photo.heic";
    renderer->factsOf[downloaded] = testing::pictureFacts(FileFormat::heic, 1000, 10, 10);
    bar->select({downloaded});
    executor.advance(999ms);
    EXPECT_FALSE(bar->isWaitingForPermission());
    executor.advance(1ms);
    EXPECT_TRUE(bar->isWaitingForPermission());
    ASSERT_TRUE(bar->permissionNotice());
    EXPECT_EQ(bar->permissionNotice()->title, "Waiting for Linux permission\u2026");
    EXPECT_EQ(bar->permissionNotice()->detail, "Choose Allow when Linux asks, so Vandrel can show the fix.");
    EXPECT_FALSE(bar->verdictLine());
    finish();
    EXPECT_FALSE(bar->isWaitingForPermission());
    EXPECT_FALSE(bar->permissionNotice());

    bar->begin(Destination::workbench(), UploadRules::noRules());
    const fs::path elsewhere = "/tmp/photo.heic";
    bar->select({elsewhere});
    executor.advance(2s);
    EXPECT_FALSE(bar->isWaitingForPermission());
}

TEST_F(BarTest, ReadBlockedFileGetsTheSettingsNotice) {
    FileFacts blocked = FileFacts::sizeOnly(1234);
    blocked.isReadBlocked = true;
    renderer->factsOf[photo] = blocked;
    bar->select({photo});
    finish();
    EXPECT_TRUE(bar->hasReadBlockedFile());
    EXPECT_THAT(bar->changeableFiles(), IsEmpty());
    const auto notice = bar->permissionNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Linux didn't let Vandrel read this folder");
    EXPECT_EQ(notice->detail, "Allow it in Settings to fix this file.");
    EXPECT_EQ(notice->symbol, "hand.raised.slash");
    ASSERT_TRUE(notice->action);
    EXPECT_EQ(notice->action->title, "Allow in Settings");
    EXPECT_EQ(notice->action->url, ProtectedFolders::settingsURL());
    for (const RuleTag& tag : bar->ruleTags()) EXPECT_EQ(tag.state, RuleTag::State::neutral);
}

// What the bar says of its whole selection follows the facts as they come and go: a new selection
// of files read before, a file checked again, an empty one; heard already as the selection changes.
TEST_F(BarTest, WhatTheSelectionHoldsFollowsEveryWayItsFactsComeAndGo) {
    const fs::path jpeg = "/pics/a.jpg", blocked = "/pics/b.jpg", gone = "/pics/c.jpg", locked = "/pics/d.pdf",
                   pdf = "/pics/e.pdf";
    renderer->factsOf[jpeg] = testing::pictureFacts(FileFormat::jpeg, 200000, 640, 480, false);
    renderer->factsOf[blocked] = FileFacts::sizeOnly(1234);
    renderer->factsOf[blocked].isReadBlocked = true;
    renderer->factsOf[gone] = FileFacts::unreadableFile(FileFacts::Unreadable::missing);
    renderer->factsOf[locked] = testing::pdfFacts(300000, 2);
    renderer->factsOf[locked].isLocked = true;
    renderer->factsOf[pdf] = testing::pdfFacts(300000, 2);
    std::vector<bool> wholeWhenSelected;
    const Subscription hearing = bar->observe([&](Property property) {
        if (property == Property::selection) wholeWhenSelected.push_back(bar->hasAllFacts());
    });

    bar->select({jpeg, blocked, gone, locked, pdf});
    EXPECT_FALSE(bar->hasAllFacts());
    finish();
    EXPECT_TRUE(bar->hasAllFacts());
    EXPECT_TRUE(bar->hasReadBlockedFile());
    EXPECT_TRUE(bar->hasUnreadableFile());
    EXPECT_THAT(bar->changeableFiles(), ElementsAre(jpeg, pdf));
    EXPECT_EQ(bar->kind(), BarViewModel::Kind::mixed);

    bar->select({pdf, locked});
    EXPECT_TRUE(bar->hasAllFacts()) << "read before";
    EXPECT_FALSE(bar->hasReadBlockedFile());
    EXPECT_FALSE(bar->hasUnreadableFile());
    EXPECT_EQ(bar->kind(), BarViewModel::Kind::pdfs);
    EXPECT_TRUE(bar->hasChangeableFiles());

    bar->checkAgain({pdf});
    EXPECT_FALSE(bar->hasAllFacts());
    EXPECT_EQ(bar->kind(), BarViewModel::Kind::none);
    finish();
    EXPECT_TRUE(bar->hasAllFacts());
    EXPECT_THAT(bar->changeableFiles(), ElementsAre(pdf));

    bar->select({});
    EXPECT_TRUE(bar->hasAllFacts());
    EXPECT_FALSE(bar->hasChangeableFiles());
    EXPECT_EQ(bar->kind(), BarViewModel::Kind::none);
    EXPECT_THAT(wholeWhenSelected, ElementsAre(false, true, true));
}

// A notice beside the card (a refused hand-off) stays while the bar checks the file again and once
// the check shows what it found, until the person acts: an edit or a new choice takes it away. The
// check's end is counted once; a new choice is no check of a change.
TEST_F(BarTest, ANoticeBesideTheCardStaysThroughItsCheckUntilThePersonActs) {
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 3000000, 4000, 3000, true);
    bar->begin(Destination::app("zenity"), UploadRules::noRules());
    bar->select({photo});
    finish();
    const BarNotice refused{.title = "changed", .detail = "look again", .symbol = "", .action = std::nullopt};
    for (const bool byEdit : {false, true}) {
        SCOPED_TRACE(byEdit ? "an edit" : "a new choice");
        const std::int64_t checks = bar->checksAgainShown();
        bar->setNoticeBesideCard(refused);
        bar->checkAgain({photo});
        EXPECT_FALSE(bar->canConfirm()) << "offered before the check shows";
        finish();
        EXPECT_TRUE(bar->hasReadyResult());
        EXPECT_TRUE(bar->isNoticeBesideCard()) << "gone as the check ended";
        EXPECT_TRUE(bar->canConfirm());
        EXPECT_EQ(bar->checksAgainShown(), checks + 1);
        if (byEdit) {
            bar->toggle(BarOption::cleanUp(Recipe::CleanUp::removeLocation));
        } else {
            bar->select({"/pics/other.jpg"});
        }
        EXPECT_FALSE(bar->notice());
        finish();
        EXPECT_EQ(bar->checksAgainShown(), checks + 1);
        bar->select({photo});
        finish();
    }
}

// What the bar's views read each time they draw, one drawing per turn however many changes came
// before it, as they do.
class DrawnOnEveryTurn {
public:
    DrawnOnEveryTurn(BarViewModel& bar, Executor& executor)
        : observation_(bar.observe([this, &bar, &executor](Property) {
              if (pending_) return;
              pending_ = true;
              executor.post([this, &bar] {
                  pending_ = false;
                  draw(bar);
              });
          })) {}
    int drawings = 0;

private:
    void draw(const BarViewModel& bar) {
        drawings += 1;
        (void)bar.headerText();
        (void)bar.ruleTags();
        (void)bar.verdictLine();
        (void)bar.verdict();
        (void)bar.permissionNotice();
        (void)bar.sourceFace();
        (void)bar.resultFace();
        (void)bar.confirmTitle();
        (void)bar.canConfirm();
        (void)bar.handOffFailure();
        (void)bar.chips();
        (void)bar.moreCount();
        (void)bar.kind();
        (void)bar.oneFileMessage();
        (void)bar.refusesSeveralFiles();
    }

    bool pending_ = false;
    Subscription observation_;
};

// Thousands of photos chosen at once come in one at a time, and the views draw after each: what
// they read must not go over every file each time, or the bar holds the main thread for minutes.
TEST_F(BarTest, ChoosingManyFilesLooksAtEachAFewTimesHoweverOftenTheViewsDraw) {
    for (const int count : {30, 300}) {
        std::vector<fs::path> chosen;
        for (int index = 0; index < count; ++index) {
            const fs::path file = "/pics/many-" + std::to_string(count) + "/m" + std::to_string(index) + ".jpg";
            renderer->factsOf[file] = testing::pictureFacts(FileFormat::jpeg, 200000, 640, 480, true);
            chosen.push_back(file);
        }
        bar->begin(Destination::app("Mail"), UploadRules::noRules());
        finish();
        DrawnOnEveryTurn views(*bar, executor);
        const std::uint64_t before = bar->factsLookups();
        bar->select(chosen);
        finish();
        ASSERT_TRUE(bar->stage().is<Stage::Ready>()) << count;
        ASSERT_TRUE(bar->refusesSeveralFiles()) << "Mail takes one file";
        EXPECT_GT(views.drawings, count) << "the views drew after each file's facts";
        EXPECT_LE(bar->factsLookups() - before, 30u * static_cast<std::uint64_t>(count))
            << count << " files, drawn " << views.drawings << " times";
    }
}

}  // namespace
}  // namespace vandrel
