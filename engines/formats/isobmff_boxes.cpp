/*
 * Reads the Exif and XMP items out of an ISOBMFF picture and rewrites the file with those items
 * replaced or removed. Both paths parse the meta box into a MetaBox whose views point into the
 * caller's bytes, so those bytes must outlive it. Reading walks the top-level headers piecewise,
 * then fetches the meta box and the wanted items. Rewriting plans what happens to the metadata
 * items, rebuilds iinf, iref and iloc, gathers the data into one new mdat, patches the offsets
 * once the size of meta is fixed, and reads the result back before giving it out.
 */
#include "engines/formats/isobmff_boxes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <string_view>

namespace vandrel::isobmff {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs four characters the way Reader::read(4) returns them, so "ftyp" is 0x66747970. The casts
// through uint8_t keep a negative char from spreading its sign into the higher bits.
constexpr std::uint32_t fourCC(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// Bounds-checked big-endian reading over one span; every read fails softly.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }

    // The first failed read makes the reader fail for good: later reads give 0 and remaining()
    // gives 0. That lets callers read a group of fields and test ok() once at the end. Reading 0
    // bytes returns 0 without moving, which parseItemLocations uses for fields whose declared
    // width is 0.
    std::uint64_t read(unsigned bytes) {
        if (!ok_ || bytes > 8 || remaining() < bytes) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) value = (value << 8) | data_[pos_++];
        return value;
    }

    // The terminator must lie within the span; text that runs to the end without one fails the
    // reader. The position moves past the NUL.
    std::string cString() {
        if (!ok_) return {};
        const auto* start = data_.data() + pos_;
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(start, 0, remaining()));
        if (nul == nullptr) {
            ok_ = false;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(nul - start));
        pos_ += text.size() + 1;
        return text;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

struct Box {
    std::uint32_t type = 0;
    std::size_t offset = 0;      // within the span it was read from
    std::size_t size = 0;        // whole box
    std::size_t headerSize = 0;  // size, type, largesize, extended type
};

// The box whose header starts `header`, at `offset` with `room` bytes left in
// its parent (a size of 0 takes them all); nothing when it does not fit.
std::optional<Box> readBoxHeader(std::span<const std::uint8_t> header, std::size_t offset, std::uint64_t room) {
    Reader reader(header);
    std::uint64_t size = reader.read(4);
    const auto type = static_cast<std::uint32_t>(reader.read(4));
    // Size 1 announces a 64-bit size after the type. The extended type of a uuid box takes 16 more
    // bytes, read in two halves because read() takes at most 8 at a time.
    if (size == 1) size = reader.read(8);
    else if (size == 0) size = room;
    if (type == fourCC("uuid")) reader.read(8), reader.read(8);
    // The size includes the header, so it is at least 8 here and walkers move forward with each
    // box. A declared size of 5 is refused, as the header alone has taken 8 bytes.
    if (!reader.ok() || size < reader.position() || size > room) return std::nullopt;
    return Box{type, offset, static_cast<std::size_t>(size), reader.position()};
}

// Splits a run of boxes; nothing when a box does not fit its parent.
std::optional<std::vector<Box>> readBoxes(std::span<const std::uint8_t> data) {
    std::vector<Box> boxes;
    std::size_t pos = 0;
    // The boxes must cover the span exactly: fewer than 8 stray bytes at the end are too short for
    // a header and fail the whole run. An empty span gives an empty list.
    while (pos < data.size()) {
        const auto box = readBoxHeader(data.subspan(pos), pos, data.size() - pos);
        if (!box) return std::nullopt;
        boxes.push_back(*box);
        pos += box->size;
    }
    return boxes;
}

// `data` must be the very span the box was read from, as offsets count from its start.
// readBoxHeader has checked the size against that span, so there is no further bounds test here.
std::span<const std::uint8_t> payloadOf(std::span<const std::uint8_t> data, const Box& box) {
    return data.subspan(box.offset + box.headerSize, box.size - box.headerSize);
}

struct ItemInfo {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::string contentType;
    Box box;  // the infe box, within the iinf payload
};

struct Extent {
    std::uint64_t offset = 0;  // base offset already added
    std::uint64_t length = 0;
};

struct ItemLocation {
    std::uint32_t id = 0;
    unsigned constructionMethod = 0;
    unsigned dataReferenceIndex = 0;
    std::vector<Extent> extents;
};

struct Reference {
    std::uint32_t type = 0;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

struct MetaBox {
    std::uint32_t versionAndFlags = 0;
    std::vector<Box> children;  // within the meta payload
    // Starts after the version and flags, the base the offsets in `children` count from. This and
    // `idat` are views, not copies.
    std::span<const std::uint8_t> payload;
    std::uint8_t iinfVersion = 0;
    std::vector<ItemInfo> items;
    std::uint8_t ilocVersion = 0;
    std::vector<ItemLocation> locations;
    std::uint8_t irefVersion = 0;
    std::vector<Reference> references;
    std::optional<std::span<const std::uint8_t>> idat;
};

bool parseItemInfo(std::span<const std::uint8_t> payload, MetaBox& meta) {
    Reader header(payload);
    const auto versionAndFlags = header.read(4);
    meta.iinfVersion = static_cast<std::uint8_t>(versionAndFlags >> 24);
    const std::uint64_t count = header.read(meta.iinfVersion == 0 ? 2 : 4);
    if (!header.ok()) return false;
    const auto entries = payload.subspan(header.position());
    const auto boxes = readBoxes(entries);
    if (!boxes || boxes->size() != count) return false;
    for (const Box& box : *boxes) {
        if (box.type != fourCC("infe")) return false;
        Reader reader(payloadOf(entries, box));
        const auto version = reader.read(4) >> 24;
        ItemInfo item;
        item.box = box;
        if (version < 2) {
            // Old entries carry no item type; nothing of ours lives in them.
            item.id = static_cast<std::uint32_t>(reader.read(2));
        } else {
            item.id = static_cast<std::uint32_t>(reader.read(version == 2 ? 2 : 4));
            reader.read(2);  // protection index
            item.type = static_cast<std::uint32_t>(reader.read(4));
            reader.cString();  // item name
            if (item.type == fourCC("mime")) item.contentType = reader.cString();
        }
        if (!reader.ok()) return false;
        meta.items.push_back(std::move(item));
    }
    return true;
}

bool parseItemLocations(std::span<const std::uint8_t> payload, MetaBox& meta) {
    Reader reader(payload);
    meta.ilocVersion = static_cast<std::uint8_t>(reader.read(4) >> 24);
    if (meta.ilocVersion > 2) return false;
    const auto sizes = reader.read(2);
    // Four widths are packed in 16 bits, one per nibble: 0x4480 means 4-byte offsets, 4-byte
    // lengths, an 8-byte base offset and no index. In version 0 the low nibble is ignored.
    const unsigned offsetSize = (sizes >> 12) & 0xF;
    const unsigned lengthSize = (sizes >> 8) & 0xF;
    const unsigned baseOffsetSize = (sizes >> 4) & 0xF;
    const unsigned indexSize = meta.ilocVersion >= 1 ? sizes & 0xF : 0;
    for (unsigned size : {offsetSize, lengthSize, baseOffsetSize, indexSize}) {
        if (size != 0 && size != 4 && size != 8) return false;
    }
    const std::uint64_t count = reader.read(meta.ilocVersion < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && reader.ok(); ++i) {
        ItemLocation location;
        location.id = static_cast<std::uint32_t>(reader.read(meta.ilocVersion < 2 ? 2 : 4));
        if (meta.ilocVersion >= 1) location.constructionMethod = reader.read(2) & 0xF;
        location.dataReferenceIndex = static_cast<unsigned>(reader.read(2));
        const std::uint64_t base = reader.read(baseOffsetSize);
        const std::uint64_t extentCount = reader.read(2);
        // Each extent takes at least one byte less than is left, so a lying count stops early.
        if (extentCount > reader.remaining()) return false;
        for (std::uint64_t e = 0; e < extentCount && reader.ok(); ++e) {
            if (reader.read(indexSize) != 0) return false;  // data in other files or by index: not ours to move
            const std::uint64_t offset = reader.read(offsetSize);
            const std::uint64_t length = reader.read(lengthSize);
            // Folding the base into the extent leaves one offset to handle later; the test
            // beforehand keeps the sum from wrapping around 64 bits.
            if (offset > std::numeric_limits<std::uint64_t>::max() - base) return false;
            location.extents.push_back({base + offset, length});
        }
        meta.locations.push_back(std::move(location));
    }
    return reader.ok();
}

bool parseReferences(std::span<const std::uint8_t> payload, MetaBox& meta) {
    Reader header(payload);
    meta.irefVersion = static_cast<std::uint8_t>(header.read(4) >> 24);
    if (!header.ok()) return false;
    const unsigned idSize = meta.irefVersion == 0 ? 2 : 4;
    const auto entries = payload.subspan(header.position());
    const auto boxes = readBoxes(entries);
    if (!boxes) return false;
    for (const Box& box : *boxes) {
        Reader reader(payloadOf(entries, box));
        Reference reference;
        reference.type = box.type;
        reference.from = static_cast<std::uint32_t>(reader.read(idSize));
        const std::uint64_t count = reader.read(2);
        for (std::uint64_t i = 0; i < count && reader.ok(); ++i) {
            reference.to.push_back(static_cast<std::uint32_t>(reader.read(idSize)));
        }
        if (!reader.ok()) return false;
        meta.references.push_back(std::move(reference));
    }
    return true;
}

std::optional<MetaBox> parseMeta(std::span<const std::uint8_t> payload) {
    MetaBox meta;
    Reader reader(payload);
    meta.versionAndFlags = static_cast<std::uint32_t>(reader.read(4));
    if (!reader.ok()) return std::nullopt;
    meta.payload = payload.subspan(4);
    auto children = readBoxes(meta.payload);
    if (!children) return std::nullopt;
    meta.children = *children;
    // A second iinf, iloc, iref or idat makes the parse fail, since it would be unclear which one
    // counts. iinf and iloc are required, and keptItemInfo relies on finding iinf; iref and idat
    // may be absent.
    bool sawInfo = false, sawLocations = false, sawReferences = false;
    for (const Box& box : meta.children) {
        const auto content = payloadOf(meta.payload, box);
        bool parsed = true;
        if (box.type == fourCC("iinf")) {
            parsed = !sawInfo && parseItemInfo(content, meta);
            sawInfo = true;
        } else if (box.type == fourCC("iloc")) {
            parsed = !sawLocations && parseItemLocations(content, meta);
            sawLocations = true;
        } else if (box.type == fourCC("iref")) {
            parsed = !sawReferences && parseReferences(content, meta);
            sawReferences = true;
        } else if (box.type == fourCC("idat")) {
            parsed = !meta.idat;
            meta.idat = content;
        }
        if (!parsed) return std::nullopt;
    }
    if (!sawInfo || !sawLocations) return std::nullopt;
    return meta;
}

// `ftyp` and `meta` point into `boxes`. Moving the struct keeps them valid because the vector
// hands over its storage, but a copy would still point into the original.
struct TopLevel {
    std::vector<Box> boxes;
    const Box* ftyp = nullptr;
    const Box* meta = nullptr;
};

std::optional<TopLevel> parseTopLevel(std::span<const std::uint8_t> file) {
    TopLevel top;
    auto boxes = readBoxes(file);
    if (!boxes || boxes->empty() || boxes->front().type != fourCC("ftyp")) return std::nullopt;
    top.boxes = std::move(*boxes);
    top.ftyp = &top.boxes.front();
    for (const Box& box : top.boxes) {
        if (box.type == fourCC("meta")) {
            if (top.meta != nullptr) return std::nullopt;
            top.meta = &box;
        }
    }
    if (top.meta == nullptr) return std::nullopt;
    return top;
}

bool isExif(const ItemInfo& item) { return item.type == fourCC("Exif"); }
bool isXmp(const ItemInfo& item) { return item.type == fourCC("mime") && item.contentType == "application/rdf+xml"; }

const ItemLocation* locationOf(const MetaBox& meta, std::uint32_t id) {
    for (const auto& location : meta.locations) {
        if (location.id == id) return &location;
    }
    return nullptr;
}

// Whether every extent of an item lies within its source of `sourceSize` bytes.
bool extentsFit(const ItemLocation& location, std::uint64_t sourceSize) {
    // Comparing the length with what is left after the offset avoids an addition that could wrap.
    // With 100 bytes, offset 90 and length 20 fail because 20 exceeds 10. An item without extents
    // passes and counts as empty.
    return std::all_of(location.extents.begin(), location.extents.end(), [sourceSize](const Extent& extent) {
        // A length of 0 means "to the end of the file", which no writer of ours needs to honour.
        return extent.length != 0 && extent.offset <= sourceSize && extent.length <= sourceSize - extent.offset;
    });
}

// Where the item's bytes lie: the file (construction 0) or the idat box (1).
std::optional<std::span<const std::uint8_t>> dataSource(std::span<const std::uint8_t> file, const MetaBox& meta,
                                                        const ItemLocation& location) {
    if (location.dataReferenceIndex != 0) return std::nullopt;
    std::span<const std::uint8_t> source;
    if (location.constructionMethod == 0) source = file;
    else if (location.constructionMethod == 1 && meta.idat) source = *meta.idat;
    else return std::nullopt;
    if (!extentsFit(location, source.size())) return std::nullopt;
    return source;
}

// An item's bytes, from idat or read from the file, up to maxMetadataItemBytes.
std::optional<Bytes> itemData(std::uint64_t fileSize, const ReadAt& read, const MetaBox& meta,
                              const ItemLocation& location) {
    if (location.dataReferenceIndex != 0 || location.constructionMethod > 1) return std::nullopt;
    if (location.constructionMethod == 1 && !meta.idat) return std::nullopt;
    const std::uint64_t sourceSize = location.constructionMethod == 1 ? meta.idat->size() : fileSize;
    if (!extentsFit(location, sourceSize)) return std::nullopt;
    // The sum is capped before memory is reserved or data read, so declared lengths cannot force
    // an allocation beyond the cap.
    std::uint64_t total = 0;
    for (const Extent& extent : location.extents) {
        total += extent.length;
        if (total > maxMetadataItemBytes) return std::nullopt;
    }
    Bytes data;
    data.reserve(static_cast<std::size_t>(total));
    for (const Extent& extent : location.extents) {
        if (location.constructionMethod == 1) {
            const auto piece = meta.idat->subspan(static_cast<std::size_t>(extent.offset),
                                                  static_cast<std::size_t>(extent.length));
            data.insert(data.end(), piece.begin(), piece.end());
            continue;
        }
        const auto piece = read(extent.offset, static_cast<std::size_t>(extent.length));
        if (!piece) return std::nullopt;
        data.insert(data.end(), piece->begin(), piece->end());
    }
    return data;
}

// Walks the top-level box headers of a file read piecewise: the file starts
// with ftyp and has one meta box, which this gives.
std::optional<Box> findMetaBox(std::uint64_t fileSize, const ReadAt& read) {
    std::optional<Box> meta;
    std::uint64_t pos = 0;
    // The walk goes on to the end of the file after meta is found, so a second meta box or a box
    // that does not fit is still noticed. At most 32 bytes are read per box, and maxTopLevelBoxes
    // bounds the number of reads for a file made of tiny boxes.
    for (std::size_t count = 0; pos < fileSize; ++count) {
        if (count == maxTopLevelBoxes) return std::nullopt;
        // size, type, largesize and a uuid box's extended type
        const auto header = read(pos, static_cast<std::size_t>(std::min<std::uint64_t>(32, fileSize - pos)));
        if (!header) return std::nullopt;
        const auto box = readBoxHeader(*header, pos, fileSize - pos);
        if (!box) return std::nullopt;
        if (count == 0 && box->type != fourCC("ftyp")) return std::nullopt;
        if (box->type == fourCC("meta")) {
            if (meta) return std::nullopt;
            meta = box;
        }
        pos += box->size;
    }
    return meta;
}

// Writes the low `bytes` bytes, highest first: put(out, 0x4400, 2) appends 44 00. Higher bits are
// dropped silently, so callers have to check the range themselves.
void put(Bytes& out, std::uint64_t value, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Writes the 8-byte header form with a 32-bit size. replaceMetadataItems bounds the whole output
// to 32 bits before it uses the result, which covers the boxes nested in meta as well.
void putBox(Bytes& out, std::uint32_t type, const Bytes& payload) {
    put(out, 8 + payload.size(), 4);
    put(out, type, 4);
    out.insert(out.end(), payload.begin(), payload.end());
}

void putSpan(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Which metadata item takes which new payload, and which go.
struct ItemPlan {
    // A reference, so the caller's MetadataItems must outlive the plan.
    const MetadataItems& replacement;
    // planItems sets this and `xmpId` only when the matching replacement is present, which
    // newPayload relies on when it dereferences the optional.
    std::optional<std::uint32_t> exifId;
    std::optional<std::uint32_t> xmpId;
    std::set<std::uint32_t> removed;

    const Bytes* newPayload(std::uint32_t id) const {
        if (exifId && id == *exifId) return &*replacement.exif;
        if (xmpId && id == *xmpId) return &*replacement.xmp;
        return nullptr;
    }
    bool isRemoved(std::uint32_t id) const { return removed.count(id) != 0; }
};

// The rewrite puts out ftyp, meta and a fresh mdat and nothing else. free and skip are padding and
// may go, but another box, such as moov, would be lost, so a file that has one is refused.
bool holdsOnlyKnownBoxes(const TopLevel& top) {
    return std::all_of(top.boxes.begin(), top.boxes.end(), [](const Box& box) {
        return box.type == fourCC("ftyp") || box.type == fourCC("meta") || box.type == fourCC("mdat") ||
               box.type == fourCC("free") || box.type == fourCC("skip");
    });
}

std::optional<ItemPlan> planItems(const MetaBox& meta, const MetadataItems& replacement) {
    ItemPlan plan{replacement, std::nullopt, std::nullopt, {}};
    // The first item of each kind takes the new payload and further ones are removed; without a
    // payload for that kind they are removed too. With Exif items 5 and 7, a given exif goes to 5
    // and 7 is dropped; with none given, both are dropped.
    for (const ItemInfo& item : meta.items) {
        if (isExif(item)) {
            if (replacement.exif && !plan.exifId) plan.exifId = item.id;
            else plan.removed.insert(item.id);
        } else if (isXmp(item)) {
            if (replacement.xmp && !plan.xmpId) plan.xmpId = item.id;
            else plan.removed.insert(item.id);
        }
    }
    // A payload with no item to carry it would be dropped: that is no rewrite.
    if ((replacement.exif && !plan.exifId) || (replacement.xmp && !plan.xmpId)) return std::nullopt;
    return plan;
}

// Every item's data must be movable: in this file, or in idat for items that stay as they are.
bool everyItemMovable(std::span<const std::uint8_t> file, const MetaBox& meta, const ItemPlan& plan) {
    for (const ItemLocation& location : meta.locations) {
        if (location.dataReferenceIndex != 0 || location.constructionMethod > 1) return false;
        const bool metadataItem = plan.isRemoved(location.id) || plan.newPayload(location.id);
        // New payloads go to mdat while newLocations repeats the item's construction method, so a
        // replaced item must use method 0. idat is copied whole, so the bytes of a removed item
        // would stay in the file if they lay there.
        if (location.constructionMethod == 1 && metadataItem) return false;
        if (location.constructionMethod == 1 && !meta.idat) return false;
        // Kept items have their extents checked here, since newLocations copies them from the file
        // without another bounds test. The old extents of replaced or removed items are not read,
        // so they are not checked.
        if (!metadataItem && !dataSource(file, meta, location)) return false;
    }
    return true;
}

// The iinf payload without the removed items.
std::optional<Bytes> keptItemInfo(const MetaBox& meta, const ItemPlan& plan) {
    Bytes iinf;
    put(iinf, std::uint32_t{meta.iinfVersion} << 24, 4);
    std::size_t keptItems = 0;
    for (const ItemInfo& item : meta.items) keptItems += plan.isRemoved(item.id) ? 0 : 1;
    if (meta.iinfVersion == 0 && keptItems > 0xFFFF) return std::nullopt;
    put(iinf, keptItems, meta.iinfVersion == 0 ? 2 : 4);
    // parseMeta refuses a meta box without iinf, so the search finds one and can be dereferenced
    // at once.
    const Box& iinfBox = *std::find_if(meta.children.begin(), meta.children.end(),
                                       [](const Box& box) { return box.type == fourCC("iinf"); });
    const auto iinfPayload = payloadOf(meta.payload, iinfBox);
    // Four bytes of version and flags plus a count of 2 or 4 bytes: the part parseItemInfo
    // skipped, from whose end the item box offsets count. Entries are copied byte for byte, so
    // names and fields that were not parsed survive.
    const std::size_t entriesStart = meta.iinfVersion == 0 ? 6 : 8;
    for (const ItemInfo& item : meta.items) {
        if (plan.isRemoved(item.id)) continue;
        putSpan(iinf, iinfPayload.subspan(entriesStart + item.box.offset, item.box.size));
    }
    return iinf;
}

// The iref payload without references from or to the removed items.
Bytes keptReferences(const MetaBox& meta, const ItemPlan& plan) {
    Bytes iref;
    put(iref, std::uint32_t{meta.irefVersion} << 24, 4);
    const unsigned idSize = meta.irefVersion == 0 ? 2 : 4;
    for (const Reference& reference : meta.references) {
        // A reference from a removed item goes entirely, such as one from Exif item 5 to image 1.
        // If item 1 points to 2 and 5, it keeps 2; a reference left with no target is dropped.
        if (plan.isRemoved(reference.from)) continue;
        std::vector<std::uint32_t> to;
        for (auto id : reference.to) {
            if (!plan.isRemoved(id)) to.push_back(id);
        }
        if (to.empty()) continue;
        Bytes entry;
        put(entry, reference.from, idSize);
        put(entry, to.size(), 2);
        for (auto id : to) put(entry, id, idSize);
        putBox(iref, reference.type, entry);
    }
    return iref;
}

// The new iloc and the mdat payload it points into. iloc has 4-byte offsets
// and lengths, no base offset and no index; the offsets are filled in once
// the size of meta is known.
struct NewLocations {
    struct Placed {
        std::size_t offsetField;   // where in iloc the extent's offset goes
        std::uint64_t dataOffset;  // within the new mdat payload, or within idat
        bool inIdat;
    };
    Bytes iloc;
    Bytes mdatPayload;
    std::vector<Placed> placed;
};

std::optional<NewLocations> newLocations(std::span<const std::uint8_t> file, const MetaBox& meta,
                                         const ItemPlan& plan) {
    const unsigned version = meta.ilocVersion;
    NewLocations made;
    Bytes& iloc = made.iloc;
    put(iloc, std::uint32_t{version} << 24, 4);
    put(iloc, 0x4400, 2);
    std::size_t keptLocations = 0;
    for (const ItemLocation& location : meta.locations) keptLocations += plan.isRemoved(location.id) ? 0 : 1;
    put(iloc, keptLocations, version < 2 ? 2 : 4);
    // Data is gathered in iloc order, so unreferenced bytes of the old mdat are left behind, and
    // an extent shared by two kept items is copied for both.
    for (const ItemLocation& location : meta.locations) {
        if (plan.isRemoved(location.id)) continue;
        put(iloc, location.id, version < 2 ? 2 : 4);
        if (version >= 1) put(iloc, location.constructionMethod, 2);
        put(iloc, 0, 2);  // data reference index: this file
        if (const Bytes* payload = plan.newPayload(location.id)) {
            put(iloc, 1, 2);
            // Both positions are noted before more is appended: iloc.size() is where the four
            // placeholder bytes will start, and mdatPayload.size() is where the payload will. If
            // 100 bytes are already gathered, the new payload has dataOffset 100. The placeholder
            // gives iloc its final size before the offsets are known.
            made.placed.push_back({iloc.size(), made.mdatPayload.size(), false});
            put(iloc, 0, 4);
            put(iloc, payload->size(), 4);
            made.mdatPayload.insert(made.mdatPayload.end(), payload->begin(), payload->end());
            continue;
        }
        put(iloc, location.extents.size(), 2);
        for (const Extent& extent : location.extents) {
            if (extent.length > 0xFFFFFFFFu) return std::nullopt;
            const bool inIdat = location.constructionMethod == 1;
            // idat is copied unchanged, so extents inside it keep their offsets; extents from the
            // file get their place in the new mdat.
            made.placed.push_back({iloc.size(), inIdat ? extent.offset : made.mdatPayload.size(), inIdat});
            put(iloc, 0, 4);
            put(iloc, extent.length, 4);
            if (!inIdat) {
                const auto begin = file.begin() + static_cast<std::ptrdiff_t>(extent.offset);
                made.mdatPayload.insert(made.mdatPayload.end(), begin,
                                        begin + static_cast<std::ptrdiff_t>(extent.length));
            }
        }
    }
    return made;
}

// The meta payload with the new iinf, iref and iloc in place of the old ones;
// `ilocStart` is where the iloc payload begins in it.
Bytes newMetaPayload(const MetaBox& meta, const Bytes& iinf, const Bytes& iref, const Bytes& iloc,
                     std::size_t& ilocStart) {
    Bytes metaPayload;
    put(metaPayload, meta.versionAndFlags, 4);
    // Children keep their order. Those that are not rebuilt are copied with their headers, and an
    // iref is written just where the old meta had one.
    for (const Box& child : meta.children) {
        if (child.type == fourCC("iinf")) {
            putBox(metaPayload, child.type, iinf);
        } else if (child.type == fourCC("iref")) {
            putBox(metaPayload, child.type, iref);
        } else if (child.type == fourCC("iloc")) {
            // putBox writes an 8-byte header first, so the payload starts 8 bytes past the current
            // end. After the 4 bytes of version and flags and a 33-byte child, iloc's header is at
            // 37 and ilocStart is 45.
            ilocStart = metaPayload.size() + 8;
            putBox(metaPayload, child.type, iloc);
        } else {
            putSpan(metaPayload, meta.payload.subspan(child.offset, child.size));
        }
    }
    return metaPayload;
}
}  // namespace

std::optional<MetadataItems> readMetadataItems(std::span<const std::uint8_t> file) {
    // Wraps the bytes in a reading function so both overloads share one parser. The offset is
    // tested first, which keeps the subtraction from wrapping.
    return readMetadataItems(file.size(), [file](std::uint64_t offset, std::size_t size) -> std::optional<Bytes> {
        if (offset > file.size() || size > file.size() - offset) return std::nullopt;
        const auto piece = file.subspan(static_cast<std::size_t>(offset), size);
        return Bytes(piece.begin(), piece.end());
    });
}

std::optional<MetadataItems> readMetadataItems(std::uint64_t fileSize, const ReadAt& read) {
    const auto where = findMetaBox(fileSize, read);
    if (!where || where->size > maxMetaBoxBytes) return std::nullopt;
    const auto metaBox = read(where->offset, static_cast<std::size_t>(where->size));
    if (!metaBox) return std::nullopt;
    // Parsed again from its own bytes, the box must come out as exactly one. Box offsets now count
    // from this buffer, while extents of construction method 0 still count from the start of the
    // file and go through `read`.
    const auto boxes = readBoxes(*metaBox);
    if (!boxes || boxes->size() != 1) return std::nullopt;
    const auto meta = parseMeta(payloadOf(*metaBox, boxes->front()));
    if (!meta) return std::nullopt;
    MetadataItems found;
    for (const ItemInfo& item : meta->items) {
        if (!isExif(item) && !isXmp(item)) continue;
        // The first item of each kind whose data can be read fills the slot. An item with no
        // location or unreadable data leaves it empty, so a later one may still fill it, and the
        // call itself does not fail.
        auto& slot = isExif(item) ? found.exif : found.xmp;
        if (slot) continue;
        if (const auto* location = locationOf(*meta, item.id)) slot = itemData(fileSize, read, *meta, *location);
    }
    return found;
}

std::optional<std::vector<std::uint8_t>> replaceMetadataItems(std::span<const std::uint8_t> file,
                                                              const MetadataItems& replacement) {
    const auto top = parseTopLevel(file);
    if (!top || !holdsOnlyKnownBoxes(*top)) return std::nullopt;
    const auto meta = parseMeta(payloadOf(file, *top->meta));
    if (!meta) return std::nullopt;
    const auto plan = planItems(*meta, replacement);
    if (!plan || !everyItemMovable(file, *meta, *plan)) return std::nullopt;

    const auto iinf = keptItemInfo(*meta, *plan);
    if (!iinf) return std::nullopt;
    const Bytes iref = keptReferences(*meta, *plan);
    auto locations = newLocations(file, *meta, *plan);
    if (!locations) return std::nullopt;
    std::size_t ilocStart = 0;
    Bytes metaPayload = newMetaPayload(*meta, *iinf, iref, locations->iloc, ilocStart);

    // The extents' offsets, now that the size of meta is known.
    const auto ftyp = file.subspan(top->ftyp->offset, top->ftyp->size);
    // The file position of the first mdat payload byte: ftyp, the meta header and payload, then
    // the mdat header. With an ftyp of 24 bytes and a meta payload of 400 it is 24 + 8 + 400 + 8 =
    // 440.
    const std::uint64_t mdatStart = ftyp.size() + 8 + metaPayload.size() + 8;
    if (mdatStart + locations->mdatPayload.size() > 0xFFFFFFFFu) return std::nullopt;
    for (const NewLocations::Placed& place : locations->placed) {
        // idat offsets stay relative to idat; the others become file positions. With mdatStart 440
        // and dataOffset 100, the field receives 540.
        const std::uint64_t offset = place.inIdat ? place.dataOffset : mdatStart + place.dataOffset;
        if (offset > 0xFFFFFFFFu) return std::nullopt;
        // Overwrites the four placeholder bytes, highest byte first. The size of meta does not
        // change, so mdatStart stays right while the offsets are filled in.
        for (unsigned i = 0; i < 4; ++i) {
            metaPayload[ilocStart + place.offsetField + i] = static_cast<std::uint8_t>(offset >> (8 * (3 - i)));
        }
    }

    Bytes out;
    out.reserve(mdatStart + locations->mdatPayload.size());
    putSpan(out, ftyp);
    putBox(out, fourCC("meta"), metaPayload);
    putBox(out, fourCC("mdat"), locations->mdatPayload);
    // Success means the file carries exactly what was asked.
    const auto written = readMetadataItems(out);
    // Comparing the optionals also proves removal: a kind with no replacement must read back as
    // absent. An empty payload is refused here, because its extent has length 0 and
    // readMetadataItems reports such an item as absent; one larger than maxMetadataItemBytes fails
    // the same way.
    if (!written || written->exif != replacement.exif || written->xmp != replacement.xmp) return std::nullopt;
    return out;
}

}  // namespace vandrel::isobmff
