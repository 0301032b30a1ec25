#pragma once

// The settings of the five batch tools (Convert, Compress, Resize, PDF tools,
// ZIP): plain values the tool screens edit field by field, stored as JSON by
// the tools model, read back strictly (every member required, any order, other
// members ignored).

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/enum_cases.h"
#include "core/file_format.h"
#include "core/recipe.h"
#include "core/rgb_color.h"
#include "tools/json_reading.h"
#include "tools/tool_texts.h"

namespace vandrel {

// The clean-up switches every tool offers.
struct CleanUpChoices {
    bool removeLocation = false;
    bool removeMetadata = false;
    bool safeFilenames = false;

    bool isEmpty() const { return !removeLocation && !removeMetadata && !safeFilenames; }
    // removeLocation, removeMetadata and safeFilename steps; never flatten or sRGB.
    std::set<Recipe::CleanUp> cleanUpSet() const;

    Json toJson() const;
    static JsonResult<CleanUpChoices> fromJson(const Json& json);

    friend bool operator==(const CleanUpChoices&, const CleanUpChoices&) = default;
};

// The fill for areas that cannot stay transparent.
enum class BackgroundChoice { white, black };
std::string_view rawValue(BackgroundChoice choice);
std::string_view title(BackgroundChoice choice);  // "White", "Black"
RGBColor color(BackgroundChoice choice);
template <>
struct CaseList<BackgroundChoice> {
    static constexpr std::array cases{BackgroundChoice::white, BackgroundChoice::black};
};

// ---- Convert

struct ConvertSettings {
    enum class Target { jpg, png, heic, tiff, webp, pdf };

    static constexpr std::int64_t minQuality = 10;
    static constexpr std::int64_t maxQuality = 100;

    Target target = Target::jpg;
    std::int64_t quality = 85;  // percent; used by jpg, heic and webp only
    BackgroundChoice background = BackgroundChoice::white;
    CleanUpChoices cleanUp{};

    // Only a JPG has nowhere to keep transparency.
    bool needsBackground() const { return target == Target::jpg; }

    Json toJson() const;
    static JsonResult<ConvertSettings> fromJson(const Json& json);

    friend bool operator==(const ConvertSettings&, const ConvertSettings&) = default;
};
std::string_view rawValue(ConvertSettings::Target target);  // "jpg" for jpg, not the format's "jpeg"
std::string_view title(ConvertSettings::Target target);     // "JPG", "PNG", "HEIC", "TIFF", "WebP", "PDF"
FileFormat outputFormat(ConvertSettings::Target target);
bool usesQuality(ConvertSettings::Target target);
template <>
struct CaseList<ConvertSettings::Target> {
    static constexpr std::array cases{ConvertSettings::Target::jpg,  ConvertSettings::Target::png,
                                      ConvertSettings::Target::heic, ConvertSettings::Target::tiff,
                                      ConvertSettings::Target::webp, ConvertSettings::Target::pdf};
};

// ---- Compress

struct CompressSettings {
    enum class Mode { fitUnder, strength };
    enum class Strength { light, medium, strong };

    // The common limits the Compress screen offers, in bytes.
    static constexpr std::array<std::int64_t, 9> limitChoices{20000,   50000,   100000,  200000,  500000,
                                                              1000000, 2000000, 5000000, 10000000};

    Mode mode = Mode::fitUnder;
    std::int64_t limitBytes = 1000000;
    Strength strength = Strength::medium;
    CleanUpChoices cleanUp{};

    // "Type a size bigger than zero." when fitting under a limit of 0 or less.
    std::optional<std::string> problem() const;

    Json toJson() const;
    static JsonResult<CompressSettings> fromJson(const Json& json);

    friend bool operator==(const CompressSettings&, const CompressSettings&) = default;
};
std::string_view rawValue(CompressSettings::Mode mode);
std::string_view rawValue(CompressSettings::Strength strength);
std::string_view title(CompressSettings::Strength strength);  // "Light", "Medium", "Strong"
template <>
struct CaseList<CompressSettings::Mode> {
    static constexpr std::array cases{CompressSettings::Mode::fitUnder, CompressSettings::Mode::strength};
};
template <>
struct CaseList<CompressSettings::Strength> {
    static constexpr std::array cases{CompressSettings::Strength::light, CompressSettings::Strength::medium,
                                      CompressSettings::Strength::strong};
};

// The number-and-unit entry of a byte limit, while it is edited. A write whose
// byte count would not be finite or would leave the 64-bit range is refused and
// changes nothing.
class SizeLimitInput {
public:
    enum class Unit : std::int64_t { kilobytes = 1000, megabytes = 1000000 };

    // Megabytes from 1000000 bytes up, else kilobytes.
    explicit SizeLimitInput(std::int64_t bytes);
    // The bytes shown in a unit chosen before.
    SizeLimitInput(std::int64_t bytes, Unit unit) : bytes_(bytes), unit_(unit) {}

    std::int64_t bytes() const { return bytes_; }
    Unit unit() const { return unit_; }
    // The byte count in the unit (1500000 bytes read 1.5 MB).
    double value() const;
    // The decimals the value needs to show every byte: 4 for 100 bytes in MB (0.0001), 0 for whole units.
    int decimals() const;
    // Bytes become value × the unit, halves away from zero. False when refused.
    bool setValue(double value);
    // The shown number stays and the bytes follow it: 500 KB becomes 500 MB. False when refused.
    bool setUnit(Unit unit);

    // "999 KB" below a million bytes, else whole megabytes ("1 MB" for 1500000).
    static std::string text(std::int64_t bytes);

    friend bool operator==(const SizeLimitInput&, const SizeLimitInput&) = default;

private:
    std::int64_t bytes_;
    Unit unit_;
};
constexpr std::int64_t rawValue(SizeLimitInput::Unit unit) { return static_cast<std::int64_t>(unit); }
std::string_view title(SizeLimitInput::Unit unit);  // "KB", "MB"
template <>
struct CaseList<SizeLimitInput::Unit> {
    static constexpr std::array cases{SizeLimitInput::Unit::kilobytes, SizeLimitInput::Unit::megabytes};
};

// ---- Resize

struct ResizeSettings {
    enum class Mode { longestSide, fitWithin, exact, printed };
    enum class Fit { crop, stretch, pad };
    enum class Unit { centimeters, inches };

    // A named printed size.
    struct SizePreset {
        std::string name;
        double width = 0;
        double height = 0;
        Unit unit = Unit::centimeters;
        friend bool operator==(const SizePreset&, const SizePreset&) = default;
    };
    static const std::array<SizePreset, 2>& sizePresets();

    Mode mode = Mode::longestSide;
    std::int64_t longestSide = 1600;
    std::int64_t width = 1600;
    std::int64_t height = 1200;
    Fit fit = Fit::crop;
    BackgroundChoice background = BackgroundChoice::white;
    double printedWidth = 3.5;
    double printedHeight = 4.5;
    Unit unit = Unit::centimeters;
    double dpi = 300;
    CleanUpChoices cleanUp{};

    // The modes that only ever make a picture smaller.
    bool shrinksOnly() const { return mode == Mode::longestSide || mode == Mode::fitWithin; }
    // Printed mode with the preset's size and unit; dpi, fit and the rest stay.
    void applyPreset(const SizePreset& preset);
    // "Type a size bigger than zero." when a size the mode uses is not above zero.
    std::optional<std::string> problem() const;

    Json toJson() const;
    static JsonResult<ResizeSettings> fromJson(const Json& json);

    friend bool operator==(const ResizeSettings&, const ResizeSettings&) = default;
};
std::string_view rawValue(ResizeSettings::Mode mode);
std::string_view title(ResizeSettings::Mode mode);  // "Longest side", "Fit within", "Exact size", "Printed size"
std::string_view rawValue(ResizeSettings::Fit fit);
std::string_view title(ResizeSettings::Fit fit);  // "Crop", "Stretch", "Fit with background"
std::string_view rawValue(ResizeSettings::Unit unit);
std::string_view title(ResizeSettings::Unit unit);  // "cm", "in"
template <>
struct CaseList<ResizeSettings::Mode> {
    static constexpr std::array cases{ResizeSettings::Mode::longestSide, ResizeSettings::Mode::fitWithin,
                                      ResizeSettings::Mode::exact, ResizeSettings::Mode::printed};
};
template <>
struct CaseList<ResizeSettings::Fit> {
    static constexpr std::array cases{ResizeSettings::Fit::crop, ResizeSettings::Fit::stretch,
                                      ResizeSettings::Fit::pad};
};
template <>
struct CaseList<ResizeSettings::Unit> {
    static constexpr std::array cases{ResizeSettings::Unit::centimeters, ResizeSettings::Unit::inches};
};

// ---- PDF tools

struct PDFSettings {
    enum class Job { merge, extract, split, imagesToPDF };
    enum class SplitMode { everyPage, ranges };
    enum class PageSize { matchPicture, a4, letter };

    static constexpr std::string_view pagesHint = toolTexts::pagesHint;

    Job job = Job::merge;
    PageSize pageSize = PageSize::matchPicture;
    std::string pagesText{};  // pages to keep for extract
    SplitMode splitMode = SplitMode::everyPage;
    std::string splitText{};  // ranges to split by
    bool oneForAll = true;    // images to PDF: one PDF for all pictures
    CleanUpChoices cleanUp{};

    // The pages hint when the page text the job uses does not parse.
    std::optional<std::string> problem() const;

    Json toJson() const;
    static JsonResult<PDFSettings> fromJson(const Json& json);

    friend bool operator==(const PDFSettings&, const PDFSettings&) = default;
};
std::string_view rawValue(PDFSettings::Job job);
std::string_view title(PDFSettings::Job job);  // "Merge", "Extract pages", "Split", "Images to PDF"
std::string_view rawValue(PDFSettings::SplitMode mode);
std::string_view rawValue(PDFSettings::PageSize size);
std::string_view title(PDFSettings::PageSize size);  // "Match picture", "A4", "Letter"
Recipe::PDFOptions::PageSize recipePageSize(PDFSettings::PageSize size);
template <>
struct CaseList<PDFSettings::Job> {
    static constexpr std::array cases{PDFSettings::Job::merge, PDFSettings::Job::extract, PDFSettings::Job::split,
                                      PDFSettings::Job::imagesToPDF};
};
template <>
struct CaseList<PDFSettings::SplitMode> {
    static constexpr std::array cases{PDFSettings::SplitMode::everyPage, PDFSettings::SplitMode::ranges};
};
template <>
struct CaseList<PDFSettings::PageSize> {
    static constexpr std::array cases{PDFSettings::PageSize::matchPicture, PDFSettings::PageSize::a4,
                                      PDFSettings::PageSize::letter};
};

// ---- ZIP

struct ZipSettings {
    std::string name{};        // as typed; empty derives the name from the first file
    CleanUpChoices cleanUp{};  // only safeFilenames has an effect

    Json toJson() const;
    static JsonResult<ZipSettings> fromJson(const Json& json);

    friend bool operator==(const ZipSettings&, const ZipSettings&) = default;
};

}  // namespace vandrel
