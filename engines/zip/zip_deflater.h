#pragma once

// The deflate stream of one archive entry.

#include "engines/zip/zip_fault.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <optional>
#include <variant>

namespace vandrel {

// The raw deflate stream of one source (level 6, window bits -15, memory
// level 8) with the CRC-32 and totals of what it read. The source is read in
// 1 MiB chunks, so its stream is the same bytes whichever thread makes it
// and however often it stops between chunks and goes on later.
class ZipDeflater {
public:
    struct Totals {
        std::uint32_t crc = 0;
        std::uint64_t size = 0;            // bytes read
        std::uint64_t compressedSize = 0;  // bytes produced
    };

    // Gets each run of produced bytes, in order.
    using Sink = std::function<std::optional<ZipError>(const unsigned char* bytes, std::size_t count)>;
    // Asked before each chunk is read; true stops the run there.
    using Pause = std::function<bool()>;

    enum class Progress { ended, paused };

    // Fails with an output fault (encodeFailed) when zlib cannot start.
    static std::variant<std::unique_ptr<ZipDeflater>, ZipFault> start();

    ~ZipDeflater();
    ZipDeflater(const ZipDeflater&) = delete;
    ZipDeflater& operator=(const ZipDeflater&) = delete;

    // Reads and deflates the source from its current position until its end,
    // or until `pause` asks to stop. Sizes past the format's limits are a
    // source fault (tooLargeForFormat); a cancellation is seen before each
    // chunk.
    std::variant<Progress, ZipError> run(int source, const Sink& sink, const std::stop_token& stop,
                                         const Pause& pause = {});

    const Totals& totals() const { return totals_; }
    bool ended() const { return ended_; }
    // Whether the ended stream is smaller than the data it holds.
    bool shrank() const { return ended_ && totals_.compressedSize < totals_.size; }

    // The most bytes one chunk of input can add to the stream.
    static std::size_t chunkOutputBound();

private:
    struct Stream;

    ZipDeflater();

    std::unique_ptr<Stream> stream_;
    Totals totals_;
    bool ended_ = false;
};

}  // namespace vandrel
