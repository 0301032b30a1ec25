/*
 * Drives the workbench, tools and main window models by hand, with executor, renderer, panels and
 * clipboard supplied by the fixture. Work added to the workbench yields a result only once the
 * executor has been run, so most tests add photos, settle, act, then answer a panel by its index.
 * Ready files lie in a folder per render (r1, r2), which lets a test tell which render a saved or
 * copied file came from. The ledger and hasUnsavedResult() show whether that result has been
 * handed over.
 */
#include "app/main_window/workbench_view_model.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/main_window/main_window_model.h"
#include "platform/files/folder_watcher.h"
#include "tests/app/main_window/main_window_fixture.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// The models are held by unique_ptr so that a test can release them early, while the fixture's
// executor, panels and clipboard live on.
class WorkbenchTest : public testing::MainWindowFixture {
protected:
    WorkbenchTest() {
        workbench = std::make_unique<WorkbenchViewModel>(executor, renderer, nullptr, panels.port(), clipboard);
        tools = std::make_unique<ToolsModel>(executor, renderer, *store, panels.port(), clipboard);
        // The main window model is given both other models, so they must exist before it is built.
        main = std::make_unique<MainWindowModel>(*workbench, *tools);
    }
    ~WorkbenchTest() override {
        // Teardown runs in the reverse of construction: main goes first because it was handed the
        // other two. A test that has already released a model does no harm here, since resetting
        // an empty unique_ptr does nothing.
        main.reset();
        tools.reset();
        workbench.reset();
    }

    // Photos with a location, which the bar removes by default.
    std::vector<fs::path> addSettled(std::vector<std::string> names) {
        std::vector<fs::path> files;
        for (const auto& name : names) files.push_back(photo(name, /*hasLocation=*/true));
        // The files go in with one call, so they share one pass; for two names the result that
        // follows is r1 with two files. The paths returned are those of the originals, in the
        // order of the names.
        workbench->add(files);
        settle();
        return files;
    }

    // True only while the bar holds a result for its present state; an edit that changes the
    // output makes this false at once, before the executor runs.
    bool isCurrent() const { return workbench->bar().readyResult().has_value(); }

    std::unique_ptr<WorkbenchViewModel> workbench;
    std::unique_ptr<ToolsModel> tools;
    std::unique_ptr<MainWindowModel> main;
};

TEST_F(WorkbenchTest, APhotoAddedTwiceOrThroughALinkIsSelectedOnce) {
    const fs::path file = photo("a.jpg", true);
    fs::create_symlink(file, temp / "link.jpg");
    // The first call repeats a path within one batch, the second brings the same file through a
    // link in a later batch. The selection keeps the real path, and the relative path adds
    // nothing.
    workbench->add({file, file});
    workbench->add({temp / "link.jpg", fs::path("relative.jpg")});
    EXPECT_THAT(workbench->bar().selection(), ElementsAre(file));
}

// Added again after another program changed it, a photo is read again; unchanged, it is not.
TEST_F(WorkbenchTest, APhotoAddedAgainIsReadAgainOnlyWhenItChanged) {
    const fs::path original = addSettled({"photo.jpg"}).front();
    workbench->add({original});
    settle();
    // The count is still 1 after the second add, so adding an unchanged file started no new read.
    EXPECT_EQ(renderer->entries("facts").size(), 1u);
    writeFile(original, "another program's longer version");
    workbench->add({original});
    settle();
    EXPECT_EQ(renderer->entries("facts").size(), 2u);
    // The facts kept for the photo must carry the stamp of the file as it is now, not that of the
    // first read.
    EXPECT_EQ(workbench->bar().facts().at(original).stamp, regularFileStamp(original));
}

// A folder, even one named like a photo, adds nothing, and the page says it isn't a file it can fix
// rather than dropping it without a word; a new file clears an earlier notice, a file already
// there leaves it.
TEST_F(WorkbenchTest, FoldersAddNothingAndAreSaidToBeLeftOutWhileANewFileClearsTheNotice) {
    workbench->setNotice("Earlier notice");
    fs::create_directories(temp / "x.jpg");
    fs::create_directories(temp / "other");
    workbench->add({temp / "x.jpg"});
    EXPECT_TRUE(workbench->bar().selection().empty());
    EXPECT_EQ(workbench->notice(),
              "\u201Cx.jpg\u201D is a folder, not a file Vandrel can fix. Add the files inside it.");
    // Appending an empty part gives the path a trailing slash, and its last component is then
    // empty. The notice must still name the folder x.jpg.
    workbench->add({temp / "x.jpg" / ""});
    EXPECT_EQ(workbench->notice(),
              "\u201Cx.jpg\u201D is a folder, not a file Vandrel can fix. Add the files inside it.");

    const fs::path file = photo("a.jpg", true);
    workbench->add({file});
    EXPECT_FALSE(workbench->notice());
    workbench->setNotice("Again");
    // The file is already selected, so this add brings nothing new and the notice stays.
    workbench->add({file});
    EXPECT_EQ(workbench->notice(), "Again");

    // Beside a new file, the folders are still said to be left out.
    workbench->add({temp / "x.jpg", photo("b.jpg", true), temp / "other"});
    // The call held two folders around one photo: the photo joins the selection after the one
    // already there, and the notice counts just the two folders.
    EXPECT_THAT(workbench->bar().selection(), ElementsAre(file, temp / "in" / "b.jpg"));
    EXPECT_EQ(workbench->notice(), "Those 2 folders aren't files Vandrel can fix. Add the files inside them.");
}

TEST_F(WorkbenchTest, TheRefreshCachesTheReadyFilesOfTheResultShown) {
    // With nothing selected there is no result, and the titles take the form for a single file.
    EXPECT_FALSE(isCurrent());
    EXPECT_EQ(workbench->saveTitle(), "Save…");
    EXPECT_EQ(workbench->saveSpokenName(), "Save file");
    addSettled({"a.jpg", "b.jpg"});
    ASSERT_TRUE(workbench->bar().hasReadyResult());
    EXPECT_TRUE(isCurrent());
    ASSERT_EQ(workbench->currentReadyFiles().size(), 2u);
    EXPECT_EQ(workbench->saveTitle(), "Save All…");
    EXPECT_EQ(workbench->saveSpokenName(), "Save all files");
    // Both files come from the first render, in the order they were added.
    EXPECT_THAT(workbench->dragURLs(), ElementsAre(temp / "ready/r1/a.jpg", temp / "ready/r1/b.jpg"));

    // A newer edit: the cache is stale at once, and the next pass takes the new files.
    workbench->bar().setCleanUp(Recipe::CleanUp::removeMetadata, true);
    // No time has passed since the edit. The files of r1 still exist, but they belong to an older
    // revision, so the list reads as empty and the titles fall back to the singular.
    EXPECT_FALSE(isCurrent());
    EXPECT_TRUE(workbench->currentReadyFiles().empty());
    EXPECT_EQ(workbench->saveTitle(), "Save…");
    EXPECT_EQ(workbench->saveSpokenName(), "Save file");
    settle();
    EXPECT_TRUE(isCurrent());
    EXPECT_EQ(workbench->currentReadyFiles().front().location, temp / "ready/r2/a.jpg");
}

TEST_F(WorkbenchTest, FilesTakenForAnOlderRevisionAreDropped) {
    addSettled({"a.jpg"});
    // A pass is waiting for a render when the recipe changes again.
    workbench->bar().setCleanUp(Recipe::CleanUp::removeMetadata, true);
    // Enough time for the first change's pass to get going but not to finish. The next edit then
    // moves the revision on, so whatever that pass brings back is out of date.
    executor.advance(150ms);
    workbench->bar().setCleanUp(Recipe::CleanUp::removeMetadata, false);
    settle();
    EXPECT_TRUE(isCurrent());
    ASSERT_EQ(workbench->currentReadyFiles().size(), 1u);
    EXPECT_TRUE(fs::exists(workbench->currentReadyFiles().front().location));
    // The render number is left open, since it depends on how many renders were started. What
    // counts is that the cached path exists and holds the renderer's output, which begins with
    // these seven characters.
    EXPECT_EQ(readFile(workbench->currentReadyFiles().front().location).substr(0, 7), "made by");
}

TEST_F(WorkbenchTest, TheLedgerFollowsDeliveryAndNewLocations) {
    addSettled({"a.jpg"});
    EXPECT_TRUE(main->hasUnsavedResult());
    EXPECT_FALSE(workbench->ledger().isDelivered());

    workbench->copy();
    // A copy counts as a delivery just as a save does, so the quit guard falls silent.
    EXPECT_TRUE(workbench->ledger().isDelivered());
    EXPECT_FALSE(main->hasUnsavedResult());
    EXPECT_THAT(*clipboard.files(), ElementsAre(temp / "ready/r1/a.jpg"));

    // A visible change that keeps the same result keeps the mark.
    const std::int64_t revision = workbench->bar().revision();
    workbench->bar().setFileView(FileView::all);
    settle();
    // Without a higher revision the checks below would prove nothing: the mark has to outlive a
    // change of revision whose output is the same.
    ASSERT_GT(workbench->bar().revision(), revision);
    ASSERT_TRUE(isCurrent());
    EXPECT_TRUE(workbench->ledger().isDelivered());
    EXPECT_FALSE(main->hasUnsavedResult());

    // A change of the output: unsaved until handed over again.
    workbench->bar().setCleanUp(Recipe::CleanUp::removeMetadata, true);
    // Right after the edit the bar may have no ready result yet, so either state is accepted here;
    // once settled, the result must be ready and unsaved.
    EXPECT_TRUE(main->hasUnsavedResult() || !workbench->bar().hasReadyResult());
    settle();
    EXPECT_FALSE(workbench->ledger().isDelivered());
    EXPECT_TRUE(main->hasUnsavedResult());

    workbench->remove(workbench->bar().selection().front());
    settle();
    EXPECT_FALSE(isCurrent());
    EXPECT_TRUE(workbench->currentReadyFiles().empty());
    // Removing the last photo leaves a ledger equal to a fresh one, so no mark of the old result
    // can carry over to the next.
    EXPECT_EQ(workbench->ledger(), DeliveryLedger());
    EXPECT_FALSE(main->hasUnsavedResult());
}

TEST_F(WorkbenchTest, SaveOfOneFileReplacesTheChosenFileAndSeveralGoIntoAFolder) {
    addSettled({"photo.jpg"});
    workbench->save();
    // The second Save comes while the first panel is still open and must not open another, hence
    // one panel in total.
    workbench->save();
    ASSERT_EQ(panels.total(), 1u);
    ASSERT_EQ(panels.locations.size(), 1u);
    // The panel starts in the folder that holds photo.jpg itself, and the suggested name is
    // numbered so that it differs from the original's.
    EXPECT_EQ(panels.locations[0].suggestedName, "photo 2.jpg");
    EXPECT_EQ(panels.locations[0].start, temp / "in") << "the panel opens in the original's folder";
    const fs::path target = temp / "out" / "mine.jpg";
    writeFile(target, "old");
    // The mode is set to 0640 so that the check below can tell a kept mode from one given to a
    // newly made file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    panels.locations[0].answer(target);
    EXPECT_EQ(readFile(target), "made by r1 from photo.jpg");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the replaced file keeps its mode";
    EXPECT_TRUE(workbench->ledger().isDelivered());

    const auto more = photo("second.jpg", true);
    workbench->add({more});
    settle();
    workbench->save();
    ASSERT_EQ(panels.folders.size(), 1u);
    EXPECT_EQ(panels.folders[0].start, temp / "in");
    // In a folder save nobody has agreed to replace this file, unlike the target picked above. It
    // must stay, and the photo goes beside it as "photo 2.jpg".
    writeFile(temp / "out" / "photo.jpg", "taken");
    saveInto(0, temp / "out");
    EXPECT_EQ(readFile(temp / "out" / "photo.jpg"), "taken");
    EXPECT_TRUE(fs::exists(temp / "out" / "photo 2.jpg"));
    EXPECT_TRUE(fs::exists(temp / "out" / "second.jpg"));
    EXPECT_FALSE(main->hasUnsavedResult());
}

// A save panel holds the result being saved: another program changing the photo meanwhile is
// looked at once the panel has answered, so the fix shown when Save was pressed is what is saved,
// and then the page follows the photo as it is now.
TEST_F(WorkbenchTest, AChangeOnDiskWhileTheSavePanelIsUpWaitsForItsAnswer) {
    FolderWatcher watcher;
    renderer->folders = &watcher;
    const fs::path original = addSettled({"photo.jpg"}).front();
    workbench->save();
    ASSERT_EQ(panels.locations.size(), 1u);
    const auto reads = [&] { return renderer->entries("facts").size(); };
    const std::size_t readBefore = reads();
    const std::size_t discarded = renderer->entries("discard").size();

    writeFile(original, "another program's version");
    // runUntil gives false when the condition has not come true in the time allowed, so this
    // passes only if 1.5 seconds go by without a new read.
    EXPECT_FALSE(executor.runUntil([&] { return reads() > readBefore; }, 1500ms)) << "read under the panel";
    // The files about to be copied belong to r1; a discard at this point would leave the panel's
    // answer with nothing to save.
    EXPECT_EQ(renderer->entries("discard").size(), discarded) << "the result being saved was thrown away";
    panels.locations[0].answer(temp / "photo fixed.jpg");
    EXPECT_EQ(readFile(temp / "photo fixed.jpg"), "made by r1 from photo.jpg");
    EXPECT_FALSE(workbench->failure());

    // The minute is an upper limit: the call returns as soon as the read has happened.
    EXPECT_TRUE(executor.runUntil([&] { return reads() > readBefore; }, 60s)) << "never read again";
    settle();
    EXPECT_EQ(workbench->bar().facts().at(original).stamp, regularFileStamp(original));
    // One render for the photo as added and one for its changed version; the change under the
    // panel caused no extra one.
    EXPECT_EQ(renderer->renders, 2);
    // The watcher is a local and is destroyed when the test body ends, before the fixture's
    // models, so the bar has to stop watching first.
    workbench->bar().stopWatching();
}

TEST_F(WorkbenchTest, AnOriginalChosenInTheSavePanelIsRefusedAndThePanelComesBack) {
    const fs::path original = addSettled({"photo.jpg"}).front();
    const std::string before = readFile(original);
    fs::create_symlink(original, temp / "link.jpg");
    workbench->save();
    // The answer is a link with another name in another folder, so comparing paths alone would let
    // it through and the original would be overwritten.
    panels.locations.at(0).answer(temp / "link.jpg");
    EXPECT_EQ(readFile(original), before);
    ASSERT_TRUE(workbench->failure());
    EXPECT_EQ(workbench->failure()->message,
              "That file is one of the originals being fixed, and Vandrel never writes over an original. Choose "
              "another name or place.");
    workbench->save();
    EXPECT_EQ(panels.locations.size(), 1u) << "no second save while the alert is up";

    // Clearing the failure is what brings the panel back, without another call to save(). It is a
    // new panel, at index 1, and the result being saved is still r1.
    workbench->setFailure(std::nullopt);  // the alert closes
    ASSERT_EQ(panels.locations.size(), 2u);
    EXPECT_EQ(panels.locations[1].suggestedName, "photo 2.jpg");
    panels.locations[1].answer(temp / "photo fixed.jpg");
    EXPECT_EQ(readFile(temp / "photo fixed.jpg"), "made by r1 from photo.jpg");
    EXPECT_EQ(readFile(original), before);
    EXPECT_TRUE(workbench->ledger().isDelivered());
}

TEST_F(WorkbenchTest, SaveAllGoesOnPastAFailureAndItsAlertSaysWhy) {
    addSettled({"a.jpg", "b.jpg", "c.jpg"});
    // A result that is there but cannot be copied.
    fs::remove(temp / "ready/r1/b.jpg");
    // The path still exists, so this isn't taken for an expired result as a missing file would be.
    // Opening a FIFO for reading normally blocks until a writer appears, so a copy that simply
    // began to read would hang here.
    ASSERT_EQ(::mkfifo((temp / "ready/r1/b.jpg").c_str(), 0600), 0);
    workbench->save();
    fs::create_directories(temp / "out");
    saveInto(0, temp / "out");
    EXPECT_TRUE(fs::exists(temp / "out" / "a.jpg"));
    EXPECT_TRUE(fs::exists(temp / "out" / "c.jpg"));
    ASSERT_TRUE(workbench->failure());
    EXPECT_EQ(workbench->failure()->message,
              "Saved 2 of 3 files. Vandrel can't read \u201Cb.jpg\u201D: it isn't a regular file.");
    // Two of three files are saved, but the ledger marks the result as a whole, so it stays
    // undelivered.
    EXPECT_FALSE(workbench->ledger().isDelivered());
}

TEST_F(WorkbenchTest, FailuresOfSaveAndCopyGiveTheirAlerts) {
    addSettled({"a.jpg", "b.jpg"});
    workbench->save();
    writeFile(temp / "plain", "x");
    // "plain" is a regular file, so no folder can be made or written below it and the save fails
    // for every file.
    saveInto(0, temp / "plain" / "below");
    ASSERT_TRUE(workbench->failure());
    EXPECT_EQ(workbench->failure()->title, "Couldn't save the files");
    EXPECT_EQ(workbench->failure()->message,
              "Check that the folder has room and that you can write to it, then try Save again or choose another "
              "place.");
    EXPECT_FALSE(workbench->ledger().isDelivered());

    clipboard.refuses = true;
    workbench->copy();
    // The alert from the save was never closed: a failed copy replaces it, whereas a second Save
    // is ignored while an alert is up.
    EXPECT_EQ(workbench->failure()->title, "Couldn't copy the files");
    EXPECT_EQ(workbench->failure()->message, "Try Copy again. If it still fails, use Save… instead.");
    EXPECT_TRUE(main->hasUnsavedResult());
}

TEST_F(WorkbenchTest, AnExpiredResultIsMadeAgainBeforeAnyClipboardWrite) {
    addSettled({"a.jpg"});
    // The bar still regards the result as ready; only the file on disk is gone, which copy() must
    // notice before it touches the clipboard.
    fs::remove(temp / "ready/r1/a.jpg");
    workbench->copy();
    EXPECT_TRUE(clipboard.writes.empty());
    EXPECT_EQ(workbench->notice(), "That result expired, so Vandrel is making it again.");
    EXPECT_FALSE(workbench->isSaving());
    settle();
    EXPECT_TRUE(fs::exists(temp / "ready/r2/a.jpg"));
    EXPECT_FALSE(workbench->notice());  // cleared by the refresh that finds the new result

    fs::remove(temp / "ready/r2/a.jpg");
    // Dragging meets the same check: it hands out no paths rather than one that no longer exists,
    // and asks for a new render with the same notice.
    EXPECT_TRUE(workbench->dragURLs().empty());
    EXPECT_EQ(workbench->notice(), "That result expired, so Vandrel is making it again.");
}

TEST_F(WorkbenchTest, WhileWorkingOrCancelledNothingHappens) {
    EXPECT_FALSE(workbench->canHandOver());  // nothing selected
    workbench->add({photo("a.jpg", true)});
    EXPECT_FALSE(workbench->canHandOver());  // working
    workbench->save();
    workbench->copy();
    // Save and Copy do nothing while canHandOver() is false; they neither open a panel nor queue
    // the request for later.
    EXPECT_EQ(panels.total(), 0u);
    EXPECT_TRUE(clipboard.writes.empty());
    settle();
    EXPECT_TRUE(workbench->canHandOver());
    workbench->save();
    // An empty answer is a cancelled panel: it is no failure and no delivery, so neither an alert
    // nor a mark follows.
    panels.locations.at(0).answer(std::nullopt);
    EXPECT_FALSE(workbench->failure());
    EXPECT_FALSE(workbench->ledger().isDelivered());
}

TEST_F(WorkbenchTest, ReleasingTheModelWithARenderPendingRunsNoCallback) {
    workbench->add({photo("a.jpg", true)});
    executor.advance(150ms);
    workbench->save();
    // The main window model goes before the workbench it was handed. The render is still pending,
    // so settling afterwards runs whatever is left with both models gone.
    main.reset();
    workbench.reset();
    settle();
    EXPECT_EQ(panels.total(), 0u);
}

// ---- The main window's model

TEST_F(WorkbenchTest, AddFilesOnASettingsPageShowsFixFilesBeforeItsPanel) {
    main->setSelection(MainSection::settings(SettingsTab::about));
    main->addFiles();
    EXPECT_EQ(main->selection(), MainSection::tool(Tool::fixFiles));
    ASSERT_EQ(panels.files.size(), 1u);
    EXPECT_EQ(panels.files[0].message, "Choose images or PDFs");
    EXPECT_EQ(panels.files[0].types, (std::vector<std::string>{"image/*", "application/pdf"}));
    EXPECT_EQ(panels.files[0].folderKinds, (std::vector<std::string>{"image/*", "application/pdf"}));
    // An empty list is a panel closed without a choice.
    panels.files[0].answer({});
    EXPECT_TRUE(workbench->bar().selection().empty());

    main->addFiles();
    const fs::path file = photo("a.jpg");
    // Each call opens its own panel, so the second one is answered at index 1. The file then lands
    // in the workbench's selection.
    panels.files[1].answer({file});
    EXPECT_THAT(workbench->bar().selection(), ElementsAre(file));
}

TEST_F(WorkbenchTest, AddFilesOnAToolAsksForThatTool) {
    main->setSelection(MainSection::tool(Tool::compress));
    main->addFiles();
    EXPECT_EQ(main->selection(), MainSection::tool(Tool::compress));
    EXPECT_EQ(panels.files.at(0).message, "Choose images or PDFs");
    main->setSelection(MainSection::tool(Tool::zip));
    main->addFiles();
    EXPECT_EQ(panels.files.at(1).message, "Choose files to put in one ZIP");
    // A ZIP may hold any kind of file, so the panel gets no type filter at all, which differs from
    // an empty list.
    EXPECT_FALSE(panels.files.at(1).types);
}

TEST_F(WorkbenchTest, TheSameSelectionNotifiesNoObserver) {
    int told = 0;
    const Subscription subscription = main->observe([&](MainWindowModel::Property) { ++told; });
    // Fix Files is the selection a new model starts with, so setting it again is no change.
    main->setSelection(MainSection::tool(Tool::fixFiles));
    EXPECT_EQ(told, 0);
    main->setSelection(MainSection::tool(Tool::zip));
    EXPECT_EQ(told, 1);
}

TEST_F(WorkbenchTest, TheQuitGuardAsksTheToolsWhenTheWorkbenchHasNothing) {
    EXPECT_FALSE(main->hasUnsavedResult());
    // Nothing goes into the workbench here, so the guard's answer can come only from the batch of
    // this tool.
    ToolBatch& batch = *tools->batch(Tool::convert);
    ConvertSettings settings;
    settings.target = ConvertSettings::Target::png;
    batch.setConvertSettings(settings);
    batch.add({photo("a.jpg")});
    settle();
    EXPECT_TRUE(main->hasUnsavedResult());
    // Copying through the tools marks their result as handed over, and the guard drops back to
    // false.
    tools->copy(Tool::convert);
    EXPECT_FALSE(main->hasUnsavedResult());
}

}  // namespace
}  // namespace vandrel
