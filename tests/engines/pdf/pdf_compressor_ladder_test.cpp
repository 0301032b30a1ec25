// The compressor's walk over its ladder, with attempt makers that write files
// of chosen sizes, so every choice the walk makes can be seen.

#include "engines/pdf/pdf_compressor.h"

#include "tests/support/commands.h"
#include "tests/support/file_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace vandrel {
namespace {

using PDFCompressor::Attempt;
using PDFCompressor::Level;
using Compression = Recipe::PDFOptions::Compression;

// Directory order is unspecified, so callers should compare the result only when they expect at
// most one file.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder)) files.push_back(item.path());
    return files;
}

// A source whose candidates are as large as a function of their level says.
struct Ladder {
    // Declared first because work is initialised from it. The callbacks set in the constructor
    // capture this, so a Ladder must not be copied or moved once built.
    testing::TempFolder dir;
    std::filesystem::path work = dir.path();
    PDFCompressor::Source source;
    std::vector<Level> filtered;    // levels asked of the re-writer, in order
    std::vector<Level> pageImages;  // levels asked of the page-picture writer
    // Together with the ladder's resolutions this gives sizes that are easy to follow: level 4 at
    // 110 dpi makes 550 bytes, level 7 at 72 dpi makes 360.
    std::function<std::int64_t(const Level&)> filteredBytes = [](const Level& level) {
        return static_cast<std::int64_t>(std::lround(level.dpi * 5));
    };
    // Smaller than the re-written file at every level, so page pictures win on size unless a test
    // replaces this function.
    std::function<std::int64_t(const Level&)> pageImageBytes = [](const Level& level) {
        return static_cast<std::int64_t>(std::lround(level.dpi * 3));
    };
    std::set<std::filesystem::path> rejected;  // candidates the check refuses
    std::vector<std::int64_t> checked;         // sizes of the candidates checked, in order
    // Answers whether pages may become pictures. It is off by default, so the fallback stays out
    // of tests that do not ask for it.
    bool suitable = false;

    Ladder() {
        source.file = dir / "source.pdf";
        // The file itself is never written; the walk goes by this number. An attempt must be at
        // most 1900 bytes to save five percent, and at most 1800 to save ten. With no source on
        // disk, the work folder lists attempts alone.
        source.bytes = 2000;
        source.scan = PDFCompressor::Source::Scan{true, std::nullopt};
        source.check = [this](const std::filesystem::path& file) {
            // Recorded before the verdict, so refused candidates appear in checked too.
            checked.push_back(PDFCompressor::fileSize(file));
            return !rejected.contains(file);
        };
        source.pagesMayBecomePictures = [this] { return suitable; };
        source.writeFiltered = [this](const Level& level, const std::filesystem::path& file) {
            filtered.push_back(level);
            // filteredBytes is looked up at each call, so a test can replace it after the Ladder
            // is built. The file really gets that many bytes, because sizes are also read back
            // from disk.
            testing::writeFile(file, std::string(static_cast<std::size_t>(filteredBytes(level)), 'f'));
            return Outcome<Done>{Done{}};
        };
        source.writePageImages = [this](const Level& level, const std::filesystem::path& file) {
            pageImages.push_back(level);
            testing::writeFile(file, std::string(static_cast<std::size_t>(pageImageBytes(level)), 'p'));
            return Outcome<Done>{Done{}};
        };
    }

    // Expects a Result, so a test of cancellation has to call PDFCompressor::walk itself. An empty
    // limit means that no size target is set.
    PDFCompressor::Result walk(std::optional<Compression> compression, std::optional<std::int64_t> limit = {},
                               bool allowBelowReadable = false) {
        Recipe::PDFOptions options;
        options.compression = compression;
        options.allowBelowReadable = allowBelowReadable;
        auto result = PDFCompressor::walk(source, options, limit, work);
        EXPECT_TRUE(std::holds_alternative<PDFCompressor::Result>(result));
        return std::get<PDFCompressor::Result>(result);
    }
};

// Turns ladder positions into levels for comparison. A higher index means a lower resolution and
// quality.
std::vector<Level> levelsAt(std::initializer_list<std::size_t> indices) {
    std::vector<Level> levels;
    for (std::size_t index : indices) levels.push_back(PDFCompressor::ladder[index]);
    return levels;
}

TEST(PDFCompressorLadder, SmallTriesEachLevelInOrderUntilOneSavesFivePercentAndPassesTheCheck) {
    Ladder ladder;
    // Levels 2 to 4 save too little; level 5 is small enough but refused by
    // the check; level 6 is the first acceptable one.
    ladder.filteredBytes = [](const Level& level) -> std::int64_t {
        // Levels 2 to 4 (150, 130 and 110 dpi) give 1950 bytes, above the 1900 allowed. Level 5 at
        // 96 dpi gives 960 and level 6 at 84 dpi gives 840.
        return level.dpi >= 110 ? 1950 : static_cast<std::int64_t>(level.dpi * 10);
    };
    int made = 0;
    // A copy of the default writer, since the replacement below still calls it to log the level
    // and make the file.
    const auto write = ladder.source.writeFiltered;
    ladder.source.writeFiltered = [&](const Level& level, const std::filesystem::path& file) {
        // The walk picks the file names, so the path to refuse is known only once the writer is
        // called. The fourth call is level 5, after 2, 3 and 4.
        if (++made == 4) ladder.rejected.insert(file);
        return write(level, file);
    };

    const auto result = ladder.walk(Compression::small);

    EXPECT_EQ(ladder.filtered, levelsAt({2, 3, 4, 5, 6}));
    // Only two sizes appear: attempts that save too little are dropped without paying for a check.
    EXPECT_EQ(ladder.checked, (std::vector<std::int64_t>{960, 840}));
    EXPECT_EQ(PDFCompressor::fileSize(result.file), 840);
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(filesIn(ladder.work), std::vector{result.file});
}

// No strength given behaves like medium. Each first attempt is far below 1900 bytes (750, 550 or
// 360), so the walk stops after one write.
TEST(PDFCompressorLadder, StrengthPicksTheFirstLevelTried) {
    const struct {
        std::optional<Compression> compression;
        std::size_t firstLevel;
    } cases[] = {{Compression::small, 2}, {Compression::medium, 4}, {std::nullopt, 4}, {Compression::strong, 7}};
    for (const auto& each : cases) {
        Ladder ladder;
        const auto result = ladder.walk(each.compression);
        EXPECT_EQ(ladder.filtered, levelsAt({each.firstLevel}));
        EXPECT_EQ(PDFCompressor::fileSize(result.file), std::lround(PDFCompressor::ladder[each.firstLevel].dpi * 5));
    }
}

// Strong begins at level 7, the last readable one, and 1990 of 2000 bytes saves too little. Even
// with allowBelowReadable set, levels 8 to 10 are tried only in a search for a limit, so the
// source comes back.
TEST(PDFCompressorLadder, WithoutALimitBelowReadableQualityNeverPassesTheReadableFloor) {
    Ladder ladder;
    ladder.filteredBytes = [](const Level&) -> std::int64_t { return 1990; };

    const auto result = ladder.walk(Compression::strong, std::nullopt, true);

    EXPECT_EQ(ladder.filtered, levelsAt({7}));
    EXPECT_EQ(result.file, ladder.source.file);
    EXPECT_EQ(result.notes, std::vector{OutputNote::couldNotCompress()});
    EXPECT_TRUE(filesIn(ladder.work).empty());
}

TEST(PDFCompressorLadder, LimitSearchTriesTheStrongestThenHalvesTowardsTheGentlestFit) {
    // Sizes are dpi × 5: 1100 900 750 650 550 480 420 360. A limit of 600 fits
    // from level 4 on, which leaves more than 10 % unused only below 540.
    Ladder ladder;
    const auto result = ladder.walk(Compression::strong, 600);

    // Level 7 fits with 360 bytes, 3 is too large with 650, then 5 fits with 480 and 4 with 550.
    // As 550 is above 540, no midpoint follows. The strength setting has no influence here.
    EXPECT_EQ(ladder.filtered, levelsAt({7, 3, 5, 4}));
    EXPECT_EQ(result.file.filename(), filesIn(ladder.work).at(0).filename());
    EXPECT_EQ(PDFCompressor::fileSize(result.file), 550);
    EXPECT_EQ(ladder.checked, (std::vector<std::int64_t>{550}));
}

// Level 4 gives 550 bytes, under 558, which is ninety percent of 620. One more attempt halfway
// towards level 3 uses the spare room: 120 dpi makes 600 bytes.
TEST(PDFCompressorLadder, LimitSearchTriesTheMidpointWhenTheFitLeavesTenPercentUnused) {
    Ladder ladder;
    const auto result = ladder.walk(Compression::small, 620);

    // Levels are compared as exact doubles, so the midpoint is spelled as a sum times one half
    // instead of as rounded decimals.
    const Level midpoint{(130.0 + 110.0) * 0.5, (0.55 + 0.48) * 0.5};
    auto expected = levelsAt({7, 3, 5, 4});
    expected.push_back(midpoint);
    EXPECT_EQ(ladder.filtered, expected);
    // Within the limit the highest quality wins: the midpoint.
    EXPECT_EQ(PDFCompressor::fileSize(result.file), 600);
    EXPECT_EQ(filesIn(ladder.work).size(), 1u);
}

// If the strongest readable level already misses the limit with 360 bytes, no gentler one can fit
// and the search ends. The attempt is still returned because it saves more than five percent, and
// the result says nothing about the missed limit.
TEST(PDFCompressorLadder, LimitBelowTheStrongestLevelMakesOneAttemptAndKeepsItWhenItSaves) {
    Ladder ladder;
    const auto result = ladder.walk(Compression::small, 100);

    EXPECT_EQ(ladder.filtered, levelsAt({7}));
    EXPECT_EQ(PDFCompressor::fileSize(result.file), 360);
    EXPECT_TRUE(result.notes.empty());
}

// With allowBelowReadable the search begins at level 10 instead of 7. Its 40 dpi make 200 bytes,
// still over the limit, so this attempt is kept in the same way, now with a note.
TEST(PDFCompressorLadder, BelowReadableLimitSearchReachesTheLastLevelAndSaysSo) {
    Ladder ladder;
    const auto result = ladder.walk(Compression::medium, 100, true);

    EXPECT_EQ(ladder.filtered, levelsAt({10}));
    EXPECT_EQ(PDFCompressor::fileSize(result.file), 200);
    EXPECT_EQ(result.notes, std::vector{OutputNote::belowReadableQuality()});
}

TEST(PDFCompressorLadder, MidpointBelowQualityPointThreeIsBelowReadable) {
    // Fits from level 8 on (60 dpi, 0.26) with room: the midpoint between
    // levels 7 and 8 has quality 0.28.
    Ladder ladder;
    // The threshold lies between level 7 (0.30) and the midpoint (0.28). The midpoint therefore
    // fits with 500 bytes, and being the best quality that fits, it is chosen.
    ladder.filteredBytes = [](const Level& level) -> std::int64_t { return level.quality > 0.29 ? 1500 : 500; };
    const auto result = ladder.walk(Compression::medium, 1000, true);

    ASSERT_FALSE(ladder.filtered.empty());
    EXPECT_EQ(ladder.filtered.back(), (Level{(60.0 + 72.0) * 0.5, (0.26 + 0.30) * 0.5}));
    EXPECT_EQ(result.notes, std::vector{OutputNote::belowReadableQuality()});
}

// With the largest picture at 100 dpi the cap is 70. Levels 2 to 7 run from 150 to 72 dpi, so all
// six are lowered to 70 and differ in quality alone. The constant 1990 bytes keeps the walk going
// through all of them.
TEST(PDFCompressorLadder, LargestPictureCapsEveryLevelAboveSeventyPercentOfItsResolution) {
    Ladder ladder;
    ladder.source.scan->pictureDPI = 100;
    ladder.filteredBytes = [](const Level&) -> std::int64_t { return 1990; };
    ladder.walk(Compression::small);

    ASSERT_EQ(ladder.filtered.size(), 6u);
    for (std::size_t index = 0; index < ladder.filtered.size(); ++index) {
        EXPECT_EQ(ladder.filtered[index], (Level{70, PDFCompressor::ladder[index + 2].quality}));
    }

    Ladder strongest;
    strongest.source.scan->pictureDPI = 100;
    strongest.filteredBytes = [](const Level&) -> std::int64_t { return 1990; };
    strongest.walk(Compression::small, 10, true);
    // Level 10 has 40 dpi, already below the cap of 70, so it is used unchanged.
    EXPECT_EQ(strongest.filtered.at(0), PDFCompressor::ladder[10]);
}

TEST(PDFCompressorLadder, ChooseOrdersFittingAttemptsByQualityThenTheRestBySize) {
    Ladder ladder;
    PDFCompressor::Run run(ladder.source, 500, ladder.work, {});
    std::vector<Attempt> attempts;
    // Returns the path so that a caller can mark the attempt as refused while creating it.
    const auto make = [&](double quality, std::int64_t bytes) {
        const auto file = run.newFile();
        testing::writeFile(file, std::string(static_cast<std::size_t>(bytes), 'x'));
        attempts.push_back(Attempt{Level{100, quality}, file, bytes, false});
        return file;
    };
    make(0.3, 400);
    ladder.rejected.insert(make(0.5, 450));
    make(0.5, 480);
    make(0.7, 600);
    make(0.8, 550);

    const auto chosen = run.choose(attempts);

    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->bytes, 480);
    // Among those within 500 bytes the quality 0.5 pair comes first. The 450 one is refused and
    // 480 accepted, so 400, of lower quality, is never checked.
    EXPECT_EQ(ladder.checked, (std::vector<std::int64_t>{450, 480}));

    ladder.checked.clear();
    for (const Attempt& attempt : attempts) ladder.rejected.insert(attempt.file);
    EXPECT_FALSE(run.choose(attempts));
    // With everything refused the whole order shows: the fitting ones by quality, then 550 before
    // 600 by size. The sizes are read from disk, so choose() must leave files it passes over in
    // place.
    EXPECT_EQ(ladder.checked, (std::vector<std::int64_t>{450, 480, 400, 550, 600}));
}

TEST(PDFCompressorLadder, ChooseRefusesEmptyLargerAndBarelySmallerCandidatesWithoutChecking) {
    Ladder ladder;
    PDFCompressor::Run run(ladder.source, std::nullopt, ladder.work, {});
    // These files do not exist: the sizes in the attempts decide before any file is touched. 1901
    // misses the five percent saving by one byte, while 1900 below just meets it.
    const std::vector<Attempt> attempts = {
        {Level{}, ladder.work / "a", 0, false},
        {Level{}, ladder.work / "b", 2000, false},
        {Level{}, ladder.work / "c", 1901, false},
    };
    EXPECT_FALSE(run.choose(attempts));
    EXPECT_TRUE(ladder.checked.empty());
    EXPECT_TRUE(run.choose({{Level{}, ladder.work / "d", 1900, false}}));
}

// A scan without pictures gives the re-writer nothing to shrink, so it is skipped and page
// pictures start directly at the strength's own level.
TEST(PDFCompressorLadder, VectorHeavyPagesFallBackToPagePictures) {
    Ladder ladder;
    ladder.source.scan = PDFCompressor::Source::Scan{false, std::nullopt};
    ladder.suitable = true;

    const auto result = ladder.walk(Compression::strong);

    EXPECT_TRUE(ladder.filtered.empty());
    EXPECT_EQ(ladder.pageImages, levelsAt({7}));
    EXPECT_EQ(result.notes, std::vector{OutputNote::pagesBecameImages()});
    EXPECT_EQ(filesIn(ladder.work), std::vector{result.file});
}

// Level 10 makes 120 bytes, level 6 makes 252 and level 8 makes 180. As 120 is above 117, ninety
// percent of the limit, no midpoint is tried. The order of the two notes is part of the expected
// result.
TEST(PDFCompressorLadder, PagePictureSearchWithALimitNotesBelowReadableAfterPagesBecameImages) {
    Ladder ladder;
    ladder.source.scan = PDFCompressor::Source::Scan{false, std::nullopt};
    ladder.suitable = true;

    const auto result = ladder.walk(Compression::small, 130, true);

    // Page-picture levels start at level 2: 10 fits (120 bytes), 6, 8 and 9 do not.
    EXPECT_EQ(ladder.pageImages, levelsAt({10, 6, 8, 9}));
    EXPECT_EQ(PDFCompressor::fileSize(result.file), 120);
    EXPECT_EQ(result.notes, (std::vector{OutputNote::pagesBecameImages(), OutputNote::belowReadableQuality()}));
}

TEST(PDFCompressorLadder, FallbackRunsOnlyWhenTheBestSavesLessThanTenPercent) {
    const struct {
        std::int64_t filteredBytes;
        bool expectFallback;
    } cases[] = {{1850, true}, {1790, false}};
    for (const auto& each : cases) {
        Ladder ladder;
        ladder.suitable = true;
        ladder.filteredBytes = [&](const Level&) { return each.filteredBytes; };
        const auto result = ladder.walk(Compression::strong);
        EXPECT_EQ(!ladder.pageImages.empty(), each.expectFallback) << each.filteredBytes;
        // The page pictures (216 bytes) win whenever they are made.
        EXPECT_EQ(PDFCompressor::fileSize(result.file), each.expectFallback ? 216 : each.filteredBytes);
        EXPECT_EQ(filesIn(ladder.work).size(), 1u);
    }
}

// Page pictures of 1860 bytes would pass the five percent rule alone, but they lose to 1850. The
// dropped fallback must leave neither its file nor its note.
TEST(PDFCompressorLadder, FallbackIsKeptOnlyWhenSmallerThanTheBest) {
    Ladder ladder;
    ladder.suitable = true;
    ladder.filteredBytes = [](const Level&) -> std::int64_t { return 1850; };
    ladder.pageImageBytes = [](const Level&) -> std::int64_t { return 1860; };

    const auto result = ladder.walk(Compression::strong);

    EXPECT_EQ(ladder.pageImages.size(), 1u);
    EXPECT_EQ(PDFCompressor::fileSize(result.file), 1850);
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(filesIn(ladder.work).size(), 1u);
}

// Without scan facts the re-writer is still tried, but page pictures are not, even though suitable
// is true.
TEST(PDFCompressorLadder, WithoutAScanThereIsNoCapAndNoFallback) {
    Ladder ladder;
    ladder.source.scan.reset();
    ladder.suitable = true;
    ladder.filteredBytes = [](const Level&) -> std::int64_t { return 1990; };

    const auto result = ladder.walk(Compression::strong);

    EXPECT_EQ(ladder.filtered, levelsAt({7}));
    EXPECT_TRUE(ladder.pageImages.empty());
    EXPECT_EQ(result.notes, std::vector{OutputNote::couldNotCompress()});
}

// Neither writer runs here: there are no pictures to shrink, and the pages may not become
// pictures.
TEST(PDFCompressorLadder, NoPicturesAndLittleDrawingMakesNoAttempt) {
    Ladder ladder;
    ladder.source.scan = PDFCompressor::Source::Scan{false, std::nullopt};

    const auto result = ladder.walk(Compression::small);

    EXPECT_TRUE(ladder.filtered.empty());
    EXPECT_TRUE(ladder.pageImages.empty());
    EXPECT_EQ(result, (PDFCompressor::Result{ladder.source.file, {OutputNote::couldNotCompress()}}));
}

TEST(PDFCompressorLadder, FailedWritesGiveNoAttemptAndCountAsTooLargeInTheSearch) {
    Ladder ladder;
    const auto write = ladder.source.writeFiltered;
    ladder.source.writeFiltered = [&](const Level& level, const std::filesystem::path& file) {
        if (level == PDFCompressor::ladder[3]) {
            // Logged by hand because the default writer, which normally does so, is skipped for
            // this level.
            ladder.filtered.push_back(level);
            return Outcome<Done>{StageFailure{FileFailureReason::writeFailed()}};
        }
        return write(level, file);
    };

    const auto result = ladder.walk(Compression::small, 700);

    // Level 3 would fit with 650 bytes, but its failed write sends the search on to 5 and 4. The
    // 550 bytes there leave more than a tenth of 700 unused, so the midpoint towards level 3 is
    // still tried.
    auto expected = levelsAt({7, 3, 5, 4});
    expected.push_back(Level{(110.0 + 130.0) * 0.5, (0.48 + 0.55) * 0.5});
    EXPECT_EQ(ladder.filtered, expected);
    EXPECT_EQ(PDFCompressor::fileSize(result.file), 600);
}

TEST(PDFCompressorLadder, CancellationLeavesNoAttemptBehind) {
    Ladder ladder;
    std::stop_source stop;
    const auto write = ladder.source.writeFiltered;
    ladder.source.writeFiltered = [&](const Level& level, const std::filesystem::path& file) {
        // The stop arrives during the first write, which still completes. The walk must then
        // delete that file and try no further level, although 1990 bytes would otherwise send it
        // on.
        stop.request_stop();
        return write(level, file);
    };
    ladder.filteredBytes = [](const Level&) -> std::int64_t { return 1990; };
    Recipe::PDFOptions options;
    options.compression = Compression::small;

    // Called directly because the helper passes no stop token and expects a Result.
    const auto result = PDFCompressor::walk(ladder.source, options, std::nullopt, ladder.work, stop.get_token());

    EXPECT_TRUE(std::holds_alternative<Cancelled>(result));
    EXPECT_EQ(ladder.filtered.size(), 1u);
    EXPECT_TRUE(filesIn(ladder.work).empty());
}

}  // namespace
}  // namespace vandrel
