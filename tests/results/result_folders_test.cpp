#include "results/result_folders.h"

#include <gtest/gtest.h>

#include "tests/support/file_io.h"
#include "platform/log/log.h"

namespace vandrel {
namespace {

using testing::TempFolder;
using testing::writeFile;

class ResultFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = log::setSink(sink_); }
    void TearDown() override { log::setSink(previous_); }

    std::size_t refusals() const { return sink_->records().size(); }

    TempFolder place_;
    std::filesystem::path root_ = place_ / "Ready";
    std::shared_ptr<log::CapturingSink> sink_ = std::make_shared<log::CapturingSink>();
    std::shared_ptr<log::Sink> previous_;
};

TEST_F(ResultFoldersTest, RemovesAFolderDirectlyUnderTheRootWithWhatItHolds) {
    writeFile(root_ / "A1" / "photo.jpg", "x");
    writeFile(root_ / "A1" / "deeper" / "page.pdf", "x");
    writeFile(root_ / "B2" / "other.jpg", "x");
    EXPECT_TRUE(removeResultFolder(root_, root_ / "A1"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "A1"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "B2" / "other.jpg"));
    EXPECT_TRUE(removeResultFolder(root_, root_ / "A1"));  // already gone
    EXPECT_EQ(refusals(), 0u);
}

TEST_F(ResultFoldersTest, RefusesTheRootAnythingOutsideItAndNestedFolders) {
    writeFile(root_ / "A1" / "deeper" / "page.pdf", "x");
    writeFile(place_ / "mine" / "original.jpg", "x");
    const std::filesystem::path refused[] = {
        root_,           root_ / ".",           root_ / "A1" / "..", root_ / "A1" / "deeper",
        place_ / "mine", root_ / ".." / "mine", "relative/A1",
    };
    for (const auto& folder : refused) EXPECT_FALSE(removeResultFolder(root_, folder)) << folder;
    EXPECT_TRUE(std::filesystem::exists(root_ / "A1" / "deeper" / "page.pdf"));
    EXPECT_TRUE(std::filesystem::exists(place_ / "mine" / "original.jpg"));
    EXPECT_EQ(refusals(), std::size(refused));
}

TEST_F(ResultFoldersTest, NeverFollowsASymbolicLink) {
    writeFile(place_ / "mine" / "original.jpg", "x");
    std::filesystem::create_directories(root_ / "C3");
    std::filesystem::create_directory_symlink(place_ / "mine", root_ / "LINK");
    std::filesystem::create_directory_symlink(place_ / "mine", root_ / "C3" / "inner");

    EXPECT_FALSE(removeResultFolder(root_, root_ / "LINK"));
    EXPECT_TRUE(removeResultFolder(root_, root_ / "C3"));
    EXPECT_TRUE(std::filesystem::exists(place_ / "mine" / "original.jpg"));
    EXPECT_TRUE(std::filesystem::is_symlink(root_ / "LINK"));
}

TEST_F(ResultFoldersTest, RemovesTheFolderOfEachFileOnce) {
    writeFile(root_ / "A1" / "page-1.pdf", "x");
    writeFile(root_ / "A1" / "page-2.pdf", "x");
    writeFile(root_ / "B2" / "photo.jpg", "x");
    removeResultFoldersOf(root_,
                          {root_ / "A1" / "page-1.pdf", root_ / "A1" / "page-2.pdf", root_ / "B2" / "photo.jpg"});
    EXPECT_FALSE(std::filesystem::exists(root_ / "A1"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "B2"));
    EXPECT_EQ(refusals(), 0u);
}

}  // namespace
}  // namespace vandrel
