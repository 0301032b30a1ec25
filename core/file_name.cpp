#include "core/file_name.h"

#include <unordered_map>

namespace vandrel {
namespace {

std::size_t extensionDot(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string_view::npos;
    return dot;
}

}  // namespace

bool isSingleFileName(std::string_view name) {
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
    // "jfif" is JPEG's own file-interchange name: pages list it beside .jpg in
    // their accept lists, and a JPEG kept as JPEG keeps it.
    static const std::unordered_map<std::string_view, FileFormat> table{
        {"jpg", FileFormat::jpeg},  {"jpeg", FileFormat::jpeg}, {"jpe", FileFormat::jpeg},  {"jfif", FileFormat::jpeg},
        {"png", FileFormat::png},   {"heic", FileFormat::heic}, {"heif", FileFormat::heic}, {"tif", FileFormat::tiff},
        {"tiff", FileFormat::tiff}, {"webp", FileFormat::webp}, {"pdf", FileFormat::pdf},   {"gif", FileFormat::gif},
        {"avif", FileFormat::avif}, {"bmp", FileFormat::bmp},
    };
    const auto found = table.find(extension);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

}  // namespace vandrel
