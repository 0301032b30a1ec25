/*
 * Decides what a file is by comparing its leading bytes with known signatures, through one
 * bounds-checked prefix test that the other checks share. pictureContainer is the main path: it
 * trims the input, then tries signatures in a fixed order and returns the first match, leaving
 * ISOBMFF brands, camera raw and SVG text to helpers. The animated PNG and PDF tests stand apart
 * from that path. Nothing is stored between calls.
 */
#include "engines/formats/format_sniffing.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace vandrel::sniff {
namespace {

// A string_view built from a plain literal ends at the first NUL, so magics that contain zero
// bytes have to be passed with an explicit length.
bool startsWith(std::span<const std::uint8_t> data, std::string_view magic, std::size_t at = 0) {
    return data.size() >= at + magic.size() && std::memcmp(data.data() + at, magic.data(), magic.size()) == 0;
}

bool isSpace(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

std::string_view textOf(std::span<const std::uint8_t> head, std::size_t limit) {
    return {reinterpret_cast<const char*>(head.data()), std::min(head.size(), limit)};
}

}  // namespace

// The major brand sits at byte 8 and the compatible brands start at 16, after the minor version. A
// declared box size of 24 yields two compatible brands, at 16 and 20; a size past the given bytes
// is cut to what is there.
std::optional<PictureContainer> isobmffBrand(std::span<const std::uint8_t> head) {
    if (!startsWith(head, "ftyp", 4) || head.size() < 16) return std::nullopt;
    const std::size_t boxSize = std::min<std::size_t>(head.size(), (std::size_t{head[0]} << 24) |
                                                                       (std::size_t{head[1]} << 16) |
                                                                       (std::size_t{head[2]} << 8) | head[3]);
    std::vector<std::string_view> brands{{reinterpret_cast<const char*>(head.data()) + 8, 4}};
    for (std::size_t at = 16; at + 4 <= boxSize; at += 4) {
        brands.emplace_back(reinterpret_cast<const char*>(head.data()) + at, 4);
    }
    auto has = [&](std::string_view brand) { return std::find(brands.begin(), brands.end(), brand) != brands.end(); };
    if (brands.front() == "crx ") return PictureContainer::cameraRaw;
    // The major brand decides first, so an AVIF file that also lists a HEVC brand stays AVIF.
    // Further down, the general mif1 and msf1 brands count as HEIC once no AVIF brand was found.
    if (brands.front() == "avif" || brands.front() == "avis") return PictureContainer::avif;
    for (auto brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs"}) {
        if (has(brand)) return PictureContainer::heic;
    }
    if (has("avif") || has("avis")) return PictureContainer::avif;
    if (has("mif1") || has("msf1")) return PictureContainer::heic;
    return std::nullopt;
}

bool isTiff(std::span<const std::uint8_t> head) {
    return startsWith(head, std::string_view("II*\0", 4)) || startsWith(head, std::string_view("MM\0*", 4));
}

bool hasCameraRawMagic(std::span<const std::uint8_t> head) {
    return startsWith(head, "FUJIFILMCCD-RAW") || startsWith(head, "IIRO") || startsWith(head, "IIRS") ||
           startsWith(head, "MMOR") || startsWith(head, std::string_view("IIU\0", 4)) ||
           (isTiff(head) && startsWith(head, "CR", 8));
}

bool looksLikeSVG(std::span<const std::uint8_t> head) {
    std::string_view text = textOf(head, 1024);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    // An XML prolog alone proves nothing, so `<svg` must also turn up within the same 1024 bytes.
    return (text.starts_with("<svg") || text.starts_with("<?xml") || text.starts_with("<!DOCTYPE svg")) &&
           text.find("<svg") != std::string_view::npos;
}

std::optional<std::uint32_t> pngAnimationFrames(std::span<const std::uint8_t> png) {
    constexpr std::size_t signatureSize = 8;
    constexpr std::size_t chunkOverhead = 12;  // length, type and CRC
    if (!startsWith(png, "\x89PNG\r\n\x1A\n")) return std::nullopt;
    const auto bigEndian = [&](std::size_t at) {
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
               png[at + 3];
    };
    // `at` stays at or below png.size(), so the subtraction cannot wrap: the signature test
    // guarantees the first 8 bytes and the length check below guards each step. After an IHDR of
    // 13 bytes, `at` goes from 8 to 8 + 12 + 13 = 33.
    for (std::size_t at = signatureSize; png.size() - at >= chunkOverhead;) {
        const std::uint32_t length = bigEndian(at);
        if (startsWith(png, "IDAT", at + 4)) return std::nullopt;
        if (startsWith(png, "acTL", at + 4)) {
            if (length < 8 || png.size() - at < chunkOverhead + 8) return std::nullopt;
            return bigEndian(at + 8);
        }
        if (length > png.size() - at - chunkOverhead) return std::nullopt;
        at += chunkOverhead + length;
    }
    return std::nullopt;
}

bool hasPDFMarker(std::span<const std::uint8_t> head) {
    return textOf(head, pdfMarkerWindow).find("%PDF-") != std::string_view::npos;
}

std::optional<PictureContainer> pictureContainer(std::span<const std::uint8_t> head) {
    using C = PictureContainer;
    head = head.first(std::min(head.size(), pictureHeadSize));
    if (startsWith(head, "\xFF\xD8\xFF")) return C::jpeg;
    if (startsWith(head, "\x89PNG\r\n\x1A\n")) return C::png;
    if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) return C::gif;
    if (startsWith(head, "RIFF") && startsWith(head, "WEBP", 8)) return C::webp;
    if (startsWith(head, "BM")) return C::bmp;
    if (auto brand = isobmffBrand(head)) return brand;
    // Has to run before isTiff, because a file with "CR" at byte 8 passes the TIFF test too.
    if (hasCameraRawMagic(head)) return C::cameraRaw;
    if (isTiff(head)) return C::tiff;  // camera raw among them is told apart with libraw
    if (startsWith(head, "\xFF\x0A") || startsWith(head, std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12))) {
        return C::jpegXL;
    }
    if (startsWith(head, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) || startsWith(head, "\xFF\x4F\xFF\x51")) {
        return C::jpeg2000;
    }
    // The white space after the second character keeps ordinary text from passing: "P6\n" matches,
    // "P65" does not.
    if (head.size() >= 3 && head[0] == 'P' &&
        std::string_view("123456fF").find(char(head[1])) != std::string_view::npos && isSpace(head[2])) {
        return C::pnm;
    }
    if (startsWith(head, "#?RADIANCE") || startsWith(head, "#?RGBE")) return C::radiance;
    if (startsWith(head, "\x76\x2F\x31\x01")) return C::openEXR;
    if (looksLikeSVG(head)) return C::svg;
    return std::nullopt;
}

}  // namespace vandrel::sniff
