#pragma once

// The metadata of a picture as read and written through exiv2.

#include "engines/formats/isobmff_boxes.h"

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// The metadata of one picture as exiv2 reads it, plus the PNG text keywords.
struct PictureMetadata {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    std::set<std::string> pngTextKeys;
};

// Reads EXIF, IPTC and XMP from a file path or from bytes. A file exiv2 cannot
// read, or reads nothing from, gives empty metadata.
PictureMetadata readPictureMetadata(const std::string& path);
PictureMetadata readPictureMetadata(std::span<const std::uint8_t> bytes);

// Reads the Exif and XMP items of a HEIF file (HEIC, AVIF) of `fileSize`
// bytes with our own box reader, reading only the boxes and items it needs:
// exiv2 0.27 finds none in the files libheif writes.
PictureMetadata readHeifMetadata(std::uint64_t fileSize, const isobmff::ReadAt& read);

// The dictionaries a picture's properties are grouped into.
enum class MetadataDictionary { exif, tiff, gps, none };

// EXIF dictionary: Exif.Photo.*; TIFF: Exif.Image.* without IFD pointers and
// the tags that only describe the pixel layout; GPS: Exif.GPSInfo.*.
MetadataDictionary dictionaryOf(const Exiv2::Exifdatum& datum);
bool isInIptcDictionary(const Exiv2::Iptcdatum& datum);

// The merged view: the XMP packet plus the EXIF, GPS, TIFF and IPTC values
// under their XMP names, each as "prefix:name" with the standard prefixes
// ("exif:GPSAltitude", "tiff:Orientation", "photoshop:City"). Empty for
// values with no XMP name. A nested XMP key gives its top-level property.
std::string mergedPath(const Exiv2::Exifdatum& datum);
std::string mergedPath(const Exiv2::Iptcdatum& datum);
std::string mergedPath(const Exiv2::Xmpdatum& datum);
std::set<std::string> mergedTopLevelPaths(const PictureMetadata& metadata);

// The XMP paths that are location data: "exif:GPS..." and the seven location
// properties of Photoshop and IPTC Core/Extension.
bool isLocationPath(std::string_view path);

// Location and metadata as the facts tell them.
bool hasLocation(const PictureMetadata& metadata);
bool hasMetadata(const PictureMetadata& metadata);

// The EXIF orientation 1...8; 1 when absent or out of range.
int orientationOf(const PictureMetadata& metadata);

// The texts a value holds (lists looked into); numbers and binary data give none.
std::vector<std::string> textsOf(const Exiv2::Value& value);

}  // namespace vandrel
