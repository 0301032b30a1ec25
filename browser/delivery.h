#pragma once

// Streaming finished files to the page: a "result" frame announcing every file,
// "chunk" frames of at most 600000 raw bytes in base64, then "end". Files are read
// from disk chunk by chunk and never held whole.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hashing.h"
#include "platform/files/file_stamp.h"

namespace vandrel {

namespace BridgeLimits {
inline constexpr std::size_t chunkBytes = 600'000;              // 800000 characters of base64
inline constexpr std::uint64_t maxDeliveryBytes = 512'000'000;  // decimal, summed over a delivery
// A page must take a delivery at least this fast on average, besides taking each
// frame within the connection's frame limit; else the delivery is dropped.
inline constexpr std::uint64_t slowestDeliveryBytesPerSecond = 1'000'000;
}  // namespace BridgeLimits

struct DeliveryFile {
    std::string name;      // offered to the page
    std::string mimeType;  // offered to the page
    std::filesystem::path location;
    // For a person's own file sent as it is: the version of it that was checked,
    // which what is sent must be from the first byte to the last.
    std::optional<FileStamp> checked{};

    bool operator==(const DeliveryFile&) const = default;
};

// Runs one whole delivery on the calling thread through `emit`, which writes one
// frame and says whether it went out.
struct DeliveryStreamer {
    std::size_t chunkBytes = BridgeLimits::chunkBytes;
    std::uint64_t maxBytes = BridgeLimits::maxDeliveryBytes;
    std::function<bool(std::string_view payload)> emit;

    // Every file is opened (never blocking: a FIFO or device is refused, not
    // waited on) and sized before the first frame. True when "end" was written;
    // a failure writes "error" with "failed" or "tooLarge". A file with a checked
    // version fails with "failed" when it is not that version as it is opened, or
    // is no longer after its last byte was read: the page is never given "end"
    // for bytes of another version. Every descriptor is closed on return.
    bool stream(std::string_view id, const std::vector<DeliveryFile>& files) const;
};

// The MIME type offered for a file name: our own formats first, then the shared
// MIME database, else "application/octet-stream".
std::string mimeTypeForFileName(std::string_view name);

}  // namespace vandrel

template <>
struct std::hash<vandrel::DeliveryFile> {
    std::size_t operator()(const vandrel::DeliveryFile& file) const noexcept {
        std::size_t seed = vandrel::hashFields(file.name, file.mimeType, file.checked);
        vandrel::hashCombine(seed, std::filesystem::hash_value(file.location));
        return seed;
    }
};
