/*
 * Checks the sentences that a FileFailure produces and how its reasons compare. A failure pairs a
 * path with a reason, and message() builds the text from both, so whole strings are compared here
 * and a change of wording or punctuation fails a test. The later tests cover how the name is taken
 * from the path, then equality, format() and hashing of reasons.
 */
#include "engines/file_failure.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vandrel {
namespace {

using Reason = FileFailureReason;

TEST(FileFailure, MessagesAreTheFixedSentences) {
    // The folders in front and the space in the name show that a message uses the last path
    // component whole, without its folders.
    const std::filesystem::path file = "/home/someone/Pictures/Beach Day.heic";
    struct Case {
        Reason reason;
        std::string expected;
    };
    // The first sentence names the format and not the file. The otherImage row pins that a format
    // is written as its identifier in capitals, OTHERIMAGE.
    const Case cases[] = {
        {Reason::unsupportedOutput(FileFormat::gif), "Vandrel can't save GIF files yet."},
        {Reason::tooLargeForFormat(FileFormat::webp), "Beach Day.heic is too large to save as WEBP."},
        {Reason::tooLargeForFormat(FileFormat::jpeg), "Beach Day.heic is too large to save as JPEG."},
        {Reason::tooLargeForFormat(FileFormat::otherImage), "Beach Day.heic is too large to save as OTHERIMAGE."},
        {Reason::fileNotFound(), "Beach Day.heic couldn't be found."},
        {Reason::unreadable(), "Beach Day.heic is damaged or isn't a file Vandrel can read."},
        {Reason::encodeFailed(), "Couldn't prepare Beach Day.heic."},
        {Reason::invalidRecipe(), "Beach Day.heic was left as it is, because the size asked for isn't possible."},
        {Reason::verificationFailed(), "Couldn't prepare Beach Day.heic: the result didn't check out."},
        {Reason::writeFailed(), "Couldn't save Beach Day.heic. The disk may be full."},
        {Reason::passwordRequired(), "Beach Day.heic needs a password, so it was left as it is."},
        {Reason::restricted(), "Beach Day.heic is protected by its owner, so its pages can't be changed."},
        {Reason::pageOutOfRange(), "Beach Day.heic doesn't have the pages you chose."},
        {Reason::changedSinceChecked(),
         "\u201CBeach Day.heic\u201D changed after Vandrel checked it, so nothing was made from it. Vandrel has "
         "checked it again: look at what it shows now."},
        {Reason::tooManyOpenFiles(),
         "Beach Day.heic couldn't be opened, because too many files are open at once. The file itself is fine: try "
         "again with fewer files."},
    };
    for (const Case& c : cases) {
        // The extra parentheses are needed: without them the preprocessor would split the macro
        // arguments at the comma inside the braces.
        EXPECT_EQ((FileFailure{file, c.reason}.message()), c.expected);
    }
}

TEST(FileFailure, UnsupportedOutputNamesOnlyTheFormat) {
    const Reason reason = Reason::unsupportedOutput(FileFormat::avif);
    // Folder, name and extension all differ, so equal messages mean that nothing of the path got
    // in.
    EXPECT_EQ((FileFailure{"/a/one.png", reason}.message()), (FileFailure{"/b/two.jpg", reason}.message()));
}

TEST(FileFailure, NameOfAFolderWithATrailingSlash) {
    // std::filesystem gives an empty filename() for a path ending in a slash, so the name has to
    // come from the component before it.
    EXPECT_EQ((FileFailure{"/cache/Vandrel/Ready/", Reason::invalidRecipe()}.message()),
              "Ready was left as it is, because the size asked for isn't possible.");
}

TEST(FileFailure, BracesInTheNameAreWrittenAsTheyAre) {
    // A message built by replacing placeholders one after another would also replace the ones that
    // come from the file name.
    EXPECT_EQ((FileFailure{"/a/{format} {name}.png", Reason::tooLargeForFormat(FileFormat::webp)}.message()),
              "{format} {name}.png is too large to save as WEBP.");
}

TEST(FileFailure, ReasonsCompareByCaseAndFormat) {
    EXPECT_EQ(Reason::tooLargeForFormat(FileFormat::zip), Reason::tooLargeForFormat(FileFormat::zip));
    EXPECT_NE(Reason::tooLargeForFormat(FileFormat::zip), Reason::tooLargeForFormat(FileFormat::webp));
    // Same format but another case: comparing the formats alone would call these equal.
    EXPECT_NE(Reason::tooLargeForFormat(FileFormat::zip), Reason::unsupportedOutput(FileFormat::zip));
    EXPECT_NE(Reason::unreadable(), Reason::fileNotFound());
    EXPECT_EQ(Reason::unreadable().format(), std::nullopt);
    EXPECT_EQ((FileFailure{"/a", Reason::unreadable()}), (FileFailure{"/a", Reason::unreadable()}));
    EXPECT_NE((FileFailure{"/a", Reason::unreadable()}), (FileFailure{"/b", Reason::unreadable()}));

    // Four values go in and the repeated unreadable() collapses, leaving three. This needs a hash
    // that agrees with equality.
    const std::unordered_set<Reason> reasons = {Reason::unreadable(), Reason::unreadable(),
                                                Reason::tooLargeForFormat(FileFormat::zip),
                                                Reason::tooLargeForFormat(FileFormat::webp)};
    EXPECT_EQ(reasons.size(), 3u);
}

}  // namespace
}  // namespace vandrel
