/*
 * Turns the batch tools' settings into JSON and back, supplies the stored names and screen titles
 * of their choices, and checks typed sizes and page texts. Each toJson writes every field, even
 * those the current mode or job ignores, because the matching fromJson asks for all of them. Each
 * fromJson starts from the default settings, reads member by member through one JsonObjectReader
 * that holds any error, and ends in finished(), which lets that error win over the value. Reading
 * does not call problem(), so a caller has to ask for that verdict separately. SizeLimitInput
 * keeps only a byte count and a unit; the number shown is worked out from them.
 */
#include "tools/tool_settings.h"

#include <cmath>
#include <limits>

#include "platform/texts/text_format.h"
#include "rules/page_ranges.h"
#include "tools/tool_texts.h"

namespace vandrel {
namespace {

// A byte count from a decimal, halves away from zero; none when it is not finite
// or leaves the 64-bit range.
std::optional<std::int64_t> roundedBytes(double value) {
    const double rounded = std::round(value);
    // std::round passes NaN and infinity through, so testing the rounded value also catches a
    // multiplication that overflowed in the caller.
    if (!std::isfinite(rounded)) return std::nullopt;
    // The bound is 2^63, which a double holds exactly, while the largest 64-bit integer, 2^63 - 1,
    // has no exact double. That is why the top test is >= and the bottom one is <: -2^63 itself
    // still fits. Casting a value outside these bounds would be undefined behaviour.
    if (rounded < -std::ldexp(1.0, 63) || rounded >= std::ldexp(1.0, 63)) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

// An enum case as the JSON string its rawValue overload gives. The overload is chosen by the type
// of the case, so one helper serves all the settings here.
template <class E>
Json raw(E value) {
    return std::string(rawValue(value));
}

// Reads the nested "cleanUp" object into the reader's error on failure.
std::optional<CleanUpChoices> cleanUpMember(JsonObjectReader& reader) {
    const Json* value = reader.required("cleanUp");
    if (!value) return std::nullopt;
    auto choices = CleanUpChoices::fromJson(*value);
    if (const auto* error = std::get_if<JsonError>(&choices)) {
        // An error inside the nested object keeps its own key when it has one. Without a key it is
        // reported under "cleanUp", so the message still points at the part that failed.
        reader.fail(error->key.empty() ? "cleanUp" : error->key, error->description);
        return std::nullopt;
    }
    return std::get<CleanUpChoices>(choices);
}

// The last step of every fromJson. A recorded error replaces the value, so the fallbacks that
// value_or filled in on the way are thrown away and a partly read setting never reaches the
// caller.
template <class T>
JsonResult<T> finished(const JsonObjectReader& reader, T value) {
    if (reader.error()) return *reader.error();
    return value;
}

}  // namespace

// ---- Clean-up and background

std::set<Recipe::CleanUp> CleanUpChoices::cleanUpSet() const {
    // The switches are independent, so all off gives an empty set and all on gives three steps.
    // Note that the switch safeFilenames maps to the step safeFilename.
    std::set<Recipe::CleanUp> steps;
    if (removeLocation) steps.insert(Recipe::CleanUp::removeLocation);
    if (removeMetadata) steps.insert(Recipe::CleanUp::removeMetadata);
    if (safeFilenames) steps.insert(Recipe::CleanUp::safeFilename);
    return steps;
}

Json CleanUpChoices::toJson() const {
    return Json{{"removeLocation", removeLocation},
                {"removeMetadata", removeMetadata},
                {"safeFilenames", safeFilenames}};
}

// The false fallbacks only keep the reading going after a failed member. When the reader has an
// error, finished() returns that instead of the choices.
JsonResult<CleanUpChoices> CleanUpChoices::fromJson(const Json& json) {
    JsonObjectReader reader(json, "cleanUp");
    CleanUpChoices choices;
    choices.removeLocation = reader.boolean("removeLocation").value_or(false);
    choices.removeMetadata = reader.boolean("removeMetadata").value_or(false);
    choices.safeFilenames = reader.boolean("safeFilenames").value_or(false);
    return finished(reader, choices);
}

std::string_view rawValue(BackgroundChoice choice) { return choice == BackgroundChoice::white ? "white" : "black"; }
std::string_view title(BackgroundChoice choice) { return choice == BackgroundChoice::white ? "White" : "Black"; }
RGBColor color(BackgroundChoice choice) {
    return choice == BackgroundChoice::white ? RGBColor::white : RGBColor::black;
}

// ---- Convert

std::string_view rawValue(ConvertSettings::Target target) {
    // Indexed by the enum's own value, so the order must match Target and a new target needs an
    // entry here. These strings are what gets stored; changing one changes the stored form, while
    // the titles below can be reworded freely.
    static constexpr std::array<std::string_view, 6> raws{"jpg", "png", "heic", "tiff", "webp", "pdf"};
    return raws[static_cast<std::size_t>(target)];
}

std::string_view title(ConvertSettings::Target target) {
    static constexpr std::array<std::string_view, 6> titles{"JPG", "PNG", "HEIC", "TIFF", "WebP", "PDF"};
    return titles[static_cast<std::size_t>(target)];
}

// Works by position: webp has index 4 and takes the fifth format. Reordering either enum would
// silently pick the wrong format.
FileFormat outputFormat(ConvertSettings::Target target) {
    // The targets are the first six formats, in the same order.
    return allCases<FileFormat>()[static_cast<std::size_t>(target)];
}

// For png, tiff and pdf the quality is left unused but stays in the settings and in the JSON, so
// it is still there when the user goes back to jpg.
bool usesQuality(ConvertSettings::Target target) {
    return target == ConvertSettings::Target::jpg || target == ConvertSettings::Target::heic ||
           target == ConvertSettings::Target::webp;
}

Json ConvertSettings::toJson() const {
    return Json{{"target", raw(target)},
                {"quality", quality},
                {"background", raw(background)},
                {"cleanUp", cleanUp.toJson()}};
}

// Enums, numbers and the nested clean-up all go through the same reader, so the order of these
// lines does not depend on the order of the members in the JSON.
JsonResult<ConvertSettings> ConvertSettings::fromJson(const Json& json) {
    JsonObjectReader reader(json);
    ConvertSettings settings;
    settings.target = reader.enumeration<Target>("target").value_or(settings.target);
    settings.quality = reader.whole<std::int64_t>("quality").value_or(settings.quality);
    settings.background = reader.enumeration<BackgroundChoice>("background").value_or(settings.background);
    settings.cleanUp = cleanUpMember(reader).value_or(settings.cleanUp);
    return finished(reader, settings);
}

// ---- Compress

std::string_view rawValue(CompressSettings::Mode mode) {
    return mode == CompressSettings::Mode::fitUnder ? "fitUnder" : "strength";
}

std::string_view rawValue(CompressSettings::Strength strength) {
    static constexpr std::array<std::string_view, 3> raws{"light", "medium", "strong"};
    return raws[static_cast<std::size_t>(strength)];
}

std::string_view title(CompressSettings::Strength strength) {
    static constexpr std::array<std::string_view, 3> titles{"Light", "Medium", "Strong"};
    return titles[static_cast<std::size_t>(strength)];
}

// The limit matters only when fitting under a size. In strength mode a limit of 0 is no problem,
// though it is still stored.
std::optional<std::string> CompressSettings::problem() const {
    if (mode == Mode::fitUnder && limitBytes <= 0) return std::string(toolTexts::sizeProblem);
    return std::nullopt;
}

Json CompressSettings::toJson() const {
    return Json{{"mode", raw(mode)},
                {"limitBytes", limitBytes},
                {"strength", raw(strength)},
                {"cleanUp", cleanUp.toJson()}};
}

// A limit of 0 is not turned away here as too small; problem() is what judges it.
JsonResult<CompressSettings> CompressSettings::fromJson(const Json& json) {
    JsonObjectReader reader(json);
    CompressSettings settings;
    settings.mode = reader.enumeration<Mode>("mode").value_or(settings.mode);
    settings.limitBytes = reader.whole<std::int64_t>("limitBytes").value_or(settings.limitBytes);
    settings.strength = reader.enumeration<Strength>("strength").value_or(settings.strength);
    settings.cleanUp = cleanUpMember(reader).value_or(settings.cleanUp);
    return finished(reader, settings);
}

// 1000000 bytes start as 1 MB, while 999999 bytes start in kilobytes and read 999.999.
SizeLimitInput::SizeLimitInput(std::int64_t bytes)
    : bytes_(bytes), unit_(bytes >= 1000000 ? Unit::megabytes : Unit::kilobytes) {}

double SizeLimitInput::value() const { return static_cast<double>(bytes_) / static_cast<double>(rawValue(unit_)); }

int SizeLimitInput::decimals() const {
    std::int64_t part = bytes_ % rawValue(unit_);
    // A whole number of units has to leave here: a remainder of 0 would stay divisible by 10 and
    // the loop below would never end.
    if (part == 0) return 0;
    // One byte is 0.001 KB or 0.000001 MB, so 3 or 6 decimals show every byte. Each trailing zero
    // of the remainder saves one: 100 bytes in MB go 100, 10, 1 and the places 6, 5, 4.
    int places = unit_ == Unit::kilobytes ? 3 : 6;
    while (part % 10 == 0) {
        part /= 10;
        --places;
    }
    return places;
}

// The unit stays as it is: 1.5 in MB becomes 1500000 bytes. Zero and negative numbers are accepted
// here, and the old byte count is kept only when the product cannot be held.
bool SizeLimitInput::setValue(double value) {
    const auto bytes = roundedBytes(value * static_cast<double>(rawValue(unit_)));
    if (!bytes) return false;
    bytes_ = *bytes;
    return true;
}

bool SizeLimitInput::setUnit(Unit unit) {
    if (unit == unit_) return true;
    // value() still divides by the old unit, so this must run before unit_ changes. Going down to
    // a smaller unit can drop digits for good: 1234567 bytes read 1.234567 MB, and as KB that
    // rounds to 1235 bytes.
    const auto bytes = roundedBytes(static_cast<double>(rawValue(unit)) * value());
    // Both fields are written only after this check, so a refused switch leaves number and unit as
    // they were.
    if (!bytes) return false;
    bytes_ = *bytes;
    unit_ = unit;
    return true;
}

// Integer division cuts off instead of rounding, so 999999 bytes read 999 KB and never 1000 KB,
// and 1999999 bytes read 1 MB.
std::string SizeLimitInput::text(std::int64_t bytes) {
    if (bytes < 1000000) return texts::format(toolTexts::kilobytes, {{"count", std::to_string(bytes / 1000)}});
    return texts::format(toolTexts::megabytes, {{"count", std::to_string(bytes / 1000000)}});
}

std::string_view title(SizeLimitInput::Unit unit) { return unit == SizeLimitInput::Unit::kilobytes ? "KB" : "MB"; }

// ---- Resize

const std::array<ResizeSettings::SizePreset, 2>& ResizeSettings::sizePresets() {
    // Built once, on the first call, since the names are std::string objects. The reference
    // returned stays valid for later callers.
    static const std::array<SizePreset, 2> presets{
        SizePreset{std::string(toolTexts::idPhotoCentimeters), 3.5, 4.5, Unit::centimeters},
        SizePreset{std::string(toolTexts::idPhotoInches), 2, 2, Unit::inches},
    };
    return presets;
}

std::string_view rawValue(ResizeSettings::Mode mode) {
    // The order must follow Mode, because the case's value is the index. The same holds for the
    // other arrays of names and titles below.
    static constexpr std::array<std::string_view, 4> raws{"longestSide", "fitWithin", "exact", "printed"};
    return raws[static_cast<std::size_t>(mode)];
}

std::string_view title(ResizeSettings::Mode mode) {
    static constexpr std::array<std::string_view, 4> titles{"Longest side", "Fit within", "Exact size", "Printed size"};
    return titles[static_cast<std::size_t>(mode)];
}

std::string_view rawValue(ResizeSettings::Fit fit) {
    static constexpr std::array<std::string_view, 3> raws{"crop", "stretch", "pad"};
    return raws[static_cast<std::size_t>(fit)];
}

std::string_view title(ResizeSettings::Fit fit) {
    static constexpr std::array<std::string_view, 3> titles{"Crop", "Stretch", "Fit with background"};
    return titles[static_cast<std::size_t>(fit)];
}

std::string_view rawValue(ResizeSettings::Unit unit) {
    return unit == ResizeSettings::Unit::centimeters ? "centimeters" : "inches";
}

std::string_view title(ResizeSettings::Unit unit) { return unit == ResizeSettings::Unit::centimeters ? "cm" : "in"; }

// Sets the mode too, because the printed sizes and unit count only in printed mode. The preset's
// name is not kept, so the settings do not remember which preset was used.
void ResizeSettings::applyPreset(const SizePreset& preset) {
    mode = Mode::printed;
    printedWidth = preset.width;
    printedHeight = preset.height;
    unit = preset.unit;
}

std::optional<std::string> ResizeSettings::problem() const {
    std::vector<double> sizes;
    // Collects only the sizes the current mode uses, as doubles so that one test fits pixels and
    // printed lengths alike. A width of 0 is therefore no problem in longestSide mode, and dpi is
    // checked only in printed mode.
    switch (mode) {
        case Mode::longestSide: sizes = {static_cast<double>(longestSide)}; break;
        case Mode::fitWithin:
        case Mode::exact: sizes = {static_cast<double>(width), static_cast<double>(height)}; break;
        case Mode::printed: sizes = {printedWidth, printedHeight, dpi}; break;
    }
    for (const double size : sizes) {
        if (!(size > 0)) return std::string(toolTexts::sizeProblem);  // NaN is not above zero either
    }
    return std::nullopt;
}

Json ResizeSettings::toJson() const {
    return Json{{"mode", raw(mode)},
                {"longestSide", longestSide},
                {"width", width},
                {"height", height},
                {"fit", raw(fit)},
                {"background", raw(background)},
                {"printedWidth", printedWidth},
                {"printedHeight", printedHeight},
                {"unit", raw(unit)},
                {"dpi", dpi},
                {"cleanUp", cleanUp.toJson()}};
}

// The pixel sides are read as whole numbers, the printed sizes and dpi as decimals, since a
// printed width such as 3.5 is normal. Whether they are above zero is left to problem().
JsonResult<ResizeSettings> ResizeSettings::fromJson(const Json& json) {
    JsonObjectReader reader(json);
    ResizeSettings settings;
    settings.mode = reader.enumeration<Mode>("mode").value_or(settings.mode);
    settings.longestSide = reader.whole<std::int64_t>("longestSide").value_or(settings.longestSide);
    settings.width = reader.whole<std::int64_t>("width").value_or(settings.width);
    settings.height = reader.whole<std::int64_t>("height").value_or(settings.height);
    settings.fit = reader.enumeration<Fit>("fit").value_or(settings.fit);
    settings.background = reader.enumeration<BackgroundChoice>("background").value_or(settings.background);
    settings.printedWidth = reader.number("printedWidth").value_or(settings.printedWidth);
    settings.printedHeight = reader.number("printedHeight").value_or(settings.printedHeight);
    settings.unit = reader.enumeration<Unit>("unit").value_or(settings.unit);
    settings.dpi = reader.number("dpi").value_or(settings.dpi);
    settings.cleanUp = cleanUpMember(reader).value_or(settings.cleanUp);
    return finished(reader, settings);
}

// ---- PDF tools

std::string_view rawValue(PDFSettings::Job job) {
    static constexpr std::array<std::string_view, 4> raws{"merge", "extract", "split", "imagesToPDF"};
    return raws[static_cast<std::size_t>(job)];
}

std::string_view title(PDFSettings::Job job) {
    static constexpr std::array<std::string_view, 4> titles{"Merge", "Extract pages", "Split", "Images to PDF"};
    return titles[static_cast<std::size_t>(job)];
}

std::string_view rawValue(PDFSettings::SplitMode mode) {
    return mode == PDFSettings::SplitMode::everyPage ? "everyPage" : "ranges";
}

std::string_view rawValue(PDFSettings::PageSize size) {
    static constexpr std::array<std::string_view, 3> raws{"matchPicture", "a4", "letter"};
    return raws[static_cast<std::size_t>(size)];
}

std::string_view title(PDFSettings::PageSize size) {
    static constexpr std::array<std::string_view, 3> titles{"Match picture", "A4", "Letter"};
    return titles[static_cast<std::size_t>(size)];
}

// Maps case by case rather than by position, so the two enums may be ordered and named
// differently, as matchPicture and matchImage are.
Recipe::PDFOptions::PageSize recipePageSize(PDFSettings::PageSize size) {
    switch (size) {
        case PDFSettings::PageSize::matchPicture: return Recipe::PDFOptions::PageSize::matchImage;
        case PDFSettings::PageSize::a4: return Recipe::PDFOptions::PageSize::a4;
        case PDFSettings::PageSize::letter: return Recipe::PDFOptions::PageSize::letter;
    }
    // Reached only by a value outside the enum, since every case returns above. It gives such a
    // value the same result as matchPicture.
    return Recipe::PDFOptions::PageSize::matchImage;
}

std::optional<std::string> PDFSettings::problem() const {
    // Stays null for merge, images to PDF and splitting every page, which read no page text. Text
    // left over from another job then cannot cause a problem: an unreadable pagesText matters only
    // while the job is extract.
    const std::string* text = nullptr;
    if (job == Job::extract) text = &pagesText;
    if (job == Job::split && splitMode == SplitMode::ranges) text = &splitText;
    if (text && !PageRanges::parse(*text)) return std::string(pagesHint);
    return std::nullopt;
}

Json PDFSettings::toJson() const {
    return Json{{"job", raw(job)},
                {"pageSize", raw(pageSize)},
                {"pagesText", pagesText},
                {"splitMode", raw(splitMode)},
                {"splitText", splitText},
                {"oneForAll", oneForAll},
                {"cleanUp", cleanUp.toJson()}};
}

// Both page texts are read whatever the job is, so what was typed for extract is still there after
// a switch to split and back.
JsonResult<PDFSettings> PDFSettings::fromJson(const Json& json) {
    JsonObjectReader reader(json);
    PDFSettings settings;
    settings.job = reader.enumeration<Job>("job").value_or(settings.job);
    settings.pageSize = reader.enumeration<PageSize>("pageSize").value_or(settings.pageSize);
    settings.pagesText = reader.string("pagesText").value_or(settings.pagesText);
    settings.splitMode = reader.enumeration<SplitMode>("splitMode").value_or(settings.splitMode);
    settings.splitText = reader.string("splitText").value_or(settings.splitText);
    settings.oneForAll = reader.boolean("oneForAll").value_or(settings.oneForAll);
    settings.cleanUp = cleanUpMember(reader).value_or(settings.cleanUp);
    return finished(reader, settings);
}

// ---- ZIP

Json ZipSettings::toJson() const { return Json{{"name", name}, {"cleanUp", cleanUp.toJson()}}; }

// The name is taken as stored, and an empty one is passed on as it is, not replaced here.
JsonResult<ZipSettings> ZipSettings::fromJson(const Json& json) {
    JsonObjectReader reader(json);
    ZipSettings settings;
    settings.name = reader.string("name").value_or(settings.name);
    settings.cleanUp = cleanUpMember(reader).value_or(settings.cleanUp);
    return finished(reader, settings);
}

}  // namespace vandrel
