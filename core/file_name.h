#pragma once

#include <string_view>

namespace vandrel {

// A file name's extension: what follows its last dot, when that dot neither
// starts nor ends the name ("archive.tar.gz" gives "gz"; ".profile" and
// "notes." have none).
std::string_view pathExtension(std::string_view name);

// The name without its extension and the dot before it ("archive.tar").
std::string_view deletingPathExtension(std::string_view name);

}  // namespace vandrel
