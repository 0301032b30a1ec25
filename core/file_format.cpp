/*
 * Maps each file format to fixed text and answers which operations it suits. The three text
 * lookups return views of string literals, so a result stays valid for the whole run. The
 * extension lookup falls back on the stored value, so editing a stored value also changes that
 * format's extension, except for jpeg and otherImage.
 */
#include "core/file_format.h"

namespace vandrel {

std::string_view rawValue(FileFormat format) {
    switch (format) {
        case FileFormat::jpeg: return "jpeg";
        case FileFormat::png: return "png";
        case FileFormat::heic: return "heic";
        case FileFormat::tiff: return "tiff";
        case FileFormat::webp: return "webp";
        case FileFormat::pdf: return "pdf";
        case FileFormat::zip: return "zip";
        case FileFormat::gif: return "gif";
        case FileFormat::avif: return "avif";
        case FileFormat::bmp: return "bmp";
        case FileFormat::otherImage: return "otherImage";
    }
    // Reached only by a value outside the enumeration, such as a cast integer. With no default
    // label above, compilers can warn about a forgotten case.
    return {};
}

std::string_view fileExtension(FileFormat format) {
    switch (format) {
        case FileFormat::jpeg: return "jpg";
        case FileFormat::otherImage: return "";
        default: return rawValue(format);
    }
}

std::string_view displayName(FileFormat format) {
    switch (format) {
        case FileFormat::jpeg: return "JPG";
        case FileFormat::png: return "PNG";
        case FileFormat::heic: return "HEIC";
        case FileFormat::tiff: return "TIFF";
        case FileFormat::webp: return "WebP";
        case FileFormat::pdf: return "PDF";
        case FileFormat::zip: return "ZIP";
        case FileFormat::gif: return "GIF";
        case FileFormat::avif: return "AVIF";
        case FileFormat::bmp: return "BMP";
        case FileFormat::otherImage: return "Image";
    }
    return {};
}

// Works by exclusion, so a newly added format counts as an image until it is excluded here.
bool isImage(FileFormat format) { return format != FileFormat::pdf && format != FileFormat::zip; }

bool supportsQuality(FileFormat format) {
    return format == FileFormat::jpeg || format == FileFormat::heic || format == FileFormat::webp;
}

const std::set<FileFormat>& convertTargets() {
    // Built on the first call and shared by later ones, so callers may keep the reference.
    static const std::set<FileFormat> targets{FileFormat::jpeg, FileFormat::png, FileFormat::heic, FileFormat::tiff,
                                              FileFormat::webp};
    return targets;
}

}  // namespace vandrel
