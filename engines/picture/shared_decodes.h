#pragma once

#include <vips/vips8>

#include <sys/stat.h>

#include <compare>
#include <cstdint>
#include <functional>

namespace vandrel {

// Which stored bytes a decode reads and how: the file (by device, inode,
// size and change times, so a file rewritten or replaced is another file),
// the loader, and the loader's setting (a shrink-on-load factor, a scale).
struct DecodeKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    int loader = 0;
    double setting = 0;

    static DecodeKey of(const struct stat& status, int loader, double setting);
    friend auto operator<=>(const DecodeKey&, const DecodeKey&) = default;
};

// Decodes of the same key that overlap in time are made once: a thumbnail
// drawn while the file's render decodes it (or the other way round) waits for
// that decode instead of decoding the file a second time. Only decodes under
// way are shared; nothing is kept once one ends, so memory is what the
// callers hold anyway.
//
// `decode` runs on the calling thread when no decode of the key is under way;
// otherwise the call waits for the one that is, and gets its picture or its
// exception. Each caller gets a picture of its own (sharing the pixels), so
// setting its metadata never touches another caller's.
vips::VImage decodeShared(const DecodeKey& key, const std::function<vips::VImage()>& decode);

}  // namespace vandrel
