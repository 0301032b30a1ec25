/*
 * Checks that equality on file facts, output notes, output files and destinations takes account of
 * the data they hold. For the two plain structs the pattern is a baseline value and a table of
 * named edits: an edit is applied to a new copy, which must then differ from the baseline, so an
 * operator that skips a field fails under that field's label. Notes and destinations are compared
 * in pairs instead, since there both the case and its payload matter. The edit tables are written
 * by hand, so a field added to a struct is covered only once it has a row.
 */
#include "core/destination.h"
#include "core/file_facts.h"
#include "core/output_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vandrel {
namespace {

// The values are picked so that the edits below really change something: hasLocation starts true
// and is turned off, pages starts absent and becomes 1. The fields unreadable and stamp are left
// at their defaults for the same reason. Altering a value here can turn an edit into a no-op, and
// its row then fails although equality works.
FileFacts photoFacts() {
    return FileFacts{
        .format = FileFormat::jpeg,
        .bytes = 2400000,
        .dimensions = PixelSize{4000, 3000},
        .hasLocation = true,
        .pages = std::nullopt,
        .hasTransparency = false,
        .hasMetadata = true,
        .colorProfile = "Display P3",
        .isSRGB = false,
        .frames = 1,
        .isLocked = false,
        .isRestricted = false,
        .isReadBlocked = false,
    };
}

TEST(FileFacts, EveryFieldTakesPartInEquality) {
    // The label is printed on failure, because the changed field can't be seen from the comparison
    // itself. std::function gives the lambdas, which all have different types, one type to be
    // stored under.
    const std::vector<std::pair<const char*, std::function<void(FileFacts&)>>> changes = {
        {"format", [](FileFacts& f) { f.format = std::nullopt; }},
        {"bytes", [](FileFacts& f) { f.bytes += 1; }},
        {"dimensions",
         [](FileFacts& f) {
             // The same two numbers swapped: the area stays 12,000,000 pixels, so only a
             // comparison of width with width and height with height notices.
             f.dimensions = PixelSize{3000, 4000};
         }},
        {"hasLocation", [](FileFacts& f) { f.hasLocation = false; }},
        {"pages", [](FileFacts& f) { f.pages = 1; }},
        {"hasTransparency", [](FileFacts& f) { f.hasTransparency = true; }},
        {"hasMetadata", [](FileFacts& f) { f.hasMetadata = false; }},
        {"colorProfile", [](FileFacts& f) { f.colorProfile = "sRGB IEC61966-2.1"; }},
        {"isSRGB", [](FileFacts& f) { f.isSRGB = true; }},
        {"frames", [](FileFacts& f) { f.frames = 12; }},
        {"isLocked", [](FileFacts& f) { f.isLocked = true; }},
        {"isRestricted", [](FileFacts& f) { f.isRestricted = true; }},
        {"isReadBlocked", [](FileFacts& f) { f.isReadBlocked = true; }},
        {"unreadable", [](FileFacts& f) { f.unreadable = FileFacts::Unreadable::missing; }},
        {"stamp", [](FileFacts& f) { f.stamp = FileStamp{.device = 1, .inode = 2, .size = 3}; }},
    };
    // Without this line an operator that calls everything unequal would pass the loop below.
    EXPECT_EQ(photoFacts(), photoFacts());
    for (const auto& [field, change] : changes) {
        // A new copy for each row keeps the edits from piling up; otherwise an ignored field would
        // be hidden by an earlier change that is compared.
        FileFacts facts = photoFacts();
        change(facts);
        EXPECT_NE(facts, photoFacts()) << field;
    }
}

// An optional without a value never equals one that holds a string, whatever the string is, so "no
// profile" must stay a state of its own.
TEST(FileFacts, AbsentProfileDiffersFromEmptyProfile) {
    FileFacts absent = photoFacts();
    absent.colorProfile = std::nullopt;
    FileFacts empty = photoFacts();
    empty.colorProfile = "";
    EXPECT_NE(absent, empty);
}

TEST(FileFacts, SizeOnlyFactsKnowNothingButTheSize) {
    const FileFacts facts = FileFacts::sizeOnly(1234);
    EXPECT_EQ(facts.format, std::nullopt);
    EXPECT_EQ(facts.bytes, 1234);
    // The optionals are tested for presence, not for their contents, so a stored 0 would fail here
    // too.
    EXPECT_FALSE(facts.dimensions || facts.pages || facts.colorProfile);
    // These two are not found out from a file: with only a size given, sRGB and a single frame are
    // the starting assumption, while the flags checked below start as false.
    EXPECT_TRUE(facts.isSRGB);
    EXPECT_EQ(facts.frames, 1);
    EXPECT_FALSE(facts.hasLocation || facts.hasTransparency || facts.hasMetadata || facts.isLocked ||
                 facts.isRestricted || facts.isReadBlocked);
}

// Nothing can be read of a regular file with no bytes, as of one that can't be read at all; a size
// of 0 that was never looked at on disk says nothing of the content.
TEST(OutputNote, SameCaseAndEqualPayloadOnly) {
    const PixelSize large{4000, 3000};
    const PixelSize small{2000, 1500};
    struct Case {
        OutputNote a;
        OutputNote b;
        bool equal;
    };
    // The rows change one thing at a time: the second keeps both sizes and changes the case, the
    // third keeps the case and swaps the sizes. Cases without a payload need equal rows too, as
    // they have nothing but the case to compare.
    const Case cases[] = {
        {OutputNote::reducedDimensions(large, small), OutputNote::reducedDimensions(large, small), true},
        {OutputNote::reducedDimensions(large, small), OutputNote::scaledUp(large, small), false},
        {OutputNote::reducedDimensions(large, small), OutputNote::reducedDimensions(small, large), false},
        {OutputNote::targetNotReached(600), OutputNote::targetNotReached(500), false},
        {OutputNote::targetNotReached(600), OutputNote::targetNotReached(600), true},
        {OutputNote::firstFrameOnly(12), OutputNote::firstFrameOnly(12), true},
        {OutputNote::firstFrameOnly(12), OutputNote::firstFrameOnly(2), false},
        {OutputNote::couldNotCompress(), OutputNote::couldNotCompress(), true},
        {OutputNote::couldNotCompress(), OutputNote::belowReadableQuality(), false},
        {OutputNote::pagesBecameImages(), OutputNote::bookmarksNotCarried(), false},
        {OutputNote::transparencyFlattened(), OutputNote::colorsConvertedToSRGB(), false},
        {OutputNote::metadataNotCarried(), OutputNote::metadataNotCarried(), true},
    };
    // Comparing the result of == with the expected flag lets one line serve both verdicts. The
    // number printed is the row, counted from 0.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << i;
}

TEST(OutputFile, NotesCompareInOrderAndEveryFieldCounts) {
    // The two notes have to differ, or swapping them in the first edit below would change nothing.
    const OutputFile base{
        .name = "photo.jpg",
        .type = FileFormat::jpeg,
        .location = "/tmp/ready/1/photo.jpg",
        .bytes = 480000,
        .dimensions = PixelSize{2000, 1500},
        .notes = {OutputNote::metadataNotCarried(), OutputNote::targetNotReached(480000)},
    };
    const std::vector<std::pair<const char*, std::function<void(OutputFile&)>>> changes = {
        {"notes reordered", [](OutputFile& o) { std::swap(o.notes[0], o.notes[1]); }},
        {"note dropped", [](OutputFile& o) { o.notes.pop_back(); }},
        {"name", [](OutputFile& o) { o.name = "photo-1.jpg"; }},
        {"type", [](OutputFile& o) { o.type = FileFormat::png; }},
        {"location", [](OutputFile& o) { o.location = "/tmp/ready/2/photo.jpg"; }},
        {"bytes", [](OutputFile& o) { o.bytes = 479999; }},
        {"dimensions", [](OutputFile& o) { o.dimensions = std::nullopt; }},
    };
    EXPECT_EQ(base, OutputFile(base));
    for (const auto& [what, change] : changes) {
        OutputFile output = base;
        change(output);
        EXPECT_NE(output, base) << what;
    }
}

TEST(Destination, CaseAndTextBothCount) {
    // The text is the same on both sides, so only the case can tell them apart.
    EXPECT_NE(Destination::website("Mail"), Destination::app("Mail"));
    EXPECT_EQ(Destination::website("example.org"), Destination::website("example.org"));
    EXPECT_NE(Destination::website("example.org"), Destination::website("example.com"));
    EXPECT_EQ(Destination::workbench(), Destination::workbench());
    EXPECT_NE(Destination::workbench(), Destination::app(""));
    // The pointer from as is used without a check, which holds because the value was just built as
    // an App.
    EXPECT_EQ(Destination::app("Mail").as<Destination::App>()->name, "Mail");
}

}  // namespace
}  // namespace vandrel
