/*
 * Turns 1-based page ranges into 0-based page lists with name suffixes, and builds the outputs'
 * file names. In selections, range jobs go through pageIndices, which checks and counts before it
 * allocates, and rangeSuffix, while a split into single pages is listed directly. Naming takes two
 * steps: baseName drops a known extension, then outputName joins base, suffix and ".pdf" within
 * the length limits. No state is kept between calls.
 */
#include "engines/pdf/pdf_job.h"

#include "core/file_name.h"
#include "engines/name_length.h"
#include "engines/safe_filename.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace vandrel::PDFJob {
namespace {

constexpr std::size_t longestRangeList = 24;

// Nothing but white space, Unicode's included (U+00A0, U+3000...).
bool isBlank(std::string_view text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 character = 0;
        U8_NEXT(data, at, length, character);
        // U8_NEXT gives a negative value for ill-formed UTF-8; such bytes count as text, so the
        // name is not dropped as blank. An empty text is blank.
        if (character < 0 || !u_isUWhiteSpace(character)) return false;
    }
    return true;
}

std::string rangeText(const ClosedRange& range) {
    if (range.lowerBound() == range.upperBound()) return std::to_string(range.lowerBound());
    return std::to_string(range.lowerBound()) + "-" + std::to_string(range.upperBound());
}

}  // namespace

Outcome<std::vector<int>> pageIndices(const std::vector<ClosedRange>& ranges, int pageCount) {
    // The limit grows with the document: 250000 pages may all be taken once, while a 10-page
    // document may repeat its pages up to 100000 entries.
    const std::int64_t allowed = std::max<std::int64_t>(pageCount, maximumSelectedPages);
    std::int64_t total = 0;
    for (const ClosedRange& range : ranges) {
        if (range.lowerBound() < 1) return StageFailure{FileFailureReason::invalidRecipe()};
        if (range.upperBound() > pageCount) return StageFailure{FileFailureReason::pageOutOfRange()};
        // With the bounds checked, a range adds at most pageCount. Repeated pages count again: 1-3
        // and 2-3 make 5.
        total += range.upperBound() - range.lowerBound() + 1;
        if (total > allowed) return StageFailure{FileFailureReason::invalidRecipe()};
    }
    std::vector<int> indices;
    indices.reserve(static_cast<std::size_t>(total));
    for (const ClosedRange& range : ranges) {
        for (std::int64_t page = range.lowerBound(); page <= range.upperBound(); ++page) {
            indices.push_back(static_cast<int>(page - 1));
        }
    }
    return indices;
}

std::string rangeSuffix(const std::vector<ClosedRange>& ranges) {
    if (ranges.size() == 1 && ranges[0].lowerBound() == ranges[0].upperBound()) {
        return "page-" + std::to_string(ranges[0].lowerBound());
    }
    std::string joined;
    for (const ClosedRange& range : ranges) {
        if (!joined.empty()) joined += '-';
        joined += rangeText(range);
        // Tested after each range, so a long list stops early; 24 characters still pass, 25 give
        // the fixed name.
        if (joined.size() > longestRangeList) return "selected-pages";
    }
    return "pages-" + joined;
}

Outcome<std::vector<Selection>> selections(const Recipe::PDFOptions::PageJob& job, int pageCount) {
    std::vector<Selection> result;
    // Plans one output from all the ranges it is given: 2-4 gives pages 1, 2, 3 and "pages-2-4".
    // nullopt means the output was added.
    const auto one = [&](const std::vector<ClosedRange>& ranges) -> std::optional<StageFailure> {
        auto indices = pageIndices(ranges, pageCount);
        if (auto* failure = std::get_if<StageFailure>(&indices)) return *failure;
        result.push_back({std::move(std::get<std::vector<int>>(indices)), rangeSuffix(ranges)});
        return std::nullopt;
    };
    if (const auto* extract = job.as<Recipe::PDFOptions::PageJob::Extract>()) {
        if (auto failure = one(extract->ranges)) return *failure;
    } else if (const auto* split = job.as<Recipe::PDFOptions::Split>()) {
        if (const auto* ranges = split->as<Recipe::PDFOptions::Split::Ranges>()) {
            // Every range is checked before any output is planned.
            for (const ClosedRange& range : ranges->ranges) {
                if (range.lowerBound() < 1) return StageFailure{FileFailureReason::invalidRecipe()};
                if (range.upperBound() > pageCount) return StageFailure{FileFailureReason::pageOutOfRange()};
            }
            for (const ClosedRange& range : ranges->ranges) {
                if (auto failure = one({range})) return *failure;
            }
        } else {
            for (int page = 1; page <= pageCount; ++page) {
                result.push_back({{page - 1}, "page-" + std::to_string(page)});
            }
        }
    }
    return result;
}

std::string baseName(const std::filesystem::path& file,
                     const std::function<bool(std::string_view extension)>& namesImage) {
    const std::string name = file.filename().string();
    const std::string_view extension = pathExtension(name);
    if (extension.empty()) return name;
    // An empty namesImage is allowed; then only the PDF extension is dropped.
    if (lowercasedASCII(extension) == "pdf" || (namesImage && namesImage(extension))) {
        return std::string(deletingPathExtension(name));
    }
    return name;
}

std::string outputName(std::string_view base, std::optional<std::string_view> suffix, bool safeName) {
    std::string stem;
    if (!isBlank(base)) stem = safeName ? SafeFilename::make(base) : std::string(base);
    if (suffix && safeName && !stem.empty()) {
        // 79 leaves room for the hyphen: with "page-3" the base keeps 73 characters, and 73 + 1 +
        // 6 = 80. Signed arithmetic lets an overlong suffix fall to the minimum of 1 instead of
        // wrapping. Hyphens left at the cut go, so that two never meet at the join.
        const std::size_t keep = std::max<std::ptrdiff_t>(79 - static_cast<std::ptrdiff_t>(suffix->size()), 1);
        stem = stem.substr(0, keep);
        while (!stem.empty() && stem.back() == '-') stem.pop_back();
    }
    std::string tail;
    if (suffix) {
        if (!stem.empty()) tail += '-';
        tail.append(*suffix);
    } else if (stem.empty()) {
        stem = safeName ? "file" : "document";
    }
    tail += ".pdf";
    if (stem.size() + tail.size() > maxFileNameBytes) {
        // Only the base is cut, so the suffix that tells outputs apart survives.
        stem = cutToWholeCharacters(stem, maxFileNameBytes > tail.size() ? maxFileNameBytes - tail.size() : 0);
    }
    return stem + tail;
}

}  // namespace vandrel::PDFJob
