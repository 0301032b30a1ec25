// A bar over the real renderer and engines, from a website's rules to the file
// handed over.
#include <gtest/gtest.h>

#include <vips/vips8>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "bar/model/bar_view_model.h"
#include "engines/output_folder.h"
#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "engines/picture/picture_reader.h"
#include "platform/async/manual_executor.h"
#include "results/engine_calls.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the file as raw bytes, so two calls can be compared for an exact match. A file that cannot
// be opened gives an empty string and no error, so a test that needs the file to exist checks that
// separately.
std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A noisy photo-like HEIC, too large for a 500 KB limit, with GPS in its EXIF.
fs::path heicWithLocation(const fs::path& folder) {
    // The noise compresses badly, which helps keep the HEIC above the limit. The location is put
    // into a JPEG first; loading that JPEG carries its EXIF over to the HEIC save.
    const auto jpeg = testing::withLocation(testing::saveAs(testing::noisyPhoto(2000, 1500, 25.0), "jpegsave"));
    // libvips reads from this buffer without copying it, so jpeg has to stay alive until heifsave
    // has run.
    vips::VImage withExif = vips::VImage::new_from_buffer(jpeg.data(), jpeg.size(), "");
    const fs::path heic = folder / "IMG_0001.HEIC";
    testing::writeFile(heic,
                       testing::saveAs(withExif, "heifsave",
                                       vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)));
    return heic;
}

// Member order matters: place_ is copied from folder_, so folder_ is declared first, and it is
// destroyed last, once the executor is gone. Each test makes its bar as a local, so the bar ends
// before the executor it refers to.
class BarEndToEnd : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because the picture and PDF libraries are set
    // up for the whole process, not for each test.
    static void SetUpTestSuite() {
        initializePictureLibraries();
        initPDFLibraries();
    }
    testing::TempFolder folder_;
    fs::path place_ = folder_.path();
    ManualExecutor executor_;
};

// The photo breaks the site's rules twice, by format and by size, and carries a location that the
// defaults ask to remove. One recipe has to answer all three, and the file on the disk is then
// measured against them.
TEST_F(BarEndToEnd, AHeicWithLocationBecomesAJpegUnderTheSiteLimitWithoutLocation) {
    const fs::path original = heicWithLocation(place_);
    const std::string originalBytes = contentsOf(original);
    const auto facts = OpenedImage::open(original);
    ASSERT_TRUE(facts) << "the fixture must read as a picture";
    // Guards the test itself: a photo already under 500000 bytes would meet the size check below
    // without being fitted at all.
    ASSERT_GT(originalBytes.size(), 500000u) << "the fixture must be too large for the site";

    auto renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(place_ / "Ready"));
    // 120ms is the quiet time after the last edit before a render starts; 1s is how long a read in
    // a protected folder may take before the bar says it is waiting for permission.
    BarViewModel bar(executor_, renderer, SuggestionDefaults{.removeLocation = true}, 120ms, 1s,
                     ProtectedFolders::onThisSystem(), place_);

    UploadRules rules;
    rules.formats = FormatRule::only({FileFormat::jpeg, FileFormat::png});
    rules.sizeRange = ClosedRange::make(1, 500000);
    rules.source = RuleSource::markup;
    bar.begin(Destination::website("example.com"), rules);
    bar.select({original});

    bool handedOver = false;
    std::vector<ReadyFile> ready;
    // Asked for before the executor has been run, so the callback has to be held until the facts
    // are read and the result is rendered.
    bar.takeReadyFiles([&](BarViewModel::HandOff handOff) {
        ready = std::move(handOff.files);
        handedOver = true;
    });
    // Each check moves the manual clock on by 200 ms, more than the 120 ms quiet time, so timers
    // fire while the real engines work. The 300 seconds bound the whole wait.
    ASSERT_TRUE(executor_.runUntil(
        [&] {
            executor_.advance(200ms);
            return handedOver;
        },
        std::chrono::seconds(300)));

    const Recipe& recipe = bar.recipe();
    EXPECT_EQ(recipe.format, FileFormat::jpeg);
    ASSERT_TRUE(recipe.sizeTarget);
    EXPECT_EQ(recipe.sizeTarget->upperBound(), 500000);
    EXPECT_TRUE(recipe.cleanUp.contains(Recipe::CleanUp::removeLocation));

    ASSERT_EQ(ready.size(), 1u);
    EXPECT_FALSE(ready[0].isOriginal);
    ASSERT_TRUE(fs::exists(ready[0].location)) << "the handed-over folder must survive";
    EXPECT_LE(fs::file_size(ready[0].location), 500000u);
    // Opens the written file afresh, so the format and the missing location are read from its
    // bytes and not taken from the recipe.
    const auto output = OpenedImage::open(ready[0].location);
    ASSERT_TRUE(output);
    const FileFacts outputFacts = output->facts(static_cast<std::int64_t>(fs::file_size(ready[0].location)));
    EXPECT_EQ(outputFacts.format, FileFormat::jpeg);
    EXPECT_FALSE(outputFacts.hasLocation);
    // A second reader, independent of the program's own, confirms that the location is gone. It is
    // skipped where exiftool is not installed.
    if (testing::exiftoolAvailable()) {
        EXPECT_EQ(testing::exiftoolTag(ready[0].location, "GPSLatitude"), "");
    }

    bar.begin(Destination::website("example.com"), rules);  // a new dialog deletes only what was not handed over
    // Gives a deletion that begin may have queued the time to run; checked at once, the file could
    // still be there merely because its removal was pending.
    executor_.advance(1s);
    EXPECT_TRUE(fs::exists(ready[0].location));
    EXPECT_EQ(contentsOf(original), originalBytes) << "the original must not change";
}

// Renders a result, deletes its folder behind the bar's back, then asks for the files. The bar has
// to notice the loss at hand-off and render again, not pass on a path that leads nowhere.
TEST_F(BarEndToEnd, AResultRemovedWhileShownIsMadeAgainAndHandedOver) {
    const fs::path original = place_ / "photo.png";
    testing::writeFile(original, testing::saveAs(testing::noisyPhoto(400, 300, 25.0), "pngsave"));
    const fs::path ready = place_ / "Ready";
    auto renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(ready));
    BarViewModel bar(executor_, renderer, SuggestionDefaults{}, 120ms, 1s, ProtectedFolders::onThisSystem(), place_);
    UploadRules rules;
    rules.formats = FormatRule::only({FileFormat::jpeg});
    rules.source = RuleSource::markup;
    bar.begin(Destination::website("example.com"), rules);
    bar.select({original});
    const auto settle = [&](const std::function<bool()>& done) {
        return executor_.runUntil(
            [&] {
                executor_.advance(200ms);
                return done();
            },
            std::chrono::seconds(120));
    };
    ASSERT_TRUE(settle([&] { return bar.hasReadyResult(); }));
    // Copied, not referenced, because the bar replaces its latest result when it renders again and
    // the old path is compared at the end.
    const fs::path shown = bar.latest()->outputs.front().location;
    // The panel stayed open past the hourly sweep, which removes result folders by age alone.
    ASSERT_EQ(removeOutputFolder(ready, shown.parent_path()), FolderRemoval::removed);

    // The optional tells a callback that has not run yet from one that ran and brought no files.
    std::optional<BarViewModel::HandOff> taken;
    bar.takeReadyFiles([&](BarViewModel::HandOff handOff) { taken = std::move(handOff); });
    ASSERT_TRUE(settle([&] { return taken.has_value(); }));
    EXPECT_FALSE(taken->failure);
    ASSERT_EQ(taken->files.size(), 1u);
    EXPECT_FALSE(taken->files.front().isOriginal);
    // A new path shows that the result was rendered into another folder, not that the lost path
    // was handed over again.
    EXPECT_NE(taken->files.front().location, shown);
    EXPECT_TRUE(fs::is_regular_file(taken->files.front().location)) << "the copy handed over is on the disk";
}

// A result went out (a copy, a drag, a dialog) and the person then asked for another, which never
// went anywhere. Another program writes the photo: the bar checks it again and lets go of both.
// The one never handed over is deleted; the one handed over stays on the disk, whole.
TEST_F(BarEndToEnd, AResultHandedOverOutlivesACheckAfterItsFileChangedOnDisk) {
    const fs::path original = place_ / "Pictures" / "photo.jpg";
    // With no rules from the destination, the location is what gives the recipe something to
    // change. Without it the bar would have no result to hand over.
    testing::writeFile(original,
                       testing::withLocation(testing::saveAs(testing::noisyPhoto(400, 300, 25.0), "jpegsave")));
    auto renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(place_ / "Ready"));
    BarViewModel bar(executor_, renderer, SuggestionDefaults{.removeLocation = true}, 120ms, 1s,
                     ProtectedFolders::onThisSystem(), place_);
    bar.begin(Destination::app("gedit"), UploadRules::noRules());
    bar.select({original});
    const auto settles = [&](const std::function<bool()>& done) {
        return executor_.runUntil(
            [&] {
                executor_.advance(50ms);
                return done();
            },
            std::chrono::seconds(120));
    };
    ASSERT_TRUE(settles([&] { return bar.hasReadyResult(); }));
    std::vector<ReadyFile> handed;
    // The callback runs before readyFiles returns, since no work is left to wait for. The bar
    // still holds the result afterwards, so keepHandedOver has to tell it that these files are now
    // in use elsewhere.
    bar.readyFiles([&](std::vector<ReadyFile> files) { handed = std::move(files); });
    ASSERT_EQ(handed.size(), 1u);
    bar.keepHandedOver(handed);
    const std::string handedBytes = contentsOf(handed.front().location);

    // A second recipe makes the PNG the latest result and moves the handed-over JPEG to the older
    // place, so the bar holds one of each kind when the photo changes.
    bar.setFormat(FileFormat::png);
    ASSERT_TRUE(settles([&] { return bar.hasReadyResult() && bar.recipe().format == FileFormat::png; }));
    const fs::path neverHanded = bar.latest()->outputs.front().location;

    // Written under another name in the same folder and then renamed over the photo, so the bar
    // meets the old file or the new one and not one half written.
    const fs::path beside = original.parent_path() / ".photo.jpg.new";
    testing::writeFile(beside, testing::saveAs(testing::noisyPhoto(320, 240, 25.0), "jpegsave"));
    fs::rename(beside, original);
    // The new size, 320 by 240 in place of 400 by 300, proves that the changed photo was read; the
    // missing PNG proves that the old results were let go. Waiting for both keeps the last checks
    // from passing too early.
    ASSERT_TRUE(settles([&] {
        const auto facts = bar.facts().find(original);
        return bar.hasReadyResult() && facts != bar.facts().end() && facts->second.dimensions == PixelSize{320, 240} &&
               !fs::exists(neverHanded);
    })) << "the change was never checked, or the result never handed over stayed";
    EXPECT_TRUE(fs::exists(handed.front().location)) << "the result handed over was deleted";
    EXPECT_EQ(contentsOf(handed.front().location), handedBytes);
}

}  // namespace
}  // namespace vandrel
