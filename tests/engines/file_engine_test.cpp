#include "engines/file_engine.h"

#include "engines/output_folder.h"
#include "platform/log/log.h"
#include "platform/uuid/uuid.h"
#include "tests/support/commands.h"
#include "tests/support/file_io.h"
#include "tests/support/unusable_roots.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

namespace vandrel {
namespace {

using testing::TempFolder;

std::vector<std::filesystem::path> foldersUnder(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> folders;
    if (!std::filesystem::exists(root)) {
        return folders;
    }
    for (const auto& item : std::filesystem::directory_iterator(root)) {
        folders.push_back(item.path());
    }
    return folders;
}

// A per-file engine that copies each input into its own output folder, the
// way the picture engine places its outputs.
FileOutcome copyIntoOutputFolder(const std::filesystem::path& root, const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) {
        return FileFailure{file, FileFailureReason::fileNotFound()};
    }
    const auto made = makeOutputFolder(root);
    if (const auto* reason = std::get_if<FileFailureReason>(&made)) {
        return StageFailure{*reason};
    }
    const auto output = std::get<std::filesystem::path>(made) / file.filename();
    std::filesystem::copy_file(file, output);
    return OutputFile{file.filename().string(),
                      FileFormat::png,
                      output,
                      static_cast<std::int64_t>(std::filesystem::file_size(output)),
                      std::nullopt,
                      {}};
}

struct Inputs {
    TempFolder dir;
    std::filesystem::path root = dir / "Ready";
    std::vector<std::filesystem::path> files;

    explicit Inputs(const std::vector<std::string>& names, const std::vector<std::string>& missing = {}) {
        for (const std::string& name : names) {
            const auto path = dir / name;
            bool isMissing = false;
            for (const std::string& gone : missing) {
                isMissing = isMissing || gone == name;
            }
            if (!isMissing) {
                testing::writeFile(path, "bytes of " + name);
            }
            files.push_back(path);
        }
    }

    RenderOneFile copier() const {
        return [root = root](const std::filesystem::path& file) { return copyIntoOutputFolder(root, file); };
    }
};

TEST(RenderLoop, ZeroFilesGiveNoOutputsAndNoFailure) {
    Inputs inputs({});
    Progress progress;
    const auto result = renderEachFile(inputs.files, &progress, {}, inputs.copier());
    ASSERT_TRUE(std::holds_alternative<std::vector<OutputFile>>(result));
    EXPECT_TRUE(std::get<std::vector<OutputFile>>(result).empty());
    EXPECT_EQ(progress.completedUnitCount(), 0);
}

TEST(RenderLoop, MissingMiddleFileFailsAloneAndTheOthersComeBack) {
    Inputs inputs({"one.png", "two.png", "three.png"}, {"two.png"});
    Progress progress;
    const auto result = renderEachFile(inputs.files, &progress, {}, inputs.copier());
    ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
    const auto& failure = std::get<RenderFailure>(result);
    ASSERT_EQ(failure.outputs.size(), 2u);
    EXPECT_EQ(failure.outputs[0].name, "one.png");
    EXPECT_EQ(failure.outputs[1].name, "three.png");
    EXPECT_EQ(failure.failures, (std::vector<FileFailure>{{inputs.files[1], FileFailureReason::fileNotFound()}}));
    EXPECT_EQ(progress.totalUnitCount(), 3);
    EXPECT_EQ(progress.completedUnitCount(), 3);
    EXPECT_EQ(failure.failures[0].message(), "two.png couldn't be found.");
}

TEST(RenderLoop, TotalSetByTheCallerIsLeftAlone) {
    Inputs inputs({"one.png"});
    Progress progress;
    progress.setTotalUnitCount(10);
    renderEachFile(inputs.files, &progress, {}, inputs.copier());
    EXPECT_EQ(progress.totalUnitCount(), 10);
    EXPECT_EQ(progress.completedUnitCount(), 1);
}

TEST(RenderLoop, OutputsOfTheSameNameLieInDifferentFolders) {
    Inputs inputs({"same.png"});
    inputs.files.push_back(inputs.files[0]);
    const auto result = renderEachFile(inputs.files, nullptr, {}, inputs.copier());
    ASSERT_TRUE(std::holds_alternative<std::vector<OutputFile>>(result));
    const auto& outputs = std::get<std::vector<OutputFile>>(result);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].name, outputs[1].name);
    EXPECT_NE(outputs[0].location.parent_path(), outputs[1].location.parent_path());
    for (const OutputFile& output : outputs) {
        const auto folder = output.location.parent_path();
        EXPECT_EQ(folder.parent_path(), inputs.root);
        EXPECT_TRUE(isUUIDText(folder.filename().string())) << folder;
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    }
}

TEST(RenderLoop, StageFailuresAndStrayErrorsBecomeFileFailures) {
    Inputs inputs({"a.png", "b.png", "c.png"});
    const auto result = renderEachFile(
        inputs.files, nullptr, {}, [&](const std::filesystem::path& file) -> FileOutcome {
            if (file.filename() == "a.png") {
                return StageFailure{FileFailureReason::invalidRecipe()};
            }
            if (file.filename() == "b.png") {
                throw std::runtime_error("decoder gave up");
            }
            return FileFailure{file, FileFailureReason::unsupportedOutput(FileFormat::gif)};
        });
    ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
    EXPECT_EQ(std::get<RenderFailure>(result),
              (RenderFailure{{},
                             {{inputs.files[0], FileFailureReason::invalidRecipe()},
                              {inputs.files[1], FileFailureReason::encodeFailed()},
                              {inputs.files[2], FileFailureReason::unsupportedOutput(FileFormat::gif)}}}));
}

TEST(RenderLoop, CancellingBetweenFilesDeletesTheFoldersMadeSoFar) {
    enum class Route { progress, stopToken, insideTheFile };
    for (const Route route : {Route::progress, Route::stopToken, Route::insideTheFile}) {
        SCOPED_TRACE(static_cast<int>(route));
        Inputs inputs({"one.png", "two.png", "three.png"});
        Progress progress;
        std::stop_source stop;
        int rendered = 0;
        const auto result = renderEachFile(inputs.files, &progress, stop.get_token(),
                                           [&](const std::filesystem::path& file) -> FileOutcome {
                                               if (++rendered == 2 && route == Route::insideTheFile) {
                                                   return Cancelled{};
                                               }
                                               auto outcome = copyIntoOutputFolder(inputs.root, file);
                                               if (route == Route::progress) {
                                                   progress.cancel();
                                               } else if (route == Route::stopToken) {
                                                   stop.request_stop();
                                               }
                                               return outcome;
                                           });
        EXPECT_TRUE(std::holds_alternative<Cancelled>(result));
        EXPECT_TRUE(foldersUnder(inputs.root).empty());
        EXPECT_TRUE(std::filesystem::exists(inputs.files[0])) << "an input was touched";
    }
}

TEST(OutputFolder, RefusesAnUnusableRootWithoutBlamingTheDisk) {
    TempFolder dir;
    for (const auto& [what, root] : testing::makeUnusableRoots(dir.path())) {
        SCOPED_TRACE(what);
        EXPECT_EQ(makeOutputFolder(root),
                  (std::variant<std::filesystem::path, FileFailureReason>(FileFailureReason::encodeFailed())));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
}

// Every file that fails for a refused root reads "Couldn't prepare photo.jpg.", which names no
// reason: the log says why the root was refused, once while it stays refused, and again only when
// it is refused anew after it was usable.
TEST(OutputFolder, ARefusedRootIsSaidOnceWithWhy) {
    TempFolder dir;
    auto sink = std::make_shared<log::CapturingSink>();
    auto previous = log::setSink(sink);
    const auto saidOf = [&](const std::filesystem::path& root) {
        const std::vector<log::Record> records = sink->records();
        return std::count_if(records.begin(), records.end(), [&](const log::Record& record) {
            return record.message.starts_with("output folder can't be made in " + root.string() + ": ");
        });
    };
    const std::map<std::string, std::string> reasons = {
        {"a file", "something that is not a folder stands there"},
        {"another user's link", "another user's link stands there"},
        {"another user's folder", "another user owns it, or it may not be written"},
    };
    for (const auto& [what, root] : testing::makeUnusableRoots(dir.path())) {
        SCOPED_TRACE(what);
        for (int file = 0; file < 3; ++file) {
            EXPECT_EQ(makeOutputFolder(root),
                      (std::variant<std::filesystem::path, FileFailureReason>(FileFailureReason::encodeFailed())));
        }
        EXPECT_EQ(saidOf(root), 1);
        EXPECT_EQ(sink->records().back().message,
                  "output folder can't be made in " + root.string() + ": " + reasons.at(what));
    }
    const std::filesystem::path file = dir / "file";
    std::filesystem::remove(file);
    EXPECT_TRUE(std::holds_alternative<std::filesystem::path>(makeOutputFolder(file)));
    std::filesystem::remove_all(file);
    testing::writeFile(file, "not a folder again");
    EXPECT_FALSE(std::holds_alternative<std::filesystem::path>(makeOutputFolder(file)));
    EXPECT_EQ(saidOf(file), 2) << "refused anew";
    log::setSink(previous);
}

// The person linked the output root to a folder of theirs: that folder is neither made private nor
// written into; the link is set aside and the root made again as our own.
TEST(OutputFolder, APersonsOwnLinkAsTheRootIsSetAsideAndTheRootMadeAgain) {
    TempFolder home;
    const std::filesystem::path documents = home / "Documents";
    testing::writeFile(documents / "letter.txt", "letter");
    ASSERT_EQ(::chmod(documents.c_str(), 0755), 0);
    const std::filesystem::path root = home / ".cache/Vandrel/Ready";
    std::filesystem::create_directories(root.parent_path());
    std::filesystem::create_directory_symlink(documents, root);

    const auto made = makeOutputFolder(root);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(made));
    EXPECT_EQ(std::get<std::filesystem::path>(made).parent_path(), root);
    struct stat status {};
    ASSERT_EQ(::lstat(root.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode)) << "a real folder of our own";
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(documents.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u) << "the person's folder keeps its mode";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(documents), std::filesystem::directory_iterator()), 1)
        << "nothing written into the person's folder";
    EXPECT_EQ(std::filesystem::read_symlink(root.string() + ".link"), documents) << "the link set aside";
}

TEST(OutputFolder, OnlyTheDiskItselfIsBlamedForAFolderThatCannotBeMade) {
    const struct {
        int error;
        FileFailureReason reason;
    } cases[] = {
        {ENOSPC, FileFailureReason::writeFailed()},   {EDQUOT, FileFailureReason::writeFailed()},
        {EIO, FileFailureReason::writeFailed()},      {ELOOP, FileFailureReason::encodeFailed()},
        {ENOTDIR, FileFailureReason::encodeFailed()}, {EACCES, FileFailureReason::encodeFailed()},
        {EROFS, FileFailureReason::encodeFailed()},   {EEXIST, FileFailureReason::encodeFailed()},
    };
    for (const auto& [error, reason] : cases) {
        EXPECT_EQ(outputFolderFailure({error, std::generic_category()}), reason) << std::strerror(error);
        EXPECT_EQ(outputFolderFailure({error, std::system_category()}), reason) << std::strerror(error);
    }
}

TEST(OutputFolder, MakesAMissingRootWithItsParents) {
    TempFolder dir;
    const auto root = dir / "cache" / "Vandrel" / "Ready";
    const auto made = makeOutputFolder(root);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(made));
    const auto folder = std::get_if<std::filesystem::path>(&made);
    EXPECT_EQ(folder->parent_path(), root);
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    removeOutputFolder(*folder);
    EXPECT_FALSE(std::filesystem::exists(*folder));
    EXPECT_TRUE(std::filesystem::exists(root));
}

TEST(OutputFolder, RemovesOnlyRealFoldersDirectlyUnderTheRoot) {
    TempFolder dir;
    const auto root = dir / "Ready";
    const auto made = makeOutputFolder(root);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(made));
    const auto folder = std::get_if<std::filesystem::path>(&made);
    std::filesystem::create_directory(dir / "mine");
    testing::writeFile(dir / "mine" / "original.jpg", "x");
    std::filesystem::create_directory_symlink(dir / "mine", root / "LINK");
    std::filesystem::create_directory_symlink(dir / "mine", *folder / "inner");

    EXPECT_EQ(removeOutputFolder(root, root / "LINK"), FolderRemoval::notAFolder);
    EXPECT_EQ(removeOutputFolder(root, dir / "mine"), FolderRemoval::outsideRoot);
    EXPECT_EQ(removeOutputFolder(root, root), FolderRemoval::outsideRoot);
    EXPECT_EQ(removeOutputFolder(root, *folder / "inner"), FolderRemoval::outsideRoot);
    EXPECT_EQ(removeOutputFolder(root, *folder), FolderRemoval::removed);
    EXPECT_EQ(removeOutputFolder(root, *folder), FolderRemoval::removed);  // already gone
    EXPECT_TRUE(std::filesystem::exists(dir / "mine" / "original.jpg"));
    EXPECT_TRUE(std::filesystem::is_symlink(root / "LINK"));
}

}  // namespace
}  // namespace vandrel
