#pragma once

// The recipe: every fix a render applies, the one input of the engines besides the
// files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "core/closed_range.h"
#include "core/enum_cases.h"
#include "core/file_format.h"
#include "core/pixel_size.h"
#include "core/rgb_color.h"

namespace vandrel {

// The complete description of the fixes to apply to a set of input files, and
// the only input of the engines besides the files. A default-made recipe is the
// untouched recipe every surface starts from.
//
// Payload cases are variants of small structs, built through named
// constructors: Recipe::Resize::longestSide(1600),
// Recipe::PDFOptions::PageJob::split(Recipe::PDFOptions::Split::everyPage()).
// Read them with is<Case>() / as<Case>() or std::visit on `value`.
struct Recipe {
    enum class LengthUnit { centimeters, inches };

    // How an exact size meets a picture of another aspect ratio.
    enum class ExactFit {
        crop,  // fill the size keeping the aspect ratio, centred; the overflow is cut off
        fit,   // stretch to the size; the aspect ratio is not kept
        pad,   // fit inside keeping the aspect ratio, centred; margins take the background
    };

    // Raw values 0...3 (see rawValue / fromRaw<Recipe::Rotation>).
    enum class Rotation { none = 0, clockwise90 = 1, half = 2, counterClockwise90 = 3 };

    enum class CleanUp { removeLocation, removeMetadata, safeFilename, flatten, convertToSRGB };

    struct Resize {
        struct Exact {
            PixelSize size{};
            ExactFit fit{};
            friend bool operator==(const Exact&, const Exact&) = default;
        };
        struct Physical {
            double width = 0;
            double height = 0;
            LengthUnit unit{};
            double dpi = 0;
            ExactFit fit{};
            friend bool operator==(const Physical&, const Physical&) = default;
        };
        // Fits inside the box keeping the aspect ratio; a picture that fits keeps its size.
        struct FitWithin {
            PixelSize size{};
            friend bool operator==(const FitWithin&, const FitWithin&) = default;
        };
        // Limits the longest side; a smaller picture keeps its size.
        struct LongestSide {
            std::int64_t pixels = 0;
            friend bool operator==(const LongestSide&, const LongestSide&) = default;
        };

        std::variant<Exact, Physical, FitWithin, LongestSide> value;

        static Resize exact(PixelSize size, ExactFit fit) { return {Exact{size, fit}}; }
        static Resize physical(double width, double height, LengthUnit unit, double dpi, ExactFit fit) {
            return {Physical{width, height, unit, dpi, fit}};
        }
        static Resize fitWithin(PixelSize size) { return {FitWithin{size}}; }
        static Resize longestSide(std::int64_t pixels) { return {LongestSide{pixels}}; }

        template <class Case>
        bool is() const {
            return std::holds_alternative<Case>(value);
        }
        template <class Case>
        const Case* as() const {
            return std::get_if<Case>(&value);
        }

        friend bool operator==(const Resize&, const Resize&) = default;
    };

    struct PDFOptions {
        // Page size of PDFs made from pictures.
        enum class PageSize { matchImage, a4, letter };
        enum class Compression { small, medium, strong };

        // Page ranges are kept in the order given.
        struct Split {
            struct Ranges {  // one output per range
                std::vector<ClosedRange> ranges{};
                friend bool operator==(const Ranges&, const Ranges&) = default;
            };
            struct EveryPage {  // one output per page
                friend bool operator==(const EveryPage&, const EveryPage&) = default;
            };

            std::variant<Ranges, EveryPage> value;

            static Split ranges(std::vector<ClosedRange> ranges) { return {Ranges{std::move(ranges)}}; }
            static Split everyPage() { return {EveryPage{}}; }

            template <class Case>
            bool is() const {
                return std::holds_alternative<Case>(value);
            }
            template <class Case>
            const Case* as() const {
                return std::get_if<Case>(&value);
            }

            friend bool operator==(const Split&, const Split&) = default;
        };

        struct PageJob {
            struct Extract {  // keep only these pages
                std::vector<ClosedRange> ranges{};
                friend bool operator==(const Extract&, const Extract&) = default;
            };
            struct Merge {  // join the inputs into one PDF
                friend bool operator==(const Merge&, const Merge&) = default;
            };

            // The split case carries Recipe::PDFOptions::Split itself.
            std::variant<Extract, Split, Merge> value;

            static PageJob extract(std::vector<ClosedRange> ranges) { return {Extract{std::move(ranges)}}; }
            static PageJob split(Split how) { return {std::move(how)}; }
            static PageJob merge() { return {Merge{}}; }

            template <class Case>
            bool is() const {
                return std::holds_alternative<Case>(value);
            }
            template <class Case>
            const Case* as() const {
                return std::get_if<Case>(&value);
            }

            friend bool operator==(const PageJob&, const PageJob&) = default;
        };

        std::optional<PageJob> pages{};  // none does no page work
        PageSize pageSize = PageSize::matchImage;
        std::optional<Compression> compression{};  // none does not compress
        bool allowBelowReadable = false;           // accept a compressed result below readable quality

        friend bool operator==(const PDFOptions&, const PDFOptions&) = default;
    };

    std::optional<FileFormat> format{};       // none keeps each file's own format
    std::optional<double> quality{};          // 0...1 for formats that take one; none leaves the default
    std::optional<ClosedRange> sizeTarget{};  // byte window each output must fit into
    std::optional<Resize> resize{};           // none keeps the pixel size
    Rotation rotation = Rotation::none;
    std::set<CleanUp> cleanUp{};
    RGBColor background = RGBColor::white;  // behind flattened transparency and pad margins
    PDFOptions pdf{};
    bool bundleAsZip = false;  // deliver all outputs in one ZIP archive

    static Recipe untouched() { return {}; }

    // A copy with bundleAsZip false.
    Recipe withoutZip() const;

    friend bool operator==(const Recipe&, const Recipe&) = default;
};

// 1.0 for inches; 1 ÷ 2.54 for centimetres.
constexpr double inchesPerUnit(Recipe::LengthUnit unit) {
    return unit == Recipe::LengthUnit::inches ? 1.0 : 0.39370078740157477;
}

constexpr int rawValue(Recipe::Rotation rotation) { return static_cast<int>(rotation); }

template <>
struct CaseList<Recipe::LengthUnit> {
    static constexpr std::array cases{Recipe::LengthUnit::centimeters, Recipe::LengthUnit::inches};
};

template <>
struct CaseList<Recipe::ExactFit> {
    static constexpr std::array cases{Recipe::ExactFit::crop, Recipe::ExactFit::fit, Recipe::ExactFit::pad};
};

template <>
struct CaseList<Recipe::Rotation> {
    static constexpr std::array cases{Recipe::Rotation::none, Recipe::Rotation::clockwise90, Recipe::Rotation::half,
                                      Recipe::Rotation::counterClockwise90};
};

template <>
struct CaseList<Recipe::CleanUp> {
    static constexpr std::array cases{Recipe::CleanUp::removeLocation, Recipe::CleanUp::removeMetadata,
                                      Recipe::CleanUp::safeFilename, Recipe::CleanUp::flatten,
                                      Recipe::CleanUp::convertToSRGB};
};

template <>
struct CaseList<Recipe::PDFOptions::PageSize> {
    static constexpr std::array cases{Recipe::PDFOptions::PageSize::matchImage, Recipe::PDFOptions::PageSize::a4,
                                      Recipe::PDFOptions::PageSize::letter};
};

template <>
struct CaseList<Recipe::PDFOptions::Compression> {
    static constexpr std::array cases{Recipe::PDFOptions::Compression::small, Recipe::PDFOptions::Compression::medium,
                                      Recipe::PDFOptions::Compression::strong};
};

}  // namespace vandrel

// The payload-free enumerations hash through std::hash of enums, by case.
template <>
struct std::hash<vandrel::Recipe::Resize> {
    std::size_t operator()(const vandrel::Recipe::Resize& resize) const;
};
