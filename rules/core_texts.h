#pragma once

// The user texts of the core values: chip titles and symbols, output notes, the
// names of what a formats rule accepts and the text of a dimension rule. Sizes
// are written width "×" height.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/dimension_rule.h"
#include "core/file_facts.h"
#include "core/file_format.h"
#include "core/output_file.h"
#include "core/recipe.h"
#include "core/suggestion.h"
#include "core/upload_rules.h"

namespace vandrel {

// "Convert to JPG", "Fit under 2 MB", "Fit 1–5 MB", "Longest side 1600 px",
// "Remove location", "Merge into PDF", "Make one ZIP"...
std::string title(const Suggestion::Action& action);

// "Resize to 1200×800", "Resize to 10×15 cm", "Fit within 4000×3000",
// "Longest side 1600 px".
std::string title(const Recipe::Resize& resize);

// The name of the symbol drawn on an action's chip. The names are those of the
// original design's symbol set; the views map them onto our icon font.
std::string_view symbol(const Suggestion::Action& action);

// The line shown under a rendered file.
std::string text(const OutputNote& note);

// Why a file can't be read, to follow a sentence that names it: "it's no longer there".
std::string_view text(FileFacts::Unreadable why);

// What every page says of a file it can't read at all, naming it and why:
// "Vandrel can't read “photo.jpg”: it's no longer there."
std::string cantReadText(std::string_view name, FileFacts::Unreadable why);

// What a formats rule accepts, for tags and reasons: "Images" when every image
// format is allowed, then the format names in a fixed order (JPG, PNG, WebP, HEIC,
// TIFF, PDF, GIF, AVIF, BMP, Image), then the other extensions sorted and upper-cased.
std::vector<std::string> formatNames(const UploadRules& rules);

// The parts of a dimension rule joined by ", " (exact, printed, "≥ " min,
// "≤ " max), or none when the rule states nothing.
std::optional<std::string> text(const DimensionRule& rule);

// "10×15 cm", "4.25×6 in"; the numbers written as byte texts write them.
std::string physicalSizeText(Recipe::LengthUnit unit, double width, double height);

// "A", "A and B", "A, B and C"; nothing gives the empty text.
std::string naturalList(const std::vector<std::string>& items);

// Every image format (all but pdf and zip), in declaration order.
const std::set<FileFormat>& allImageFormats();

}  // namespace vandrel
