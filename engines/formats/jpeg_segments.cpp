/*
 * Splits a JPEG stream into segments and builds a new stream from them without decoding any
 * pixels. parse() records only offsets and sizes, so a Layout is meaningful only together with the
 * bytes it was made from. rewriteMetadata() checks the block sizes, parses, sorts the segments
 * into groups, then writes copied and new segments in a fixed order.
 */
#include "engines/formats/jpeg_segments.h"

#include <algorithm>
#include <cstring>

namespace vandrel::jpeg {
namespace {

constexpr std::uint8_t SOI = 0xD8;
constexpr std::uint8_t EOI = 0xD9;
constexpr std::uint8_t SOS = 0xDA;
constexpr std::uint8_t APP0 = 0xE0;
constexpr std::uint8_t APP1 = 0xE1;
constexpr std::uint8_t APP2 = 0xE2;
constexpr std::uint8_t APP13 = 0xED;
constexpr std::uint8_t APP14 = 0xEE;
constexpr std::uint8_t APP15 = 0xEF;
constexpr std::uint8_t COM = 0xFE;

// A segment's length field counts itself, so a payload holds at most this much.
constexpr std::size_t maxPayload = 0xFFFF - 2;

bool isStartOfFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isRestart(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

bool isApp(std::uint8_t marker) { return marker >= APP0 && marker <= APP15; }

bool payloadStartsWith(std::span<const std::uint8_t> file, const Segment& segment, const char* signature,
                       std::size_t signatureSize) {
    // The size test comes first so that memcmp stays inside the payload.
    if (segment.payloadSize < signatureSize) return false;
    return std::memcmp(file.data() + segment.payloadOffset, signature, signatureSize) == 0;
}

// Finds the end of entropy-coded data starting at `pos`: the first 0xFF that
// begins a marker other than a restart (stuffed 0xFF00 and fill bytes skipped).
std::optional<std::size_t> endOfScanData(std::span<const std::uint8_t> file, std::size_t pos) {
    while (pos < file.size()) {
        const auto* found = static_cast<const std::uint8_t*>(std::memchr(file.data() + pos, 0xFF, file.size() - pos));
        if (found == nullptr) return std::nullopt;
        std::size_t at = static_cast<std::size_t>(found - file.data());
        std::size_t next = at + 1;
        while (next < file.size() && file[next] == 0xFF) ++next;
        if (next >= file.size()) return std::nullopt;
        const std::uint8_t marker = file[next];
        // From position 0 in 12 FF 00 34 FF D9, the first 0xFF is stuffing, so the search resumes
        // at 34 and gives 4, the offset of the second 0xFF.
        if (marker == 0x00 || isRestart(marker)) {
            pos = next + 1;
            continue;
        }
        // This is the first 0xFF of a run, so fill bytes before the marker go to the next segment
        // and no byte is lost between the two.
        return at;
    }
    return std::nullopt;
}

void appendSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, const char* signature,
                   std::size_t signatureSize, std::span<const std::uint8_t> body) {
    // The length counts its own two bytes but not the marker: an Exif body of 1000 bytes gives 2 +
    // 6 + 1000 = 1008, written as 03 F0. Only 16 bits are written, so the caller must have checked
    // the size with fitsOneSegmentEach() first.
    const std::size_t length = 2 + signatureSize + body.size();
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.insert(out.end(), signature, signature + signatureSize);
    out.insert(out.end(), body.begin(), body.end());
}

void appendCopy(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> file, const Segment& segment) {
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(segment.offset);
    out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(segment.size));
}

}  // namespace

// Each turn of the loop starts at a marker and leaves `pos` just past that segment, so
// neighbouring segments touch. The only successful way out is an EOI after at least one frame
// header and one scan; running out of bytes gives nothing.
std::optional<Layout> parse(std::span<const std::uint8_t> file) {
    if (file.size() < 4 || file[0] != 0xFF || file[1] != SOI) return std::nullopt;
    Layout layout;
    layout.segments.push_back({SOI, 0, 2, 2, 0});
    std::size_t pos = 2;
    bool sawFrame = false;
    bool sawScan = false;
    while (true) {
        // Fill bytes may precede any marker.
        if (pos >= file.size() || file[pos] != 0xFF) return std::nullopt;
        std::size_t markerAt = pos;
        while (pos < file.size() && file[pos] == 0xFF) ++pos;
        if (pos >= file.size()) return std::nullopt;
        const std::uint8_t marker = file[pos++];
        // Stuffing and restart markers belong inside scan data, and a second SOI cannot occur
        // within one image.
        if (marker == 0x00 || marker == SOI || isRestart(marker)) return std::nullopt;
        if (marker == EOI) {
            if (!sawFrame || !sawScan) return std::nullopt;
            layout.segments.push_back({EOI, markerAt, pos - markerAt, pos, 0});
            layout.end = pos;
            return layout;
        }
        if (marker == 0x01) {  // TEM has no length
            layout.segments.push_back({marker, markerAt, pos - markerAt, pos, 0});
            continue;
        }
        // `pos` never passes the end of the file, so these subtractions cannot wrap around.
        if (file.size() - pos < 2) return std::nullopt;
        const std::size_t length = (std::size_t{file[pos]} << 8) | file[pos + 1];
        if (length < 2 || file.size() - pos < length) return std::nullopt;
        Segment segment{marker, markerAt, 0, pos + 2, length - 2};
        pos += length;
        // The length field does not cover the entropy-coded data, so its end has to be searched
        // for. The loop resumes at the marker found there, which lets a progressive file bring
        // more tables and scans.
        if (marker == SOS) {
            if (!sawFrame) return std::nullopt;
            const auto scanEnd = endOfScanData(file, pos);
            if (!scanEnd) return std::nullopt;
            pos = *scanEnd;
            sawScan = true;
        }
        if (isStartOfFrame(marker)) sawFrame = true;
        segment.size = pos - markerAt;
        layout.segments.push_back(segment);
    }
}

// The signature shares the 65533 payload bytes, which leaves 65527 for Exif, 65504 for XMP and
// 65519 for IPTC. An absent block fits.
bool fitsOneSegmentEach(const MetadataBlocks& blocks) {
    const auto fits = [](const std::optional<std::vector<std::uint8_t>>& block, std::size_t signature) {
        return !block || block->size() + signature <= maxPayload;
    };
    return fits(blocks.exif, sizeof exifSignature) && fits(blocks.xmp, sizeof xmpSignature) &&
           fits(blocks.iptc, sizeof photoshopSignature);
}

std::optional<std::vector<std::uint8_t>> rewriteMetadata(std::span<const std::uint8_t> file,
                                                         const MetadataBlocks& blocks) {
    if (!fitsOneSegmentEach(blocks)) return std::nullopt;
    const auto layout = parse(file);
    if (!layout) return std::nullopt;

    // These point into layout->segments, which must not change until the copying below is done.
    std::vector<const Segment*> jfif, icc, adobe, rest;
    for (const Segment& segment : layout->segments) {
        if (segment.marker == SOI) continue;
        if (isApp(segment.marker)) {
            // Only the first JFIF segment is kept; any later APP0 matches no branch and is
            // dropped.
            if (segment.marker == APP0 && jfif.empty() && payloadStartsWith(file, segment, "JFIF", 5)) {
                jfif.push_back(&segment);
            } else if (segment.marker == APP2 && payloadStartsWith(file, segment, "ICC_PROFILE", 12)) {
                // A colour profile may be split over several segments, so all of them are kept, in
                // file order.
                icc.push_back(&segment);
            } else if (segment.marker == APP14 && payloadStartsWith(file, segment, "Adobe", 5)) {
                adobe.push_back(&segment);
            }
            continue;
        }
        if (segment.marker == COM) continue;
        // Tables, frame headers, scans and EOI keep their order, because a table applies to the
        // scans that come after it.
        rest.push_back(&segment);
    }

    std::vector<std::uint8_t> out;
    out.reserve(layout->end + 1024);
    out.push_back(0xFF);
    out.push_back(SOI);
    // JFIF must directly follow SOI; Exif comes next so readers that look
    // only at the first APP1 still find it.
    for (const Segment* segment : jfif) appendCopy(out, file, *segment);
    if (blocks.exif) appendSegment(out, APP1, exifSignature, sizeof exifSignature, *blocks.exif);
    if (blocks.xmp) appendSegment(out, APP1, xmpSignature, sizeof xmpSignature, *blocks.xmp);
    for (const Segment* segment : icc) appendCopy(out, file, *segment);
    if (blocks.iptc) appendSegment(out, APP13, photoshopSignature, sizeof photoshopSignature, *blocks.iptc);
    for (const Segment* segment : adobe) appendCopy(out, file, *segment);
    // The last segment copied is EOI, so the output needs no closing marker of its own.
    for (const Segment* segment : rest) appendCopy(out, file, *segment);
    return out;
}

}  // namespace vandrel::jpeg
