/*
 * Builds a TrueType font in memory, table by table, as big-endian byte strings, and embeds it in a
 * PDF as a two-level font whose glyphs are all empty. The constructor creates the PDF objects,
 * encode() then turns text into two-byte codes and gives each new character the next free code.
 * The lists codes_ and characters_ move in step: the character with code n is characters_[n - 1].
 * finish() writes both per-code maps from that list, so it must run after the last encode() that
 * meets a new character.
 */
#include "engines/pdf/invisible_text_font.h"

#include <array>
#include <cstdint>

namespace vandrel {
namespace {

constexpr const char* fontName = "/VandrelInvisibleText";

// Shifting, not copying memory, puts the high byte first on any host, as TrueType requires.
// Negative values arrive cast to unsigned: -200 is written as FF 38.
void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xff));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value >> 16));
    put16(out, static_cast<std::uint16_t>(value & 0xffff));
}

// Sums the table as big-endian 32-bit words, wrapping on overflow. Bytes past the end count as
// zero, so an unpadded table sums the same as its padded copy: the 6 bytes of hmtxTable() give
// 0x01F40000 + 0.
std::uint32_t tableChecksum(const std::string& table) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            word = (word << 8) | (i + j < table.size() ? static_cast<unsigned char>(table[i + j]) : 0u);
        }
        sum += word;
    }
    return sum;
}

// The adjustment field must stay at byte 8 of this table, because trueTypeProgram() patches it
// there by position. The short offsets declared here must match the 2-byte entries of locaTable().
std::string headTable() {
    std::string t;
    put32(t, 0x00010000);      // version
    put32(t, 0x00010000);      // font revision
    put32(t, 0);               // checksum adjustment, set once the font is whole
    put32(t, 0x5F0F3CF5);      // magic
    put16(t, 0x000B);          // flags: baseline at y=0, lsb at x=0, integer scaling
    put16(t, 1000);            // units per em
    put32(t, 0), put32(t, 0);  // created
    put32(t, 0), put32(t, 0);  // modified
    put16(t, 0), put16(t, static_cast<std::uint16_t>(-200)), put16(t, 500), put16(t, 800);  // bounding box
    put16(t, 0);                                                                            // mac style
    put16(t, 3);                                                                            // smallest readable size
    put16(t, 2);                                                                            // font direction hint
    put16(t, 0);                                                                            // short loca offsets
    put16(t, 0);                                                                            // glyph data format
    return t;
}

std::string hheaTable() {
    std::string t;
    put32(t, 0x00010000);
    put16(t, 800), put16(t, static_cast<std::uint16_t>(-200)), put16(t, 0);  // ascender, descender, line gap
    put16(t, 500);                                                           // advance width max
    put16(t, 0), put16(t, 0), put16(t, 500);                                 // min lsb, min rsb, x max extent
    put16(t, 1), put16(t, 0), put16(t, 0);                                   // caret slope rise, run, offset
    for (int i = 0; i < 4; ++i) put16(t, 0);                                 // reserved
    put16(t, 0);                                                             // metric data format
    put16(t, 1);                                                             // one long metric for all glyphs
    return t;
}

std::string maxpTable() {
    std::string t;
    put32(t, 0x00010000);
    put16(t, 2);  // glyphs
    const std::array<std::uint16_t, 13> limits{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::uint16_t value : limits) put16(t, value);
    return t;
}

// The table is 6 bytes: one 4-byte metric, as hheaTable() announces, then a bare bearing for the
// remaining glyph. Changing the glyph count in maxpTable() means changing this table and
// locaTable() too.
std::string hmtxTable() {
    std::string t;
    put16(t, 500), put16(t, 0);  // advance and lsb of glyph 0, shared by glyph 1
    put16(t, 0);                 // lsb of glyph 1
    return t;
}

// Short offsets take 2 bytes and there is one more than there are glyphs, so 3 * 2 = 6. Equal
// neighbouring offsets mean a glyph without data, which is why the glyf table can have no bytes at
// all.
std::string locaTable() { return std::string(6, '\0'); }  // both glyphs empty

// The subtable starts at 12, after a 4-byte header and one 8-byte record, and its 24 bytes are 14
// of header and 10 for the segment. No character is mapped: the PDF picks glyphs through
// /CIDToGIDMap instead.
std::string cmapTable() {
    std::string t;
    put16(t, 0), put16(t, 1);                                                   // version, one subtable
    put16(t, 3), put16(t, 1), put32(t, 12);                                     // Windows Unicode BMP
    put16(t, 4), put16(t, 24), put16(t, 0);                                     // format 4, length, language
    put16(t, 2), put16(t, 2), put16(t, 0), put16(t, 0);                         // one segment
    put16(t, 0xFFFF), put16(t, 0), put16(t, 0xFFFF), put16(t, 1), put16(t, 0);  // the closing segment only
    return t;
}

// Strings start at 18: a 6-byte header plus one 12-byte record. Lengths count bytes, not
// characters, so the 22 characters of the name are recorded as 44.
std::string nameTable() {
    const std::u16string family = u"Vandrel Invisible Text";
    std::string t;
    put16(t, 0), put16(t, 1), put16(t, 18);  // format, one record, strings offset
    put16(t, 3), put16(t, 1), put16(t, 0x409), put16(t, 1);
    put16(t, static_cast<std::uint16_t>(family.size() * 2)), put16(t, 0);
    for (char16_t c : family) put16(t, c);
    return t;
}

std::string postTable() {
    std::string t;
    put32(t, 0x00030000);  // no glyph names
    put32(t, 0);           // italic angle
    put16(t, static_cast<std::uint16_t>(-100)), put16(t, 50);
    put32(t, 0);  // not fixed pitch
    put32(t, 0), put32(t, 0), put32(t, 0), put32(t, 0);
    return t;
}

// Fills the digits from the right, so small values keep leading zeros: 0x1F gives "001F". Bits
// above the low 16 are dropped.
std::string hex4(unsigned value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out(4, '0');
    for (int i = 3; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digits[value & 0xf];
    return out;
}

// Characters past U+FFFF become a surrogate pair: U+1F600 leaves v = 0xF600, giving D83D and DE00.
std::string utf16Hex(char32_t c) {
    if (c >= 0x10000) {
        const char32_t v = c - 0x10000;
        return hex4(0xD800 + (v >> 10)) + hex4(0xDC00 + (v & 0x3FF));
    }
    return hex4(c);
}

}  // namespace

std::string InvisibleTextFont::trueTypeProgram() {
    // Tables in tag order, as the directory must list them.
    const std::array<std::pair<const char*, std::string>, 9> tables{{
        {"cmap", cmapTable()},
        {"glyf", std::string()},
        {"head", headTable()},
        {"hhea", hheaTable()},
        {"hmtx", hmtxTable()},
        {"loca", locaTable()},
        {"maxp", maxpTable()},
        {"name", nameTable()},
        {"post", postTable()},
    }};
    std::string font;
    put32(font, 0x00010000);
    put16(font, tables.size());
    // Search hints derived from the table count: 8 is the largest power of two not above 9, so 8 *
    // 16 = 128, its logarithm is 3, and 9 * 16 - 128 = 16 remains. The first two are fixed numbers
    // and hold only for 8 to 15 tables.
    put16(font, 128), put16(font, 3), put16(font, static_cast<std::uint16_t>(tables.size() * 16 - 128));
    std::uint32_t offset = static_cast<std::uint32_t>(12 + tables.size() * 16);
    std::size_t headOffset = 0;
    std::string body;
    for (const auto& [tag, data] : tables) {
        font.append(tag, 4);
        put32(font, tableChecksum(data));
        put32(font, offset);
        // The directory records the real length, while offsets advance by the padded one: head has
        // 54 bytes but takes up 56.
        put32(font, static_cast<std::uint32_t>(data.size()));
        if (std::string_view(tag) == "head") headOffset = offset;
        std::string padded = data;
        padded.resize((data.size() + 3) / 4 * 4, '\0');
        body += padded;
        offset += static_cast<std::uint32_t>(padded.size());
    }
    font += body;
    // Taken while the adjustment field is still zero; storing the difference makes the whole font
    // sum to 0xB1B0AFBA. The directory's checksum for head keeps the value computed with the zero
    // field.
    const std::uint32_t adjustment = 0xB1B0AFBAu - tableChecksum(font);
    for (int i = 0; i < 4; ++i) {
        font[headOffset + 8 + static_cast<std::size_t>(i)] = static_cast<char>((adjustment >> (24 - 8 * i)) & 0xff);
    }
    return font;
}

std::string InvisibleTextFont::toUnicodeCMap(const std::vector<char32_t>& characters) {
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar block holds at most 100 entries.
    for (std::size_t start = 0; start < characters.size(); start += 100) {
        // 250 characters give blocks of 100, 100 and 50; an empty list gives no block.
        const std::size_t end = std::min(characters.size(), start + 100);
        cmap += std::to_string(end - start) + " beginbfchar\n";
        for (std::size_t i = start; i < end; ++i) {
            cmap += "<" + hex4(static_cast<unsigned>(i + 1)) + "> <" + utf16Hex(characters[i]) + ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

InvisibleTextFont::InvisibleTextFont(QPDF& document) : document_(document) {
    QPDFObjectHandle program = document.newStream(trueTypeProgram());
    program.getDict().replaceKey("/Length1",
                                 QPDFObjectHandle::newInteger(static_cast<long long>(trueTypeProgram().size())));
    QPDFObjectHandle descriptor = document.makeIndirectObject(QPDFObjectHandle::parse(
        std::string("<< /Type /FontDescriptor /FontName ") + fontName +
        " /Flags 4 /FontBBox [0 -200 500 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"));
    descriptor.replaceKey("/FontFile2", program);
    // The default width of 500 thousandths is the same half em as `advance` and the font's own
    // metrics; the three must change together.
    descendant_ = document.makeIndirectObject(QPDFObjectHandle::parse(
        std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont ") + fontName +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>"));
    descendant_.replaceKey("/FontDescriptor", descriptor);
    font_ = document.makeIndirectObject(QPDFObjectHandle::parse(
        std::string("<< /Type /Font /Subtype /Type0 /BaseFont ") + fontName + " /Encoding /Identity-H >>"));
    font_.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({descendant_}));
}

std::string InvisibleTextFont::encode(std::u32string_view text) {
    std::string bytes;
    for (char32_t c : text) {
        auto found = codes_.find(c);
        if (found == codes_.end()) {
            // Surrogates and values past U+10FFFF have no UTF-16 form for the ToUnicode map, and a
            // code past 0xFFFF would not fit two bytes. A skipped character adds no bytes, so
            // width must be counted from the result, not the text. Characters already known are
            // still encoded when the font is full.
            if (characters_.size() >= 0xFFFF || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
            characters_.push_back(c);
            // The size after the push is the code, so 0 is never given out: "aba" in a new font
            // becomes 00 01 00 02 00 01.
            found = codes_.emplace(c, static_cast<unsigned>(characters_.size())).first;
        }
        bytes.push_back(static_cast<char>(found->second >> 8));
        bytes.push_back(static_cast<char>(found->second & 0xff));
    }
    return bytes;
}

void InvisibleTextFont::finish() {
    font_.replaceKey("/ToUnicode", document_.newStream(toUnicodeCMap(characters_)));
    // Every code draws glyph 1, an empty glyph of half an em.
    std::string toGlyph;
    // Entry 0 fills the place of the code never given out, so that code n reads the two bytes at
    // 2n; three characters make a map of 8 bytes.
    put16(toGlyph, 0);
    for (std::size_t i = 0; i < characters_.size(); ++i) put16(toGlyph, 1);
    descendant_.replaceKey("/CIDToGIDMap", document_.newStream(toGlyph));
}

}  // namespace vandrel
