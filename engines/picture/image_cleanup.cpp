/*
 * Strips location or other metadata from JPEG and HEIC bytes without touching the compressed
 * pixels, and prepares the EXIF, XMP and IPTC blocks a redrawn picture carries. strip cleans a
 * copy of the source's metadata, or keeps just its orientation, encodes it, hands the blocks to
 * the JPEG or HEIF rewriter and then has verifyStrip reopen the result. metadataForRedraw shares
 * the cleaning and encoding but stops at the blocks, which attachMetadata can put on a libvips
 * image. In strip and metadataForRedraw a failure becomes an empty result, which strip's caller
 * takes as a cue to redraw.
 */
#include "engines/picture/image_cleanup.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "engines/formats/isobmff_boxes.h"
#include "engines/formats/jpeg_segments.h"

namespace vandrel::ImageCleanUp {
namespace {

// Whole files are read into memory for a rewrite; beyond this the redraw is cheaper anyway.
constexpr std::size_t maxStripInput = std::size_t{1} << 30;

constexpr std::array<std::string_view, 5> iptcLocationFields{"City", "ProvinceState", "CountryName", "SubLocation",
                                                             "CountryCode"};

// GPSTag sits in the main image directory and points to the GPS directory, so it has to go along
// with the entries it leads to.
bool isLocation(const Exiv2::Exifdatum& datum) {
    return dictionaryOf(datum) == MetadataDictionary::gps || datum.key() == "Exif.Image.GPSTag";
}

bool isLocation(const Exiv2::Iptcdatum& datum) {
    if (datum.groupName() != "Application2") return false;
    return std::find(iptcLocationFields.begin(), iptcLocationFields.end(), datum.tagName()) != iptcLocationFields.end();
}

bool isLocation(const Exiv2::Xmpdatum& datum) { return isLocationPath(mergedPath(datum)); }

// erase hands back the iterator after the removed entry, so the loop steps forward by itself just
// when it keeps one; advancing after an erase would skip an entry.
template <typename Data, typename Predicate>
void eraseIf(Data& data, Predicate predicate) {
    for (auto it = data.begin(); it != data.end();) {
        it = predicate(*it) ? data.erase(it) : std::next(it);
    }
}

// Works on a copy, since the source metadata belongs to the opened picture and verifyStrip later
// reads the removed values from it.
PictureMetadata cleaned(const PictureMetadata& source, bool removeLocation, bool redrawn) {
    PictureMetadata metadata = source;
    if (removeLocation) {
        eraseIf(metadata.exif, [](const Exiv2::Exifdatum& datum) { return isLocation(datum); });
        eraseIf(metadata.iptc, [](const Exiv2::Iptcdatum& datum) { return isLocation(datum); });
        eraseIf(metadata.xmp, [](const Exiv2::Xmpdatum& datum) { return isLocation(datum); });
    }
    if (redrawn) {
        // Thumbnail, pixel size and main-directory tags that belong to no dictionary describe the
        // old pixels; carried over, they would contradict the new ones.
        eraseIf(metadata.exif, [](const Exiv2::Exifdatum& datum) {
            const std::string group = datum.groupName();
            const std::string tag = datum.tagName();
            return group == "Thumbnail" || (group == "Image" && dictionaryOf(datum) == MetadataDictionary::none) ||
                   (group == "Photo" && (tag == "PixelXDimension" || tag == "PixelYDimension"));
        });
        eraseIf(metadata.xmp, [](const Exiv2::Xmpdatum& datum) {
            return datum.key() == "Xmp.exif.PixelXDimension" || datum.key() == "Xmp.exif.PixelYDimension";
        });
        // findKey changes a tag that exists and adds none, where indexing by key would create it.
        // A picture tagged 6 was turned upright when drawn, so leaving the 6 would make viewers
        // turn it a second time.
        const auto orientation = metadata.exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != metadata.exif.end()) *orientation = static_cast<std::uint16_t>(1);
        const auto xmpOrientation = metadata.xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (xmpOrientation != metadata.xmp.end()) *xmpOrientation = "1";
    }
    return metadata;
}

std::optional<std::vector<std::uint8_t>> encodeExif(const Exiv2::ExifData& exif) {
    if (exif.empty()) return std::nullopt;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    if (blob.empty()) return std::nullopt;
    return std::vector<std::uint8_t>(blob.begin(), blob.end());
}

std::optional<std::string> encodeXmp(const Exiv2::XmpData& xmp) {
    if (xmp.empty()) return std::nullopt;
    std::string packet;
    // Throwing, rather than returning nothing, keeps a failed encoding apart from a picture
    // without XMP. strip and metadataForRedraw both catch it and give up the whole set of blocks.
    if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) != 0 || packet.empty()) {
        throw std::runtime_error("xmp");
    }
    return packet;
}

std::optional<std::vector<std::uint8_t>> encodeIptc(const Exiv2::IptcData& iptc) {
    if (iptc.empty()) return std::nullopt;
    // A null source of length 0 makes Exiv2 build a new image-resource block holding just this
    // IPTC data.
    const Exiv2::DataBuf block = Exiv2::Photoshop::setIptcIrb(nullptr, 0, iptc);
    if (block.size_ <= 0) return std::nullopt;
    return std::vector<std::uint8_t>(block.pData_, block.pData_ + block.size_);
}

RedrawMetadata encode(const PictureMetadata& metadata) {
    return {encodeExif(metadata.exif), encodeXmp(metadata.xmp), encodeIptc(metadata.iptc)};
}

// What stays after removeAll: the orientation, when the picture needs one.
RedrawMetadata orientationOnly(int orientation) {
    RedrawMetadata blocks;
    // 1 means upright, which is also what a reader assumes without the tag, so no block is needed.
    // For 6 the result is an EXIF block with that single tag.
    if (orientation == 1) return blocks;
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(orientation);
    blocks.exif = encodeExif(exif);
    return blocks;
}

std::optional<std::vector<std::uint8_t>> rewriteJpeg(std::span<const std::uint8_t> file, const RedrawMetadata& blocks) {
    jpeg::MetadataBlocks segments;
    segments.exif = blocks.exif;
    if (blocks.xmp) segments.xmp = std::vector<std::uint8_t>(blocks.xmp->begin(), blocks.xmp->end());
    segments.iptc = blocks.iptc;
    return jpeg::rewriteMetadata(file, segments);
}

std::optional<std::vector<std::uint8_t>> rewriteHeif(std::span<const std::uint8_t> file, const RedrawMetadata& blocks) {
    isobmff::MetadataItems items;
    if (blocks.exif) {
        // The item starts with the offset of the TIFF header past the "Exif\0\0" signature.
        std::vector<std::uint8_t> payload{0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0};
        payload.insert(payload.end(), blocks.exif->begin(), blocks.exif->end());
        items.exif = std::move(payload);
    }
    if (blocks.xmp) items.xmp = std::vector<std::uint8_t>(blocks.xmp->begin(), blocks.xmp->end());
    return isobmff::replaceMetadataItems(file, items);
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: "Malmö" is 6
// bytes but 5 characters.
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void collect(std::set<std::string>& texts, const Exiv2::Value& value) {
    for (auto& text : textsOf(value)) {
        // Short texts could turn up by chance in compressed pixel data and make verifyStrip refuse
        // a good file. With the limit, a five-letter city is not searched for and a six-letter one
        // is.
        if (characterCount(text) > 5) texts.insert(std::move(text));
    }
}

bool contains(const std::vector<std::uint8_t>& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

}  // namespace

// Refuses whatever needs new pixels. A step the file already satisfies, such as flatten on a
// picture without transparency or convertToSRGB on an sRGB one, does not stand in the way.
bool canStripLosslessly(const Recipe& recipe, const FileFacts& facts, const OpenedImage& image,
                        FileFormat outputFormat) {
    if (facts.format != outputFormat || (outputFormat != FileFormat::jpeg && outputFormat != FileFormat::heic)) {
        return false;
    }
    if (image.frames() != 1) return false;
    if (recipe.resize || recipe.rotation != Recipe::Rotation::none) return false;
    // Both formats are lossy, so a quality asks for a re-encode.
    if (recipe.quality) return false;
    if (image.colorModel() != "RGB" && image.colorModel() != "Gray") return false;
    const auto& steps = recipe.cleanUp;
    if (!steps.count(Recipe::CleanUp::removeLocation) && !steps.count(Recipe::CleanUp::removeMetadata)) return false;
    if (steps.count(Recipe::CleanUp::flatten) && facts.hasTransparency) return false;
    if (steps.count(Recipe::CleanUp::convertToSRGB) && !facts.isSRGB) return false;
    return true;
}

std::optional<std::vector<std::uint8_t>> strip(const OpenedImage& image, Policy policy) {
    if (policy == Policy::keep) return std::nullopt;
    if (image.format() != FileFormat::jpeg && image.format() != FileFormat::heic) return std::nullopt;
    try {
        const auto file = image.readBytes(maxStripInput);
        if (!file) return std::nullopt;
        // The stored pixels stay as they are, so removeAll must put back the orientation that
        // turns them upright. For removeLocation, redrawn is false because dimensions, thumbnail
        // and layout tags still describe these pixels.
        const RedrawMetadata blocks = policy == Policy::removeAll ? orientationOnly(image.orientation())
                                                                  : encode(cleaned(image.metadata(), true, false));
        auto stripped = image.format() == FileFormat::jpeg ? rewriteJpeg(*file, blocks) : rewriteHeif(*file, blocks);
        if (!stripped || stripped->empty() || !verifyStrip(*stripped, image, policy)) return std::nullopt;
        return stripped;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<RedrawMetadata> metadataForRedraw(const OpenedImage& image, bool removeLocation, bool redrawn) {
    const auto& source = image.metadata();
    if (source.exif.empty() && source.iptc.empty() && source.xmp.empty()) return std::nullopt;
    try {
        return encode(cleaned(source, removeLocation, redrawn));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

vips::VImage attachMetadata(const vips::VImage& picture, const RedrawMetadata* metadata) {
    // The copy has a header of its own, so the caller's image keeps its metadata; libvips shares
    // the pixels between them.
    vips::VImage out = picture.copy();
    // The list of names is a separate copy, so fields can be removed while walking it; each name
    // is read before g_strfreev releases them.
    gchar** fields = vips_image_get_fields(out.get_image());
    for (gchar** field = fields; *field != nullptr; ++field) {
        const std::string_view name(*field);
        // libvips rebuilds the EXIF block from its "exif-ifd..." fields when saving.
        if (name.starts_with("exif-") || name == VIPS_META_XMP_NAME || name == VIPS_META_IPTC_NAME ||
            name == VIPS_META_ORIENTATION || name.starts_with("png-comment-")) {
            out.remove(*field);
        }
    }
    g_strfreev(fields);
    if (metadata == nullptr) return out;
    auto setBlob = [&](const char* name, std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> body) {
        std::vector<std::uint8_t> blob(prefix.begin(), prefix.end());
        blob.insert(blob.end(), body.begin(), body.end());
        vips_image_set_blob_copy(out.get_image(), name, blob.data(), blob.size());
    };
    // libvips expects the signature in front of its EXIF blob, and RedrawMetadata holds the block
    // without it.
    static constexpr std::uint8_t exifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
    if (metadata->exif) setBlob(VIPS_META_EXIF_NAME, exifSignature, *metadata->exif);
    if (metadata->xmp) {
        const auto* text = reinterpret_cast<const std::uint8_t*>(metadata->xmp->data());
        setBlob(VIPS_META_XMP_NAME, {}, {text, metadata->xmp->size()});
    }
    if (metadata->iptc) setBlob(VIPS_META_IPTC_NAME, {}, *metadata->iptc);
    return out;
}

bool verifyStrip(const std::vector<std::uint8_t>& bytes, const OpenedImage& source, Policy policy) {
    // Stored size and orientation are compared apart, because a 4000 x 3000 picture given a
    // quarter turn by its tag and a 3000 x 4000 upright one have the same oriented size.
    const auto result = OpenedImage::open(bytes);
    if (!result || result->format() != source.format() || result->storedSize() != source.storedSize() ||
        result->orientation() != source.orientation()) {
        return false;
    }
    if (result->properties().profileName != source.properties().profileName) return false;
    const auto facts = result->facts(static_cast<std::int64_t>(bytes.size()));
    if (facts.hasLocation) return false;
    if (policy == Policy::removeAll && facts.hasMetadata) return false;
    for (const auto& text : removedTexts(source, policy)) {
        if (contains(bytes, text)) return false;
    }
    return true;
}

std::set<std::string> removedTexts(const OpenedImage& source, Policy policy) {
    std::set<std::string> texts;
    if (policy == Policy::keep) return texts;
    const auto& metadata = source.metadata();
    const bool all = policy == Policy::removeAll;
    for (const auto& datum : metadata.exif) {
        // The GPS date is seen as part of an ISO time stamp in the merged view, never
        // as the bare date the capture date also starts with.
        const bool gpsDate = datum.tagName() == "GPSDateStamp";
        // Under removeAll a value counts when it belongs to a dictionary or has a place in the
        // merged view; EXIF tags with neither are not used as witnesses.
        const bool removed = all ? dictionaryOf(datum) != MetadataDictionary::none || !mergedPath(datum).empty()
                                 : isLocation(datum) && !gpsDate;
        if (removed) collect(texts, datum.value());
    }
    for (const auto& datum : metadata.iptc) {
        if (all ? isInIptcDictionary(datum) || !mergedPath(datum).empty() : isLocation(datum)) {
            collect(texts, datum.value());
        }
    }
    for (const auto& datum : metadata.xmp) {
        if (all || isLocation(datum)) collect(texts, datum.value());
    }
    return texts;
}

}  // namespace vandrel::ImageCleanUp
