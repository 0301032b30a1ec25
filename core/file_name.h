#pragma once

// File names as every part of the program splits and compares them: the
// extension and the stem, ASCII case folding for extensions and other keys,
// the length limit of a name, and which format an extension names.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_format.h"

namespace vandrel {

// The most bytes of one file name on the file systems we write to.
inline constexpr std::size_t maxFileNameBytes = 255;

// Whether `name` can be one entry of a folder: not empty, not "." or "..", at
// most maxFileNameBytes, without '/' or NUL.
bool isSingleFileName(std::string_view name);

// A file name's extension: what follows its last dot, when that dot neither
// starts nor ends the name ("archive.tar.gz" gives "gz"; ".profile" and
// "notes." have none).
std::string_view pathExtension(std::string_view name);

// The name without its extension and the dot before it ("archive.tar").
std::string_view deletingPathExtension(std::string_view name);

// A-Z lowered (or a-z raised); every other byte, UTF-8 included, kept as it is.
std::string lowercasedASCII(std::string_view text);
std::string uppercasedASCII(std::string_view text);

// The format a lower-case extension without the dot names ("jpg", "jfif",
// "tif", "heif"); "zip" and unknown extensions name none.
std::optional<FileFormat> formatForExtension(std::string_view extension);

// The lower-case extensions that name `format`, its best known one first ("jpg", "jpeg", "jpe",
// "jfif"); none for zip and otherImage.
std::vector<std::string_view> extensionsOf(FileFormat format);

}  // namespace vandrel
