/*
 * Holds new stream bytes, laid end to end in one unnamed file or else in memory, and feeds them to
 * qpdf when the document is written. put files each stream under one of two maps, an extent in the
 * file or the bytes themselves, and provideStreamData looks in the same two, memory first.
 */
#include "engines/pdf/pdf_stream_spool.h"

#include <qpdf/Pipeline.hh>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace vandrel {
namespace {

bool writeAll(int fd, std::string_view data, std::uint64_t offset) {
    while (!data.empty()) {
        const ssize_t written = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

}  // namespace

PDFStreamSpool::PDFStreamSpool(const std::filesystem::path& folder)
    : fd_(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)) {}

PDFStreamSpool::~PDFStreamSpool() {
    if (fd_ >= 0) ::close(fd_);
}

void PDFStreamSpool::put(QPDFObjGen stream, std::string_view data) {
    // Both old entries go first. If a stream kept in memory were put again and reached the file,
    // the stale bytes would otherwise still win in provideStreamData.
    spooled_.erase(stream);
    kept_.erase(stream);
    if (fd_ >= 0 && writeAll(fd_, data, end_)) {
        spooled_[stream] = {end_, data.size()};
        // The end moves only after a complete write, so the next put overwrites whatever a failed
        // one left behind.
        end_ += data.size();
        return;
    }
    kept_[stream] = std::string(data);
}

void PDFStreamSpool::provideStreamData(QPDFObjGen const& stream, Pipeline* pipeline) {
    if (const auto kept = kept_.find(stream); kept != kept_.end()) {
        pipeline->write(reinterpret_cast<const unsigned char*>(kept->second.data()), kept->second.size());
        pipeline->finish();
        return;
    }
    const auto spooled = spooled_.find(stream);
    if (spooled == spooled_.end()) throw std::logic_error("no spooled data for this stream");
    std::array<unsigned char, 65536> buffer{};
    std::uint64_t offset = spooled->second.offset;
    std::uint64_t left = spooled->second.length;
    // A read may return less than asked, so the loop goes by what arrived: 150000 bytes take at
    // least three reads, of 65536, 65536 and 18928.
    while (left > 0) {
        const std::size_t wanted = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
        const ssize_t got = ::pread(fd_, buffer.data(), wanted, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Writing the document fails rather than storing a short stream.
        if (got <= 0) throw std::runtime_error("spooled stream data could not be read back");
        pipeline->write(buffer.data(), static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
        left -= static_cast<std::uint64_t>(got);
    }
    pipeline->finish();
}

}  // namespace vandrel
