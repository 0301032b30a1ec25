#pragma once

// Named sets of fixes for the Fix files page, and their JSON form in the
// presets file: an array of preset objects, keys sorted when written, any order
// and extra keys accepted when read.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/closed_range.h"
#include "core/file_format.h"
#include "core/recipe.h"
#include "core/rgb_color.h"
#include "tools/json_reading.h"

namespace vandrel {

// The part of a recipe worth keeping in a preset.
struct PresetSettings {
    std::optional<FileFormat> format{};
    std::optional<double> quality{};
    std::optional<ClosedRange> sizeTarget{};
    std::optional<Recipe::Resize> resize{};
    std::set<Recipe::CleanUp> cleanUp{};
    RGBColor background = RGBColor::white;
    std::optional<Recipe::PDFOptions::Compression> pdfCompression{};

    PresetSettings() = default;
    // Keeps format, quality, size target, resize, clean-up, background and PDF
    // compression; rotation, page job, page size, below-readable and ZIP go.
    explicit PresetSettings(const Recipe& recipe);

    // The recipe the preset stands for: the kept fields on an untouched recipe.
    Recipe recipe() const;

    // Always "background" and "cleanUp" (sorted step names); the rest only when set.
    Json toJson() const;
    // Keys read in a fixed order; the first problem stops the reading.
    static JsonResult<PresetSettings> fromJson(const Json& json);

    friend bool operator==(const PresetSettings&, const PresetSettings&) = default;
};

struct Preset {
    std::string id;  // upper-case UUID text
    std::string name;
    bool isBuiltIn = false;
    PresetSettings settings{};

    // "isBuiltIn" is always written false.
    Json toJson() const;
    static JsonResult<Preset> fromJson(const Json& json);

    friend bool operator==(const Preset&, const Preset&) = default;
};

namespace BuiltInPresets {
// The five presets every user has, in menu order. Never written to the file.
const std::vector<Preset>& all();
}  // namespace BuiltInPresets

// The presets file's bytes for `presets` (user presets only), and back.
std::string encodePresets(const std::vector<Preset>& presets);
JsonResult<std::vector<Preset>> decodePresets(std::string_view bytes);

}  // namespace vandrel
