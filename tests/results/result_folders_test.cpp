/*
 * Runs the result folder removal functions against real files and checks what is left on disk,
 * what is returned and how many log records were written. The fixture gives each test a temporary
 * place with a private root inside it, and swaps the log sink for a capturing one, so refusals can
 * be counted. Tests put files both inside and outside the root, because a wrong deletion would
 * show up as a missing file outside it. Folder names come from makeUUID, since the name is part of
 * what decides whether a folder may go.
 */
#include "results/result_folders.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/file_io.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/uuid/uuid.h"

namespace vandrel {
namespace {

using testing::TempFolder;
using testing::writeFile;

class ResultFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink is global to the log, so the old one is kept here and put back in TearDown;
        // otherwise later tests would write into this fixture's sink.
        previous_ = log::setSink(sink_);
        // The call returns a value that tests false on success, as an error code does.
        ASSERT_FALSE(paths::ensurePrivateFolder(root_));
    }
    void TearDown() override { log::setSink(previous_); }

    // Counts every captured record, not only refusals: the repair of an opened root adds one too.
    std::size_t refusals() const { return sink_->records().size(); }

    TempFolder place_;
    // Built from place_, so it has to be declared after it; members are initialised in declaration
    // order.
    std::filesystem::path root_ = place_ / "Ready";
    std::shared_ptr<log::CapturingSink> sink_ = std::make_shared<log::CapturingSink>();
    std::shared_ptr<log::Sink> previous_;
    // Result folders are named as the engines name them.
    const std::string a1_ = makeUUID(), b2_ = makeUUID(), c3_ = makeUUID();
};

TEST_F(ResultFoldersTest, RemovesAFolderDirectlyUnderTheRootWithWhatItHolds) {
    writeFile(root_ / a1_ / "photo.jpg", "x");
    writeFile(root_ / a1_ / "deeper" / "page.pdf", "x");
    writeFile(root_ / b2_ / "other.jpg", "x");
    EXPECT_TRUE(removeResultFolder(root_, root_ / a1_));
    EXPECT_FALSE(std::filesystem::exists(root_ / a1_));
    EXPECT_TRUE(std::filesystem::exists(root_ / b2_ / "other.jpg"));
    // A missing folder counts as success and logs nothing, so removal can be repeated without
    // harm.
    EXPECT_TRUE(removeResultFolder(root_, root_ / a1_));  // already gone
    EXPECT_EQ(refusals(), 0u);
}

TEST_F(ResultFoldersTest, RefusesTheRootAnythingOutsideItAndNestedFolders) {
    writeFile(root_ / a1_ / "deeper" / "page.pdf", "x");
    writeFile(place_ / "mine" / "original.jpg", "x");
    // Covers the root in three spellings, a folder two levels down, an outside folder given
    // directly and through "..", and a relative path. The relative one ends in a proper UUID, so
    // its name alone cannot be the reason for refusal.
    const std::filesystem::path refused[] = {
        root_,           root_ / ".",           root_ / a1_ / "..", root_ / a1_ / "deeper",
        place_ / "mine", root_ / ".." / "mine", "relative/" + a1_,
    };
    for (const auto& folder : refused) EXPECT_FALSE(removeResultFolder(root_, folder)) << folder;
    EXPECT_TRUE(std::filesystem::exists(root_ / a1_ / "deeper" / "page.pdf"));
    EXPECT_TRUE(std::filesystem::exists(place_ / "mine" / "original.jpg"));
    // Each refused path leaves exactly one record, seven in all.
    EXPECT_EQ(refusals(), std::size(refused));
}

TEST_F(ResultFoldersTest, NeverFollowsASymbolicLink) {
    writeFile(place_ / "mine" / "original.jpg", "x");
    std::filesystem::create_directories(root_ / c3_);
    std::filesystem::create_directory_symlink(place_ / "mine", root_ / "LINK");
    // This link sits inside a folder that may be deleted. Removing c3_ has to delete the link
    // itself and leave the original it points to.
    std::filesystem::create_directory_symlink(place_ / "mine", root_ / c3_ / "inner");

    EXPECT_FALSE(removeResultFolder(root_, root_ / "LINK"));
    EXPECT_TRUE(removeResultFolder(root_, root_ / c3_));
    EXPECT_TRUE(std::filesystem::exists(place_ / "mine" / "original.jpg"));
    EXPECT_TRUE(std::filesystem::is_symlink(root_ / "LINK"));
}

TEST_F(ResultFoldersTest, RefusesAFolderNotNamedAsResultsAre) {
    writeFile(root_ / "Trip" / "day-1.jpg", "x");
    writeFile(root_ / (".work-" + a1_) / "part", "x");
    EXPECT_FALSE(removeResultFolder(root_, root_ / "Trip"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "Trip" / "day-1.jpg"));
    // A UUID behind the ".work-" prefix is accepted as well, so only "Trip" adds to the count
    // below.
    EXPECT_TRUE(removeResultFolder(root_, root_ / (".work-" + a1_)));
    EXPECT_EQ(refusals(), 1u);
}

// Deletion never follows a link, and never works in another user's folder; a
// folder of ours opened up to others is made private again first.
TEST_F(ResultFoldersTest, RefusesARootThatIsALinkOrAnotherUsersAndRepairsAnOpenedOne) {
    writeFile(place_ / "Documents" / a1_ / "letter.txt", "x");
    const std::filesystem::path linked = place_ / "Linked";
    std::filesystem::create_directory_symlink(place_ / "Documents", linked);
    // The folder's name is valid and it lies directly under the given root; what rules it out is
    // that the root itself is a link.
    EXPECT_FALSE(removeResultFolder(linked, linked / a1_));
    EXPECT_TRUE(std::filesystem::exists(place_ / "Documents" / a1_ / "letter.txt"));
    EXPECT_EQ(refusals(), 1u);

    writeFile(root_ / b2_ / "photo.jpg", "x");
    // One extra permission bit for others is enough to trigger the repair, which must bring the
    // root back to owner-only access before the folder is removed.
    std::filesystem::permissions(root_, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    EXPECT_TRUE(removeResultFolder(root_, root_ / b2_));
    EXPECT_FALSE(std::filesystem::exists(root_ / b2_));
    EXPECT_EQ(std::filesystem::status(root_).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(refusals(), 2u) << "the repair is logged";

    // Changing the owner needs root rights, so for other users the test ends here. Root could
    // delete the folder whatever its owner, which means the refusal below must come from an
    // ownership check and not from the file system.
    if (::geteuid() != 0) return;
    writeFile(root_ / a1_ / "photo.jpg", "x");
    ASSERT_EQ(::chown(root_.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(removeResultFolder(root_, root_ / a1_));
    EXPECT_TRUE(std::filesystem::exists(root_ / a1_ / "photo.jpg"));
    EXPECT_EQ(refusals(), 3u);
}

TEST_F(ResultFoldersTest, RemovesTheFolderOfEachFileOnce) {
    writeFile(root_ / a1_ / "page-1.pdf", "x");
    writeFile(root_ / a1_ / "page-2.pdf", "x");
    writeFile(root_ / b2_ / "photo.jpg", "x");
    // Takes files, not folders: the folder to remove is the parent of each, and the two pages
    // share one.
    removeResultFoldersOf(root_, {root_ / a1_ / "page-1.pdf", root_ / a1_ / "page-2.pdf", root_ / b2_ / "photo.jpg"});
    EXPECT_FALSE(std::filesystem::exists(root_ / a1_));
    EXPECT_FALSE(std::filesystem::exists(root_ / b2_));
    EXPECT_EQ(refusals(), 0u);
}

}  // namespace
}  // namespace vandrel
