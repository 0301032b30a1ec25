/*
 * Reads BMP files from memory into 8-bit RGB or RGBA pixels, top row first. readLayout() checks
 * the headers and settles the compression, channel masks and palette position in a Layout, on
 * which all later steps rely. decode() then applies the caller's size limits, sets up a Canvas and
 * lets either the plain row reader or the run-length reader feed it palette indices or raw pixel
 * values. The Canvas turns these into colours and puts rows the right way up. Input that is
 * refused gives an empty optional.
 */
#include "engines/formats/bmp_decoder.h"

#include <array>
#include <bit>
#include <limits>

namespace vandrel::bmp {
namespace {

constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;

// BMP numbers are little-endian: bytes 34 12 read as 0x1234. Neither reader checks bounds, so
// callers must have made sure that the bytes are there.
std::uint32_t u16(std::span<const std::uint8_t> d, std::size_t at) { return d[at] | (std::uint32_t{d[at + 1]} << 8); }
std::uint32_t u32(std::span<const std::uint8_t> d, std::size_t at) { return u16(d, at) | (u16(d, at + 2) << 16); }

struct Layout {
    Header header;
    std::uint32_t compression = BI_RGB;
    std::uint32_t pixelOffset = 0;
    std::size_t paletteOffset = 0;
    unsigned paletteEntrySize = 4;
    std::size_t paletteCount = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
};

std::optional<Layout> readLayout(std::span<const std::uint8_t> file) {
    // 26 bytes are the 14-byte file header and the smallest info header of 12, enough for every
    // read up to the size check below.
    if (file.size() < 26 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
    Layout layout;
    layout.pixelOffset = u32(file, 10);
    const std::uint32_t infoSize = u32(file, 14);
    // The info header must lie wholly inside the file. For a header of 40 bytes or more this puts
    // at least 54 bytes in the file, which covers the fixed fields read below.
    if (infoSize < 12 || infoSize > file.size() - 14) return std::nullopt;
    std::int64_t height = 0;
    if (infoSize == 12) {  // OS/2 core header: 16-bit sizes, 3-byte palette entries
        layout.header.width = u16(file, 18);
        height = u16(file, 20);
        layout.header.bitsPerPixel = u16(file, 24);
        layout.paletteEntrySize = 3;
    } else {
        if (infoSize < 40) return std::nullopt;
        layout.header.width = static_cast<std::int32_t>(u32(file, 18));
        // The sign matters: a negative height marks a picture stored top row first.
        height = static_cast<std::int32_t>(u32(file, 22));
        layout.header.bitsPerPixel = u16(file, 28);
        layout.compression = u32(file, 30);
        layout.paletteCount = u32(file, 46);
        if (layout.compression == BI_BITFIELDS || layout.compression == BI_ALPHABITFIELDS) {
            // The masks follow a 40-byte header, or sit inside a larger one.
            const std::size_t count = layout.compression == BI_ALPHABITFIELDS || infoSize >= 56 ? 4 : 3;
            if (file.size() < 54 + 4 * count) return std::nullopt;
            for (std::size_t i = 0; i < count; ++i) layout.masks[i] = u32(file, 54 + 4 * i);
        }
    }
    layout.paletteOffset = 14 + infoSize;
    if (infoSize == 40 && layout.compression == BI_BITFIELDS) layout.paletteOffset += 12;
    if (infoSize == 40 && layout.compression == BI_ALPHABITFIELDS) layout.paletteOffset += 16;
    if (height == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    layout.header.topDown = height < 0;
    layout.header.height = height < 0 ? -height : height;
    if (layout.header.width <= 0 || layout.header.height <= 0) return std::nullopt;

    const unsigned bits = layout.header.bitsPerPixel;
    switch (layout.compression) {
        case BI_RGB:
            if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
            // Without masks in the file, 16-bit pixels have five bits for each colour and an
            // unused top bit.
            if (bits == 16) layout.masks = {0x7C00, 0x03E0, 0x001F, 0};
            // Stored bytes run blue, green, red, so red is the high byte once they are read as a
            // little-endian number. The fourth byte of a 32-bit pixel is ignored, and the picture
            // counts as opaque.
            if (bits == 24 || bits == 32) layout.masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
            break;
        case BI_RLE8:
            if (bits != 8 || layout.header.topDown) return std::nullopt;
            break;
        case BI_RLE4:
            if (bits != 4 || layout.header.topDown) return std::nullopt;
            break;
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS:
            if (bits != 16 && bits != 32) return std::nullopt;
            break;
        default: return std::nullopt;  // embedded JPEG or PNG, and anything unknown
    }
    if (bits <= 8) {
        const std::size_t maxEntries = std::size_t{1} << bits;
        // A count of 0 stands for the full table, 16 entries at 4 bits; a count above that is cut
        // to it.
        if (layout.paletteCount == 0 || layout.paletteCount > maxEntries) layout.paletteCount = maxEntries;
    } else {
        layout.paletteCount = 0;
    }
    layout.header.hasAlpha = bits >= 16 && layout.masks[3] != 0;
    return layout;
}

// Scales a masked channel value to 8 bits.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    // Returning early also avoids a shift by 32, which is undefined: countr_zero gives 32 for a
    // zero mask.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask >> shift);
    const std::uint32_t value = (pixel & mask) >> shift;
    const std::uint32_t max = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    // Adding half of max rounds to nearest: 16 out of 31 gives (4080 + 15) / 31 = 132. The product
    // is taken in 64 bits because a wide mask's value times 255 can exceed 32.
    return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + max / 2) / max);
}

// Keeps a reference to the Layout, which must therefore outlive the Canvas.
class Canvas {
public:
    Canvas(const Layout& layout, std::span<const std::uint8_t> file) : layout_(layout), file_(file) {
        picture_.width = layout.header.width;
        picture_.height = layout.header.height;
        picture_.channels = layout.header.hasAlpha ? 4 : 3;
        // The zero fill is what leaves pixels black when run-length data skips them.
        picture_.pixels.assign(static_cast<std::size_t>(picture_.width * picture_.height) * picture_.channels, 0);
    }

    // Writes palette entry `index` at column x of stored row `row` (bottom first unless top-down).
    void putIndex(std::int64_t row, std::int64_t x, std::uint32_t index) {
        std::uint8_t rgb[3] = {0, 0, 0};
        if (index < layout_.paletteCount) {
            const std::size_t at = layout_.paletteOffset + index * layout_.paletteEntrySize;
            // Entries are stored blue, green, red; any fourth byte is skipped by the entry size.
            // An index past the palette, or an entry past the end of the file, is drawn black.
            if (at + 3 <= file_.size()) rgb[0] = file_[at + 2], rgb[1] = file_[at + 1], rgb[2] = file_[at];
        }
        putRGBA(row, x, rgb[0], rgb[1], rgb[2], 255);
    }

    void putPixel(std::int64_t row, std::int64_t x, std::uint32_t value) {
        const auto& m = layout_.masks;
        putRGBA(row, x, channel(value, m[0]), channel(value, m[1]), channel(value, m[2]),
                m[3] ? channel(value, m[3]) : 255);
    }

    Picture take() { return std::move(picture_); }

private:
    void putRGBA(std::int64_t row, std::int64_t x, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        // The run-length reader relies on this check: its runs and jumps may pass the right edge
        // or the last row, and such pixels are dropped.
        if (x < 0 || x >= picture_.width || row < 0 || row >= picture_.height) return;
        // In a bottom-up picture 10 rows high, stored row 0 becomes row 9.
        const std::int64_t y = layout_.header.topDown ? row : picture_.height - 1 - row;
        const std::size_t at = static_cast<std::size_t>((y * picture_.width + x) * picture_.channels);
        picture_.pixels[at] = r;
        picture_.pixels[at + 1] = g;
        picture_.pixels[at + 2] = b;
        if (picture_.channels == 4) picture_.pixels[at + 3] = a;
    }

    const Layout& layout_;
    std::span<const std::uint8_t> file_;
    Picture picture_;
};

bool decodeRows(const Layout& layout, std::span<const std::uint8_t> data, Canvas& canvas) {
    const auto& header = layout.header;
    const std::uint64_t rowBits = static_cast<std::uint64_t>(header.width) * header.bitsPerPixel;
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, which take 4 units
    // or 16 bytes.
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    // Data too short for all rows is refused as a whole, which also keeps every subspan below
    // within bounds.
    if (stride * static_cast<std::uint64_t>(header.height) > data.size()) return false;
    for (std::int64_t row = 0; row < header.height; ++row) {
        const auto line = data.subspan(static_cast<std::size_t>(stride * static_cast<std::uint64_t>(row)),
                                       static_cast<std::size_t>(stride));
        for (std::int64_t x = 0; x < header.width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            switch (header.bitsPerPixel) {
                // The leftmost pixel sits in the highest bit, and at 4 bits in the high half of
                // the byte.
                case 1: canvas.putIndex(row, x, (line[ux / 8] >> (7 - ux % 8)) & 1); break;
                case 4: canvas.putIndex(row, x, (line[ux / 2] >> (ux % 2 ? 0 : 4)) & 0xF); break;
                case 8: canvas.putIndex(row, x, line[ux]); break;
                case 16: canvas.putPixel(row, x, u16(line, ux * 2)); break;
                case 24:
                    canvas.putPixel(row, x, line[ux * 3] | (line[ux * 3 + 1] << 8) | (line[ux * 3 + 2] << 16));
                    break;
                case 32: canvas.putPixel(row, x, u32(line, ux * 4)); break;
            }
        }
    }
    return true;
}

// Run-length data; pixels the runs never reach stay black.
bool decodeRunLength(const Layout& layout, std::span<const std::uint8_t> data, Canvas& canvas) {
    const bool four = layout.compression == BI_RLE4;
    std::int64_t row = 0, x = 0;
    std::size_t pos = 0;
    auto put = [&](std::uint32_t index) { canvas.putIndex(row, x++, index); };
    // Commands come in byte pairs. Data that ends without an end-of-bitmap mark still counts as
    // decoded, with what was drawn so far.
    while (pos + 1 < data.size()) {
        const std::uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // At 4 bits the two halves of the value alternate: count 5 with value 0x1B draws 1, B,
            // 1, B, 1.
            for (unsigned i = 0; i < count; ++i) put(four ? (i % 2 ? value & 0xF : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            ++row;
            x = 0;
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            if (pos + 1 >= data.size()) return false;
            // The jump is relative to the current position, and x is not reset as it is at an end
            // of line.
            x += data[pos];
            row += data[pos + 1];
            pos += 2;
        } else {  // absolute run, padded to 16 bits
            // Five 4-bit pixels take (5 + 1) / 2 = 3 bytes, and the position then moves on by 4 to
            // stay even.
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            if (bytes > data.size() - pos) return false;
            for (unsigned i = 0; i < value; ++i) {
                put(four ? (i % 2 ? data[pos + i / 2] & 0xF : data[pos + i / 2] >> 4) : data[pos + i]);
            }
            pos += bytes + (bytes % 2);
        }
        // The row never goes back, so nothing after this point could be drawn.
        if (row >= layout.header.height) return true;
    }
    return true;
}

}  // namespace

std::optional<Header> readHeader(std::span<const std::uint8_t> file) {
    const auto layout = readLayout(file);
    if (!layout) return std::nullopt;
    return layout->header;
}

std::optional<Picture> decode(std::span<const std::uint8_t> file, std::int64_t maxSide, std::int64_t maxArea) {
    const auto layout = readLayout(file);
    if (!layout) return std::nullopt;
    const auto& header = layout->header;
    // Checked before the Canvas reserves memory for the pixels. Neither side exceeds 31 bits, so
    // the product fits in 64.
    if (header.width > maxSide || header.height > maxSide || header.width * header.height > maxArea)
        return std::nullopt;
    if (layout->pixelOffset >= file.size()) return std::nullopt;
    const auto data = file.subspan(layout->pixelOffset);
    // The Canvas gets the whole file because palette offsets count from its start, while the
    // readers get only the bytes from pixelOffset on.
    Canvas canvas(*layout, file);
    const bool rle = layout->compression == BI_RLE8 || layout->compression == BI_RLE4;
    if (!(rle ? decodeRunLength(*layout, data, canvas) : decodeRows(*layout, data, canvas))) return std::nullopt;
    return canvas.take();
}

}  // namespace vandrel::bmp
