#pragma once

// One output of a render and the notes an engine attaches to it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/file_format.h"
#include "core/pixel_size.h"

namespace vandrel {

// A remark an engine attaches to one output, built through its named
// constructors: OutputNote::targetNotReached(600), OutputNote::couldNotCompress().
struct OutputNote {
    struct ReducedDimensions {  // made smaller than it was
        PixelSize from{};
        PixelSize to{};
        friend bool operator==(const ReducedDimensions&, const ReducedDimensions&) = default;
    };
    struct ScaledUp {  // made larger than it was, to reach a minimum
        PixelSize from{};
        PixelSize to{};
        friend bool operator==(const ScaledUp&, const ScaledUp&) = default;
    };
    struct TargetNotReached {  // the size of the output as written, the closest the engine came
        std::int64_t bytes = 0;
        friend bool operator==(const TargetNotReached&, const TargetNotReached&) = default;
    };
    struct FirstFrameOnly {  // only the first of this many frames was kept
        std::int64_t ofFrames = 0;
        friend bool operator==(const FirstFrameOnly&, const FirstFrameOnly&) = default;
    };
    struct TransparencyFlattened {
        friend bool operator==(const TransparencyFlattened&, const TransparencyFlattened&) = default;
    };
    struct ColorsConvertedToSRGB {
        friend bool operator==(const ColorsConvertedToSRGB&, const ColorsConvertedToSRGB&) = default;
    };
    struct MetadataNotCarried {
        friend bool operator==(const MetadataNotCarried&, const MetadataNotCarried&) = default;
    };
    struct CouldNotCompress {
        friend bool operator==(const CouldNotCompress&, const CouldNotCompress&) = default;
    };
    struct BelowReadableQuality {
        friend bool operator==(const BelowReadableQuality&, const BelowReadableQuality&) = default;
    };
    struct PagesBecameImages {
        friend bool operator==(const PagesBecameImages&, const PagesBecameImages&) = default;
    };
    struct BookmarksNotCarried {
        friend bool operator==(const BookmarksNotCarried&, const BookmarksNotCarried&) = default;
    };

    std::variant<ReducedDimensions, ScaledUp, TargetNotReached, FirstFrameOnly, TransparencyFlattened,
                 ColorsConvertedToSRGB, MetadataNotCarried, CouldNotCompress, BelowReadableQuality, PagesBecameImages,
                 BookmarksNotCarried>
        value;

    static OutputNote reducedDimensions(PixelSize from, PixelSize to) { return {ReducedDimensions{from, to}}; }
    static OutputNote scaledUp(PixelSize from, PixelSize to) { return {ScaledUp{from, to}}; }
    static OutputNote targetNotReached(std::int64_t bytes) { return {TargetNotReached{bytes}}; }
    static OutputNote firstFrameOnly(std::int64_t ofFrames) { return {FirstFrameOnly{ofFrames}}; }
    static OutputNote transparencyFlattened() { return {TransparencyFlattened{}}; }
    static OutputNote colorsConvertedToSRGB() { return {ColorsConvertedToSRGB{}}; }
    static OutputNote metadataNotCarried() { return {MetadataNotCarried{}}; }
    static OutputNote couldNotCompress() { return {CouldNotCompress{}}; }
    static OutputNote belowReadableQuality() { return {BelowReadableQuality{}}; }
    static OutputNote pagesBecameImages() { return {PagesBecameImages{}}; }
    static OutputNote bookmarksNotCarried() { return {BookmarksNotCarried{}}; }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const OutputNote&, const OutputNote&) = default;
};

// One file an engine rendered.
struct OutputFile {
    std::string name{};  // the file name as it will be handed over
    FileFormat type{};
    std::filesystem::path location{};  // where the output was written
    std::int64_t bytes = 0;
    std::optional<PixelSize> dimensions{};  // where the engine states one
    std::vector<OutputNote> notes{};        // in the order the engine added them

    friend bool operator==(const OutputFile&, const OutputFile&) = default;
};

}  // namespace vandrel
