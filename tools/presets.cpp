/*
 * Turns presets and their settings into JSON and back, and holds the fixed list of built-in ones.
 * Writing goes from encodePresets through Preset::toJson to PresetSettings::toJson, and reading
 * runs the same levels the other way. The tables at the top give the stored names of enum values
 * and serve both directions. A problem found while reading is recorded in a JsonObjectReader with
 * its key and handed up level by level, so a nested reader's error has to be copied to the outer
 * one before its values are used.
 */
#include "tools/presets.h"

#include <array>
#include <optional>
#include <string_view>

#include "platform/uuid/uuid.h"
#include "tools/preset_texts.h"

namespace vandrel {
namespace {

using Compression = Recipe::PDFOptions::Compression;

// These names are the file format. Renaming one here makes files already written fail to load: a
// stored "flatten" that is no longer listed is reported as "Unknown clean-up flatten". An enum
// value left out of its table is written as an empty name, which can't be read back either.
constexpr std::array<std::pair<Recipe::CleanUp, std::string_view>, 5> cleanUpNames{{
    {Recipe::CleanUp::removeLocation, "removeLocation"},
    {Recipe::CleanUp::removeMetadata, "removeMetadata"},
    {Recipe::CleanUp::safeFilename, "safeFilename"},
    {Recipe::CleanUp::flatten, "flatten"},
    {Recipe::CleanUp::convertToSRGB, "convertToSRGB"},
}};
constexpr std::array<std::pair<Compression, std::string_view>, 3> compressionNames{
    {{Compression::small, "small"}, {Compression::medium, "medium"}, {Compression::strong, "strong"}}};
constexpr std::array<std::pair<Recipe::ExactFit, std::string_view>, 3> fitNames{
    {{Recipe::ExactFit::crop, "crop"}, {Recipe::ExactFit::fit, "fit"}, {Recipe::ExactFit::pad, "pad"}}};
// Units are stored by their short signs, not by the names of the enumerators.
constexpr std::array<std::pair<Recipe::LengthUnit, std::string_view>, 2> unitNames{
    {{Recipe::LengthUnit::centimeters, "cm"}, {Recipe::LengthUnit::inches, "in"}}};

// Gives an empty view for a value that isn't in the table. The views point at string literals, so
// they stay good for as long as the program runs.
template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& names, E value) {
    for (const auto& [candidate, name] : names) {
        if (candidate == value) return name;
    }
    return {};
}

// The match is exact, capitals included: "crop" is found, "Crop" is not.
template <class E, std::size_t N>
std::optional<E> valueNamed(const std::array<std::pair<E, std::string_view>, N>& names, std::string_view name) {
    for (const auto& [value, candidate] : names) {
        if (candidate == name) return value;
    }
    return std::nullopt;
}

// A string member that must be one of `names`; otherwise `unknown` with the text, at the key.
template <class E, std::size_t N>
std::optional<E> namedMember(JsonObjectReader& reader, std::string_view key,
                             const std::array<std::pair<E, std::string_view>, N>& names, std::string_view unknown) {
    const auto text = reader.string(key);
    if (!text) return std::nullopt;
    const auto value = valueNamed(names, *text);
    // Recorded as well as returned as nothing: readResize asks just reader.ok() before it
    // dereferences what it got from here.
    if (!value) reader.fail(key, presetTexts::unknownName(unknown, *text));
    return value;
}

// The "kind" member tells readResize which other members to expect, so the two functions have to
// agree on its words and on the members of each kind.
Json resizeJson(const Recipe::Resize& resize) {
    return std::visit(
        [](const auto& value) -> Json {
            using Case = std::decay_t<decltype(value)>;
            // The test is made at compile time because each case has its own fields: value.pixels,
            // for one, would not compile for Exact. The last branch takes whatever case is left
            // over, so a case added to Resize needs a branch of its own before it.
            if constexpr (std::is_same_v<Case, Recipe::Resize::Exact>) {
                return {{"kind", "exact"},
                        {"width", value.size.width},
                        {"height", value.size.height},
                        {"fit", nameOf(fitNames, value.fit)}};
            } else if constexpr (std::is_same_v<Case, Recipe::Resize::Physical>) {
                return {{"kind", "physical"},     {"width", value.width},
                        {"height", value.height}, {"unit", nameOf(unitNames, value.unit)},
                        {"dpi", value.dpi},       {"fit", nameOf(fitNames, value.fit)}};
            } else if constexpr (std::is_same_v<Case, Recipe::Resize::FitWithin>) {
                return {{"kind", "fitWithin"}, {"width", value.size.width}, {"height", value.size.height}};
            } else {
                return {{"kind", "longestSide"}, {"pixels", value.pixels}};
            }
        },
        resize.value);
}

// Gathers problems in a reader of its own and passes the error to `outer` at the end. The caller
// has to ask its own reader whether this went well, since the result alone doesn't say what was
// wrong.
std::optional<Recipe::Resize> readResize(const Json& json, JsonObjectReader& outer) {
    JsonObjectReader reader(json, "resize");
    std::optional<Recipe::Resize> resize;
    // Read first, because it decides which other members are looked at.
    if (const auto kind = reader.string("kind")) {
        if (*kind == "exact") {
            const auto width = reader.whole<std::int64_t>("width");
            const auto height = reader.whole<std::int64_t>("height");
            const auto fit = namedMember(reader, "fit", fitNames, presetTexts::unknownFit);
            // The optionals are dereferenced only after ok(). Taking a value before that check
            // would read an empty optional when a member is missing or of the wrong type.
            if (reader.ok()) resize = Recipe::Resize::exact(PixelSize{*width, *height}, *fit);
        } else if (*kind == "physical") {
            const auto unit = namedMember(reader, "unit", unitNames, presetTexts::unknownUnit);
            const auto width = reader.number("width");
            const auto height = reader.number("height");
            const auto dpi = reader.number("dpi");
            const auto fit = namedMember(reader, "fit", fitNames, presetTexts::unknownFit);
            if (reader.ok()) resize = Recipe::Resize::physical(*width, *height, *unit, *dpi, *fit);
        } else if (*kind == "fitWithin") {
            const auto width = reader.whole<std::int64_t>("width");
            const auto height = reader.whole<std::int64_t>("height");
            if (reader.ok()) resize = Recipe::Resize::fitWithin(PixelSize{*width, *height});
        } else if (*kind == "longestSide") {
            const auto pixels = reader.whole<std::int64_t>("pixels");
            if (reader.ok()) resize = Recipe::Resize::longestSide(*pixels);
        } else {
            reader.fail("kind", presetTexts::unknownName(presetTexts::unknownResize, *kind));
        }
    }
    if (const auto& error = reader.error()) outer.fail(error->key, error->description);
    return resize;
}

// Fills the fields one after another and returns at the first problem, which leaves `settings`
// half filled. fromJson therefore looks at the reader's error before it gives the settings out. A
// member that isn't there leaves its field at the default.
void readSettingsInto(JsonObjectReader& reader, PresetSettings& settings) {
    if (const Json* format = reader.member("format", true)) {
        if (!format->is_string()) {
            reader.fail("format", "Expected a string");
            return;
        }
        const std::string text = format->get<std::string>();
        settings.format = fromRaw<FileFormat>(std::string_view(text));
        if (!settings.format) return reader.fail("format", presetTexts::unknownName(presetTexts::unknownFormat, text));
    }
    if (const Json* quality = reader.member("quality", true)) {
        if (!quality->is_number()) return reader.fail("quality", "Expected a number");
        settings.quality = quality->get<double>();
    }
    // The bounds are checked in two steps: first that both are whole numbers, then that they make
    // a range. A lower of 500 with an upper of 100 passes the first step and is refused at the
    // second.
    if (const Json* target = reader.member("sizeTarget", true)) {
        JsonObjectReader range(*target, "sizeTarget");
        const auto lower = range.whole<std::int64_t>("lower");
        const auto upper = range.whole<std::int64_t>("upper");
        if (const auto& error = range.error()) return reader.fail(error->key, error->description);
        settings.sizeTarget = ClosedRange::make(*lower, *upper);
        if (!settings.sizeTarget) return reader.fail("sizeTarget", "Lower is above upper");
    }
    if (const Json* resize = reader.member("resize", true)) {
        settings.resize = readResize(*resize, reader);
        // readResize has put any error into this reader, so this check is what stops the reading
        // before the clean-up steps.
        if (!reader.ok()) return;
    }
    if (const Json* steps = reader.member("cleanUp", true)) {
        if (!steps->is_array()) return reader.fail("cleanUp", "Expected an array");
        for (const Json& step : *steps) {
            if (!step.is_string()) return reader.fail("cleanUp", "Expected a string");
            const std::string name = step.get<std::string>();
            const auto value = valueNamed(cleanUpNames, name);
            if (!value) return reader.fail("cleanUp", presetTexts::unknownName(presetTexts::unknownCleanUp, name));
            // A set, so a step named twice in the file counts once. An empty array is accepted and
            // leaves no steps.
            settings.cleanUp.insert(*value);
        }
    }
    if (const Json* background = reader.member("background", true)) {
        JsonObjectReader color(*background, "background");
        // The parts are read as std::uint8_t, the type whose range is 0 to 255.
        const auto red = color.whole<std::uint8_t>("red");
        const auto green = color.whole<std::uint8_t>("green");
        const auto blue = color.whole<std::uint8_t>("blue");
        if (const auto& error = color.error()) return reader.fail(error->key, error->description);
        settings.background = RGBColor{*red, *green, *blue};
    }
    // Asks just whether the member is there. namedMember reads it again and reports a wrong type
    // or an unknown name, and as this is the last member no return is needed.
    if (reader.member("pdfCompression", true)) {
        settings.pdfCompression = namedMember(reader, "pdfCompression", compressionNames,
                                              presetTexts::unknownCompression);
    }
}

// Quality, background and PDF compression keep their defaults in a built-in preset.
Preset builtIn(std::string_view number, std::string_view name, FileFormat format, std::optional<ClosedRange> sizeTarget,
               std::optional<Recipe::Resize> resize, std::set<Recipe::CleanUp> cleanUp = {}) {
    PresetSettings settings;
    settings.format = format;
    settings.sizeTarget = sizeTarget;
    settings.resize = std::move(resize);
    settings.cleanUp = std::move(cleanUp);
    // `number` has to be a single hexadecimal digit: the text before it has 35 of a UUID's 36
    // characters. The ids are fixed, so a built-in preset has the same id in each run of the
    // program.
    return Preset{"5B1D0A10-0000-4000-8000-00000000000" + std::string(number), std::string(name), true, settings};
}

}  // namespace

// This list, recipe(), toJson() and readSettingsInto() have to name the same fields. A field
// missing from one of them is lost on that way without an error.
PresetSettings::PresetSettings(const Recipe& recipe)
    : format(recipe.format),
      quality(recipe.quality),
      sizeTarget(recipe.sizeTarget),
      resize(recipe.resize),
      cleanUp(recipe.cleanUp),
      background(recipe.background),
      pdfCompression(recipe.pdf.compression) {}

// The other direction of the constructor: settings made from the recipe returned here equal these
// settings again.
Recipe PresetSettings::recipe() const {
    Recipe recipe;
    recipe.format = format;
    recipe.quality = quality;
    recipe.sizeTarget = sizeTarget;
    recipe.resize = resize;
    recipe.cleanUp = cleanUp;
    recipe.background = background;
    recipe.pdf.compression = pdfCompression;
    return recipe;
}

Json PresetSettings::toJson() const {
    Json json = Json::object();
    json["background"] = {{"red", background.red}, {"green", background.green}, {"blue", background.blue}};
    std::set<std::string_view> steps;  // sorted by their characters
    // The set of steps is in the order of the enum's values. Sorting by name instead keeps the
    // file the same when the enumerators are reordered: removeLocation and flatten are written as
    // "flatten", "removeLocation".
    for (const Recipe::CleanUp step : cleanUp) steps.insert(nameOf(cleanUpNames, step));
    // Set even when there are no steps, so that the file has an empty array and not null, which
    // the reading refuses.
    json["cleanUp"] = Json::array();
    for (const std::string_view step : steps) json["cleanUp"].push_back(step);
    if (format) json["format"] = rawValue(*format);
    if (pdfCompression) json["pdfCompression"] = nameOf(compressionNames, *pdfCompression);
    if (quality) json["quality"] = *quality;
    if (resize) json["resize"] = resizeJson(*resize);
    if (sizeTarget) json["sizeTarget"] = {{"lower", sizeTarget->lowerBound()}, {"upper", sizeTarget->upperBound()}};
    return json;
}

JsonResult<PresetSettings> PresetSettings::fromJson(const Json& json) {
    JsonObjectReader reader(json, "settings");
    PresetSettings settings;
    // The reader may hold an error as soon as it is made, and then no member is looked at.
    if (reader.ok()) readSettingsInto(reader, settings);
    if (reader.error()) return *reader.error();
    return settings;
}

Json Preset::toJson() const {
    return {{"id", id}, {"name", name}, {"isBuiltIn", false}, {"settings", settings.toJson()}};
}

// Unlike the settings, this goes on to the later members after a problem and asks for the error
// once at the end. No preset is returned when there is one.
JsonResult<Preset> Preset::fromJson(const Json& json) {
    JsonObjectReader reader(json);
    Preset preset;
    if (auto id = reader.string("id")) {
        // Raised to capitals before the check, so an id written as "5b1d0a10-..." is accepted and
        // stored as "5B1D0A10-...". Other characters are left for isUUIDText to judge.
        for (char& c : *id) {
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        }
        if (isUUIDText(*id)) {
            preset.id = std::move(*id);
        } else {
            reader.fail("id", "Expected a UUID");
        }
    }
    preset.name = reader.string("name").value_or("");
    reader.boolean("isBuiltIn");
    preset.isBuiltIn = false;  // only the built-in list holds built-in presets
    if (const Json* settings = reader.required("settings")) {
        auto read = PresetSettings::fromJson(*settings);
        if (const auto* error = std::get_if<JsonError>(&read)) {
            reader.fail(error->key, error->description);
        } else {
            preset.settings = std::get<PresetSettings>(read);
        }
    }
    if (reader.error()) return *reader.error();
    return preset;
}

namespace BuiltInPresets {

// Built on the first call and kept until the program ends, so the reference may be held. The
// limits are in bytes with 1000 to a KB: "under 50 KB" is 50000 and "under 2 MB" is 2000000. Two
// inches at 300 dpi come to 600 pixels a side.
const std::vector<Preset>& all() {
    static const std::vector<Preset> presets{
        builtIn("1", presetTexts::idPhotoCentimeters, FileFormat::jpeg, ClosedRange::literal(1, 50000),
                Recipe::Resize::physical(3.5, 4.5, Recipe::LengthUnit::centimeters, 300, Recipe::ExactFit::crop)),
        builtIn("2", presetTexts::idPhotoInches, FileFormat::jpeg, std::nullopt,
                Recipe::Resize::physical(2, 2, Recipe::LengthUnit::inches, 300, Recipe::ExactFit::crop)),
        builtIn("3", presetTexts::photoUnder100KB, FileFormat::jpeg, ClosedRange::literal(1, 100000), std::nullopt),
        builtIn("4", presetTexts::webPhoto, FileFormat::jpeg, ClosedRange::literal(1, 500000),
                Recipe::Resize::longestSide(1600), {Recipe::CleanUp::removeLocation}),
        builtIn("5", presetTexts::documentAsPDF, FileFormat::pdf, ClosedRange::literal(1, 2000000), std::nullopt),
    };
    return presets;
}

}  // namespace BuiltInPresets

std::string encodePresets(const std::vector<Preset>& presets) {
    Json list = Json::array();
    for (const Preset& preset : presets) {
        if (!preset.isBuiltIn) list.push_back(preset.toJson());
    }
    // With `replace`, bytes in a name that aren't valid UTF-8 are written as the replacement
    // character. By default the dump would throw, and one such name would keep the whole list from
    // being saved. No presets give "[]" and a line break.
    return list.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// All or nothing: the first entry that can't be read fails the whole file with that entry's error,
// and the presets read before it are dropped. An empty array is a good file with no presets.
JsonResult<std::vector<Preset>> decodePresets(std::string_view bytes) {
    const std::optional<Json> parsed = parseStoredJson(bytes);
    if (!parsed) return JsonError{"", "Not JSON"};
    const Json& json = *parsed;
    if (!json.is_array()) return JsonError{"", "Expected an array"};
    std::vector<Preset> presets;
    for (const Json& entry : json) {
        auto preset = Preset::fromJson(entry);
        if (auto* error = std::get_if<JsonError>(&preset)) return std::move(*error);
        presets.push_back(std::move(std::get<Preset>(preset)));
    }
    return presets;
}

}  // namespace vandrel
