/*
 * Compresses one source descriptor into a raw deflate stream, handing the output to a sink while
 * keeping the CRC-32 and both byte totals. A deflater comes from start(), and run() may then be
 * called again after each pause until it reports the end. Between runs the zlib state and totals
 * stay in the object and the read position stays in the descriptor, so a later run needs the same
 * source, not moved in the meantime.
 */
#include "engines/zip/zip_deflater.h"

#include "engines/zip/zip_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>

namespace vandrel {
namespace {

// The chunk size fixes where the stream's input is split; it never changes.
constexpr std::size_t inputSize = 1048576;
// Only how often produced bytes are handed on: the stream is the same bytes
// whatever room deflate is given.
constexpr std::size_t outputSize = 262144;
constexpr FileFailureReason tooLargeForZip = FileFailureReason::tooLargeForFormat(FileFormat::zip);

ssize_t readRetrying(int fd, unsigned char* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, count);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

}  // namespace

// Lives on the heap at a fixed address, since zlib's state points back to its z_stream. `started`
// keeps deflateEnd away from a stream whose initialisation failed.
struct ZipDeflater::Stream {
    z_stream zlib{};
    bool started = false;

    ~Stream() {
        if (started) {
            deflateEnd(&zlib);
        }
    }
};

ZipDeflater::ZipDeflater() : stream_(std::make_unique<Stream>()) {}

ZipDeflater::~ZipDeflater() = default;

std::variant<std::unique_ptr<ZipDeflater>, ZipFault> ZipDeflater::start() {
    std::unique_ptr<ZipDeflater> deflater(new ZipDeflater());
    // Negative window bits leave out zlib's header and trailer, so the checksum has to be kept
    // separately in the totals.
    if (deflateInit2(&deflater->stream_->zlib, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return ZipFault::output(FileFailureReason::encodeFailed());
    }
    deflater->stream_->started = true;
    deflater->totals_.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    return deflater;
}

// With the 1 MiB chunk this gives 1048576 + 1048 + 65536 = 1115160 bytes.
std::size_t ZipDeflater::chunkOutputBound() {
    // deflateBound of one chunk, plus what deflate may hold back from the chunk before.
    return inputSize + inputSize / 1000 + 65536;
}

std::variant<ZipDeflater::Progress, ZipError> ZipDeflater::run(int source, const Sink& sink,
                                                               const std::stop_token& stop, const Pause& pause) {
    if (ended_) {
        return Progress::ended;
    }
    // Buffers live only while running, so a paused stream holds just zlib's state.
    const auto input = std::make_unique_for_overwrite<unsigned char[]>(inputSize);
    const auto output = std::make_unique_for_overwrite<unsigned char[]>(outputSize);
    z_stream& zlib = stream_->zlib;
    for (;;) {
        if (stop.stop_requested()) {
            return Cancelled{};
        }
        // Asked before the read, when the previous chunk has been consumed in full, so no input is
        // lost with the local buffers.
        if (pause && pause()) {
            return Progress::paused;
        }
        const ssize_t got = readRetrying(source, input.get(), inputSize);
        if (got < 0) {
            return ZipFault::source(FileFailureReason::unreadable());
        }
        const auto count = static_cast<std::size_t>(got);
        totals_.crc = static_cast<std::uint32_t>(crc32(totals_.crc, input.get(), static_cast<uInt>(count)));
        totals_.size += count;
        // A read of zero bytes is the end of the source and finishes the stream. An empty source
        // therefore still produces a short stream, larger than its data, and shrank() is false.
        const int flush = count > 0 ? Z_NO_FLUSH : Z_FINISH;
        zlib.next_in = input.get();
        zlib.avail_in = static_cast<uInt>(count);

        for (;;) {
            zlib.next_out = output.get();
            zlib.avail_out = static_cast<uInt>(outputSize);
            const int result = deflate(&zlib, flush);
            // Z_BUF_ERROR is no failure here: if the last call filled the output exactly and
            // nothing is left, the next one makes no progress, leaves the room untouched and ends
            // the loop below.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                return ZipFault::output(FileFailureReason::encodeFailed());
            }
            const std::size_t produced = outputSize - zlib.avail_out;
            if (produced > 0) {
                if (auto error = sink(output.get(), produced)) {
                    return *error;
                }
                totals_.compressedSize += produced;
            }
            if (totals_.size > zip_format::maximumOffset || totals_.compressedSize > zip_format::maximumOffset) {
                return ZipFault::source(tooLargeForZip);
            }
            if (result == Z_STREAM_END) {
                ended_ = true;
                return Progress::ended;
            }
            // A full buffer means deflate may hold more, so it is called again with fresh room
            // before the next read overwrites the input.
            if (zlib.avail_out != 0) {
                if (flush == Z_FINISH) {
                    // Room left yet no end: deflate cannot make progress.
                    return ZipFault::output(FileFailureReason::encodeFailed());
                }
                break;
            }
        }
    }
}

}  // namespace vandrel
