#pragma once

// The file formats the system tells apart, with their stored values.

#include <array>
#include <set>
#include <string_view>

#include "core/enum_cases.h"

namespace vandrel {

// The closed list of file formats the system tells apart. Stored by its raw
// value, e.g. in preset files.
enum class FileFormat {
    jpeg,
    png,
    heic,
    tiff,
    webp,
    pdf,
    zip,
    gif,
    avif,
    bmp,
    otherImage,  // a picture in a format with no case of its own
};

template <>
struct CaseList<FileFormat> {
    static constexpr std::array cases{
        FileFormat::jpeg, FileFormat::png, FileFormat::heic, FileFormat::tiff, FileFormat::webp,       FileFormat::pdf,
        FileFormat::zip,  FileFormat::gif, FileFormat::avif, FileFormat::bmp,  FileFormat::otherImage,
    };
};

// "jpeg", "png", ... "otherImage"; fromRaw<FileFormat> compares case-sensitively.
std::string_view rawValue(FileFormat format);

// "jpg" for jpeg, empty for otherImage, otherwise the raw value.
std::string_view fileExtension(FileFormat format);

// "JPG", "WebP", "Image" for otherImage, otherwise the raw value in upper case.
std::string_view displayName(FileFormat format);

// Every format but pdf and zip.
bool isImage(FileFormat format);

// The formats whose encoders take a quality value: jpeg, heic, webp.
bool supportsQuality(FileFormat format);

// The formats files can be converted into: jpeg, png, heic, tiff, webp.
const std::set<FileFormat>& convertTargets();

}  // namespace vandrel
