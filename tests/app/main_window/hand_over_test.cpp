#include "app/main_window/hand_over.h"

#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>

#include "app/main_window/tools_model.h"
#include "app/main_window/workbench_view_model.h"
#include "tests/app/main_window/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

using ::testing::ElementsAre;
using testing::entryCount;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// Holds every worker of the shared pool until let go: work posted meanwhile waits its turn.
class HeldPool {
public:
    HeldPool() {
        const std::size_t workers = ThreadPool::shared().workerCount();
        for (std::size_t worker = 0; worker < workers; ++worker) {
            ThreadPool::shared().post([this] {
                std::unique_lock lock(mutex_);
                ++holding_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return letGo_; });
                --holding_;
                changed_.notify_all();
            });
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return holding_ == workers; });
    }
    // Until every worker has left: a worker still waking from its wait would touch what is gone.
    ~HeldPool() {
        letGo();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return holding_ == 0; });
    }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void letGo() {
        std::lock_guard lock(mutex_);
        letGo_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t holding_ = 0;
    bool letGo_ = false;
};

std::vector<std::string> manyNames(int count) {
    std::vector<std::string> names;
    for (int index = 0; index < count; ++index) names.push_back("m" + std::to_string(10000 + index) + ".jpg");
    return names;
}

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
    void askFor(FileFormat format, ConvertSettings::Target target);
    void askForPNG() { askFor(FileFormat::png, ConvertSettings::Target::png); }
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
    // The photos, added as they are on disk now: the workbench finds nothing to fix in them and the
    // Convert tool finds them in its format already, so each page hands over the files themselves,
    // as they were checked.
    std::vector<fs::path> makeUnchanged(const std::vector<std::string>& names) {
        std::vector<fs::path> files;
        for (const auto& name : names) files.push_back(checked(photo(name)));
        if (onWorkbench()) {
            workbench->add(files);
        } else {
            batch().setConvertSettings(ConvertSettings{});
            batch().add(files);
        }
        settle();
        return files;
    }
    // The file as the engines find it now: its stamp, and its location when it has one.
    fs::path checked(const fs::path& file, bool hasLocation = false) {
        renderer->factsOf[file] = testing::jpegFacts(hasLocation);
        renderer->factsOf[file].stamp = currentStamp(file);
        return file;
    }
    // Another program writes `file` anew, longer than before and telling where it was taken: the
    // engines will find that when they read it again.
    void rewrite(const fs::path& file) {
        writeFile(file, readFile(file) + " now with a location");
        checked(file, /*hasLocation=*/true);
    }
    std::size_t factsReads(const std::string& name) const { return renderer->entries("facts " + name).size(); }
    // Runs the models a little at a time until `done` holds, for at most three seconds.
    bool runUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 300 && !done(); ++step) executor.advance(std::chrono::milliseconds(10));
        return done();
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

    // Save, Copy and the drag handle, each with the title of its alert.
    struct Attempt {
        std::string title;
        std::function<void()> act;
    };
    std::vector<Attempt> handOverAttempts() {
        return {
            {"Couldn't save the files", [this] { handOver().save(source()); }},
            {"Couldn't copy the files", [this] { handOver().copy(source()); }},
            {"Couldn't drag the files", [this] { EXPECT_TRUE(handOver().dragURLs(source()).empty()); }},
        };
    }
    // The attempt handed nothing over and its alert said `message`, which is then closed.
    void expectRefused(const Attempt& attempt, const std::string& message) {
        EXPECT_EQ(panels.total(), 0u);
        EXPECT_TRUE(clipboard.writes.empty());
        EXPECT_FALSE(handedOver());
        ASSERT_TRUE(handOver().failure());
        EXPECT_EQ(handOver().failure()->title, attempt.title);
        EXPECT_EQ(handOver().failure()->message, message);
        EXPECT_FALSE(handOver().isSaving());
        handOver().setFailure(std::nullopt);
    }

    std::unique_ptr<WorkbenchViewModel> workbench;
    std::unique_ptr<ToolsModel> tools;
};

INSTANTIATE_TEST_SUITE_P(BothPages, HandOverTest, ::testing::Values(Page::workbench, Page::convertTool), pageName);

TEST_P(HandOverTest, NothingReadyHandsNothingOver) {
    EXPECT_FALSE(handOver().canHandOver(source()));
    EXPECT_TRUE(handOver().dragURLs(source()).empty());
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
    saveInto(0, temp / "out");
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

// The name the save panel proposes: the first one free in the folder it opens in, as Save All
// numbers a clash, beside the originals and in any other folder alike.
TEST(SuggestedSaveNameTest, TheFirstNameFreeInTheFolderThePanelOpensIn) {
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
        {"photo.jpg", elsewhere, "photo 2.jpg"},        // a result saved there before
        {"scan.jpg", elsewhere, "scan.jpg"},            // elsewhere free
        {"photo.jpg", originals / ".", "photo 2.jpg"},  // the same folder spelt otherwise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + c.folder.string());
        EXPECT_EQ(HandOver::suggestedSaveName(c.name, c.folder), c.expected);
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
    EXPECT_THAT(handOver().dragURLs(source()), ElementsAre(firstResult("a")));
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
    EXPECT_TRUE(handOver().dragURLs(source()).empty());
    handOver().save(source());
    EXPECT_EQ(panels.total(), 0u);
    EXPECT_EQ(notice(), "That result expired, so Vandrel is making it again.");
}

// An original that another program wrote after it was checked is not what the page showed: Save,
// Copy and the drag handle hand nothing over, the page reads it again and the alert names it. Once
// read again, what the page hands over is what the file is now.
TEST_P(HandOverTest, AnOriginalChangedAfterItWasCheckedIsNeverHandedOverAsItIsNow) {
    const fs::path original = makeUnchanged({"photo.jpg"}).front();
    ASSERT_THAT(source().readyFiles(), ElementsAre(::testing::Field(&ReadyFile::isOriginal, true)));
    const std::string changed =
        "\u201Cphoto.jpg\u201D changed after Vandrel checked it. Vandrel has checked it again: look at what it shows "
        "now, then try again.";
    for (const Attempt& attempt : handOverAttempts()) {
        SCOPED_TRACE(attempt.title);
        const std::size_t reads = factsReads("photo.jpg");
        writeFile(original, readFile(original) + "!");  // not yet read again
        attempt.act();
        expectRefused(attempt, changed);
        checked(original);
        settle();
        EXPECT_EQ(factsReads("photo.jpg"), reads + 1) << "read again";
    }

    // Read again with a location, the workbench now takes it out; the tool still hands over the file,
    // as it is now.
    rewrite(original);
    handOver().save(source());
    EXPECT_EQ(panels.total(), 0u);
    handOver().setFailure(std::nullopt);
    settle();
    handOver().save(source());
    ASSERT_EQ(panels.locations.size(), 1u);
    fs::create_directories(temp / "out");
    panels.locations[0].answer(temp / "out" / "saved.jpg");
    EXPECT_FALSE(handOver().failure());
    EXPECT_EQ(readFile(temp / "out" / "saved.jpg"), onWorkbench() ? "made by r1 from photo.jpg" : readFile(original));
}

// An original that can't be read (gone before it was ever read, or never a regular file) hands
// nothing over: Save opens no panel and Copy and the drag handle offer nothing, and the alert names
// the file and why, never the place it would go to. One that goes while the save panel is up is
// not saved: it is checked again and the alert says so of the file, not of the folder.
TEST_P(HandOverTest, AnOriginalThatCantBeReadIsNamedAndNoPlaceIsBlamed) {
    const fs::path gone = temp / "in" / "gone.jpg";
    const fs::path pipe = temp / "in" / "pipe.jpg";
    fs::create_directories(temp / "in");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    renderer->factsOf[gone] = FileFacts::unreadableFile(FileFacts::Unreadable::missing);
    renderer->factsOf[pipe] = FileFacts::unreadableFile(FileFacts::Unreadable::notAFile);
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {gone, "Vandrel can't read \u201Cgone.jpg\u201D: it's no longer there."},
        {pipe, "Vandrel can't read \u201Cpipe.jpg\u201D: it isn't a regular file."},
    };
    // Fix files hands such a file over as it is; a tool's engines find nothing in it to make.
    if (onWorkbench()) {
        for (const auto& [original, said] : cases) {
            SCOPED_TRACE(original.filename().string());
            workbench->add({original});
            settle();
            ASSERT_THAT(source().readyFiles(), ElementsAre(::testing::Field(&ReadyFile::isOriginal, true)));
            for (const Attempt& attempt : handOverAttempts()) {
                SCOPED_TRACE(attempt.title);
                attempt.act();
                expectRefused(attempt, said);
            }
            workbench->remove(original);
            settle();
        }
    }

    const fs::path original = makeUnchanged({"photo.jpg"}).front();
    handOver().save(source());
    ASSERT_EQ(panels.locations.size(), 1u);
    fs::remove(original);
    fs::create_directories(temp / "out");
    panels.locations[0].answer(temp / "out" / "photo.jpg");
    EXPECT_FALSE(fs::exists(temp / "out" / "photo.jpg"));
    ASSERT_TRUE(handOver().failure());
    EXPECT_EQ(handOver().failure()->message,
              "\u201Cphoto.jpg\u201D changed after Vandrel checked it. Vandrel has checked it again: look at what it "
              "shows now, then try again.");
}

// The person chose where to save, and meanwhile another program wrote the original or put another
// file in its place: the save keeps no copy of it. Of a Save All the other files are saved.
TEST_P(HandOverTest, AnOriginalChangedWhileTheSavePanelIsUpIsNotSaved) {
    const std::vector<fs::path> originals = makeUnchanged({"a.jpg", "b.jpg"});
    const fs::path out = temp / "out";
    fs::create_directories(out);

    handOver().save(source());
    ASSERT_EQ(panels.folders.size(), 1u);
    rewrite(originals[1]);
    saveInto(0, out);
    EXPECT_EQ(readFile(out / "a.jpg"), "original a.jpg");
    EXPECT_FALSE(fs::exists(out / "b.jpg"));
    EXPECT_EQ(entryCount(out), 1u) << "no copy of b.jpg, not even a temporary";
    ASSERT_TRUE(handOver().failure());
    EXPECT_EQ(handOver().failure()->message,
              "Saved 1 of 2 files. \u201Cb.jpg\u201D changed after Vandrel checked it. Vandrel has checked it again: "
              "look at what it shows now, then try again.");
    handOver().setFailure(std::nullopt);
    settle();
    EXPECT_EQ(factsReads("b.jpg"), 2u);
    EXPECT_EQ(factsReads("a.jpg"), 1u);

    if (onWorkbench()) workbench->remove(originals[1]);
    if (!onWorkbench()) batch().remove({batch().rows().back().id});
    settle();
    ASSERT_EQ(source().readyFiles().size(), 1u);
    handOver().save(source());
    ASSERT_EQ(panels.locations.size(), 1u);
    // Another file put in the original's place, as a program saving through a temporary does.
    writeFile(temp / "elsewhere" / "a.jpg", "original a.jpg");
    fs::rename(temp / "elsewhere" / "a.jpg", originals[0]);
    panels.locations[0].answer(out / "single.jpg");
    EXPECT_FALSE(fs::exists(out / "single.jpg"));
    ASSERT_TRUE(handOver().failure());
    EXPECT_EQ(handOver().failure()->message,
              "\u201Ca.jpg\u201D changed after Vandrel checked it. Vandrel has checked it again: look at what it "
              "shows now, then try again.");
    EXPECT_FALSE(handOver().isSaving());
}

// A change of the original's metadata alone (its access time, its mode) leaves its bytes as they
// were checked: it is saved.
TEST_P(HandOverTest, AChangeOfMetadataAloneIsNoChange) {
    const fs::path original = makeUnchanged({"photo.jpg"}).front();
    ::chmod(original.c_str(), 0640);
    const timespec times[2] = {{::time(nullptr) + 60, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, original.c_str(), times, 0), 0);
    handOver().save(source());
    ASSERT_EQ(panels.locations.size(), 1u);
    fs::create_directories(temp / "out");
    panels.locations[0].answer(temp / "out" / "saved.jpg");
    EXPECT_FALSE(handOver().failure());
    EXPECT_EQ(readFile(temp / "out" / "saved.jpg"), "original photo.jpg");
    EXPECT_TRUE(handedOver());
}

// The person asks for another format of the files: on Fix files by the bar's format, on the Convert
// tool by its target.
void HandOverTest::askFor(FileFormat format, ConvertSettings::Target target) {
    if (onWorkbench()) {
        workbench->bar().setFormat(format);
    } else {
        ConvertSettings settings;
        settings.target = target;
        batch().setConvertSettings(settings);
    }
}

// Another program wrote an original after the page checked it, and then the person asks for a copy
// made of it: nothing is made of it as it is now. The page reads it again and makes the copy from
// what it is now; its notice says so while it does, and goes once the page shows that copy.
TEST_P(HandOverTest, AnOriginalChangedBeforeItIsMadeIntoACopyIsReadAgainAndThePageSaysSo) {
    const fs::path original = makeUnchanged({"photo.jpg"}).front();
    rewrite(original);
    askForPNG();

    const std::string checkingAgain = "\u201Cphoto.jpg\u201D changed. Checking it again.";
    ASSERT_TRUE(runUntil([&] { return notice().has_value(); }));
    EXPECT_EQ(notice(), checkingAgain);
    EXPECT_EQ(renderer->checkedOf.size(), 1u) << "refused as it is now";
    ASSERT_TRUE(runUntil([&] { return factsReads("photo.jpg") == 2; }));
    EXPECT_EQ(notice(), checkingAgain) << "while the copy of what it is now is made";
    settle();

    EXPECT_EQ(notice(), std::nullopt) << "the page shows what the file is now";
    EXPECT_EQ(factsReads("photo.jpg"), 2u) << "read again";
    EXPECT_EQ(renderer->checkedOf.size(), 2u) << "refused as it is now, then made from what it was read as";
    const std::vector<ReadyFile> ready = source().readyFiles();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_FALSE(ready[0].isOriginal);
    EXPECT_EQ(readFile(ready[0].location), "made by r2 from photo.jpg");
    if (onWorkbench()) {
        EXPECT_TRUE(workbench->bar().facts().at(original).hasLocation) << "the card shows it now";
    }
}

// A file another program writes on and on (each time the page has read it): the page reads it
// again once, then the copy fails with the sentence that says why, and the page reads it no more.
TEST_P(HandOverTest, AnOriginalWrittenOnAndOnIsReadAgainOnceThenFails) {
    const fs::path original = makeUnchanged({"photo.jpg"}).front();
    renderer->afterFacts = [&](const fs::path& file) { writeFile(file, readFile(file) + "!"); };
    writeFile(original, readFile(original) + "!");
    askForPNG();
    settle();
    settle();

    const std::string changed =
        "\u201Cphoto.jpg\u201D changed after Vandrel checked it, so nothing was made from it. Vandrel has checked it "
        "again: look at what it shows now.";
    EXPECT_EQ(factsReads("photo.jpg"), 2u) << "read again once only";
    EXPECT_EQ(renderer->checkedOf.size(), 2u);
    EXPECT_EQ(notice(), std::nullopt) << "no longer checked again: the failure says why";
    for (const ReadyFile& ready : source().readyFiles()) EXPECT_TRUE(ready.isOriginal) << "nothing made of it";
    if (onWorkbench()) {
        const auto* failed = workbench->bar().stage().as<BarViewModel::Stage::Failed>();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->text, changed);
    } else {
        ASSERT_EQ(batch().rows().size(), 1u);
        const auto* failed = batch().rows()[0].state.as<ToolRow::State::Failed>();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->text, changed);
    }
}

// The person changes what is asked while the page reads a changed original again: the notice goes
// at once, with what it spoke of, and does not come back with the new result.
TEST_P(HandOverTest, AnEditWhileAChangedOriginalIsReadAgainTakesTheNoticeAway) {
    const fs::path original = makeUnchanged({"photo.jpg"}).front();
    rewrite(original);
    askForPNG();
    ASSERT_TRUE(runUntil([&] { return notice().has_value(); }));
    askFor(FileFormat::tiff, ConvertSettings::Target::tiff);
    EXPECT_EQ(notice(), std::nullopt);
    settle();
    EXPECT_EQ(notice(), std::nullopt);
    const std::vector<ReadyFile> ready = source().readyFiles();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_FALSE(ready[0].isOriginal);
}

TEST_P(HandOverTest, APanelAnsweringAfterThePageIsGoneDoesNothing) {
    makeReady({"a.jpg"});
    handOver().save(source());
    releaseModels();
    panels.locations.at(0).answer(temp / "out.png");
    EXPECT_FALSE(fs::exists(temp / "out.png"));
}

// The files of a Save All are written away from the window's thread: while they are written, the
// window's executor goes on with other work (drawing, keys, the screen reader's questions), and the
// outcome comes back to it once the last one is written.
TEST_P(HandOverTest, SaveAllWritesAwayFromTheWindowsThreadWhichKeepsTurning) {
    const std::vector<fs::path> originals = makeUnchanged(manyNames(200));
    ASSERT_EQ(source().readyFiles().size(), originals.size());
    const fs::path out = temp / "out";
    fs::create_directories(out);
    handOver().save(source());
    ASSERT_EQ(panels.folders.size(), 1u);
    {
        HeldPool held;
        panels.folders[0].answer(out);
        bool turned = false;
        executor.post([&] { turned = true; });
        executor.runPending();
        EXPECT_TRUE(turned);
        EXPECT_EQ(entryCount(out), 0u) << "files were written on the window's thread";
        EXPECT_FALSE(handedOver());
        handOver().save(source());
        EXPECT_EQ(panels.total(), 1u) << "one save at a time";
        held.letGo();
        ASSERT_TRUE(executor.runUntil([&] { return handedOver(); }));
    }
    EXPECT_EQ(entryCount(out), originals.size());
    EXPECT_EQ(readFile(out / "m10199.jpg"), "original m10199.jpg");
    EXPECT_FALSE(handOver().failure());
    EXPECT_FALSE(handOver().isSaving());
}

// The page goes (the program stops) while its Save All is under way: the save ends before the next
// file and leaves nothing in the folder, not even a temporary.
TEST_P(HandOverTest, APageThatGoesStopsItsSaveBeforeTheNextFile) {
    makeUnchanged(manyNames(50));
    const fs::path out = temp / "out";
    fs::create_directories(out);
    handOver().save(source());
    ASSERT_EQ(panels.folders.size(), 1u);
    {
        HeldPool held;
        panels.folders[0].answer(out);
        releaseModels();
    }
    ThreadPool::shared().waitUntilIdle();
    executor.runPending();
    EXPECT_EQ(entryCount(out), 0u);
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
    saveInto(0, temp / "out");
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
