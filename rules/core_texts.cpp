#include "rules/core_texts.h"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <variant>

#include "core/enum_cases.h"
#include "core/overloaded.h"
#include "core/physical_size.h"
#include "platform/texts/text_format.h"
#include "rules/byte_text.h"
#include "rules/letter_case.h"

namespace vandrel {
namespace {

constexpr std::string_view times = "\u00d7";

std::string sizeText(const PixelSize& size) {
    return std::to_string(size.width) + std::string(times) + std::to_string(size.height);
}

std::string_view cleanUpTitle(Recipe::CleanUp step) {
    switch (step) {
        case Recipe::CleanUp::removeLocation: return "Remove location";
        case Recipe::CleanUp::removeMetadata: return "Remove metadata";
        case Recipe::CleanUp::safeFilename: return "Safe filename";
        case Recipe::CleanUp::flatten: return "Flatten transparency";
        case Recipe::CleanUp::convertToSRGB: return "Convert to sRGB";
    }
    return {};
}

std::string_view cleanUpSymbol(Recipe::CleanUp step) {
    switch (step) {
        case Recipe::CleanUp::removeLocation: return "location.slash";
        case Recipe::CleanUp::removeMetadata: return "eye.slash";
        case Recipe::CleanUp::safeFilename: return "textformat";
        case Recipe::CleanUp::flatten: return "square.2.layers.3d";
        case Recipe::CleanUp::convertToSRGB: return "paintpalette";
    }
    return {};
}

// The order names are listed in; zip is named only through the other extensions.
constexpr std::array namedOrder{
    FileFormat::jpeg, FileFormat::png, FileFormat::webp, FileFormat::heic, FileFormat::tiff,
    FileFormat::pdf,  FileFormat::gif, FileFormat::avif, FileFormat::bmp,  FileFormat::otherImage,
};

}  // namespace

std::string title(const Suggestion::Action& action) {
    return std::visit(
        Overloaded{
            [](const Suggestion::Action::Convert& convert) {
                return texts::format("Convert to {format}", {{"format", displayName(convert.to)}});
            },
            [](const Suggestion::Action::FitSize& fit) {
                if (fit.bytes.lowerBound() > 1) {
                    return texts::format("Fit {range}",
                                         {{"range", ByteText::range(fit.bytes.lowerBound(), fit.bytes.upperBound())}});
                }
                return texts::format("Fit under {size}", {{"size", ByteText::format(fit.bytes.upperBound())}});
            },
            [](const Recipe::Resize& resize) { return title(resize); },
            [](Recipe::CleanUp step) { return std::string(cleanUpTitle(step)); },
            [](const Suggestion::Action::MergeToPDF&) { return std::string("Merge into PDF"); },
            [](const Suggestion::Action::MakeZip&) { return std::string("Make one ZIP"); },
        },
        action.value);
}

std::string title(const Recipe::Resize& resize) {
    return std::visit(
        Overloaded{
            [](const Recipe::Resize::Exact& exact) {
                return texts::format("Resize to {size}", {{"size", sizeText(exact.size)}});
            },
            [](const Recipe::Resize::Physical& physical) {
                return texts::format("Resize to {size}",
                                     {{"size", physicalSizeText(physical.unit, physical.width, physical.height)}});
            },
            [](const Recipe::Resize::FitWithin& box) {
                return texts::format("Fit within {size}", {{"size", sizeText(box.size)}});
            },
            [](const Recipe::Resize::LongestSide& side) {
                return texts::format("Longest side {pixels} px", {{"pixels", std::to_string(side.pixels)}});
            },
        },
        resize.value);
}

std::string_view symbol(const Suggestion::Action& action) {
    return std::visit(
        Overloaded{
            [](const Suggestion::Action::Convert&) { return std::string_view("arrow.triangle.2.circlepath"); },
            [](const Suggestion::Action::FitSize&) { return std::string_view("arrow.down.right.and.arrow.up.left"); },
            [](const Recipe::Resize&) { return std::string_view("aspectratio"); },
            [](Recipe::CleanUp step) { return cleanUpSymbol(step); },
            [](const Suggestion::Action::MergeToPDF&) { return std::string_view("doc.on.doc"); },
            [](const Suggestion::Action::MakeZip&) { return std::string_view("doc.zipper"); },
        },
        action.value);
}

std::string_view text(FileFacts::Unreadable why) {
    switch (why) {
        case FileFacts::Unreadable::missing: return "it's no longer there";
        case FileFacts::Unreadable::notAFile: return "it isn't a regular file";
        case FileFacts::Unreadable::notAllowed: return "you aren't allowed to read it";
        case FileFacts::Unreadable::empty: return "it's empty";
        case FileFacts::Unreadable::failed: break;
    }
    return "the system couldn't read it";
}

std::string cantReadText(std::string_view name, FileFacts::Unreadable why) {
    return texts::format("Vandrel can't read \u201C{name}\u201D: {reason}.", {{"name", name}, {"reason", text(why)}});
}

std::string text(const OutputNote& note) {
    return std::visit(
        Overloaded{
            [](const OutputNote::ReducedDimensions& reduced) {
                return texts::format("Reduced to {size} to fit", {{"size", sizeText(reduced.to)}});
            },
            [](const OutputNote::ScaledUp&) {
                return std::string("Made larger to reach the minimum. Adds file size, not detail");
            },
            [](const OutputNote::TargetNotReached& missed) {
                return texts::format("Smallest possible is {size}", {{"size", ByteText::format(missed.bytes)}});
            },
            [](const OutputNote::FirstFrameOnly& frames) {
                return texts::format("First frame of {frames}", {{"frames", std::to_string(frames.ofFrames)}});
            },
            [](const OutputNote::TransparencyFlattened&) { return std::string("Transparent areas filled in"); },
            [](const OutputNote::ColorsConvertedToSRGB&) { return std::string("Colours converted to sRGB"); },
            [](const OutputNote::MetadataNotCarried&) { return std::string("WebP can't carry metadata"); },
            [](const OutputNote::CouldNotCompress&) { return std::string("This PDF can't be made smaller"); },
            [](const OutputNote::BelowReadableQuality&) { return std::string("Below readable quality"); },
            [](const OutputNote::PagesBecameImages&) { return std::string("Pages became pictures"); },
            [](const OutputNote::BookmarksNotCarried&) { return std::string("Bookmarks not carried over"); },
        },
        note.value);
}

std::vector<std::string> formatNames(const UploadRules& rules) {
    std::vector<std::string> names;
    if (const auto* only = rules.formats.as<FormatRule::Only>()) {
        std::set<FileFormat> formats = only->formats;
        const auto& images = allImageFormats();
        if (std::includes(formats.begin(), formats.end(), images.begin(), images.end())) {
            names.emplace_back("Images");
            for (FileFormat image : images) formats.erase(image);
        }
        for (FileFormat format : namedOrder) {
            if (formats.contains(format)) names.emplace_back(displayName(format));
        }
    }
    // A std::set is already in ascending text order.
    for (const auto& extension : rules.otherExtensions) names.push_back(letter_case::uppercased(extension));
    return names;
}

std::optional<std::string> text(const DimensionRule& rule) {
    std::vector<std::string> parts;
    if (rule.exact) parts.push_back(sizeText(*rule.exact));
    if (rule.physical) {
        parts.push_back(physicalSizeText(rule.physical->unit, rule.physical->width, rule.physical->height));
    }
    if (rule.min) parts.push_back(texts::format("\u2265 {size}", {{"size", sizeText(*rule.min)}}));
    if (rule.max) parts.push_back(texts::format("\u2264 {size}", {{"size", sizeText(*rule.max)}}));
    if (parts.empty()) return std::nullopt;
    constexpr std::string_view next = "{list}, {item}";
    return texts::list(parts, next, next);
}

std::string physicalSizeText(Recipe::LengthUnit unit, double width, double height) {
    return ByteText::numberText(width) + std::string(times) + ByteText::numberText(height) +
           (unit == Recipe::LengthUnit::centimeters ? " cm" : " in");
}

std::string naturalList(const std::vector<std::string>& items) {
    return texts::list(items, "{list}, {item}", "{list} and {item}");
}

const std::set<FileFormat>& allImageFormats() {
    static const std::set<FileFormat> formats = [] {
        std::set<FileFormat> images;
        for (FileFormat format : allCases<FileFormat>()) {
            if (isImage(format)) images.insert(format);
        }
        return images;
    }();
    return formats;
}

}  // namespace vandrel
