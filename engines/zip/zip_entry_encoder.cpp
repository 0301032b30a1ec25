#include "engines/zip/zip_entry_encoder.h"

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

// The source's next chunk, counted into the totals' size and CRC: its length,
// 0 at the end, or nothing when the read failed. Interrupted reads are retried.
std::optional<std::size_t> readChunk(int source, unsigned char* buffer, ZipEntryEncoder::Totals& totals) {
    ssize_t got = 0;
    do {
        got = ::read(source, buffer, inputSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return std::nullopt;
    }
    const auto count = static_cast<std::size_t>(got);
    totals.crc = static_cast<std::uint32_t>(crc32(totals.crc, buffer, static_cast<uInt>(count)));
    totals.size += count;
    return count;
}

}  // namespace

struct ZipEntryEncoder::Deflate {
    z_stream zlib{};
    bool started = false;

    ~Deflate() {
        if (started) {
            deflateEnd(&zlib);
        }
    }
};

ZipEntryEncoder::ZipEntryEncoder() : deflate_(std::make_unique<Deflate>()) {}

ZipEntryEncoder::~ZipEntryEncoder() = default;

std::variant<std::unique_ptr<ZipEntryEncoder>, ZipFault> ZipEntryEncoder::start() {
    std::unique_ptr<ZipEntryEncoder> encoder(new ZipEntryEncoder());
    if (deflateInit2(&encoder->deflate_->zlib, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return ZipFault::output(FileFailureReason::encodeFailed());
    }
    encoder->deflate_->started = true;
    encoder->stream_.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    encoder->copy_.crc = encoder->stream_.crc;
    return encoder;
}

std::size_t ZipEntryEncoder::chunkOutputBound() {
    // deflateBound of one chunk, plus what deflate may hold back from the chunk before.
    return inputSize + inputSize / 1000 + 65536;
}

std::variant<ZipEntryEncoder::Progress, ZipError> ZipEntryEncoder::run(int source, const Sink& sink,
                                                                       const std::stop_token& stop,
                                                                       const Pause& pause) {
    if (phase_ == Phase::deflating) {
        auto progress = deflateChunks(source, sink, stop, pause);
        if (phase_ != Phase::storing) {
            return progress;
        }
    }
    if (phase_ == Phase::storing) {
        return copyChunks(source, sink, stop, pause);
    }
    return Progress::ended;
}

std::variant<ZipEntryEncoder::Progress, ZipError> ZipEntryEncoder::deflateChunks(int source, const Sink& sink,
                                                                                 const std::stop_token& stop,
                                                                                 const Pause& pause) {
    // Buffers live only while running, so a paused stream holds just zlib's state.
    const auto input = std::make_unique_for_overwrite<unsigned char[]>(inputSize);
    const auto output = std::make_unique_for_overwrite<unsigned char[]>(outputSize);
    z_stream& zlib = deflate_->zlib;
    for (;;) {
        if (stop.stop_requested()) {
            return Cancelled{};
        }
        if (pause && pause()) {
            return Progress::paused;
        }
        const auto count = readChunk(source, input.get(), stream_);
        if (!count) {
            return ZipFault::source(FileFailureReason::unreadable());
        }
        const int flush = *count > 0 ? Z_NO_FLUSH : Z_FINISH;
        zlib.next_in = input.get();
        zlib.avail_in = static_cast<uInt>(*count);

        for (;;) {
            zlib.next_out = output.get();
            zlib.avail_out = static_cast<uInt>(outputSize);
            const int result = ::deflate(&zlib, flush);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                return ZipFault::output(FileFailureReason::encodeFailed());
            }
            const std::size_t produced = outputSize - zlib.avail_out;
            if (produced > 0) {
                if (auto error = sink.bytes(output.get(), produced)) {
                    return *error;
                }
                stream_.compressedSize += produced;
            }
            if (stream_.size > zip_format::maximumOffset || stream_.compressedSize > zip_format::maximumOffset) {
                return ZipFault::source(tooLargeForZip);
            }
            if (result == Z_STREAM_END) {
                if (stream_.compressedSize < stream_.size) {
                    phase_ = Phase::ended;
                } else if (auto error = beginStoring(source, sink)) {
                    return *error;
                }
                return Progress::ended;
            }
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

std::optional<ZipError> ZipEntryEncoder::beginStoring(int source, const Sink& sink) {
    storing_ = true;
    deflate_.reset();
    if (sink.restart) {
        if (auto error = sink.restart()) {
            return error;
        }
    }
    if (::lseek(source, 0, SEEK_SET) != 0) {
        return ZipFault::source(FileFailureReason::unreadable());
    }
    phase_ = Phase::storing;
    return std::nullopt;
}

std::variant<ZipEntryEncoder::Progress, ZipError> ZipEntryEncoder::copyChunks(int source, const Sink& sink,
                                                                              const std::stop_token& stop,
                                                                              const Pause& pause) {
    const auto input = std::make_unique_for_overwrite<unsigned char[]>(inputSize);
    for (;;) {
        if (stop.stop_requested()) {
            return Cancelled{};
        }
        if (pause && pause()) {
            return Progress::paused;
        }
        const auto count = readChunk(source, input.get(), copy_);
        if (!count) {
            return ZipFault::source(FileFailureReason::unreadable());
        }
        if (*count == 0) {
            // The stored bytes must be the bytes the deflate pass saw: a
            // source rewritten between the two reads, even at the same
            // length, would leave an entry whose CRC does not match its data.
            if (copy_.size != stream_.size || copy_.crc != stream_.crc) {
                return ZipFault::source(FileFailureReason::unreadable());
            }
            copy_.compressedSize = copy_.size;
            phase_ = Phase::ended;
            return Progress::ended;
        }
        if (auto error = sink.bytes(input.get(), *count)) {
            return *error;
        }
        if (copy_.size > zip_format::maximumOffset) {
            return ZipFault::source(tooLargeForZip);
        }
    }
}

}  // namespace vandrel
