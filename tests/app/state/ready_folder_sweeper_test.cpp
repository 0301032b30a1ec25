#include "app/state/ready_folder_sweeper.h"

#include <gtest/gtest.h>

#include "platform/async/manual_executor.h"
#include "platform/log/log.h"
#include "tests/support/file_io.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ReadyFolderSweeperTest : public ::testing::Test {
protected:
    fs::path result(const std::string& name) {
        testing::writeFile(ready_ / name / "photo.jpg", "jpeg");
        return ready_ / name;
    }
    static WallTime madeAt(const fs::path& entry) {
        const auto times = ReadyFolderSweeper::readEntryTimes(entry);
        EXPECT_TRUE(times);
        return times->birth.value_or(times->modified);
    }

    testing::TempFolder folder_;
    fs::path ready_ = folder_ / "Vandrel" / "Ready";
};

TEST_F(ReadyFolderSweeperTest, AnEntryGoesOnlyWhenMoreThanAnHourOld) {
    const fs::path entry = result("a");
    const WallTime made = madeAt(entry);
    const ReadyFolderSweeper sweeper(ready_);
    for (auto age : {3599s, 3600s}) {
        sweeper.sweep(made + age);
        EXPECT_TRUE(fs::exists(entry)) << age.count();
    }
    sweeper.sweep(made + 3601s);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(fs::exists(ready_));
}

TEST_F(ReadyFolderSweeperTest, WithoutABirthTimeTheLastChangeDecides) {
    const fs::path entry = result("a");
    const WallTime made = madeAt(entry);
    const WallTime changed = made + 2h;
    const ReadyFolderSweeper sweeper(ready_, [&](const fs::path&) {
        return std::optional(ReadyFolderSweeper::EntryTimes{.birth = std::nullopt, .modified = changed});
    });
    sweeper.sweep(made + 2h + 30min);
    EXPECT_TRUE(fs::exists(entry));
    sweeper.sweep(changed + 3601s);
    EXPECT_FALSE(fs::exists(entry));

    const fs::path unreadable = result("b");
    const ReadyFolderSweeper blind(ready_, [](const fs::path&) { return std::nullopt; });
    blind.sweep(made);
    EXPECT_FALSE(fs::exists(unreadable)) << "an entry whose times cannot be read counts as made long ago";
}

TEST_F(ReadyFolderSweeperTest, AMissingFolderIsNotMade) {
    ReadyFolderSweeper(ready_).sweep(WallTime::clock::now());
    EXPECT_FALSE(fs::exists(ready_));
    EXPECT_FALSE(fs::exists(ready_.parent_path()));
}

TEST_F(ReadyFolderSweeperTest, ALinkGoesItselfAndItsTargetStays) {
    fs::create_directories(ready_);
    testing::writeFile(folder_ / "outside" / "keep.txt", "keep");
    testing::writeFile(ready_ / ".stray", "stray");
    fs::create_directory_symlink(folder_ / "outside", ready_ / "link");
    ReadyFolderSweeper(ready_).sweep(WallTime::clock::now() + 2h);
    EXPECT_EQ(fs::symlink_status(ready_ / "link").type(), fs::file_type::not_found);
    EXPECT_FALSE(fs::exists(ready_ / ".stray"));
    EXPECT_EQ(testing::readFile(folder_ / "outside" / "keep.txt"), "keep");
}

TEST_F(ReadyFolderSweeperTest, RunSweepsAtOnceAndThenEvery900Seconds) {
    ManualExecutor executor;
    FakeWallClock clock(WallTime::clock::now() + 2h);
    const ReadyFolderSweeper sweeper(ready_);
    result("a");
    auto running = spawn(executor, sweeper.run(clock));
    // The sweep runs on the pool: wait until its resumption is queued or the sleep is set, so
    // the period below counts from the first sweep and not from a late resumption.
    ASSERT_TRUE(executor.runUntil([&] { return !fs::exists(ready_ / "a") && executor.pendingCount() == 1; }));

    result("b");
    executor.advance(899s);
    executor.runUntil([] { return false; }, 100ms);
    EXPECT_TRUE(fs::exists(ready_ / "b"));
    executor.advance(1s);
    EXPECT_TRUE(executor.runUntil([&] { return !fs::exists(ready_ / "b"); }));
    running.cancel();
    EXPECT_TRUE(executor.runUntil([&] { return running.isDone(); }));
    EXPECT_TRUE(running.isCancelled());
}

TEST_F(ReadyFolderSweeperTest, DiscardRemovesEachRenderedFolderOnceAndNeverAnOriginals) {
    const fs::path shared = result("shared");
    testing::writeFile(shared / "page.pdf", "pdf");
    testing::writeFile(folder_ / "Pictures" / "original.jpg", "mine");
    const fs::path kept = result("kept");
    testing::writeFile(folder_ / "elsewhere" / "x" / "file", "x");
    auto sink = std::make_shared<log::CapturingSink>();
    auto previous = log::setSink(sink);

    discardUndelivered({{"photo.jpg", shared / "photo.jpg", false},
                        {"page.pdf", shared / "page.pdf", false},
                        {"original.jpg", folder_ / "Pictures" / "original.jpg", true},
                        {"photo.jpg", kept / "photo.jpg", true},
                        {"file", folder_ / "elsewhere" / "x" / "file", false}},
                       ready_);
    log::setSink(previous);
    EXPECT_EQ(sink->records().size(), 1u) << "the refusal is logged";
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_TRUE(fs::exists(kept)) << "an original's folder stays";
    EXPECT_TRUE(fs::exists(folder_ / "Pictures" / "original.jpg"));
    EXPECT_TRUE(fs::exists(folder_ / "elsewhere" / "x" / "file")) << "outside the ready folder nothing goes";
}

}  // namespace
}  // namespace vandrel
