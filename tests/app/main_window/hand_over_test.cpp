#include "app/main_window/hand_over.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/main_window/tools_model.h"
#include "app/main_window/workbench_view_model.h"
#include "tests/app/main_window/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

using ::testing::ElementsAre;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// The two pages that hand results over, each through its own source.
enum class Page { workbench, convertTool };

std::string pageName(const ::testing::TestParamInfo<Page>& info) {
    return info.param == Page::workbench ? "Workbench" : "ConvertTool";
}

class HandOverTest : public testing::MainWindowFixture, public ::testing::WithParamInterface<Page> {
protected:
    HandOverTest() { makeModels(); }
    ~HandOverTest() override { releaseModels(); }

    void makeModels() {
        workbench = std::make_unique<WorkbenchViewModel>(executor, renderer, nullptr, panels.port(), clipboard);
        tools = std::make_unique<ToolsModel>(executor, renderer, *store, panels.port(), clipboard);
    }
    void releaseModels() {
        tools.reset();
        workbench.reset();
    }

    bool onWorkbench() const { return GetParam() == Page::workbench; }
    HandOver& handOver() { return onWorkbench() ? workbench->handOver() : tools->handOver(); }
    HandOverSource& source() {
        return onWorkbench() ? workbench->handOverSource() : *tools->handOverSource(Tool::convert);
    }
    // The photos, added and made: the workbench takes their location out, the Convert tool makes PNGs.
    std::vector<fs::path> makeReady(const std::vector<std::string>& names) {
        std::vector<fs::path> files;
        for (const auto& name : names) files.push_back(photo(name, /*hasLocation=*/true));
        if (onWorkbench()) {
            workbench->add(files);
        } else {
            ConvertSettings settings;
            settings.target = ConvertSettings::Target::png;
            batch().setConvertSettings(settings);
            batch().add(files);
        }
        settle();
        return files;
    }
    // What the page names the result of `stem`.
    std::string resultName(const std::string& stem) const { return stem + (onWorkbench() ? ".jpg" : ".png"); }
    // Where the first render put the result of `stem`.
    fs::path firstResult(const std::string& stem, int render = 1) const {
        return temp / "ready" / ("r" + std::to_string(render)) / resultName(stem);
    }

    bool handedOver() const {
        return onWorkbench() ? workbench->ledger().isDelivered() : batch().ledger().isDelivered();
    }
    std::optional<std::string> notice() { return onWorkbench() ? workbench->notice() : batch().notice(); }

    ToolBatch& batch() const { return *tools->batch(Tool::convert); }

    std::unique_ptr<WorkbenchViewModel> workbench;
    std::unique_ptr<ToolsModel> tools;
};

INSTANTIATE_TEST_SUITE_P(BothPages, HandOverTest, ::testing::Values(Page::workbench, Page::convertTool), pageName);

TEST_P(HandOverTest, NothingReadyHandsNothingOver) {
    EXPECT_FALSE(handOver().canHandOver(source()));
    EXPECT_TRUE(HandOver::dragURLs(source()).empty());
    handOver().save(source());
    handOver().copy(source());
    EXPECT_EQ(panels.total(), 0u);
    EXPECT_TRUE(clipboard.writes.empty());
    EXPECT_EQ(HandOver::saveTitle(source()), "Save…");
}

TEST_P(HandOverTest, OneFileGoesThroughOneSavePanelBesideItsOriginal) {
    makeReady({"photo.jpg"});
    ASSERT_TRUE(handOver().canHandOver(source()));
    EXPECT_EQ(HandOver::saveTitle(source()), "Save…");
    EXPECT_EQ(HandOver::saveSpokenName(source()), "Save file");
    handOver().save(source());
    handOver().save(source());  // a second press while the panel is up
    ASSERT_EQ(panels.total(), 1u);
    ASSERT_EQ(panels.locations.size(), 1u);
    // Beside the original a result of its name is proposed under the next free one.
    EXPECT_EQ(panels.locations[0].suggestedName, onWorkbench() ? "photo 2.jpg" : "photo.png");
    EXPECT_EQ(panels.locations[0].start, temp / "in");

    fs::create_directories(temp / "out");
    panels.locations[0].answer(temp / "out" / "mine");
    EXPECT_EQ(readFile(temp / "out" / "mine"), "made by r1 from photo.jpg");
    EXPECT_TRUE(handedOver());
    EXPECT_FALSE(handOver().isSaving());
    EXPECT_FALSE(handOver().failure());
}

TEST_P(HandOverTest, SeveralFilesGoIntoAFolderBesideTheFirstOriginalWithoutOverwriting) {
    makeReady({"a.jpg", "b.jpg"});
    EXPECT_EQ(HandOver::saveTitle(source()), "Save All…");
    EXPECT_EQ(HandOver::saveSpokenName(source()), "Save all files");
    handOver().save(source());
    ASSERT_EQ(panels.folders.size(), 1u);
    EXPECT_EQ(panels.folders[0].start, temp / "in");
    writeFile(temp / "out" / resultName("a"), "someone else's");
    panels.folders[0].answer(temp / "out");
    EXPECT_EQ(readFile(temp / "out" / resultName("a")), "someone else's");
    EXPECT_TRUE(fs::exists(temp / "out" / resultName("a 2")));
    EXPECT_TRUE(fs::exists(temp / "out" / resultName("b")));
    EXPECT_TRUE(handedOver());
}

TEST_P(HandOverTest, AnOriginalIsRefusedAndThePanelComesBackOnceTheAlertCloses) {
    const fs::path original = makeReady({"photo.jpg"}).front();
    const std::string before = readFile(original);
    handOver().save(source());
    panels.locations.at(0).answer(original);
    EXPECT_EQ(readFile(original), before);
    ASSERT_TRUE(handOver().failure());
    EXPECT_EQ(handOver().failure()->title, "Couldn't save the files");
    handOver().save(source());
    EXPECT_EQ(panels.locations.size(), 1u) << "no second save while the alert is up";

    handOver().setFailure(std::nullopt);
    ASSERT_EQ(panels.locations.size(), 2u);
    EXPECT_EQ(panels.locations[1].suggestedName, panels.locations[0].suggestedName);
    panels.locations[1].answer(std::nullopt);
    EXPECT_FALSE(handOver().isSaving());
    EXPECT_FALSE(handedOver());
    EXPECT_EQ(readFile(original), before);
}

// The name the save panel proposes: beside the originals the first one free there, as Save All
// numbers a clash; in any other folder the result's own.
TEST(SuggestedSaveNameTest, BesideTheOriginalsTheFirstFreeNameElsewhereThePlainOne) {
    testing::TempFolder temp;
    const fs::path originals = temp.path() / "in";
    const fs::path elsewhere = temp.path() / "out";
    for (const char* name : {"photo.jpg", "scan.jpg", "scan 2.jpg", "scan 3.jpg", "notes"}) {
        writeFile(originals / name, "x");
    }
    writeFile(elsewhere / "photo.jpg", "someone else's");
    fs::create_symlink(originals / "gone", originals / "dangling.png");
    struct Case {
        std::string name;
        fs::path folder;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"photo.png", originals, "photo.png"},          // no clash
        {"photo.jpg", originals, "photo 2.jpg"},        // a clash
        {"scan.jpg", originals, "scan 4.jpg"},          // numbers 2 and 3 taken
        {"notes", originals, "notes 2"},                // no extension
        {"dangling.png", originals, "dangling 2.png"},  // a link to nothing still holds its name
        {"photo.jpg", elsewhere, "photo.jpg"},          // elsewhere the panel asks before replacing
        {"photo.jpg", originals / ".", "photo 2.jpg"},  // the same folder spelt otherwise
    };
    const std::vector<fs::path> originalFiles = {originals / "photo.jpg", originals / "scan.jpg"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + c.folder.string());
        EXPECT_EQ(HandOver::suggestedSaveName(c.name, c.folder, originalFiles), c.expected);
    }
}

TEST_P(HandOverTest, CopyHandsOverAndARefusedClipboardGivesItsAlert) {
    makeReady({"a.jpg"});
    clipboard.refuses = true;
    handOver().copy(source());
    ASSERT_TRUE(handOver().failure());
    EXPECT_EQ(handOver().failure()->title, "Couldn't copy the files");
    EXPECT_EQ(handOver().failure()->message, "Try Copy again. If it still fails, use Save… instead.");
    EXPECT_FALSE(handedOver());

    handOver().setFailure(std::nullopt);
    clipboard.refuses = false;
    handOver().copy(source());
    ASSERT_TRUE(clipboard.files());
    EXPECT_THAT(*clipboard.files(), ElementsAre(firstResult("a")));
    EXPECT_FALSE(handOver().failure());
    EXPECT_TRUE(handedOver());
}

TEST_P(HandOverTest, ADropHandsTheDraggedFilesOver) {
    makeReady({"a.jpg"});
    EXPECT_THAT(HandOver::dragURLs(source()), ElementsAre(firstResult("a")));
    EXPECT_FALSE(handedOver());
    HandOver::noteDropped(source());
    EXPECT_TRUE(handedOver());
}

TEST_P(HandOverTest, AnExpiredResultHandsNothingOverAndIsMadeAgain) {
    makeReady({"a.jpg"});
    fs::remove(firstResult("a"));
    handOver().copy(source());
    EXPECT_TRUE(clipboard.writes.empty());
    EXPECT_EQ(notice(), "That result expired, so Vandrel is making it again.");
    EXPECT_FALSE(handOver().failure());
    EXPECT_FALSE(handOver().isSaving());
    settle();
    EXPECT_TRUE(fs::exists(firstResult("a", 2)));

    fs::remove(firstResult("a", 2));
    EXPECT_TRUE(HandOver::dragURLs(source()).empty());
    handOver().save(source());
    EXPECT_EQ(panels.total(), 0u);
    EXPECT_EQ(notice(), "That result expired, so Vandrel is making it again.");
}

TEST_P(HandOverTest, APanelAnsweringAfterThePageIsGoneDoesNothing) {
    makeReady({"a.jpg"});
    handOver().save(source());
    releaseModels();
    panels.locations.at(0).answer(temp / "out.png");
    EXPECT_FALSE(fs::exists(temp / "out.png"));
}

// Where the pages differ, each as its source or its hand-over is set.
TEST_P(HandOverTest, WhatThePagesDoDifferently) {
    if (!onWorkbench()) *failing = {"c.jpg"};
    makeReady({"a.jpg", "b.jpg", "c.jpg"});
    handOver().save(source());
    ASSERT_EQ(panels.folders.size(), 1u);
    // The Fix files page counts as saving only while its files are taken; a
    // tool's save holds every tool until its panel is answered.
    EXPECT_EQ(handOver().isSaving(), !onWorkbench());
    EXPECT_EQ(handOver().canHandOver(source()), onWorkbench());
    fs::create_directories(temp / "out");
    panels.folders[0].answer(temp / "out");
    EXPECT_FALSE(handOver().isSaving());
    // A tool says what could not be made after a save; the Fix files page leaves its notice alone.
    if (onWorkbench()) {
        EXPECT_FALSE(notice());
    } else {
        EXPECT_EQ(notice(), "2 saved, 1 couldn't be made");
    }
}

}  // namespace
}  // namespace vandrel
