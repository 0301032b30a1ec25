#pragma once

// Picture dimensions and file counts in one line of page text: 'at least 1200 × 800 px',
// '10 x 15 cm', 'up to 3 files', 'one photo'.

#include <cstdint>
#include <optional>

#include <unicode/unistr.h>

#include "core/dimension_rule.h"

namespace vandrel {

// Pixel sides read from text are capped at maxPixelSide (core/pixel_size.h), the
// largest picture the engines make, and printed sides at the size that gives that
// many pixels at PhysicalSize::defaultDPI.
inline constexpr int64_t fileCountCap = 10000;

// Exact, printed, minimum and maximum sizes stated by the line; absent when it states none.
// A line never gives both an exact and a printed size.
std::optional<DimensionRule> dimensionLimits(const icu::UnicodeString& line);

// The most files the line allows, from 1 to fileCountCap; absent when it says nothing.
std::optional<int64_t> fileCountLimit(const icu::UnicodeString& line);

}  // namespace vandrel
