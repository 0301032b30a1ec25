/*
 * Builds tiny HEIF files byte by byte and checks that their metadata items can be read, replaced
 * and removed. The put functions write big-endian numbers, box() and itemInfo() wrap payloads in
 * sized boxes, and heif() joins those into a file whose iloc offsets point into its mdat box. The
 * test then rewrites such files and reads the result back, or expects no result at all.
 */
#include "engines/formats/isobmff_boxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vandrel::isobmff {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the high byte first and drops everything above the low 16 bits: 0x1234 becomes 0x12,
// 0x34.
void put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

void putText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

Bytes box(const std::string& type, const Bytes& payload, bool full = false) {
    Bytes out;
    // The size counts the whole box: four bytes of size, four of type, four more of version and
    // flags in a full box, then the payload. A full box with a two-byte payload is 14 long.
    put32(out, static_cast<std::uint32_t>(8 + (full ? 4 : 0) + payload.size()));
    putText(out, type);
    if (full) put32(out, 0);  // version 0, no flags
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes itemInfo(std::uint16_t id, const std::string& type) {
    Bytes payload;
    put16(payload, id);
    put16(payload, 0);
    putText(payload, type);
    payload.push_back(0);  // empty name
    Bytes out;
    // The 12 bytes are size, type and version word. With a nine-byte payload (id, protection
    // index, four-letter type, name terminator) the box is 21 long. box() can't be used here
    // because it writes version 0.
    put32(out, static_cast<std::uint32_t>(12 + payload.size()));
    putText(out, "infe");
    put32(out, 0x02000000);  // version 2
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

struct Item {
    std::uint16_t id;
    std::string type;
    Bytes data;
};

// A small HEIF file: ftyp, a meta box describing the items and one mdat
// holding their data in order.
Bytes heif(const std::vector<Item>& items) {
    Bytes hdlr;
    put32(hdlr, 0);
    putText(hdlr, "pict");
    // Twelve reserved bytes and the terminator of an empty name.
    hdlr.insert(hdlr.end(), 13, 0);
    Bytes pitm;
    // The first item becomes the primary one, so the list must not be empty.
    put16(pitm, items.front().id);
    Bytes iinf;
    put16(iinf, static_cast<std::uint32_t>(items.size()));
    for (const Item& item : items) {
        const Bytes info = itemInfo(item.id, item.type);
        iinf.insert(iinf.end(), info.begin(), info.end());
    }
    Bytes ftyp;
    putText(ftyp, "heic");
    put32(ftyp, 0);
    putText(ftyp, "mif1heic");
    const Bytes ftypBox = box("ftyp", ftyp);

    // The offsets depend on the meta box's size, which they do not change.
    const auto buildMeta = [&](std::uint32_t mdatData) {
        Bytes iloc;
        iloc.push_back(0x44);  // 4-byte offsets and lengths
        iloc.push_back(0x00);
        put16(iloc, static_cast<std::uint32_t>(items.size()));
        // Offsets count from the start of the file. If the first item has four bytes at offset
        // 200, the second starts at 204.
        std::uint32_t offset = mdatData;
        for (const Item& item : items) {
            put16(iloc, item.id);
            put16(iloc, 0);  // this file
            put16(iloc, 1);  // one extent
            put32(iloc, offset);
            put32(iloc, static_cast<std::uint32_t>(item.data.size()));
            offset += static_cast<std::uint32_t>(item.data.size());
        }
        Bytes meta;
        for (const Bytes& child :
             {box("hdlr", hdlr, true), box("pitm", pitm, true), box("iinf", iinf, true), box("iloc", iloc, true)}) {
            meta.insert(meta.end(), child.begin(), child.end());
        }
        return box("meta", meta, true);
    };
    const Bytes sizing = buildMeta(0);
    // The first pass only measures the meta box. The 8 is the mdat header, which stands between
    // the meta box and the first data byte.
    const Bytes meta = buildMeta(static_cast<std::uint32_t>(ftypBox.size() + sizing.size() + 8));
    Bytes data;
    // The order must match the loop that fills iloc, or the offsets would point at other items'
    // data.
    for (const Item& item : items) data.insert(data.end(), item.data.begin(), item.data.end());
    Bytes out = ftypBox;
    out.insert(out.end(), meta.begin(), meta.end());
    const Bytes mdat = box("mdat", data);
    out.insert(out.end(), mdat.begin(), mdat.end());
    return out;
}

// Both payloads are 12 bytes long but differ in content, so a comparison shows which one was read
// back.
const Bytes exifPayload = {0, 0, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
const Bytes otherExif = {0, 0, 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};

TEST(IsobmffBoxes, ARewriteCarriesExactlyThePayloadsItWasGivenOrFails) {
    const Bytes withExif = heif({{1, "hvc1", {1, 2, 3, 4}}, {2, "Exif", exifPayload}});
    const Bytes withoutExif = heif({{1, "hvc1", {1, 2, 3, 4}}});
    ASSERT_TRUE(readMetadataItems(withExif));
    EXPECT_EQ(readMetadataItems(withExif)->exif, exifPayload);

    MetadataItems replacement;
    replacement.exif = otherExif;
    const auto replaced = replaceMetadataItems(withExif, replacement);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(readMetadataItems(*replaced)->exif, otherExif);

    // An absent payload means removal: the old Exif item must not survive the rewrite.
    const auto removed = replaceMetadataItems(withExif, MetadataItems{});
    ASSERT_TRUE(removed);
    EXPECT_EQ(readMetadataItems(*removed)->exif, std::nullopt);

    // No Exif item to carry the payload: no rewrite, rather than one without it.
    EXPECT_EQ(replaceMetadataItems(withoutExif, replacement), std::nullopt);
    MetadataItems xmp;
    xmp.xmp = Bytes{'<', 'x', '/', '>'};
    // The file has an Exif item but none for XMP, and the one can't stand in for the other.
    EXPECT_EQ(replaceMetadataItems(withExif, xmp), std::nullopt);
    // With nothing to carry and nothing to remove, the rewrite still succeeds.
    EXPECT_TRUE(replaceMetadataItems(withoutExif, MetadataItems{}));
}

}  // namespace
}  // namespace vandrel::isobmff
