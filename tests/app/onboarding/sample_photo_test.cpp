// The generated sample photo through the real engines: it must fail the practice
// form as it is and pass once the bar has converted and fitted it.
#include "app/onboarding/sample/sample_photo.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <fstream>

#include "engines/picture/picture_libraries.h"
#include "engines/picture/picture_reader.h"
#include "platform/async/manual_executor.h"
#include "results/engine_calls.h"
#include "tests/app/onboarding/fake_panel.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = PracticeDialogController::Outcome::Kind;

// Uses the real picture libraries, which are started once, before the first test of the suite. The
// tests that just read the sample share one, while each test has its own temporary folder.
class SamplePhotoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializePictureLibraries(); }
    // Made once for the suite; its callbacks come on an executor of its own.
    static const GeneratedSamplePhoto& sample() {
        // Both are created at the first call. The executor comes first because the photo is built
        // on it, and statics are destroyed in reverse order, so it also outlives the photo.
        static ManualExecutor executor;
        static const GeneratedSamplePhoto photo(executor);
        return photo;
    }
    testing::TempFolder temp;
};

TEST_F(SamplePhotoTest, IsAHeicPortraitTooLargeForTheFormEvenAsJpeg) {
    const auto bytes = sample().bytes();
    ASSERT_TRUE(bytes);
    EXPECT_GT(bytes->size(), 50'000u);
    EXPECT_EQ(sample().bytes(), bytes) << "made once";
    EXPECT_EQ(samplePhoto::drawPixels(), samplePhoto::drawPixels()) << "the same picture every time";

    const fs::path file = temp / "sample-photo.heic";
    std::ofstream(file, std::ios::binary) << *bytes;
    const auto opened = OpenedImage::open(file);
    ASSERT_TRUE(opened);
    const FileFacts facts = opened->facts(static_cast<std::int64_t>(bytes->size()));
    EXPECT_EQ(facts.format, FileFormat::heic);
    // The extra parentheses keep the comma inside the braces from being read by the preprocessor
    // as a further macro argument.
    EXPECT_EQ(facts.dimensions, (PixelSize{samplePhoto::width, samplePhoto::height}));

    const std::vector<std::uint8_t> pixels = samplePhoto::drawPixels();
    // libvips does not copy the memory it is given here, so the pixel vector has to outlive the
    // picture. The buffer holds three 8-bit bands for each pixel.
    const vips::VImage picture = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(pixels.data()), pixels.size(),
                                                               samplePhoto::width, samplePhoto::height, 3,
                                                               VIPS_FORMAT_UCHAR);
    VipsBlob* jpeg = picture.jpegsave_buffer(vips::VImage::option()->set("Q", 85));
    std::size_t jpegSize = 0;
    vips_blob_get(jpeg, &jpegSize);
    // The caller owns the encoded blob. It is released after its size has been read, because the
    // size is the one thing needed from it.
    vips_area_unref(VIPS_AREA(jpeg));
    EXPECT_GT(jpegSize, 50'000u) << "the size limit must need fitting, not only the format";
}

// Whoever waits for the sample is called back on its executor once it is made, and at once when
// it already is: nothing waits for the encode.
TEST_F(SamplePhotoTest, WhenReadyCallsBackOnTheExecutorOnceMade) {
    ManualExecutor executor;
    const GeneratedSamplePhoto photo(executor);
    int calls = 0;
    // The executor has not been run yet, so the callback cannot have arrived when the count is
    // checked.
    photo.whenReady([&] { ++calls; });
    EXPECT_EQ(calls, 0) << "not while it is being made";
    ASSERT_TRUE(executor.runUntil([&] { return calls == 1; }, 300s));
    EXPECT_TRUE(photo.bytes());
    // The sample is made by now, so this call comes back before whenReady returns; the count
    // reaches 2 without running the executor again.
    photo.whenReady([&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST_F(SamplePhotoTest, ThePracticeBarFitsItIntoAnAcceptedJpeg) {
    ManualExecutor executor;
    auto renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(temp / "Ready"));
    BarViewModel bar(executor, renderer, SuggestionDefaults{}, 120ms, 1s, ProtectedFolders{}, temp.path());
    auto panel = std::make_shared<testing::FakePanel::Record>();
    // The shared sample is a static object, so the pointer gets a deleter that does nothing. The
    // result folder has to be the one the renderer writes to, or the controller could not clear
    // it.
    PracticeDialogController controller(
        bar, [panel] { return std::make_unique<testing::FakePanel>(panel); },
        std::shared_ptr<const SampleSource>(&sample(), [](const SampleSource*) {}), temp / "Practice", temp / "Ready");

    // Has the sample made before the practice starts. Its callbacks go to its own executor, which
    // this test does not run, so a start that had to wait would never show the panel.
    ASSERT_TRUE(sample().bytes());
    std::optional<PracticeDialogController::Outcome> outcome;
    controller.start([&](PracticeDialogController::Outcome o) { outcome = o; });
    panel->urls = {temp / "Practice" / "sample-photo.heic"};
    panel->delegate.selectionChanged(panel->urls);
    ASSERT_TRUE(executor.runUntil(
        [&] {
            // Each check also moves the manual clock on by 200 ms, so that the bar's delays pass
            // while the real engines work.
            executor.advance(200ms);
            return bar.hasReadyResult();
        },
        300s));
    EXPECT_EQ(bar.recipe().format, FileFormat::jpeg);
    ASSERT_TRUE(bar.recipe().sizeTarget);
    EXPECT_EQ(bar.recipe().sizeTarget->upperBound(), 50'000);

    panel->delegate.ended(true);
    ASSERT_TRUE(executor.runUntil(
        [&] {
            executor.advance(200ms);
            return outcome.has_value();
        },
        300s));
    EXPECT_EQ(outcome->kind, Kind::accepted) << outcome->reason;
    EXPECT_EQ(fs::path(outcome->name).extension(), ".jpg");
    EXPECT_LE(outcome->bytes, 50'000);
    EXPECT_GT(outcome->bytes, 0);
    EXPECT_FALSE(fs::exists(temp / "Practice"));
    // Either state will do: the result folder may be gone altogether, or be left without contents.
    EXPECT_TRUE(!fs::exists(temp / "Ready") || fs::is_empty(temp / "Ready"));
}

}  // namespace
}  // namespace vandrel
