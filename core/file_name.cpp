/*
 * Checks and splits file names, folds ASCII case, and maps between extensions and formats through
 * one table. Both splitters take the dot from the same helper, so stem and extension always agree.
 * They return views into the caller's text, which must outlive them, while the case folders return
 * new strings.
 */
#include "core/file_name.h"

#include <array>
#include <utility>

namespace vandrel {
namespace {

// The extensions the engines read by name, each format's best known one first. "jfif" is JPEG's
// own file-interchange name: pages list it beside .jpg in their accept lists, and a JPEG kept as
// JPEG keeps it.
constexpr std::array<std::pair<std::string_view, FileFormat>, 14> readableExtensions{{
    {"jpg", FileFormat::jpeg},
    {"jpeg", FileFormat::jpeg},
    {"jpe", FileFormat::jpeg},
    {"jfif", FileFormat::jpeg},
    {"png", FileFormat::png},
    {"heic", FileFormat::heic},
    {"heif", FileFormat::heic},
    {"tif", FileFormat::tiff},
    {"tiff", FileFormat::tiff},
    {"webp", FileFormat::webp},
    {"pdf", FileFormat::pdf},
    {"gif", FileFormat::gif},
    {"avif", FileFormat::avif},
    {"bmp", FileFormat::bmp},
}};

std::size_t extensionDot(std::string_view name) {
    const auto dot = name.rfind('.');
    // In "notes." the dot is at 5 and 5 + 1 equals the size 6, so it has no extension; ".profile"
    // fails on position 0.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string_view::npos;
    return dot;
}

}  // namespace

bool isSingleFileName(std::string_view name) {
    // The limit counts bytes, not characters: a UTF-8 "é" uses two of the 255.
    return !name.empty() && name != "." && name != ".." && name.size() <= maxFileNameBytes &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string_view pathExtension(std::string_view name) {
    const auto dot = extensionDot(name);
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string_view deletingPathExtension(std::string_view name) {
    const auto dot = extensionDot(name);
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string lowercasedASCII(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // The explicit range keeps the result independent of the locale and skips the bytes of
        // multi-byte UTF-8 characters, which all lie outside ASCII.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string uppercasedASCII(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

std::optional<FileFormat> formatForExtension(std::string_view extension) {
    for (const auto& [named, format] : readableExtensions) {
        // Compares exactly, so "JPG" finds nothing unless the caller lowers it first.
        if (named == extension) return format;
    }
    return std::nullopt;
}

std::vector<std::string_view> extensionsOf(FileFormat format) {
    std::vector<std::string_view> extensions;
    for (const auto& [named, of] : readableExtensions) {
        // Keeps table order, so tiff gives "tif" first although fileExtension returns "tiff" for
        // it.
        if (of == format) extensions.push_back(named);
    }
    return extensions;
}

}  // namespace vandrel
