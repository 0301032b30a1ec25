#include "engines/picture/picture_metadata.h"

#include <array>
#include <map>
#include <memory>

#include "engines/formats/isobmff_boxes.h"

namespace vandrel {
namespace {

// IFD pointers, thumbnails and the tags that only describe how pixels (and
// the pages of a multi-page file) are stored.
const std::set<std::string>& structuralImageTags() {
    static const std::set<std::string> tags{"ExifTag",
                                            "GPSTag",
                                            "InteroperabilityTag",
                                            "SubIFDs",
                                            "NewSubfileType",
                                            "SubfileType",
                                            "ImageWidth",
                                            "ImageLength",
                                            "BitsPerSample",
                                            "SamplesPerPixel",
                                            "StripOffsets",
                                            "RowsPerStrip",
                                            "StripByteCounts",
                                            "PlanarConfiguration",
                                            "TileOffsets",
                                            "TileByteCounts",
                                            "FillOrder",
                                            "ExtraSamples",
                                            "SampleFormat",
                                            "Predictor",
                                            "JPEGTables",
                                            "YCbCrSubSampling",
                                            "YCbCrPositioning",
                                            "YCbCrCoefficients",
                                            "ReferenceBlackWhite",
                                            "ColorMap",
                                            "InterColorProfile",
                                            "XMLPacket",
                                            "IPTCNAA",
                                            "ImageResources",
                                            "JPEGInterchangeFormat",
                                            "JPEGInterchangeFormatLength",
                                            "PrintImageMatching",
                                            "PageNumber"};
    return tags;
}

const std::set<std::string>& technicalExifTags() {
    static const std::set<std::string> tags{"ColorSpace",      "PixelXDimension",
                                            "PixelYDimension", "ComponentsConfiguration",
                                            "ExifVersion",     "FlashpixVersion"};
    return tags;
}

const std::set<std::string>& technicalTiffTags() {
    static const std::set<std::string> tags{"Orientation",    "Compression", "PhotometricInterpretation",
                                            "ResolutionUnit", "XResolution", "YResolution",
                                            "TileWidth",      "TileLength"};
    return tags;
}

// Exif 2.3 tags, which XMP names in the CIPA namespace rather than Adobe's.
const std::set<std::string>& exifEXTags() {
    static const std::set<std::string> tags{"LensMake",
                                            "LensModel",
                                            "LensSpecification",
                                            "LensSerialNumber",
                                            "BodySerialNumber",
                                            "CameraOwnerName",
                                            "Gamma",
                                            "SensitivityType",
                                            "StandardOutputSensitivity",
                                            "RecommendedExposureIndex",
                                            "ISOSpeed",
                                            "ISOSpeedLatitudeyyy",
                                            "ISOSpeedLatitudezzz",
                                            "CompositeImage",
                                            "SourceImageNumberOfCompositeImage",
                                            "SourceExposureTimesOfCompositeImage"};
    return tags;
}

const std::map<std::string, std::string>& iptcXmpNames() {
    static const std::map<std::string, std::string> names{
        {"City", "photoshop:City"},
        {"ProvinceState", "photoshop:State"},
        {"CountryName", "photoshop:Country"},
        {"SubLocation", "Iptc4xmpCore:Location"},
        {"CountryCode", "Iptc4xmpCore:CountryCode"},
        {"Byline", "dc:creator"},
        {"BylineTitle", "photoshop:AuthorsPosition"},
        {"Caption", "dc:description"},
        {"Keywords", "dc:subject"},
        {"ObjectName", "dc:title"},
        {"Copyright", "dc:rights"},
        {"Headline", "photoshop:Headline"},
        {"Credit", "photoshop:Credit"},
        {"Source", "photoshop:Source"},
        {"DateCreated", "photoshop:DateCreated"},
        {"SpecialInstructions", "photoshop:Instructions"},
        {"TransmissionReference", "photoshop:TransmissionReference"},
        {"Category", "photoshop:Category"},
        {"SuppCategory", "photoshop:SupplementalCategories"},
        {"Urgency", "photoshop:Urgency"},
        {"Writer", "photoshop:CaptionWriter"},
        {"IntellectualGenre", "Iptc4xmpCore:IntellectualGenre"},
        {"Subject", "Iptc4xmpCore:SubjectCode"},
    };
    return names;
}

// Standard prefixes by namespace URI: exiv2 names some namespaces its own way
// ("iptc" for IPTC Core, "iptcExt" for the extension).
const std::map<std::string, std::string>& standardPrefixes() {
    static const std::map<std::string, std::string> prefixes{
        {"http://ns.adobe.com/exif/1.0/", "exif"},
        {"http://ns.adobe.com/tiff/1.0/", "tiff"},
        {"http://cipa.jp/exif/1.0/", "exifEX"},
        {"http://ns.adobe.com/exif/1.0/aux/", "aux"},
        {"http://ns.adobe.com/photoshop/1.0/", "photoshop"},
        {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "Iptc4xmpCore"},
        {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/", "Iptc4xmpExt"},
        {"http://purl.org/dc/elements/1.1/", "dc"},
        {"http://ns.adobe.com/xap/1.0/", "xmp"},
        {"http://ns.adobe.com/xap/1.0/mm/", "xmpMM"},
        {"http://ns.adobe.com/xap/1.0/rights/", "xmpRights"},
        {"http://ns.adobe.com/camera-raw-settings/1.0/", "crs"},
    };
    return prefixes;
}

constexpr std::array<std::string_view, 7> locationPaths{"photoshop:City",           "photoshop:State",
                                                        "photoshop:Country",        "Iptc4xmpCore:Location",
                                                        "Iptc4xmpCore:CountryCode", "Iptc4xmpExt:LocationCreated",
                                                        "Iptc4xmpExt:LocationShown"};

constexpr std::array<std::string_view, 4> iptcLocationKeys{"City", "ProvinceState", "CountryName", "SubLocation"};

constexpr std::array<std::string_view, 7> pngTextKeywords{"Author",      "Comment",  "Copyright", "Creation Time",
                                                          "Description", "Software", "Title"};

template <typename Image>
PictureMetadata readFrom(Image image) {
    PictureMetadata metadata;
    try {
        if (image.get() == nullptr) return metadata;
        image->readMetadata();
        metadata.exif = image->exifData();
        metadata.iptc = image->iptcData();
        metadata.xmp = image->xmpData();
    } catch (const std::exception&) {
        // A picture exiv2 cannot read has no metadata we can see, so none we can remove.
    }
    return metadata;
}

}  // namespace

PictureMetadata readPictureMetadata(const std::string& path) {
    try {
        return readFrom(Exiv2::ImageFactory::open(path));
    } catch (const std::exception&) {
        return {};
    }
}

PictureMetadata readPictureMetadata(std::span<const std::uint8_t> bytes) {
    try {
        return readFrom(Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size())));
    } catch (const std::exception&) {
        return {};
    }
}

PictureMetadata readHeifMetadata(std::uint64_t fileSize, const isobmff::ReadAt& read) {
    PictureMetadata metadata;
    const auto items = isobmff::readMetadataItems(fileSize, read);
    if (!items) return metadata;
    try {
        if (items->exif && items->exif->size() >= 4) {
            const auto& exif = *items->exif;
            const std::size_t offset = (std::size_t{exif[0]} << 24) | (std::size_t{exif[1]} << 16) |
                                       (std::size_t{exif[2]} << 8) | exif[3];
            if (offset < exif.size() - 4) {
                const auto* tiff = exif.data() + 4 + offset;
                Exiv2::ExifParser::decode(metadata.exif, tiff, static_cast<std::uint32_t>(exif.size() - 4 - offset));
            }
        }
        if (items->xmp) {
            const std::string packet(items->xmp->begin(), items->xmp->end());
            if (Exiv2::XmpParser::decode(metadata.xmp, packet) != 0) metadata.xmp.clear();
        }
    } catch (const std::exception&) {
        return {};
    }
    return metadata;
}

MetadataDictionary dictionaryOf(const Exiv2::Exifdatum& datum) {
    const std::string group = datum.groupName();
    const std::string tag = datum.tagName();
    if (group == "Photo") return tag == "InteroperabilityTag" ? MetadataDictionary::none : MetadataDictionary::exif;
    if (group == "GPSInfo") return MetadataDictionary::gps;
    if (group == "Image") return structuralImageTags().count(tag) ? MetadataDictionary::none : MetadataDictionary::tiff;
    return MetadataDictionary::none;
}

bool isInIptcDictionary(const Exiv2::Iptcdatum& datum) {
    // exiv2 adds the record version to every IPTC block it writes.
    return datum.groupName() == "Application2" && datum.tagName() != "RecordVersion";
}

std::string mergedPath(const Exiv2::Exifdatum& datum) {
    const std::string tag = datum.tagName();
    switch (dictionaryOf(datum)) {
        case MetadataDictionary::exif: return (exifEXTags().count(tag) ? "exifEX:" : "exif:") + tag;
        case MetadataDictionary::gps: return "exif:" + tag;
        case MetadataDictionary::tiff: return "tiff:" + tag;
        case MetadataDictionary::none: return {};
    }
    return {};
}

std::string mergedPath(const Exiv2::Iptcdatum& datum) {
    if (!isInIptcDictionary(datum)) return {};
    const auto found = iptcXmpNames().find(datum.tagName());
    return found == iptcXmpNames().end() ? std::string{} : found->second;
}

std::string mergedPath(const Exiv2::Xmpdatum& datum) {
    const std::string prefix = datum.groupName();
    std::string name = datum.tagName();
    name = name.substr(0, name.find_first_of("[/"));
    if (prefix.empty() || name.empty()) return {};
    std::string standard = prefix;
    try {
        const auto found = standardPrefixes().find(Exiv2::XmpProperties::ns(prefix));
        if (found != standardPrefixes().end()) standard = found->second;
    } catch (const std::exception&) {
    }
    return standard + ":" + name;
}

std::set<std::string> mergedTopLevelPaths(const PictureMetadata& metadata) {
    std::set<std::string> paths;
    auto add = [&](std::string path) {
        if (!path.empty()) paths.insert(std::move(path));
    };
    for (const auto& datum : metadata.exif) add(mergedPath(datum));
    for (const auto& datum : metadata.iptc) add(mergedPath(datum));
    for (const auto& datum : metadata.xmp) add(mergedPath(datum));
    return paths;
}

bool isLocationPath(std::string_view path) {
    if (path.starts_with("exif:GPS")) return true;
    for (auto location : locationPaths) {
        if (path == location) return true;
    }
    return false;
}

bool hasLocation(const PictureMetadata& metadata) {
    for (const auto& datum : metadata.exif) {
        const std::string tag = datum.tagName();
        if (dictionaryOf(datum) == MetadataDictionary::gps && (tag == "GPSLatitude" || tag == "GPSLongitude")) {
            return true;
        }
    }
    for (const auto& datum : metadata.iptc) {
        if (!isInIptcDictionary(datum)) continue;
        for (auto key : iptcLocationKeys) {
            if (datum.tagName() == key) return true;
        }
    }
    for (const auto& path : mergedTopLevelPaths(metadata)) {
        if (isLocationPath(path)) return true;
    }
    return false;
}

bool hasMetadata(const PictureMetadata& metadata) {
    for (const auto& datum : metadata.exif) {
        const std::string tag = datum.tagName();
        switch (dictionaryOf(datum)) {
            case MetadataDictionary::exif:
                if (!technicalExifTags().count(tag)) return true;
                break;
            case MetadataDictionary::tiff:
                if (!technicalTiffTags().count(tag)) return true;
                break;
            case MetadataDictionary::gps: return true;
            case MetadataDictionary::none: break;
        }
    }
    for (const auto& datum : metadata.iptc) {
        if (isInIptcDictionary(datum)) return true;
    }
    for (auto keyword : pngTextKeywords) {
        if (metadata.pngTextKeys.count(std::string(keyword))) return true;
    }
    for (const auto& path : mergedTopLevelPaths(metadata)) {
        const auto prefix = path.substr(0, path.find(':'));
        if (prefix != "exif" && prefix != "tiff" && prefix != "iio" && prefix != "exifEX") return true;
    }
    return false;
}

int orientationOf(const PictureMetadata& metadata) {
    auto valid = [](long value) { return value >= 1 && value <= 8 ? static_cast<int>(value) : 1; };
    try {
        const auto exif = metadata.exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (exif != metadata.exif.end() && exif->count() > 0) return valid(exif->toLong());
        const auto xmp = metadata.xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (xmp != metadata.xmp.end() && xmp->count() > 0) return valid(xmp->toLong());
    } catch (const std::exception&) {
    }
    return 1;
}

std::vector<std::string> textsOf(const Exiv2::Value& value) {
    std::vector<std::string> texts;
    switch (value.typeId()) {
        case Exiv2::asciiString:
        case Exiv2::string:
        case Exiv2::xmpText:
        case Exiv2::comment: {
            std::string text = value.typeId() == Exiv2::comment
                                   ? static_cast<const Exiv2::CommentValue&>(value).comment()
                                   : value.toString();
            while (!text.empty() && text.back() == '\0') text.pop_back();
            texts.push_back(std::move(text));
            break;
        }
        case Exiv2::langAlt:
            for (const auto& [language, text] : static_cast<const Exiv2::LangAltValue&>(value).value_) {
                texts.push_back(text);
            }
            break;
        case Exiv2::xmpBag:
        case Exiv2::xmpSeq:
        case Exiv2::xmpAlt:
            for (long i = 0; i < value.count(); ++i) texts.push_back(value.toString(i));
            break;
        default: break;
    }
    return texts;
}

}  // namespace vandrel
