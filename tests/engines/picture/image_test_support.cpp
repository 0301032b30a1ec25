/*
 * Makes, loads and inspects small pictures for the picture tests, and starts the picture libraries
 * before any test runs. Pictures are built through libvips, whose operations are lazy, so several
 * helpers end in copy_memory to compute the pixels at once and cut the tie to their inputs. The
 * exiftool helper goes through a temporary file written by writeBytes, which gives tests a reading
 * of the metadata that doesn't depend on libvips.
 */
#include "tests/engines/picture/image_test_support.h"

#include "engines/picture/picture_libraries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vandrel::test {
namespace {

class PictureLibraries : public ::testing::Environment {
public:
    void SetUp() override { initializePictureLibraries(); }
};

// Registered during static initialisation, because GoogleTest must know an environment before the
// tests start. GoogleTest owns the object and deletes it, so it must not be deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PictureLibraries);

}  // namespace

vips::VImage pictureFrom(const std::vector<std::uint8_t>& values, int width, int height, int bands,
                         VipsInterpretation interpretation) {
    // new_from_memory only borrows the caller's bytes. copy_memory gives the picture its own
    // pixels, so it may outlive the vector.
    return vips::VImage::new_from_memory(const_cast<std::uint8_t*>(values.data()), values.size(), width, height, bands,
                                         VIPS_FORMAT_UCHAR)
        .copy_memory()
        .copy(vips::VImage::option()->set("interpretation", interpretation));
}

vips::VImage plainPicture(int width, int height, const std::vector<double>& colour,
                          VipsInterpretation interpretation) {
    // Black supplies one zero band per entry of the colour, and the vector adds one constant to
    // each band. The sum is no longer 8-bit, hence the cast back.
    return (vips::VImage::black(width, height, vips::VImage::option()->set("bands", static_cast<int>(colour.size()))) +
            colour)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", interpretation));
}

vips::VImage detailedPicture(int width, int height) {
    auto noise = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 40.0)->set("mean", 128.0));
    // Scales x so the ramp runs from 0 to just under 255: at width 100 the last column is 99 *
    // 2.55 = 252.45. The max keeps a zero width from dividing by zero.
    auto gradient = vips::VImage::xyz(width, height).extract_band(0) * (255.0 / std::max(1, width));
    return noise.bandjoin(gradient)
        .bandjoin((noise + gradient) / 2)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

std::vector<int> pixelAt(const vips::VImage& picture, int x, int y) {
    std::vector<int> values;
    // getpoint gives doubles whatever the pixel format; lround rounds instead of cutting off the
    // fraction.
    for (double value : picture.getpoint(x, y)) values.push_back(static_cast<int>(std::lround(value)));
    return values;
}

vips::VImage loadBuffer(const std::vector<std::uint8_t>& bytes, const char* loader) {
    vips::VImage out;
    VipsBlob* blob = vips_blob_copy(bytes.data(), bytes.size());
    auto* options = vips::VImage::option()->set("buffer", blob)->set("out", &out);
    // The options hold their own reference to the blob by now, so dropping ours leaves the bytes
    // alive for the load.
    vips_area_unref(VIPS_AREA(blob));
    vips::VImage::call(loader, options);
    return out.copy_memory();
}

std::vector<std::uint8_t> builtInProfile(const char* name) {
    // A picture converted to a built-in profile carries that profile.
    const auto tagged = plainPicture(1, 1, {128, 128, 128}).icc_transform(name);
    std::size_t length = 0;
    // The pointer belongs to the tagged picture, so the bytes are copied into the result before
    // that picture goes away.
    const auto* data = static_cast<const std::uint8_t*>(tagged.get_blob(VIPS_META_ICC_NAME, &length));
    return {data, data + length};
}

std::string exiftool(const std::vector<std::uint8_t>& bytes, const std::string& tag, bool binary) {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char folder[] = "/tmp/vandrel-exiftool-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return {};
    const std::filesystem::path file = std::filesystem::path(folder) / "picture";
    writeBytes(file, bytes);
    const std::string command =
        std::string("exiftool -q -n ") + (binary ? "-b -" : "-s3 -") + tag + " '" + file.string() + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        ::pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    // In text mode the last newline is exiftool's own. In binary mode a final 0x0A may be part of
    // the tag, so it stays.
    if (!binary && !output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode prevents newline translation, and trunc drops whatever a longer earlier file
    // held.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vandrel::test
