/*
 * Walks the segments found by parse() and takes precision, size and component count from the frame
 * header. The walk goes on to the last segment, so an Adobe segment counts whether it stands
 * before or after that header.
 */
#include "engines/formats/jpeg_frame.h"

#include "engines/formats/jpeg_segments.h"

#include <cstring>

namespace vandrel::jpeg {

std::optional<Frame> frameOf(std::span<const std::uint8_t> bytes) {
    const std::optional<Layout> layout = parse(bytes);
    if (!layout) return std::nullopt;
    Frame frame;
    for (const Segment& segment : layout->segments) {
        const std::uint8_t* payload = bytes.data() + segment.payloadOffset;
        if (segment.marker == 0xEE && segment.payloadSize >= 5 && std::memcmp(payload, "Adobe", 5) == 0) {
            frame.hasAdobeMarker = true;
        }
        // SOF0...SOF15 but DHT, JPG and DAC.
        const bool isFrame = segment.marker >= 0xC0 && segment.marker <= 0xCF && segment.marker != 0xC4 &&
                             segment.marker != 0xC8 && segment.marker != 0xCC;
        // A nonzero component count doubles as the sign that a frame was already read, so a header
        // declaring zero components ends as nothing below.
        if (!isFrame || frame.components != 0) continue;
        if (segment.payloadSize < 6) return std::nullopt;
        frame.precision = payload[0];
        // High byte first: 0x04 0x38 gives 1080.
        frame.height = (payload[1] << 8) | payload[2];
        frame.width = (payload[3] << 8) | payload[4];
        frame.components = payload[5];
    }
    if (frame.components == 0) return std::nullopt;
    return frame;
}

}  // namespace vandrel::jpeg
