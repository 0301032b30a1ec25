#pragma once

// The data of one archive entry: its deflate stream, or its bytes stored.

#include "engines/zip/zip_fault.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

namespace vandrel {

// Makes the data of one archive entry from its source, read in 1 MiB chunks.
// First the raw deflate stream (level 6, window bits -15, memory level 8),
// with the CRC-32 and size of what it read. When that stream is not smaller
// than the data, the entry is stored instead: the stream is dropped, the
// source is read again from its start, and the bytes of this second pass
// must be the ones the first one saw. The data is the same bytes whichever
// thread makes it and however often it stops between chunks and goes on
// later.
class ZipEntryEncoder {
public:
    struct Totals {
        std::uint32_t crc = 0;
        std::uint64_t size = 0;            // bytes read
        std::uint64_t compressedSize = 0;  // bytes of entry data
    };

    // Where the entry data goes, in order.
    struct Sink {
        std::function<std::optional<ZipError>(const unsigned char* bytes, std::size_t count)> bytes;
        // Everything given so far is void: the stream did not shrink the
        // data, which now follows again, stored.
        std::function<std::optional<ZipError>()> restart;
    };
    // Asked before each chunk is read; true stops the run there.
    using Pause = std::function<bool()>;

    enum class Progress { ended, paused };

    // Fails with an output fault (encodeFailed) when zlib cannot start.
    static std::variant<std::unique_ptr<ZipEntryEncoder>, ZipFault> start();

    ~ZipEntryEncoder();
    ZipEntryEncoder(const ZipEntryEncoder&) = delete;
    ZipEntryEncoder& operator=(const ZipEntryEncoder&) = delete;

    // Reads the source from its current position and gives the entry data
    // to the sink until the data ends, or until `pause` asks to stop. Sizes
    // past the format's limits are a source fault (tooLargeForFormat); a
    // source that cannot be read or rewound, or whose second pass differs
    // from the first, is a source fault (unreadable); a cancellation is seen
    // before each chunk.
    std::variant<Progress, ZipError> run(int source, const Sink& sink, const std::stop_token& stop,
                                         const Pause& pause = {});

    bool ended() const { return phase_ == Phase::ended; }
    // Whether the data is stored; known once the stream has ended.
    bool stored() const { return storing_; }
    // The deflate stream's totals; once stored, the CRC and size of the data.
    const Totals& streamTotals() const { return stream_; }
    // What the entry's headers carry once the data has ended.
    const Totals& totals() const { return storing_ ? copy_ : stream_; }

    // The most bytes one chunk of input can add to the entry data.
    static std::size_t chunkOutputBound();

private:
    struct Deflate;
    enum class Phase { deflating, storing, ended };

    ZipEntryEncoder();

    std::variant<Progress, ZipError> deflateChunks(int source, const Sink& sink, const std::stop_token& stop,
                                                   const Pause& pause);
    std::variant<Progress, ZipError> copyChunks(int source, const Sink& sink, const std::stop_token& stop,
                                                const Pause& pause);
    std::optional<ZipError> beginStoring(int source, const Sink& sink);

    std::unique_ptr<Deflate> deflate_;
    Phase phase_ = Phase::deflating;
    bool storing_ = false;
    Totals stream_;
    Totals copy_;
};

}  // namespace vandrel
