/*
 * Rewrites the metadata of JPEG streams and checks what is kept, dropped or refused. The helpers
 * splice handmade segments into a JPEG saved by libvips, and the fixture's plain picture is the
 * base of the tests. Marker strings such as "secret-exif" are searched for in the output to see
 * what got through.
 */
#include "engines/formats/jpeg_segments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/picture_fixtures.h"

namespace vandrel {
namespace {

using testing::Bytes;
using testing::contains;
using testing::scanData;

Bytes segment(std::uint8_t marker, const std::string& payload) {
    // The length field counts its own two bytes but not the marker: a 14-byte payload is written
    // with length 16. Payloads over 65533 bytes don't fit the field.
    const std::size_t length = payload.size() + 2;
    Bytes out;
    out.reserve(length + 2);
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    for (char c : payload) out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

// A JPEG whose header gets extra segments inserted right after SOI.
Bytes withSegments(const Bytes& jpeg, const std::vector<Bytes>& segments) {
    // SOI is the first two bytes, so the picture must have at least those.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const auto& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

class JpegSegments : public ::testing::Test {
protected:
    // Stripped, so that metadata found later comes from the tests. Interlaced output is
    // progressive and spreads the picture over several scans, which a rewrite has to carry over
    // together.
    Bytes plain = testing::saveAs(testing::gradient(64, 48), "jpegsave",
                                  vips::VImage::option()->set("strip", true)->set("interlace", true));
};

TEST_F(JpegSegments, RewriteKeepsIccAndScansAndDropsOtherSegmentsAndTrailer) {
    // The explicit lengths keep the zero bytes inside the payloads: 4 + 2 + 11 = 17 and 11 + 3 +
    // 13 = 27.
    const Bytes source = withSegments(plain, {segment(0xE1, std::string("Exif\0\0secret-exif", 17)),
                                              segment(0xE2, std::string("ICC_PROFILE\0\1\1profile-bytes", 27)),
                                              segment(0xFE, "secret-comment"), segment(0xEC, "Ducky secret-app12")});
    Bytes withTrailer = source;
    // The trailer is a second complete JPEG behind the first one's end marker.
    const Bytes trailer = withSegments(plain, {segment(0xFE, "secret-trailer")});
    withTrailer.insert(withTrailer.end(), trailer.begin(), trailer.end());

    jpeg::MetadataBlocks blocks;
    blocks.xmp = Bytes{'<', 'x', '/', '>'};
    const auto rewritten = jpeg::rewriteMetadata(withTrailer, blocks);
    ASSERT_TRUE(rewritten);
    EXPECT_TRUE(contains(*rewritten, "profile-bytes"));
    EXPECT_TRUE(contains(*rewritten, "http://ns.adobe.com/xap/1.0/"));
    for (const char* gone : {"secret-exif", "secret-comment", "secret-app12", "secret-trailer"}) {
        EXPECT_FALSE(contains(*rewritten, gone)) << gone;
    }
    EXPECT_EQ(scanData(*rewritten), scanData(source));
    // The parsed image ends at the last byte, so nothing follows it.
    EXPECT_EQ(jpeg::parse(*rewritten)->end, rewritten->size());
}

TEST_F(JpegSegments, RefusesBrokenStreamsAndOversizedBlocks) {
    Bytes truncated(plain.begin(), plain.end() - 40);
    EXPECT_FALSE(jpeg::parse(truncated));
    EXPECT_FALSE(jpeg::rewriteMetadata(truncated, {}));
    EXPECT_FALSE(jpeg::parse(Bytes{0xFF, 0xD8, 0xFF, 0xD9}));  // no frame, no scan
    jpeg::MetadataBlocks tooLarge;
    // A segment length has 16 bits, so 70000 bytes can't go into one segment.
    tooLarge.exif = Bytes(70000, 'x');
    EXPECT_FALSE(jpeg::rewriteMetadata(plain, tooLarge));
}

}  // namespace
}  // namespace vandrel
