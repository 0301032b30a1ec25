#include "engines/picture/image_engine.h"

#include "engines/output_folder.h"
#include "engines/picture/picture_reader.h"
#include "engines/safe_filename.h"
#include "platform/log/log.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/unusable_roots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using CleanUp = Recipe::CleanUp;

Bytes save(const vips::VImage& picture, const char* saver, vips::VOption* options = nullptr) {
    VipsBlob* blob = nullptr;
    if (options == nullptr) options = vips::VImage::option();
    options->set("in", picture)->set("buffer", &blob);
    vips::VImage::call(saver, options);
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
    Bytes bytes(data, data + length);
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

void editMetadata(const std::filesystem::path& file,
                  const std::function<void(Exiv2::ExifData&, Exiv2::IptcData&)>& edit) {
    auto image = Exiv2::ImageFactory::open(file.string());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    Exiv2::IptcData iptc = image->iptcData();
    edit(exif, iptc);
    image->setExifData(exif);
    image->setIptcData(iptc);
    image->writeMetadata();
}

class ImageEngineTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        const auto path = inputs_.path() / name;
        testing::writeFile(path, bytes);
        return path;
    }

    // Renders one file; fails the test unless it gives an output.
    OutputFile renderOk(const std::filesystem::path& file, const Recipe& recipe) {
        auto result = engine_.render({file}, recipe, nullptr, {});
        if (auto* failure = std::get_if<RenderFailure>(&result)) {
            ADD_FAILURE() << "render failed: " << failure->failures.front().message();
            return {};
        }
        EXPECT_TRUE(std::holds_alternative<std::vector<OutputFile>>(result));
        auto outputs = std::get<std::vector<OutputFile>>(result);
        EXPECT_EQ(outputs.size(), 1u);
        return outputs.empty() ? OutputFile{} : outputs.front();
    }

    FileFailureReason renderFails(const std::filesystem::path& file, const Recipe& recipe) {
        auto result = engine_.render({file}, recipe, nullptr, {});
        EXPECT_TRUE(std::holds_alternative<RenderFailure>(result));
        if (auto* failure = std::get_if<RenderFailure>(&result)) return failure->failures.front().reason;
        return FileFailureReason::encodeFailed();
    }

    std::vector<std::filesystem::path> outputFolders() const {
        std::vector<std::filesystem::path> folders;
        if (!std::filesystem::exists(outputs_.path())) return folders;
        for (const auto& entry : std::filesystem::directory_iterator(outputs_.path())) folders.push_back(entry.path());
        return folders;
    }

    testing::TempFolder inputs_;
    testing::TempFolder outputs_;
    std::vector<std::vector<SizeFitter::Attempt>> fits_;
    ImageEngine engine_{outputs_.path() / "Ready",
                        [this](const std::vector<SizeFitter::Attempt>& attempts) { fits_.push_back(attempts); }};
};

bool hasNote(const OutputFile& output, const OutputNote& note) {
    return std::find(output.notes.begin(), output.notes.end(), note) != output.notes.end();
}

template <class Case>
bool hasNoteOf(const OutputFile& output) {
    return std::any_of(output.notes.begin(), output.notes.end(),
                       [](const OutputNote& note) { return note.is<Case>(); });
}

TEST(ImageEngineNamesTest, OutputNamesFollowFormatExtensionAndSafeFlag) {
    struct Case {
        std::string file;
        FileFormat output;
        std::optional<FileFormat> input;
        bool safe;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"IMG_1.JPG", FileFormat::jpeg, FileFormat::jpeg, false, "IMG_1.JPG"},
        {"IMG_1.JPG", FileFormat::jpeg, FileFormat::jpeg, true, SafeFilename::make("IMG_1") + ".jpg"},
        {"a.b.heic", FileFormat::jpeg, FileFormat::heic, false, "a.b.jpg"},
        {"notes.final", FileFormat::jpeg, FileFormat::jpeg, false, "notes.final.jpg"},
        {"scan", FileFormat::png, FileFormat::bmp, false, "scan.png"},
        {"photo.jpeg", FileFormat::webp, FileFormat::jpeg, false, "photo.webp"},
        {"Photo.HEIF", FileFormat::heic, FileFormat::heic, true, SafeFilename::make("Photo") + ".heif"},
        {"Résumé Photo.png", FileFormat::jpeg, FileFormat::png, true, SafeFilename::make("Résumé Photo") + ".jpg"},
        {"anim.gif", FileFormat::png, FileFormat::gif, false, "anim.png"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.file);
        EXPECT_EQ(ImageEngine::outputName(each.file, each.output, each.input, each.safe), each.name);
    }
}

TEST(ImageEngineNamesTest, LongNamesAreTrimmedByWholeCharactersToTheFileSystemLimit) {
    const std::string notPicture = std::string(249, 'a') + ".txt1";  // 253 bytes
    const std::string jpegName = ImageEngine::outputName(notPicture, FileFormat::jpeg, FileFormat::jpeg, false);
    EXPECT_EQ(jpegName.size(), 255u);
    EXPECT_TRUE(jpegName.ends_with(".jpg"));

    const std::string longPng = std::string(251, '.') + ".png";  // 255 bytes
    const std::string webpName = ImageEngine::outputName(longPng, FileFormat::webp, FileFormat::png, false);
    EXPECT_LE(webpName.size(), 255u);
    EXPECT_TRUE(webpName.ends_with(".webp"));

    // Two-byte characters are never cut in half.
    std::string accented;
    while (accented.size() < 252) accented += "é";
    const std::string trimmed = ImageEngine::outputName(accented + ".doc", FileFormat::jpeg, FileFormat::jpeg, false);
    EXPECT_LE(trimmed.size(), 255u);
    const std::string base = trimmed.substr(0, trimmed.size() - 4);
    EXPECT_EQ(base.size() % 2, 0u);
    EXPECT_TRUE(accented.starts_with(base));
}

TEST(ImageEngineNamesTest, StartQualityIsHigherForMetadataOnlyChanges) {
    FileFacts jpeg = FileFacts::sizeOnly(1000);
    jpeg.format = FileFormat::jpeg;
    Recipe recipe;
    EXPECT_DOUBLE_EQ(ImageEngine::startQuality(recipe, jpeg, FileFormat::jpeg), 0.90);
    recipe.cleanUp = {CleanUp::removeLocation, CleanUp::safeFilename};
    EXPECT_DOUBLE_EQ(ImageEngine::startQuality(recipe, jpeg, FileFormat::jpeg), 0.95);
    EXPECT_DOUBLE_EQ(ImageEngine::startQuality(recipe, jpeg, FileFormat::webp), 0.90);
    recipe.cleanUp.insert(CleanUp::flatten);
    EXPECT_DOUBLE_EQ(ImageEngine::startQuality(recipe, jpeg, FileFormat::jpeg), 0.90);
    recipe.quality = 1.7;
    EXPECT_DOUBLE_EQ(ImageEngine::startQuality(recipe, jpeg, FileFormat::jpeg), 1.0);
    recipe.quality = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(ImageEngine::startQuality(recipe, jpeg, FileFormat::jpeg), 0.90);
}

TEST_F(ImageEngineTest, UntouchedJpegIsCopiedByteForByteUnderItsOwnName) {
    const Bytes jpeg = save(testing::detailedPicture(64, 48), "jpegsave_buffer");
    const auto file = write("IMG_1.JPG", jpeg);
    const OutputFile output = renderOk(file, Recipe{});
    EXPECT_EQ(output.name, "IMG_1.JPG");
    EXPECT_EQ(output.type, FileFormat::jpeg);
    EXPECT_EQ(testing::readBytes(output.location), jpeg);
    EXPECT_EQ(output.dimensions, (PixelSize{64, 48}));
    EXPECT_TRUE(output.notes.empty());
    EXPECT_TRUE(fits_.empty());

    Recipe safe;
    safe.cleanUp = {CleanUp::safeFilename};
    const OutputFile renamed = renderOk(file, safe);
    EXPECT_EQ(renamed.name, SafeFilename::make("IMG_1") + ".jpg");
    EXPECT_EQ(testing::readBytes(renamed.location), jpeg);
    EXPECT_NE(renamed.location.parent_path(), output.location.parent_path());
}

TEST_F(ImageEngineTest, RemoveLocationRewritesMetadataWithoutTouchingPixels) {
    const auto picture = testing::detailedPicture(64, 48);
    const auto file = write("trip.jpg", save(picture, "jpegsave_buffer"));
    editMetadata(file, [](Exiv2::ExifData& exif, Exiv2::IptcData& iptc) {
        exif["Exif.Image.Model"] = "Vandrel Test Camera";
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.GPSInfo.GPSLatitude"] = "52/1 22/1 0/1";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        exif["Exif.GPSInfo.GPSLongitude"] = "4/1 53/1 0/1";
        iptc["Iptc.Application2.City"] = "Amsterdamsk";
    });
    Recipe recipe;
    recipe.cleanUp = {CleanUp::removeLocation};
    const OutputFile output = renderOk(file, recipe);
    EXPECT_EQ(output.name, "trip.jpg");
    EXPECT_TRUE(output.notes.empty());
    const Bytes written = testing::readBytes(output.location);
    EXPECT_EQ(testing::exiftool(written, "GPSLatitude"), "");
    EXPECT_EQ(testing::exiftool(written, "Model"), "Vandrel Test Camera");
    const std::string text(written.begin(), written.end());
    EXPECT_EQ(text.find("Amsterdamsk"), std::string::npos);
    // The same compressed pixels decode to the same values.
    const auto before = testing::loadBuffer(testing::readBytes(file), "jpegload_buffer");
    const auto after = testing::loadBuffer(written, "jpegload_buffer");
    EXPECT_EQ((before == after).min(), 255);
}

// What `run` wrote to standard error.
std::string standardErrorOf(const std::function<void()>& run) {
    std::FILE* captured = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    std::fflush(stderr);
    ::dup2(::fileno(captured), STDERR_FILENO);
    run();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    std::rewind(captured);
    for (int c; (c = std::fgetc(captured)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(captured);
    return text;
}

// A picture cut short, as one still being written is read: whether it fails or comes out partly
// grey, the decoders' complaints on the way ("Premature end of JPEG file", a tile in error) are no
// warning of the program's: nothing on standard error, and in the log at debug level only.
TEST_F(ImageEngineTest, APictureCutShortLeavesNoDecoderWarningOnStandardErrorOrInTheLog) {
    const Bytes whole = save(testing::detailedPicture(640, 480), "jpegsave_buffer");
    const std::vector<std::pair<std::string, Bytes>> cuts = {
        {"half.jpg", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))},
        {"most.jpg", Bytes(whole.begin(), whole.end() - 64)},
    };
    const auto sink = std::make_shared<log::CapturingSink>();
    const std::shared_ptr<log::Sink> before = log::setSink(sink);
    for (const auto& [name, bytes] : cuts) {
        SCOPED_TRACE(name);
        const auto file = write(name, bytes);
        for (const Recipe& recipe : {Recipe{.resize = Recipe::Resize::exact({320, 240}, Recipe::ExactFit::fit)},
                                     Recipe{.format = FileFormat::png}}) {
            const std::string said = standardErrorOf([&] { (void)engine_.render({file}, recipe, nullptr, {}); });
            EXPECT_EQ(said, "");
        }
    }
    log::setSink(before);
    for (const log::Record& record : sink->records()) {
        EXPECT_FALSE(record.level != log::Level::debug && record.message.starts_with("libvips")) << record.message;
    }
}

// A PNG that must be redrawn (PNG has no lossless strip) comes out about as
// large as the same pixels written with libpng's defaults, the way other
// programs write them: a smooth ramp, a screenshot of a few flat colours, a
// photo-like picture.
TEST_F(ImageEngineTest, RedrawnPngStaysNearTheSizeOfItsInput) {
    const auto xy = vips::VImage::xyz(640, 480);
    const auto ramp = (xy[0] % 256)
                          .bandjoin(xy[1] % 256)
                          .bandjoin((xy[0] + xy[1]) % 256)
                          .cast(VIPS_FORMAT_UCHAR)
                          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    auto screen = testing::plainPicture(640, 480, {246, 245, 244});
    screen = screen.insert(testing::plainPicture(640, 48, {42, 118, 198}), 0, 0);
    screen = screen.insert(testing::plainPicture(420, 400, {255, 255, 255}), 200, 60);
    // Lines of "text": short dark runs on the white panel.
    const auto text = ((xy[0] % 7) < 4)
                          .ifthenelse(std::vector<double>{34, 34, 34}, std::vector<double>{255, 255, 255})
                          .extract_area(0, 0, 300, 2)
                          .cast(VIPS_FORMAT_UCHAR);
    for (int line = 0; line < 16; ++line) screen = screen.insert(text, 220, 80 + 22 * line);
    const struct {
        const char* name;
        vips::VImage picture;
    } cases[] = {{"ramp", ramp}, {"screen", screen}, {"photo", testing::textured(320, 240)}};

    Recipe removeLocation;
    removeLocation.cleanUp = {CleanUp::removeLocation};
    Recipe turn;
    turn.rotation = Recipe::Rotation::half;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto file = write(std::string(each.name) + ".png",
                                save(each.picture, "pngsave_buffer",
                                     vips::VImage::option()->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL)));
        editMetadata(file, [](Exiv2::ExifData& exif, Exiv2::IptcData&) {
            exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
            exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 30/1";
        });
        const auto input = static_cast<std::int64_t>(std::filesystem::file_size(file));
        for (const Recipe& recipe : {removeLocation, turn}) {
            const OutputFile output = renderOk(file, recipe);
            EXPECT_EQ(output.type, FileFormat::png);
            EXPECT_LE(output.bytes, input * 5 / 4) << "input " << input << " bytes";
        }
    }
}

TEST_F(ImageEngineTest, AnimatedGifBecomesPngWithFirstFrameNotedFirst) {
    const auto frames = testing::detailedPicture(32, 64).copy();
    auto animated = frames.copy();
    animated.set("page-height", 32);
    const auto file = write("anim.gif", save(animated, "gifsave_buffer"));
    Recipe recipe;
    recipe.cleanUp = {CleanUp::flatten};
    const OutputFile output = renderOk(file, recipe);
    EXPECT_EQ(output.type, FileFormat::png);
    EXPECT_EQ(output.name, "anim.png");
    ASSERT_FALSE(output.notes.empty());
    EXPECT_EQ(output.notes.front(), OutputNote::firstFrameOnly(2));
    EXPECT_EQ(output.dimensions, (PixelSize{32, 32}));

    Recipe toGif;
    toGif.format = FileFormat::gif;
    EXPECT_EQ(renderFails(file, toGif), FileFailureReason::unsupportedOutput(FileFormat::gif));
}

TEST_F(ImageEngineTest, ImpossibleRecipesFailAsInvalidAndLeaveNoFolder) {
    const auto file = write("small.png", save(testing::detailedPicture(40, 30), "pngsave_buffer"));
    Recipe zeroUpper;
    zeroUpper.sizeTarget = ClosedRange::make(0, 0);
    EXPECT_EQ(renderFails(file, zeroUpper), FileFailureReason::invalidRecipe());
    Recipe tooWide;
    tooWide.resize = Recipe::Resize::exact({30000, 100}, Recipe::ExactFit::crop);
    EXPECT_EQ(renderFails(file, tooWide), FileFailureReason::invalidRecipe());
    EXPECT_EQ(renderFails(inputs_.path() / "missing.png", Recipe{}), FileFailureReason::fileNotFound());
    EXPECT_EQ(renderFails(write("junk.png", {1, 2, 3, 4}), Recipe{}), FileFailureReason::unreadable());
    EXPECT_TRUE(outputFolders().empty());
}

TEST_F(ImageEngineTest, AnUnusableRootFailsWithoutBlamingTheDisk) {
    const auto file = write("small.png", save(testing::detailedPicture(40, 30), "pngsave_buffer"));
    Recipe toJpeg;
    toJpeg.format = FileFormat::jpeg;
    for (const auto& [what, root] : testing::makeUnusableRoots(outputs_ / "roots")) {
        SCOPED_TRACE(what);
        for (const Recipe& recipe : {Recipe{}, toJpeg}) {
            auto result = ImageEngine(root).render({file}, recipe, nullptr, {});
            ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
            const FileFailure& failure = std::get<RenderFailure>(result).failures.front();
            EXPECT_EQ(failure.reason, FileFailureReason::encodeFailed());
            EXPECT_EQ(failure.message(), "Couldn't prepare small.png.");
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(outputs_ / "roots" / "elsewhere"));
}

// A few hundred bytes of SVG filters can ask for minutes of drawing: beyond
// the drawing budget an SVG is too large for every output, and refused
// before it is drawn. A small shadowed drawing is still drawn.
TEST_F(ImageEngineTest, CostlySvgFiltersAreTooLargeAndSmallOnesAreDrawn) {
    const auto svg = [](int side, int blurs) {
        const std::string size = std::to_string(side);
        std::string text = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width=")svg" + size + R"svg(" height=")svg" +
                           size + R"svg("><filter id="b">)svg";
        for (int blur = 0; blur < blurs; ++blur) text += R"svg(<feGaussianBlur stdDeviation="600"/>)svg";
        text += R"svg(</filter><rect width=")svg" + size + R"svg(" height=")svg" + size +
                R"svg(" filter="url(#b)"/></svg>)svg";
        return Bytes(text.begin(), text.end());
    };
    const auto chain = write("chain.svg", svg(2000, 9));
    const auto wide = write("wide.svg", svg(4000, 1));
    Recipe toJpeg;
    toJpeg.format = FileFormat::jpeg;
    EXPECT_EQ(renderFails(chain, Recipe{}), FileFailureReason::tooLargeForFormat(FileFormat::png));
    EXPECT_EQ(renderFails(wide, toJpeg), FileFailureReason::tooLargeForFormat(FileFormat::jpeg));
    EXPECT_TRUE(outputFolders().empty());

    const OutputFile shadowed = renderOk(write("shadow.svg", svg(300, 3)), Recipe{});
    EXPECT_EQ(shadowed.dimensions, (std::optional<PixelSize>(PixelSize{300, 300})));
}

TEST_F(ImageEngineTest, OwnFileBetterThanTheBestAttemptIsCopiedWithItsSize) {
    // A 16-pixel JPEG at the lowest quality cannot be shrunk: the smallest
    // scale is 1 and no encode at quality 0.30 is smaller than it.
    const Bytes tiny = save(testing::detailedPicture(16, 16), "jpegsave_buffer",
                            vips::VImage::option()->set("Q", 1)->set("strip", true)->set("optimize_coding", true));
    const auto file = write("tiny.jpg", tiny);
    Recipe recipe;
    recipe.sizeTarget = ClosedRange::make(0, 100);
    const OutputFile output = renderOk(file, recipe);
    EXPECT_EQ(testing::readBytes(output.location), tiny);
    EXPECT_EQ(output.notes,
              (std::vector<OutputNote>{OutputNote::targetNotReached(static_cast<std::int64_t>(tiny.size()))}));
    ASSERT_EQ(fits_.size(), 1u);
}

TEST_F(ImageEngineTest, SizeTargetIsMetWithinTheEncodeBudget) {
    const auto file = write("big.png", save(testing::detailedPicture(600, 400), "pngsave_buffer"));
    for (FileFormat format : {FileFormat::jpeg, FileFormat::webp, FileFormat::png}) {
        SCOPED_TRACE(std::string(rawValue(format)));
        fits_.clear();
        Recipe recipe;
        recipe.format = format;
        recipe.sizeTarget = ClosedRange::make(0, 60000);
        const OutputFile output = renderOk(file, recipe);
        EXPECT_LE(output.bytes, 60000);
        EXPECT_EQ(output.bytes, static_cast<std::int64_t>(std::filesystem::file_size(output.location)));
        ASSERT_EQ(fits_.size(), 1u);
        EXPECT_LE(fits_.front().size(), 17u);
        EXPECT_FALSE(hasNoteOf<OutputNote::TargetNotReached>(output));
        if (output.dimensions != PixelSize{600, 400}) {
            EXPECT_TRUE(hasNote(output, OutputNote::reducedDimensions({600, 400}, *output.dimensions)));
        }
    }
}

TEST_F(ImageEngineTest, TransparencyIsFlattenedOntoTheBackgroundForJpeg) {
    // Left half opaque blue, right half fully transparent.
    auto rgba = testing::plainPicture(20, 10, {0, 0, 255, 255});
    rgba = rgba.insert(testing::plainPicture(10, 10, {0, 0, 0, 0}), 10, 0);
    const auto file = write("logo.png", save(rgba, "pngsave_buffer"));
    Recipe recipe;
    recipe.format = FileFormat::jpeg;
    recipe.background = {255, 0, 0};
    const OutputFile output = renderOk(file, recipe);
    EXPECT_TRUE(hasNote(output, OutputNote::transparencyFlattened()));
    const auto back = testing::loadBuffer(testing::readBytes(output.location), "jpegload_buffer");
    const auto right = testing::pixelAt(back, 16, 5);
    EXPECT_GT(right[0], 230);
    EXPECT_LT(right[2], 30);

    // Saved as PNG the alpha stays, and nothing is noted.
    Recipe keep;
    keep.rotation = Recipe::Rotation::half;
    const OutputFile png = renderOk(file, keep);
    EXPECT_FALSE(hasNote(png, OutputNote::transparencyFlattened()));
    EXPECT_EQ(testing::loadBuffer(testing::readBytes(png.location), "pngload_buffer").bands(), 4);
}

TEST_F(ImageEngineTest, PadFillsTheMarginsWithTheBackground) {
    const auto file = write("wide.png", save(testing::plainPicture(40, 20, {0, 0, 255}), "pngsave_buffer"));
    Recipe recipe;
    recipe.resize = Recipe::Resize::exact({20, 20}, Recipe::ExactFit::pad);
    recipe.background = {0, 255, 0};
    const OutputFile output = renderOk(file, recipe);
    EXPECT_EQ(output.dimensions, (PixelSize{20, 20}));
    const auto back = testing::loadBuffer(testing::readBytes(output.location), "pngload_buffer");
    EXPECT_EQ(testing::pixelAt(back, 10, 1), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(testing::pixelAt(back, 10, 10), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(testing::pixelAt(back, 10, 18), (std::vector<int>{0, 255, 0}));
}

TEST_F(ImageEngineTest, ColourConversionsAndTheirNotes) {
    Recipe reencode;
    reencode.quality = 0.8;

    // CMYK is always drawn in sRGB, and noted, even without the clean-up step.
    const auto cmyk = testing::plainPicture(16, 16, {0, 0, 0, 0}, VIPS_INTERPRETATION_CMYK);
    const OutputFile fromCmyk = renderOk(write("print.jpg", save(cmyk, "jpegsave_buffer")), reencode);
    EXPECT_TRUE(hasNote(fromCmyk, OutputNote::colorsConvertedToSRGB()));
    const auto cmykBack = testing::loadBuffer(testing::readBytes(fromCmyk.location), "jpegload_buffer");
    EXPECT_EQ(cmykBack.bands(), 3);
    EXPECT_GT(testing::pixelAt(cmykBack, 8, 8)[0], 240);  // no ink is white

    // Grey with convertToSRGB is drawn in sRGB without a note.
    Recipe srgb;
    srgb.cleanUp = {CleanUp::convertToSRGB};
    srgb.rotation = Recipe::Rotation::half;
    const auto grey = testing::plainPicture(16, 16, {90}, VIPS_INTERPRETATION_B_W);
    const OutputFile fromGrey = renderOk(write("grey.png", save(grey, "pngsave_buffer")), srgb);
    EXPECT_FALSE(hasNote(fromGrey, OutputNote::colorsConvertedToSRGB()));
    EXPECT_EQ(testing::loadBuffer(testing::readBytes(fromGrey.location), "pngload_buffer").bands(), 3);

    // Display P3 saved as WebP is converted and noted; as JPEG it keeps its space.
    const auto p3File = write("p3.png", save(testing::detailedPicture(16, 16).icc_transform("p3"), "pngsave_buffer"));
    Recipe webp;
    webp.format = FileFormat::webp;
    EXPECT_TRUE(hasNote(renderOk(p3File, webp), OutputNote::colorsConvertedToSRGB()));
    Recipe jpeg;
    jpeg.format = FileFormat::jpeg;
    const OutputFile p3Jpeg = renderOk(p3File, jpeg);
    EXPECT_FALSE(hasNote(p3Jpeg, OutputNote::colorsConvertedToSRGB()));
    const auto p3Back = testing::loadBuffer(testing::readBytes(p3Jpeg.location), "jpegload_buffer");
    EXPECT_NE(p3Back.get_typeof(VIPS_META_ICC_NAME), 0u);
}

TEST_F(ImageEngineTest, WebPSideLimitIsCheckedBeforeDrawing) {
    Recipe webp;
    webp.format = FileFormat::webp;
    const auto fits = write("fits.png", save(testing::plainPicture(16383, 100, {1, 2, 3}), "pngsave_buffer"));
    EXPECT_EQ(renderOk(fits, webp).dimensions, (PixelSize{16383, 100}));
    const auto tooWide = write("wide.png", save(testing::plainPicture(16384, 100, {1, 2, 3}), "pngsave_buffer"));
    EXPECT_EQ(renderFails(tooWide, webp), FileFailureReason::tooLargeForFormat(FileFormat::webp));
}

TEST_F(ImageEngineTest, LongThinPicturesPassTheReadBackInEveryFormat) {
    // 20000 / 32 is beyond what one resample pass of the thumbnail allows.
    const auto wide = write("wide.png", save(testing::plainPicture(20000, 200, {1, 2, 3}), "pngsave_buffer"));
    const auto tall = write("tall.tif", save(testing::plainPicture(64, 11000, {1, 2, 3}), "tiffsave_buffer"));
    EXPECT_EQ(renderOk(wide, Recipe{}).dimensions, (PixelSize{20000, 200}));
    EXPECT_EQ(renderOk(tall, Recipe{}).dimensions, (PixelSize{64, 11000}));
    for (const FileFormat format : {FileFormat::png, FileFormat::jpeg, FileFormat::tiff, FileFormat::heic}) {
        Recipe recipe;
        recipe.format = format;
        EXPECT_EQ(renderOk(tall, recipe).dimensions, (PixelSize{64, 11000})) << rawValue(format);
    }
}

TEST_F(ImageEngineTest, TiffOutputIsLZWAndPhysicalSizesWriteTheirResolution) {
    const auto file = write("doc.png", save(testing::detailedPicture(100, 150), "pngsave_buffer"));
    Recipe recipe;
    recipe.format = FileFormat::tiff;
    recipe.resize = Recipe::Resize::physical(1, 1.5, Recipe::LengthUnit::inches, 100, Recipe::ExactFit::fit);
    const OutputFile output = renderOk(file, recipe);
    EXPECT_EQ(output.dimensions, (PixelSize{100, 150}));
    EXPECT_FALSE(hasNote(output, OutputNote::metadataNotCarried()));
    const Bytes written = testing::readBytes(output.location);
    EXPECT_EQ(testing::exiftool(written, "Compression"), "5");
    EXPECT_EQ(testing::exiftool(written, "XResolution"), "100");
    EXPECT_EQ(testing::exiftool(written, "ResolutionUnit"), "2");

    Recipe webp = recipe;
    webp.format = FileFormat::webp;
    EXPECT_TRUE(hasNote(renderOk(file, webp), OutputNote::metadataNotCarried()));
}

// Where stored pixel (x, y) of a w × h picture lands once turned upright.
std::array<int, 2> uprightSource(int orientation, int x, int y, int w, int h) {
    switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {y, h - 1 - x};
        case 7: return {w - 1 - y, h - 1 - x};
        case 8: return {w - 1 - y, x};
        default: return {x, y};
    }
}

TEST_F(ImageEngineTest, OrientationAndRotationPlaceEveryPixelExactly) {
    // A 3 × 2 picture whose six pixels all differ.
    const int w = 3;
    const int h = 2;
    std::vector<std::uint8_t> values;
    for (int i = 0; i < w * h; ++i) {
        values.insert(values.end(), {static_cast<std::uint8_t>(40 * i), static_cast<std::uint8_t>(250 - 40 * i), 7});
    }
    const auto stored = testing::pictureFrom(values, w, h, 3);
    const std::array<Recipe::Rotation, 4> rotations{Recipe::Rotation::none, Recipe::Rotation::clockwise90,
                                                    Recipe::Rotation::half, Recipe::Rotation::counterClockwise90};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        auto tagged = stored.copy();
        tagged.set(VIPS_META_ORIENTATION, orientation);
        const auto file = write("o" + std::to_string(orientation) + ".tif", save(tagged, "tiffsave_buffer"));
        const int uw = orientation >= 5 ? h : w;
        const int uh = orientation >= 5 ? w : h;
        for (Recipe::Rotation rotation : rotations) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + ", rotation " +
                         std::to_string(rawValue(rotation)));
            Recipe recipe;
            recipe.format = FileFormat::png;
            recipe.rotation = rotation;
            const OutputFile output = renderOk(file, recipe);
            const auto back = testing::loadBuffer(testing::readBytes(output.location), "pngload_buffer");
            const bool quarter = rotation == Recipe::Rotation::clockwise90 ||
                                 rotation == Recipe::Rotation::counterClockwise90;
            ASSERT_EQ(back.width(), quarter ? uh : uw);
            ASSERT_EQ(back.height(), quarter ? uw : uh);
            for (int y = 0; y < back.height(); ++y) {
                for (int x = 0; x < back.width(); ++x) {
                    // Undo the rotation to an upright position, then the orientation.
                    int ux = x;
                    int uy = y;
                    if (rotation == Recipe::Rotation::clockwise90) ux = y, uy = uh - 1 - x;
                    if (rotation == Recipe::Rotation::half) ux = uw - 1 - x, uy = uh - 1 - y;
                    if (rotation == Recipe::Rotation::counterClockwise90) ux = uw - 1 - y, uy = x;
                    const auto [sx, sy] = uprightSource(orientation, ux, uy, w, h);
                    EXPECT_EQ(testing::pixelAt(back, x, y), testing::pixelAt(stored, sx, sy)) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(ImageEngineTest, CancellationBeforeAFileLeavesNothing) {
    const auto file = write("a.png", save(testing::detailedPicture(40, 30), "pngsave_buffer"));
    std::stop_source stop;
    stop.request_stop();
    Recipe recipe;
    recipe.format = FileFormat::jpeg;
    const auto result = engine_.render({file, file}, recipe, nullptr, stop.get_token());
    EXPECT_TRUE(std::holds_alternative<Cancelled>(result));
    EXPECT_TRUE(outputFolders().empty());
}

}  // namespace
}  // namespace vandrel
