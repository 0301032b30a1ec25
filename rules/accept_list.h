#pragma once

// A file field's accept attribute ('image/png, .pdf, application/zip') read into the
// formats it names and the other file extensions it names. Reading never fails: entries
// it does not understand are skipped.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/file_format.h"
#include "core/file_name.h"

namespace vandrel {

struct AcceptList {
    std::set<FileFormat> formats;
    // Lower case, without the dot, none of them an extension of a FileFormat.
    std::set<std::string> otherExtensions;

    friend bool operator==(const AcceptList&, const AcceptList&) = default;
};

// Absent when there is no usable accept list: none given, nothing understood, or "*/*".
// Present with both sets empty when the entries were understood but name nothing the
// system knows ('video/*').
std::optional<AcceptList> acceptList(const std::optional<std::string>& accept);

}  // namespace vandrel

template <>
struct std::hash<vandrel::AcceptList> {
    std::size_t operator()(const vandrel::AcceptList& list) const;
};
