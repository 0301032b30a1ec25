// Frames as they arrive from a helper: the frame reader over a real descriptor,
// then both decoders on every payload, then the answer builders on what decoded.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "browser/framing.h"
#include "browser/messages.h"

namespace {

// Both decoders see each payload: one the envelope decoder refuses still goes to the message
// decoder. A refusal is a normal outcome; the aborts are for broken expectations about what did
// decode.
void exercise(const std::string& payload) {
    if (std::optional<vandrel::FrameEnvelope> envelope = vandrel::FrameEnvelope::decode(payload)) {
        if (envelope->id) {
            // The id came from arbitrary input, so it must survive being written into an answer
            // and decoded again unchanged.
            if (vandrel::FrameEnvelope::decode(vandrel::errorFrame(*envelope->id, vandrel::BridgeError::failed))->id !=
                envelope->id) {
                std::abort();
            }
            if (!vandrel::FrameEnvelope::decode(vandrel::chunkFrame(*envelope->id, 0, "AAAA"))) std::abort();
        }
    }
    std::optional<vandrel::BrowserMessage> message = vandrel::BrowserMessage::decode(payload);
    if (!message) return;
    if (auto* pick = std::get_if<vandrel::PickRequest>(&message->value)) {
        if (pick->id.empty() || pick->nearbyText.size() > vandrel::PickRequest::maxNearbyTexts) std::abort();
        (void)pick->siteName();
        (void)pick->clickedAtMilliseconds();
        (void)vandrel::resultFrame(pick->id, {{pick->origin, pick->accept, 1}});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = ::memfd_create("frames", MFD_CLOEXEC);
    if (fd < 0) return 0;
    // Writing leaves the offset at the end of the data; without the seek back, the first read
    // would find nothing.
    if (::write(fd, data, size) != static_cast<ssize_t>(size) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return 0;
    }
    // One input may hold several frames, read in turn from the advancing offset; the first read
    // without a payload ends the run.
    for (;;) {
        vandrel::FrameRead read = vandrel::readFrame(fd, vandrel::FrameCaps::fromHelper);
        if (!read.payload) break;
        exercise(*read.payload);
    }
    ::close(fd);
    return 0;
}
