#include "core/file_name.h"

namespace vandrel {
namespace {

std::size_t extensionDot(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string_view::npos;
    return dot;
}

}  // namespace

std::string_view pathExtension(std::string_view name) {
    const auto dot = extensionDot(name);
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string_view deletingPathExtension(std::string_view name) {
    const auto dot = extensionDot(name);
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace vandrel
