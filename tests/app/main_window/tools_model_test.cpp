/*
 * Checks the model behind the tool pages: a batch for each tool but Fix files, settings stored
 * under a key for each tool, and results handed over by save, copy or drag. The panels only record
 * what the model asks, and the test answers later by hand, so the state in between can be looked
 * at. A batch has to settle before its results can be handed over. A finished hand-over turns
 * hasResults() false, while a cancelled or failed one leaves it true so that the user can try
 * again.
 */
#include "app/main_window/tools_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/app/main_window/main_window_fixture.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

class ToolsModelTest : public testing::MainWindowFixture {
protected:
    // The model reads the stored settings as it is built, so a test puts them in the store before
    // this call. A second call on the same store acts as a restart.
    std::unique_ptr<ToolsModel> makeModel() {
        return std::make_unique<ToolsModel>(executor, renderer, *store, panels.port(), clipboard);
    }

    // A Convert batch turning the given photos into PNGs, settled.
    ToolBatch& convertToPNG(ToolsModel& tools, const std::vector<fs::path>& files) {
        // The settings go in before the files, so the photos are made into PNGs from the start and
        // not rendered twice. Tool::fixFiles could not be used here, since its batch is null.
        ToolBatch& batch = *tools.batch(Tool::convert);
        ConvertSettings settings;
        settings.target = ConvertSettings::Target::png;
        batch.setConvertSettings(settings);
        batch.add(files);
        settle();
        return batch;
    }

    // Gives empty text when the store holds no data under the tool's key, so the tests need no
    // separate check for a missing entry.
    std::string storedText(Tool tool) const {
        const auto data = store->data(ToolsModel::settingsKey(tool));
        return data ? data->bytes : "";
    }
};

TEST_F(ToolsModelTest, FirstLaunchStoresEveryToolsDefaultsAtOnceAndNothingForFixFiles) {
    auto tools = makeModel();
    // Nothing was set and no time was moved on, so the defaults must have been stored while the
    // model was being built.
    for (Tool tool : ToolsModel::batchTools) EXPECT_FALSE(storedText(tool).empty()) << rawValue(tool);
    EXPECT_FALSE(store->stored("tools.settings.fixFiles"));
    EXPECT_EQ(ToolsModel::settingsKey(Tool::pdfTools), "tools.settings.pdfTools");
    EXPECT_EQ(tools->batch(Tool::compress)->job(), ToolJob::compress());
    // Fix files has no batch here, so a caller that may be given any tool has to check for null.
    EXPECT_EQ(tools->batch(Tool::fixFiles), nullptr);
}

TEST_F(ToolsModelTest, UnusableStoredSettingsGiveThatToolsDefaultsOnly) {
    // One usable entry sits among the unusable ones, to show that a bad entry costs only its own
    // tool the stored settings.
    CompressSettings kept;
    kept.limitBytes = 200000;
    store->set("tools.settings.compress", SettingsData{kept.toJson().dump()});
    store->set("tools.settings.convert", SettingsData{ZipSettings{}.toJson().dump()});  // another tool's
    store->set("tools.settings.pdfTools", SettingsData{"{not json"});
    Json resize = ResizeSettings{}.toJson();
    // Valid JSON with a fraction for the width: the whole entry is dropped for the defaults, not
    // just this one member.
    resize["width"] = 1600.5;
    store->set("tools.settings.resize", SettingsData{resize.dump()});
    store->set("tools.settings.zip", true);  // not data at all

    auto tools = makeModel();
    EXPECT_EQ(tools->batch(Tool::compress)->compressSettings(), kept);
    EXPECT_EQ(tools->batch(Tool::convert)->job(), ToolJob::convert());
    EXPECT_EQ(tools->batch(Tool::pdfTools)->job(), ToolJob::pdf());
    EXPECT_EQ(tools->batch(Tool::resize)->job(), ToolJob::resize());
    EXPECT_EQ(tools->batch(Tool::zip)->job(), ToolJob::zip());
    // The defaults replace what could not be read.
    EXPECT_EQ(storedText(Tool::pdfTools), PDFSettings{}.toJson().dump());
}

TEST_F(ToolsModelTest, StoredSettingsNestedDeeperThanAnyOfOursGiveTheDefaults) {
    CompressSettings kept;
    kept.limitBytes = 200000;
    // Puts an unknown member right after the opening brace. With a depth of 2 the text begins
    // {"extra":[[]], and goes on with the members of the kept settings, so the text stays valid
    // JSON at any depth.
    const auto withMember = [&](int depth) {
        std::string text = kept.toJson().dump();
        return text.insert(1, "\"extra\":" + std::string(depth, '[') + std::string(depth, ']') + ",");
    };
    store->set("tools.settings.compress", SettingsData{withMember(200)});
    EXPECT_EQ(makeModel()->batch(Tool::compress)->compressSettings(), kept)
        << "a member of no form of ours, within the bound, is read past";

    // The text differs from the one above only in its depth, so depth alone turns it down. Reading
    // a value nested this far by plain recursion could use up the stack.
    store->set("tools.settings.compress", SettingsData{withMember(100000)});
    EXPECT_EQ(makeModel()->batch(Tool::compress)->job(), ToolJob::compress());
}

TEST_F(ToolsModelTest, ANewConvertQualityRewritesOnlyItsKeyAndSurvivesARestart) {
    auto tools = makeModel();
    std::map<Tool, std::string> before;
    for (Tool tool : ToolsModel::batchTools) before[tool] = storedText(tool);
    const std::size_t writesBefore = [&] {
        std::size_t changed = 0;
        for (Tool tool : ToolsModel::batchTools) changed += storedText(tool) != before[tool];
        return changed;
    }();
    ASSERT_EQ(writesBefore, 0u);

    // Begins with the settings in force, so that quality is the only thing that differs when the
    // batch gets them back.
    ConvertSettings settings = tools->batch(Tool::convert)->convertSettings();
    settings.quality = 60;
    tools->batch(Tool::convert)->setConvertSettings(settings);
    for (Tool tool : ToolsModel::batchTools) {
        if (tool == Tool::convert) {
            EXPECT_NE(storedText(tool), before[tool]);
        } else {
            EXPECT_EQ(storedText(tool), before[tool]) << rawValue(tool);
        }
    }

    // The order matters. The model uses the store and has to go first, then the held writes are
    // let go so that the store can finish them as it is destroyed. Only after that does a new
    // store read the file.
    tools.reset();
    store->releaseWrites();
    store.reset();  // finishes the write
    store = std::make_unique<JsonSettingsStore>(JsonSettingsStore::defaultFile());
    auto again = makeModel();
    EXPECT_EQ(again->batch(Tool::convert)->convertSettings().quality, 60);
}

TEST_F(ToolsModelTest, ChoosingFilesAsksByToolAndAddsTheAnswer) {
    auto tools = makeModel();
    struct Case {
        Tool tool;
        std::optional<std::vector<std::string>> types;
        std::vector<std::string> folderKinds;  // whose folder the panel opens in
        std::string message;
    };
    const std::vector<std::string> pictures = {"image/*"};
    const std::vector<std::string> picturesAndPDFs = {"image/*", "application/pdf"};
    // The kinds a panel accepts and the kinds that decide its folder can differ: PDF tools takes
    // pictures too, but opens where PDFs came from. ZIP accepts any file, so it has no types and
    // no kinds.
    const std::vector<Case> cases = {
        {Tool::convert, pictures, pictures, "Choose pictures"},
        {Tool::compress, picturesAndPDFs, picturesAndPDFs, "Choose images or PDFs"},
        {Tool::resize, pictures, pictures, "Choose pictures"},
        {Tool::pdfTools, picturesAndPDFs, {"application/pdf"}, "Choose images or PDFs"},
        {Tool::zip, std::nullopt, {}, "Choose files to put in one ZIP"},
    };
    for (const Case& c : cases) {
        // No panel is answered inside the loop, so five requests stand open at its end, in the
        // order of the cases.
        tools->chooseFiles(c.tool);
        ASSERT_FALSE(panels.files.empty());
        EXPECT_EQ(panels.files.back().types, c.types) << rawValue(c.tool);
        EXPECT_EQ(panels.files.back().folderKinds, c.folderKinds) << rawValue(c.tool);
        EXPECT_EQ(panels.files.back().message, c.message);
    }
    const fs::path file = photo("a.jpg");
    // The oldest request is answered last of all, and the file still goes to Convert, the tool
    // that asked for it.
    panels.files.front().answer({file});
    EXPECT_EQ(tools->batch(Tool::convert)->rows().size(), 1u);
    // The second request was for Compress. An empty answer is a cancelled panel and adds no rows.
    panels.files[1].answer({});
    EXPECT_TRUE(tools->batch(Tool::compress)->rows().empty());
}

TEST_F(ToolsModelTest, OneReadyFileIsSavedOverTheChosenFileKeepingItsMode) {
    auto tools = makeModel();
    convertToPNG(*tools, {photo("photo.jpg")});
    ASSERT_TRUE(tools->hasResults());

    tools->save(Tool::convert);
    tools->save(Tool::convert);  // a second press while the panel is up
    // The second press asked for nothing, since a save was already under way.
    ASSERT_EQ(panels.total(), 1u);
    ASSERT_EQ(panels.locations.size(), 1u);
    EXPECT_EQ(panels.locations[0].suggestedName, "photo.png");
    EXPECT_TRUE(tools->isSaving());

    const fs::path target = temp / "out" / "chosen.png";
    // The target exists beforehand with its own bytes and its own mode, so the test can tell that
    // the bytes are replaced while the permissions stay. Mode 0640 is read and write for the owner
    // and read for the group, as checked below.
    writeFile(target, "older bytes");
    ::chmod(target.c_str(), 0640);
    panels.locations[0].answer(target);

    EXPECT_EQ(readFile(target), "made by r1 from photo.jpg");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(tools->isSaving());
    EXPECT_FALSE(tools->failure());
    EXPECT_FALSE(tools->hasResults());
}

TEST_F(ToolsModelTest, AnOriginalChosenInTheSavePanelIsRefusedAndThePanelComesBack) {
    auto tools = makeModel();
    const fs::path original = photo("photo.jpg");
    const std::string before = readFile(original);
    convertToPNG(*tools, {original});
    tools->save(Tool::convert);
    // The panel may return any path, even the source photo, so the model has to compare the answer
    // with the batch's originals before it writes.
    panels.locations.at(0).answer(original);

    EXPECT_EQ(readFile(original), before);
    ASSERT_TRUE(tools->failure());
    EXPECT_EQ(tools->failure()->message,
              "That file is one of the originals being fixed, and Vandrel never writes over an original. Choose "
              "another name or place.");
    EXPECT_TRUE(tools->isSaving()) << "the save goes on after the alert";
    // Clearing the failure is what brings the second panel up. Until then the save is still open,
    // so isSaving() stays true while the alert shows.
    tools->setFailure(std::nullopt);
    ASSERT_EQ(panels.locations.size(), 2u);
    // No location means that the panel was cancelled: the save ends and the result stays ready.
    panels.locations[1].answer(std::nullopt);
    EXPECT_FALSE(tools->isSaving());
    EXPECT_EQ(readFile(original), before);
    EXPECT_TRUE(tools->hasResults());
}

TEST_F(ToolsModelTest, SeveralReadyFilesGoIntoTheChosenFolderWithoutOverwriting) {
    auto tools = makeModel();
    convertToPNG(*tools, {photo("photo.jpg"), photo("b.jpg"), photo("c.jpg")});
    tools->save(Tool::convert);
    // More than one ready file asks for a folder, where a single file asks for a location with a
    // name.
    ASSERT_EQ(panels.folders.size(), 1u);
    EXPECT_EQ(panels.folders[0].start, temp / "in");

    const fs::path folder = temp / "out";
    // Takes the name that the first result would get, so that result has to move on to "photo
    // 2.png" while the other two keep their plain names.
    writeFile(folder / "photo.png", "someone else's");
    saveInto(0, folder);

    EXPECT_EQ(readFile(folder / "photo.png"), "someone else's");
    EXPECT_EQ(readFile(folder / "photo 2.png"), "made by r1 from photo.jpg");
    EXPECT_TRUE(fs::exists(folder / "b.png"));
    EXPECT_TRUE(fs::exists(folder / "c.png"));
    EXPECT_FALSE(tools->hasResults());
    EXPECT_FALSE(tools->batch(Tool::convert)->notice());
}

TEST_F(ToolsModelTest, SavingAfterFailedRowsSaysHowManyWereSavedAndACleanSaveClearsIt) {
    auto tools = makeModel();
    *failing = {"d.jpg", "e.jpg"};
    // Three photos render and two fail, which gives the 3 and the 2 in the notice.
    ToolBatch& batch = convertToPNG(*tools,
                                    {photo("a.jpg"), photo("b.jpg"), photo("c.jpg"), photo("d.jpg"), photo("e.jpg")});
    tools->save(Tool::convert);
    ASSERT_EQ(panels.folders.size(), 1u);
    fs::create_directories(temp / "out");
    saveInto(0, temp / "out");
    EXPECT_EQ(batch.notice(), "3 saved, 2 couldn't be made");

    failing->clear();
    // The rows stand in the order the files were added, so indexes 3 and 4 are the two that
    // failed. With them gone, the next save has nothing to report and clears the notice.
    batch.remove({batch.rows()[3].id, batch.rows()[4].id});
    settle();
    tools->save(Tool::convert);
    ASSERT_EQ(panels.folders.size(), 2u);
    fs::create_directories(temp / "out2");
    saveInto(1, temp / "out2");
    EXPECT_FALSE(tools->failure());
    EXPECT_FALSE(batch.notice());
}

TEST_F(ToolsModelTest, AFolderThatCannotBeWrittenGivesTheSaveAlert) {
    auto tools = makeModel();
    convertToPNG(*tools, {photo("a.jpg"), photo("b.jpg")});
    tools->save(Tool::convert);
    // A folder below a plain file cannot be made by any user, so the save fails even where the
    // tests run with full rights and a read-only folder would not stop them.
    writeFile(temp / "plain-file", "x");
    saveInto(0, temp / "plain-file" / "inside");
    ASSERT_TRUE(tools->failure());
    EXPECT_EQ(tools->failure()->title, "Couldn't save the files");
    EXPECT_EQ(tools->failure()->message,
              "Check that the folder has room and that you can write to it, then try Save again or choose another "
              "place.");
    // Unlike a refused original, this failure ends the save, and the user starts again with Save.
    EXPECT_FALSE(tools->isSaving());
    EXPECT_TRUE(tools->hasResults());  // still ready, still not handed over
}

TEST_F(ToolsModelTest, CopyPutsTheResultLocationsOnTheClipboard) {
    auto tools = makeModel();
    ToolBatch& batch = convertToPNG(*tools, {photo("a.jpg"), photo("b.jpg")});
    tools->copy(Tool::convert);
    ASSERT_TRUE(clipboard.files());
    // The clipboard gets the places of the results themselves, not copies, in the order of the
    // rows. Each photo had its own run, hence r1 and r2.
    EXPECT_THAT(*clipboard.files(), ElementsAre(temp / "ready/r1/a.png", temp / "ready/r2/b.png"));
    // Copying counts as handing over, just as saving does.
    EXPECT_TRUE(batch.ledger().isDelivered());
    EXPECT_FALSE(tools->hasResults());
}

TEST_F(ToolsModelTest, ARefusedClipboardGivesTheCopyAlert) {
    auto tools = makeModel();
    convertToPNG(*tools, {photo("a.jpg")});
    clipboard.refuses = true;
    tools->copy(Tool::convert);
    ASSERT_TRUE(tools->failure());
    EXPECT_EQ(tools->failure()->title, "Couldn't copy the files");
    EXPECT_EQ(tools->failure()->message, "Try Copy again. If it still fails, use Save… instead.");
    // A failed copy must not mark the results as handed over, or they would no longer count as
    // waiting.
    EXPECT_TRUE(tools->hasResults());

    // Two failures with the same words are two alerts.
    const Failure first = *tools->failure();
    // The second failure has the same title and message as the first but does not compare equal,
    // so whoever shows the alerts can tell a new one from the one already shown.
    tools->copy(Tool::convert);
    EXPECT_NE(*tools->failure(), first);
}

TEST_F(ToolsModelTest, AnExpiredResultLeavesTheClipboardAloneAndIsMadeAgain) {
    auto tools = makeModel();
    ToolBatch& batch = convertToPNG(*tools, {photo("a.jpg")});
    // Removing the file behind the model's back makes the result an expired one.
    fs::remove(temp / "ready/r1/a.png");
    const int rendersBefore = renderer->renders;
    tools->copy(Tool::convert);
    // The files are checked before the clipboard is touched, so what the user had there is not
    // replaced by a path to nothing.
    EXPECT_TRUE(clipboard.writes.empty());
    EXPECT_EQ(batch.notice(), "That result expired, so Vandrel is making it again.");
    EXPECT_FALSE(tools->failure());
    settle();
    EXPECT_GT(renderer->renders, rendersBefore);
    // The new result comes from a second run and lies in that run's own folder.
    EXPECT_TRUE(fs::exists(temp / "ready/r2/a.png"));
}

TEST_F(ToolsModelTest, WhileBusyOrAfterACancelledPanelNothingHappens) {
    auto tools = makeModel();
    ToolBatch& batch = *tools->batch(Tool::convert);
    ConvertSettings settings;
    settings.target = ConvertSettings::Target::png;
    batch.setConvertSettings(settings);
    batch.add({photo("a.jpg")});
    executor.advance(350ms);  // past the quiet period, render running
    ASSERT_TRUE(batch.isBusy());
    // While the batch is busy, save, copy and drag do nothing at all: no panel, no clipboard write
    // and no failure.
    tools->save(Tool::convert);
    tools->copy(Tool::convert);
    EXPECT_TRUE(tools->dragURLs(Tool::convert).empty());
    EXPECT_EQ(panels.total(), 0u);
    EXPECT_TRUE(clipboard.writes.empty());
    EXPECT_TRUE(tools->hasResults());  // busy with valid settings counts

    settle();
    tools->save(Tool::convert);
    panels.locations.at(0).answer(std::nullopt);
    EXPECT_FALSE(tools->isSaving());
    EXPECT_FALSE(tools->failure());
    EXPECT_TRUE(tools->hasResults());
}

TEST_F(ToolsModelTest, DragURLsAndADropHandTheResultOver) {
    auto tools = makeModel();
    convertToPNG(*tools, {photo("a.jpg")});
    EXPECT_THAT(tools->dragURLs(Tool::convert), ElementsAre(temp / "ready/r1/a.png"));
    // Asking for the URLs hands nothing over, since a drag may still end nowhere. Only
    // noteDropped() marks the results as delivered.
    EXPECT_TRUE(tools->hasResults());
    tools->noteDropped(Tool::convert);
    EXPECT_FALSE(tools->hasResults());
    // A tool without a batch gives an empty list.
    EXPECT_TRUE(tools->dragURLs(Tool::fixFiles).empty());
}

TEST_F(ToolsModelTest, HasResultsIgnoresEmptyBatchesAndSettingsWithAProblem) {
    auto tools = makeModel();
    EXPECT_FALSE(tools->hasResults());
    ResizeSettings zero;
    // A longest side of 0 is a problem in the settings, so the photo added below gives no result
    // even once everything has settled.
    zero.longestSide = 0;
    tools->batch(Tool::resize)->setResizeSettings(zero);
    tools->batch(Tool::resize)->add({photo("a.jpg")});
    settle();
    EXPECT_FALSE(tools->hasResults());
}

TEST_F(ToolsModelTest, APanelAnsweringAfterTheModelIsGoneDoesNothing) {
    auto tools = makeModel();
    convertToPNG(*tools, {photo("a.jpg")});
    // Leaves two requests open, one for a location and one for files, and then destroys the model.
    // Their answers still arrive, so the callbacks must not reach into a model that is gone.
    tools->save(Tool::convert);
    tools->chooseFiles(Tool::zip);
    tools.reset();
    panels.locations.at(0).answer(temp / "out.png");
    panels.files.at(0).answer({temp / "in" / "a.jpg"});
    EXPECT_FALSE(fs::exists(temp / "out.png"));
}

}  // namespace
}  // namespace vandrel
