#pragma once

// The open-source notices built into the program, read for the About page.

#include <optional>
#include <string>

namespace vandrel {

// The open-source notices built into the program, as bytes; none when missing.
std::optional<std::string> readBuiltInNotices();

}  // namespace vandrel
