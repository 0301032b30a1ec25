#pragma once

// Byte counts written for people, so every size in the interface reads the same:
// decimal units "B", "KB", "MB", "GB", two decimals below 10 with trailing zeros
// cut ("1.5 MB", "800 KB"), ranges with an en dash ("1–5 MB", "500 KB–2 MB").

#include <cstdint>
#include <string>

namespace vandrel::ByteText {

// A negative count reads as "0 B"; counts past a thousand GB stay in GB.
std::string format(std::int64_t bytes);

// One text for lower…upper; the unit is written once when both share it.
std::string range(std::int64_t lower, std::int64_t upper);

// A number as sizes write it: whole from 10 up, otherwise at most two decimals
// ("12", "5", "1.5", "1.05"). Halves round away from zero; locale-free.
std::string numberText(double number);

}  // namespace vandrel::ByteText
