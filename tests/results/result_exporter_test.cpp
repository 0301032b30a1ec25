#include "results/result_exporter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "tests/support/file_io.h"

namespace vandrel {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

std::vector<std::filesystem::path> exported(const std::vector<ReadyFile>& files, const std::filesystem::path& folder) {
    auto result = ResultExporter::exportFiles(files, folder);
    if (auto* error = std::get_if<std::error_code>(&result)) {
        ADD_FAILURE() << error->message();
        return {};
    }
    return std::get<std::vector<std::filesystem::path>>(result);
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(ResultExporterTest, ExportTakesTheFirstFreeNumberedName) {
    struct Case {
        std::string name;
        std::vector<std::string> present;
        std::string expected;
    };
    const Case cases[] = {
        {"a.jpg", {}, "a.jpg"},
        {"a.jpg", {"a.jpg", "a 2.jpg"}, "a 3.jpg"},
        {"a", {"a"}, "a 2"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar 2.gz"},
        {".profile", {".profile"}, ".profile 2"},
        {"photo.jpg", {"photo 2.jpg"}, "photo.jpg"},
    };
    for (const Case& c : cases) {
        TempFolder source;
        TempFolder destination;
        writeFile(source / "result", "new bytes");
        for (const auto& name : c.present) writeFile(destination / name, "old");

        const auto written = exported({{c.name, source / "result", false}}, destination.path());
        ASSERT_EQ(written.size(), 1u) << c.name;
        EXPECT_EQ(written[0], destination / c.expected) << c.name;
        EXPECT_EQ(readFile(written[0]), "new bytes");
        for (const auto& name : c.present) EXPECT_EQ(readFile(destination / name), "old") << name;
    }
}

TEST(ResultExporterTest, AFolderOrADanglingLinkTakesANameToo) {
    TempFolder source;
    TempFolder destination;
    writeFile(source / "result", "bytes");
    std::filesystem::create_directory(destination / "scan.pdf");
    std::filesystem::create_symlink(destination / "nowhere", destination / "scan 2.pdf");

    const auto written = exported({{"scan.pdf", source / "result", false}}, destination.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], destination / "scan 3.pdf");
    EXPECT_FALSE(std::filesystem::exists(destination / "nowhere"));
}

TEST(ResultExporterTest, TwoFilesOfOneNameInOneCallBothLand) {
    TempFolder source;
    TempFolder destination;
    writeFile(source / "A" / "scan.pdf", "first");
    writeFile(source / "B" / "scan.pdf", "second");

    const auto written = exported({{"scan.pdf", source / "A" / "scan.pdf", false},
                                   {"scan.pdf", source / "B" / "scan.pdf", true}},
                                  destination.path());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(readFile(destination / "scan.pdf"), "first");
    EXPECT_EQ(readFile(destination / "scan 2.pdf"), "second");
    EXPECT_EQ(readFile(source / "A" / "scan.pdf"), "first");  // ready files are only read
}

TEST(ResultExporterTest, AFailingSecondCopyKeepsTheFirstAndReportsTheError) {
    TempFolder source;
    TempFolder destination;
    writeFile(source / "one.jpg", "1");
    writeFile(source / "three.jpg", "3");

    const auto result = ResultExporter::exportFiles({{"one.jpg", source / "one.jpg", false},
                                                     {"two.jpg", source / "gone.jpg", false},
                                                     {"three.jpg", source / "three.jpg", false}},
                                                    destination.path());
    ASSERT_TRUE(std::holds_alternative<std::error_code>(result));
    EXPECT_EQ(std::get<std::error_code>(result), std::errc::no_such_file_or_directory);
    EXPECT_EQ(namesIn(destination.path()), std::set<std::string>{"one.jpg"});
}

TEST(ResultExporterTest, ANameThatIsNotOneComponentIsRefused) {
    TempFolder source;
    TempFolder destination;
    writeFile(source / "result", "bytes");
    for (const char* name : {"", ".", "..", "../escape.jpg", "sub/x.jpg"}) {
        const auto result = ResultExporter::exportFiles({{name, source / "result", false}}, destination / "out");
        ASSERT_TRUE(std::holds_alternative<std::error_code>(result)) << name;
        EXPECT_EQ(std::get<std::error_code>(result), std::errc::invalid_argument) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(destination / "escape.jpg"));
}

TEST(ResultExporterTest, ExportFromAPipeFailsWithoutBlocking) {
    TempFolder source;
    TempFolder destination;
    ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
    const auto result = ResultExporter::exportFiles({{"pipe.jpg", source / "pipe", false}}, destination.path());
    ASSERT_TRUE(std::holds_alternative<std::error_code>(result));
    EXPECT_TRUE(namesIn(destination.path()).empty());
}

TEST(ResultExporterTest, ReplaceWritesOverTheOriginalKeepingItsPermissions) {
    TempFolder folder;
    writeFile(folder / "ready" / "photo.jpg", "fixed");
    ::chmod((folder / "ready" / "photo.jpg").c_str(), 0600);
    writeFile(folder / "photo.jpg", "original");
    ::chmod((folder / "photo.jpg").c_str(), 0644);

    EXPECT_FALSE(ResultExporter::replace({"photo.jpg", folder / "ready" / "photo.jpg", false}, folder / "photo.jpg"));
    EXPECT_EQ(readFile(folder / "photo.jpg"), "fixed");
    EXPECT_EQ(modeOf(folder / "photo.jpg"), 0644u);
    EXPECT_EQ(readFile(folder / "ready" / "photo.jpg"), "fixed");
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"photo.jpg", "ready"}));  // no temporary left
}

TEST(ResultExporterTest, ReplaceCarriesTheOriginalsOwnerWhereAllowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a superuser may give a file to another user";
    TempFolder folder;
    writeFile(folder / "ready.jpg", "fixed");
    writeFile(folder / "photo.jpg", "original");
    ASSERT_EQ(::chown((folder / "photo.jpg").c_str(), 4321, 4322), 0);

    EXPECT_FALSE(ResultExporter::replace({"photo.jpg", folder / "ready.jpg", false}, folder / "photo.jpg"));
    struct stat info {};
    ASSERT_EQ(::stat((folder / "photo.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
}

TEST(ResultExporterTest, ReplaceOfTheOriginalByItselfChangesNothing) {
    TempFolder folder;
    writeFile(folder / "photo.jpg", "original");
    std::filesystem::create_symlink(folder / "photo.jpg", folder / "link.jpg");

    for (const auto& location : {folder / "photo.jpg", folder / "link.jpg", folder / "." / "photo.jpg"}) {
        EXPECT_FALSE(ResultExporter::replace({"photo.jpg", location, true}, folder / "photo.jpg"));
        EXPECT_EQ(readFile(folder / "photo.jpg"), "original");
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.jpg"));
    }
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"link.jpg", "photo.jpg"}));
}

TEST(ResultExporterTest, ReplaceOntoAMissingPathIsAPlainCopy) {
    TempFolder folder;
    writeFile(folder / "ready.jpg", "fixed");
    EXPECT_FALSE(ResultExporter::replace({"photo.jpg", folder / "ready.jpg", false}, folder / "photo.jpg"));
    EXPECT_EQ(readFile(folder / "photo.jpg"), "fixed");
    EXPECT_EQ(readFile(folder / "ready.jpg"), "fixed");
}

TEST(ResultExporterTest, AFailedReplaceLeavesTheOriginalAndNoTemporary) {
    TempFolder folder;
    writeFile(folder / "photo.jpg", "original");
    const auto error = ResultExporter::replace({"photo.jpg", folder / "gone.jpg", false}, folder / "photo.jpg");
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(readFile(folder / "photo.jpg"), "original");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"photo.jpg"});
}

TEST(ResultExporterTest, HasExpiredLooksOnlyAtRenderedCopies) {
    TempFolder folder;
    writeFile(folder / "kept.jpg", "x");
    const ReadyFile kept{"kept.jpg", folder / "kept.jpg", false};
    const ReadyFile goneOriginal{"mine.jpg", folder / "mine.jpg", true};
    const ReadyFile goneCopy{"copy.jpg", folder / "copy.jpg", false};

    EXPECT_FALSE(ResultExporter::hasExpired({}));
    EXPECT_FALSE(ResultExporter::hasExpired({kept, goneOriginal}));
    EXPECT_TRUE(ResultExporter::hasExpired({kept, goneOriginal, goneCopy}));
}

TEST(UniqueFileNameTest, GivesTheNameOrTheFirstFreeNumberedOne) {
    const std::set<std::string> taken{"x.png", "x 2.png"};
    const auto isTaken = [&](const std::string& name) { return taken.contains(name); };
    EXPECT_EQ(UniqueFileName::make("x.png", isTaken), "x 3.png");
    EXPECT_EQ(UniqueFileName::make("y.png", isTaken), "y.png");
    EXPECT_EQ(UniqueFileName::make("x.png", [](const std::string&) { return false; }), "x.png");
}

}  // namespace
}  // namespace vandrel
