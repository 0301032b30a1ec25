/*
 * Zips real files in a temporary folder through PreviewRenderer and looks at the result on disk.
 * The calls return tasks, which run and runToEnd spawn on the fixture's ManualExecutor and drive
 * until they are done. Each renderer() call builds a new renderer over the same root_, so discard
 * works on an archive that another renderer wrote.
 */
#include "bar/model/engine_calls.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "bar_test_support.h"
#include "platform/async/manual_executor.h"

namespace vandrel {
namespace {

using testing::TempFolder;
using testing::writeFile;

class EngineCallsTest : public ::testing::Test {
protected:
    template <class T>
    T run(Task<T> task) {
        auto handle = spawn(executor_, std::move(task));
        EXPECT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
        return handle.result().value_or(T{});
    }

    void runToEnd(Task<void> task) {
        auto handle = spawn(executor_, std::move(task));
        EXPECT_TRUE(executor_.runUntil([&] { return handle.isDone(); }));
    }

    PreviewRenderer renderer() const {
        PreviewRenderer::Parts parts;
        parts.outputRoot = root_;
        parts.zips = std::make_shared<ZipEngineCalls>(ZipEngine(root_));
        return PreviewRenderer(std::move(parts));
    }

    TempFolder place_;
    // Declared after place_ because members are initialised in declaration order and this one
    // reads place_.
    std::filesystem::path root_ = place_ / "Ready";
    ManualExecutor executor_;
};

TEST_F(EngineCallsTest, ZipWritesOneCheckedArchiveOfTheReadyFiles) {
    writeFile(place_ / "in" / "a.jpg", std::string(5000, 'a'));
    writeFile(place_ / "in" / "b.pdf", "%PDF-1.4 not much");
    const std::vector<ReadyFile> ready{{"Photo.jpg", place_ / "in" / "a.jpg", false},
                                       {"scan.pdf", place_ / "in" / "b.pdf", true}};
    // The temporary renderer lives to the end of this statement, so it is still there while run
    // drives its task.
    const auto result = run(renderer().zip(ready, "Photo-bundle.zip"));
    const auto* archive = std::get_if<OutputFile>(&result);
    ASSERT_TRUE(archive) << result.index();
    EXPECT_EQ(archive->name, "Photo-bundle.zip");
    EXPECT_EQ(archive->type, FileFormat::zip);
    EXPECT_EQ(archive->location.parent_path().parent_path(), root_);
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(archive->location)), archive->bytes);
    const std::string check = "unzip -tqq '" + archive->location.string() + "' >/dev/null 2>&1";
    // Without unzip on the machine the archive's own test is skipped, not failed.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(check.c_str()), 0);
    }

    // Comes last because it deletes the archive checked above. is_empty throws if root_ does not
    // exist, so the root has to stay while the archive and the folder around it go.
    runToEnd(renderer().discard({*archive}));
    EXPECT_TRUE(std::filesystem::is_empty(root_));
}

TEST_F(EngineCallsTest, ZipOfAMissingFileFailsWithThatFile) {
    const std::vector<ReadyFile> ready{{"gone.jpg", place_ / "gone.jpg", false}};
    const auto result = run(renderer().zip(ready, "bundle"));
    const auto* failure = std::get_if<RenderFailure>(&result);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->outputs.empty());
    ASSERT_EQ(failure->failures.size(), 1u);
    EXPECT_EQ(failure->failures[0].file, ready[0].location);
}

}  // namespace
}  // namespace vandrel
