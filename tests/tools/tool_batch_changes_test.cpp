// A tool page of thousands of small photographs over the real renderer and engines, while other
// programs rewrite them on disk hundreds at once: no change, however many files at once, ends the
// program, and once the files settle every row shows what its file is now.
#include <gtest/gtest.h>

#include <vips/vips8>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engines/picture/picture_libraries.h"
#include "platform/async/manual_executor.h"
#include "platform/files/file_stamp.h"
#include "results/engine_calls.h"
#include "tests/support/picture_fixtures.h"
#include "tools/tool_batch.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each version of a photograph has a size of its own, so a row's facts and thumbnail tell which
// version was read. Larger than a thumbnail, so that every thumbnail is resampled.
constexpr std::array<PixelSize, 3> versions{PixelSize{200, 150}, PixelSize{150, 200}, PixelSize{220, 165}};

// A page of thousands, as people add a camera's folder: every burst makes the page read the
// rewritten files again and render their rows anew, thumbnails and renders side by side, while the
// other rows keep what they have. The sanitizers' build, several times slower, takes a smaller
// page, so that either stays within about a minute on a busy machine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int photoCount = 1000;
constexpr int rewrittenAtOnce = 300;
#else
constexpr int photoCount = 2000;
constexpr int rewrittenAtOnce = 500;
#endif
// The bursts come once everything is ready, while the renders the last one started run, and
// again once everything is ready.
enum class When { ready, rendering };
constexpr std::array bursts{When::ready, When::rendering, When::rendering, When::ready};
// The photographs each burst rewrites are drawn with this seed, so a failure names the same files.
constexpr unsigned seed = 62;

class ToolBatchChanges : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializePictureLibraries(); }

    void SetUp() override {
        for (const PixelSize size : versions) {
            encoded.push_back(
                testing::saveAs(testing::textured(static_cast<int>(size.width), static_cast<int>(size.height)),
                                "jpegsave", vips::VImage::option()->set("Q", 85)));
        }
        for (int index = 0; index < photoCount; ++index) {
            photos.push_back(place / ("photo" + std::to_string(index) + ".jpg"));
            testing::writeFile(photos.back(), encoded[0]);
        }
        version.assign(photoCount, 0);
        batch = std::make_unique<ToolBatch>(executor, ToolJob::compress(), renderer, 300ms);
    }

    // A thumbnail may still be made on the shared pool after the batch is idle: it must land
    // before the executor goes.
    void TearDown() override {
        batch.reset();
        for (int round = 0; round < 3; ++round) {
            ThreadPool::shared().waitUntilIdle();
            executor.runUntil([] { return false; }, 20ms);
        }
    }

    // Hundreds of photographs written again at once by another program: most saved beside and
    // renamed over (as editors and photo managers save), every third written over in place.
    void rewriteBurst() {
        std::vector<std::size_t> order(photos.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), picks);
        for (std::size_t pick = 0; pick < static_cast<std::size_t>(rewrittenAtOnce); ++pick) {
            const std::size_t index = order[pick];
            version[index] = (version[index] + 1) % static_cast<int>(versions.size());
            const fs::path& photo = photos[index];
            if (pick % 3 == 0) {
                testing::writeFile(photo, encoded[static_cast<std::size_t>(version[index])]);
            } else {
                const fs::path saved = place / ("." + photo.filename().string() + ".saving");
                testing::writeFile(saved, encoded[static_cast<std::size_t>(version[index])]);
                fs::rename(saved, photo);
            }
        }
    }

    // What row `index` shows is the photograph as it is now, read and kept whole.
    bool follows(std::size_t index) const {
        const ToolRow& row = batch->rows()[index];
        const PixelSize size = versions[static_cast<std::size_t>(version[index])];
        return row.url == photos[index] && row.facts && row.facts->stamp == currentStamp(row.url) &&
               row.facts->dimensions == size && row.isSettled() && row.thumbnail &&
               (row.thumbnail->width() > row.thumbnail->height()) == (size.width > size.height);
    }

    bool everyRowFollows() const {
        if (batch->isBusy() || batch->rows().size() != photos.size()) return false;
        for (std::size_t index = 0; index < photos.size(); ++index) {
            if (!follows(index)) return false;
        }
        return true;
    }

    // Runs the batch, its quiet periods and the watch's news until every row follows its file.
    bool settlesOnTheFiles() {
        return executor.runUntil(
            [&] {
                executor.advance(50ms);
                return everyRowFollows();
            },
            std::chrono::minutes(3));
    }

    // Rewrites a burst as soon as a render of the batch is under way.
    bool rewriteWhileRendering() {
        bool rewritten = false;
        const Subscription watching = batch->observe([&](ToolBatchProperty property) {
            if (rewritten || property != ToolBatchProperty::rows) return;
            const auto& rows = batch->rows();
            if (std::none_of(rows.begin(), rows.end(),
                             [](const ToolRow& row) { return row.state.is<ToolRow::State::Working>(); })) {
                return;
            }
            rewritten = true;
            rewriteBurst();
        });
        return executor.runUntil(
            [&] {
                executor.advance(50ms);
                return rewritten;
            },
            std::chrono::minutes(1));
    }

    testing::TempFolder folder;
    fs::path place = folder.path();
    ManualExecutor executor;
    std::shared_ptr<PreviewRenderer> renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(place / "Ready"));
    std::unique_ptr<ToolBatch> batch;
    std::vector<testing::Bytes> encoded;
    std::vector<fs::path> photos;
    std::vector<int> version;  // which of `versions` each photograph is now
    std::mt19937 picks{seed};
};

TEST_F(ToolBatchChanges, BurstsOfRewritesNeverEndTheProgramAndEveryRowEndsOnItsFileAsItIsNow) {
    batch->add(photos);
    for (std::size_t burst = 0; burst < bursts.size(); ++burst) {
        if (bursts[burst] == When::rendering) {
            ASSERT_TRUE(rewriteWhileRendering()) << "burst " << burst;
        } else {
            ASSERT_TRUE(settlesOnTheFiles()) << "burst " << burst;
            rewriteBurst();
        }
    }
    ASSERT_TRUE(settlesOnTheFiles()) << batch->statusLine();

    EXPECT_TRUE(batch->changedSinceChecked().empty());
    const std::vector<ReadyFile> ready = batch->readyFiles();
    ASSERT_EQ(ready.size(), photos.size()) << batch->statusLine();
    for (std::size_t index = 0; index < photos.size(); ++index) {
        const ToolRow& row = batch->rows()[index];
        EXPECT_TRUE(follows(index)) << row.statusText();
        // A small photograph is kept as it is: what is handed over is the file, as it is now.
        EXPECT_EQ(row.state, ToolRow::State::unchanged("Already small, kept as it is")) << row.statusText();
        EXPECT_EQ(ready[index].location, photos[index]);
        EXPECT_EQ(ready[index].checked, currentStamp(photos[index])) << row.statusText();
    }
}

}  // namespace
}  // namespace vandrel
