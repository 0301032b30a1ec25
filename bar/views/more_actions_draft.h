#pragma once

// What the More-actions panel keeps of the options the user has switched off, so that switching
// one on again brings back the values last typed.

#include <cstdint>
#include <optional>
#include <string>

#include "core/pixel_size.h"
#include "core/recipe.h"
#include "core/upload_rules.h"

namespace vandrel {

// The values of More-actions options while they are switched off, kept for
// the life of one panel so that an option switched off and on again comes
// back as the user left it. Built once from the bar's recipe and the
// destination's rules; the groups write it as the user types. Nothing here is
// clamped: the groups decide what a value means.
struct MoreActionsDraft {
    std::int64_t fitLimit = 1000000;      // bytes: "Fit under" applies 1 ... fitLimit
    std::int64_t betweenMinimum = 20000;  // bytes
    std::int64_t betweenMaximum = 50000;  // bytes
    PixelSize exact{1200, 1200};
    double physicalWidth = 3.5;
    double physicalHeight = 4.5;
    Recipe::LengthUnit unit = Recipe::LengthUnit::centimeters;
    Recipe::ExactFit fit = Recipe::ExactFit::crop;
    std::int64_t longestSide = 1600;  // pixels
    std::string pageText = "1-3";
    Recipe::PDFOptions::Compression compression = Recipe::PDFOptions::Compression::medium;

    // `offeredSize` is the target the size chip offers while the recipe has none: the panel
    // proposes the value the chip names.
    static MoreActionsDraft make(const Recipe& recipe, const UploadRules& rules,
                                 std::optional<ClosedRange> offeredSize = std::nullopt);

    friend bool operator==(const MoreActionsDraft&, const MoreActionsDraft&) = default;
};

}  // namespace vandrel
