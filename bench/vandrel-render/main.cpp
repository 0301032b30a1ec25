// vandrel-render --zip NAME [--one-by-one] --out DIR FILE...
// vandrel-render [--format F] [--quality Q] [--min-bytes N] [--max-bytes N] [--longest-side N]
//                [--exact WxH --fit pad|crop] [--print-size WxH --unit cm|in] [--rotate 90|180|270]
//                [--remove-location] [--remove-metadata] [--safe-name] [--flatten] [--srgb] --out DIR FILE...
// vandrel-render [--merge | --split every|ranges] [--pages 1-3,5] [--compress small|medium|strong]
//                [--below-readable] [--page-size image|a4|letter] [--max-bytes N] [--pdf] --out DIR FILE...
//
// Any of the PDF options (or --format pdf) sends the files to the PDF engine
// in one render: --pages alone keeps those pages, with --split ranges makes
// one PDF per range; --pdf turns pictures into PDFs with nothing else asked.
//
// --one-by-one deflates each ZIP entry only in its turn, with nothing ahead
// on the pool (the sequential writer, for comparison).
//
// Runs files through the real engines and prints one JSON line per output
// (name, path, format, bytes; for pictures also width, height, notes and the
// number of encodes) and per failure (file, reason, message). Without picture
// flags the files are rendered with the untouched recipe.
// Exit status: 0 when everything rendered, 1 when a file failed or the render
// was cancelled, 2 on a usage error.

#include "engines/picture/image_engine.h"
#include "engines/pdf/pdf_engine.h"
#include "engines/picture/picture_libraries.h"
#include "engines/zip/zip_engine.h"
#include "rules/page_ranges.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vandrel::FileFailure;
using vandrel::OutputFile;
using vandrel::OutputNote;
using vandrel::Recipe;
using vandrel::RenderFailure;

// Holds everything the command line decided, filled by parse and read by main to pick one of the
// three runners. Those runners dereference outputRoot without a check, so an Options that leaves
// parse must have it set.
struct Options {
    std::optional<std::string> zipName;
    std::optional<std::filesystem::path> outputRoot;
    std::vector<std::filesystem::path> files;
    Recipe recipe;
    bool pdf = false;  // the files go to the PDF engine
    bool zipOneByOne = false;
};

// Accepts the text only when the whole of it is one number. from_chars stops at the first
// character it can't use, so "12kb" leaves end short of the text's end and gives nothing. Empty
// text, a leading space or plus sign and a value too large for Number give nothing too, so a
// caller can treat nullopt as a usage error.
template <class Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "WxH" as two numbers.
template <class Number>
std::optional<std::pair<Number, Number>> pair(std::string_view text) {
    // Splits at the first x, so "800x600" gives 800 and 600. With "800x600x2" the second half is
    // "600x2", which number refuses, and "x600" fails on its empty width.
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = number<Number>(text.substr(0, x));
    const auto height = number<Number>(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
}

// Reads the arguments in one pass, then settles what depends on several of them. Sizes, byte
// bounds and page choices wait in locals until the loop is done, so the order of the flags doesn't
// matter. An empty result means a usage error, which main turns into exit status 2.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    std::optional<std::int64_t> minBytes;
    std::optional<std::int64_t> maxBytes;
    std::optional<std::pair<std::int64_t, std::int64_t>> exact;
    std::optional<std::pair<double, double>> printSize;
    std::optional<Recipe::ExactFit> fit;
    Recipe::LengthUnit unit = Recipe::LengthUnit::centimeters;
    bool merge = false;
    std::string split;
    std::optional<std::vector<vandrel::ClosedRange>> pages;
    // Flags that take no value and only add a clean-up step. The keys are views of string
    // literals, which outlive the map.
    const std::map<std::string_view, Recipe::CleanUp> steps{{"--remove-location", Recipe::CleanUp::removeLocation},
                                                            {"--remove-metadata", Recipe::CleanUp::removeMetadata},
                                                            {"--safe-name", Recipe::CleanUp::safeFilename},
                                                            {"--flatten", Recipe::CleanUp::flatten},
                                                            {"--srgb", Recipe::CleanUp::convertToSRGB}};
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (const auto step = steps.find(argument); step != steps.end()) {
            options.recipe.cleanUp.insert(step->second);
            continue;
        }
        // Anything without two leading dashes counts as an input file, even a name with a single
        // dash. A file whose name starts with two dashes has to be given with a folder, as in
        // ./--name.
        if (!argument.starts_with("--")) {
            options.files.emplace_back(argument);
            continue;
        }
        if (argument == "--one-by-one") {
            options.zipOneByOne = true;
            continue;
        }
        // Any of these three sends the files to the PDF engine. The merge choice is kept in a
        // local because it can still clash with --split, --pages or --zip, which may come later.
        if (argument == "--merge" || argument == "--below-readable" || argument == "--pdf") {
            options.pdf = true;
            merge = merge || argument == "--merge";
            if (argument == "--below-readable") options.recipe.pdf.allowBelowReadable = true;
            continue;
        }
        // The flags without a value are all handled above, so whatever reaches this point needs
        // one more argument. A flag at the very end is therefore a usage error. The next argument
        // is taken as the value whatever it looks like, so "--out --pdf" would name a folder
        // "--pdf" and not ask for PDF.
        if (index + 1 >= argc) return std::nullopt;
        const std::string_view value = argv[++index];
        if (argument == "--zip") {
            options.zipName = std::string(value);
        } else if (argument == "--out") {
            options.outputRoot = value;
        } else if (argument == "--format") {
            // An unknown format name leaves the optional empty. The test that follows is needed
            // because an empty format is also what the recipe holds when no format was asked for.
            options.recipe.format = vandrel::fromRaw<vandrel::FileFormat>(value);
            if (!options.recipe.format) return std::nullopt;
        } else if (argument == "--quality") {
            options.recipe.quality = number<double>(value);
            if (!options.recipe.quality) return std::nullopt;
        } else if (argument == "--min-bytes" || argument == "--max-bytes") {
            // A reference to the chosen bound lets both flags share one parse and one check.
            // Giving the same flag again replaces the earlier value.
            auto& bound = argument == "--min-bytes" ? minBytes : maxBytes;
            bound = number<std::int64_t>(value);
            if (!bound) return std::nullopt;
        } else if (argument == "--longest-side") {
            const auto side = number<std::int64_t>(value);
            if (!side) return std::nullopt;
            // Goes straight into the recipe, unlike --exact and --print-size, which are applied
            // after the loop and replace it.
            options.recipe.resize = Recipe::Resize::longestSide(*side);
        } else if (argument == "--exact") {
            exact = pair<std::int64_t>(value);
            if (!exact) return std::nullopt;
        } else if (argument == "--print-size") {
            printSize = pair<double>(value);
            if (!printSize) return std::nullopt;
        } else if (argument == "--fit") {
            if (value == "pad") fit = Recipe::ExactFit::pad;
            else if (value == "crop") fit = Recipe::ExactFit::crop;
            else if (value == "fit") fit = Recipe::ExactFit::fit;
            else return std::nullopt;
        } else if (argument == "--unit") {
            if (value == "cm") unit = Recipe::LengthUnit::centimeters;
            else if (value == "in") unit = Recipe::LengthUnit::inches;
            else return std::nullopt;
        } else if (argument == "--pages") {
            options.pdf = true;
            // Kept aside because the same ranges mean different jobs: extraction when they stand
            // alone, one PDF per range with --split ranges.
            pages = vandrel::PageRanges::parse(value);
            if (!pages) return std::nullopt;
        } else if (argument == "--split") {
            options.pdf = true;
            split = value;
            if (split != "every" && split != "ranges") return std::nullopt;
        } else if (argument == "--compress") {
            options.pdf = true;
            if (value == "small") options.recipe.pdf.compression = Recipe::PDFOptions::Compression::small;
            else if (value == "medium") options.recipe.pdf.compression = Recipe::PDFOptions::Compression::medium;
            else if (value == "strong") options.recipe.pdf.compression = Recipe::PDFOptions::Compression::strong;
            else return std::nullopt;
        } else if (argument == "--page-size") {
            options.pdf = true;
            if (value == "image") options.recipe.pdf.pageSize = Recipe::PDFOptions::PageSize::matchImage;
            else if (value == "a4") options.recipe.pdf.pageSize = Recipe::PDFOptions::PageSize::a4;
            else if (value == "letter") options.recipe.pdf.pageSize = Recipe::PDFOptions::PageSize::letter;
            else return std::nullopt;
        } else if (argument == "--rotate") {
            if (value == "90") options.recipe.rotation = Recipe::Rotation::clockwise90;
            else if (value == "180") options.recipe.rotation = Recipe::Rotation::half;
            else if (value == "270") options.recipe.rotation = Recipe::Rotation::counterClockwise90;
            else return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // An exact pixel size wins over a print size, and either one replaces a longest side set in
    // the loop. Waiting until here lets --fit and --unit come before or after the size they belong
    // to. Without --fit both crop; a --fit with neither size changes nothing.
    if (exact) {
        options.recipe.resize = Recipe::Resize::exact({exact->first, exact->second},
                                                      fit.value_or(Recipe::ExactFit::crop));
    } else if (printSize) {
        options.recipe.resize = Recipe::Resize::physical(printSize->first, printSize->second, unit, 300,
                                                         fit.value_or(Recipe::ExactFit::crop));
    }
    // One bound is enough: "--max-bytes 500000" alone gives the range 0 to 500000, and a lone
    // minimum gets an upper bound of 10000000000. With neither flag the recipe keeps no target
    // from here, and a pair that make refuses is a usage error.
    if (minBytes || maxBytes) {
        options.recipe.sizeTarget = vandrel::ClosedRange::make(minBytes.value_or(0), maxBytes.value_or(10000000000));
        if (!options.recipe.sizeTarget) return std::nullopt;
    }
    if (!options.outputRoot) return std::nullopt;
    // Has to come before the block below, so that --format pdf gets the same checks and page job
    // as the flags that set pdf themselves.
    if (options.recipe.format == vandrel::FileFormat::pdf) options.pdf = true;
    if (options.pdf) {
        using PageJob = Recipe::PDFOptions::PageJob;
        using Split = Recipe::PDFOptions::Split;
        // Refuses combinations that have no single meaning. A merge can't also split or pick
        // pages, splitting by ranges needs the ranges, and a ZIP run can't be a PDF run as well.
        if ((merge && (!split.empty() || pages)) || (split == "ranges" && !pages) || options.zipName)
            return std::nullopt;
        // The first match decides the page job. With "--pages 1-3,5" alone the last branch
        // extracts those pages, while adding "--split ranges" hands the same ranges to the split.
        // If none matches, the recipe keeps the page job it was built with.
        if (merge) options.recipe.pdf.pages = PageJob::merge();
        else if (split == "every") options.recipe.pdf.pages = PageJob::split(Split::everyPage());
        else if (split == "ranges") options.recipe.pdf.pages = PageJob::split(Split::ranges(*pages));
        else if (pages) options.recipe.pdf.pages = PageJob::extract(*pages);
        // Overrides any other --format, so "--format" with a picture format beside --merge still
        // asks for PDF.
        options.recipe.format = vandrel::FileFormat::pdf;
    }
    return options;
}

// Turns a note into a small object whose "note" key names its kind, with further keys only for the
// kinds that carry data. The branch is picked at compile time from the type held in the variant.
// The last else takes whatever type is left, so a new kind of note needs its own branch above it.
nlohmann::ordered_json noteJson(const OutputNote& note) {
    return std::visit(
        [](const auto& value) -> nlohmann::ordered_json {
            using T = std::decay_t<decltype(value)>;
            // Writes a size as text in the form the command line takes, for example "800x600".
            const auto size = [](vandrel::PixelSize s) {
                return std::to_string(s.width) + "x" + std::to_string(s.height);
            };
            if constexpr (std::is_same_v<T, OutputNote::ReducedDimensions>) {
                return {{"note", "reducedDimensions"}, {"from", size(value.from)}, {"to", size(value.to)}};
            } else if constexpr (std::is_same_v<T, OutputNote::ScaledUp>) {
                return {{"note", "scaledUp"}, {"from", size(value.from)}, {"to", size(value.to)}};
            } else if constexpr (std::is_same_v<T, OutputNote::TargetNotReached>) {
                return {{"note", "targetNotReached"}, {"bytes", value.bytes}};
            } else if constexpr (std::is_same_v<T, OutputNote::FirstFrameOnly>) {
                return {{"note", "firstFrameOnly"}, {"ofFrames", value.ofFrames}};
            } else if constexpr (std::is_same_v<T, OutputNote::TransparencyFlattened>) {
                return {{"note", "transparencyFlattened"}};
            } else if constexpr (std::is_same_v<T, OutputNote::ColorsConvertedToSRGB>) {
                return {{"note", "colorsConvertedToSRGB"}};
            } else if constexpr (std::is_same_v<T, OutputNote::MetadataNotCarried>) {
                return {{"note", "metadataNotCarried"}};
            } else if constexpr (std::is_same_v<T, OutputNote::CouldNotCompress>) {
                return {{"note", "couldNotCompress"}};
            } else if constexpr (std::is_same_v<T, OutputNote::BelowReadableQuality>) {
                return {{"note", "belowReadableQuality"}};
            } else if constexpr (std::is_same_v<T, OutputNote::PagesBecameImages>) {
                return {{"note", "pagesBecameImages"}};
            } else {
                return {{"note", "bookmarksNotCarried"}};
            }
        },
        note.value);
}

// Prints one output as a JSON line, with the extras depending on the caller. runZip passes neither
// extra and gets the basic keys, runPDF asks for notes, and runPictures passes a count, which
// brings both the notes and the encodes.
void printOutput(const OutputFile& output, std::optional<std::size_t> encodes = std::nullopt, bool withNotes = false) {
    nlohmann::ordered_json line = {
        {"name", output.name},
        {"path", output.location.string()},
        {"format", std::string(vandrel::rawValue(output.type))},
        {"bytes", output.bytes},
    };
    if (output.dimensions) {
        line["width"] = output.dimensions->width;
        line["height"] = output.dimensions->height;
    }
    if (encodes || withNotes) {
        // Starting from an explicit array makes an output without notes print [] and not null.
        line["notes"] = nlohmann::ordered_json::array();
        for (const OutputNote& note : output.notes) line["notes"].push_back(noteJson(note));
    }
    // Tested as an optional, so a count of zero, the sign of an unchanged copy, is still printed.
    if (encodes) line["encodes"] = *encodes;
    // The indent of -1 keeps the object on one line, which the line-by-line output depends on.
    // File names may hold bytes that aren't valid UTF-8; the replace handler swaps those for a
    // replacement character where the default would throw.
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void printFailure(const FileFailure& failure) {
    nlohmann::ordered_json line = {
        {"file", failure.file.string()},
        {"reason", std::string(vandrel::rawValue(failure.reason.kind()))},
        {"message", failure.message()},
    };
    // Only some reasons carry a format, so the key is left out for the others and a reader must
    // not count on it.
    if (const auto format = failure.reason.format()) {
        line["format"] = std::string(vandrel::rawValue(*format));
    }
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// Zips all files in one render and prints what came of it. Returns 0 only when the engine hands
// back an output.
int runZip(const Options& options) {
    std::vector<vandrel::ZipEngine::Entry> entries;
    for (const auto& file : options.files) {
        // The entry is named after the last part of the path, so a/x.txt and b/x.txt are both
        // handed over as "x.txt".
        entries.push_back({file, file.filename().string()});
    }
    vandrel::ZipAhead ahead;
    // Zero entries ahead is how the sequential writer is asked for; the other ZipAhead settings
    // stay as they are.
    if (options.zipOneByOne) ahead.entries = 0;
    const vandrel::ZipEngine engine(*options.outputRoot, ahead);
    const auto result = engine.render(entries, *options.zipName);
    if (const auto* output = std::get_if<OutputFile>(&result)) {
        printOutput(*output);
        return 0;
    }
    if (const auto* failure = std::get_if<RenderFailure>(&result)) {
        // A failed render can still have finished outputs, so these are printed before the
        // failures. A result that is neither an output nor a RenderFailure prints nothing and
        // still ends in status 1.
        for (const OutputFile& output : failure->outputs) {
            printOutput(output);
        }
        for (const FileFailure& each : failure->failures) {
            printFailure(each);
        }
    }
    return 1;
}

bool sameBytes(const std::filesystem::path& left, const std::filesystem::path& right) {
    std::ifstream a(left, std::ios::binary);
    std::ifstream b(right, std::ios::binary);
    // The form with both ends given is needed: files of different length then compare unequal, and
    // neither is read past its end. Reading stops at the first difference. The streams aren't
    // checked, so a file that can't be opened counts as empty.
    return std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
}

// One file at a time, as the bars do, so each output gets its own count of
// encodes: those of the size search, none for an unchanged copy, and one for
// a redraw (or metadata rewrite) without a size target.
int runPictures(const Options& options) {
    // Comes before the engine is built and used, as the render goes through the picture libraries.
    vandrel::initializePictureLibraries();
    std::optional<std::size_t> fitted;
    const vandrel::ImageEngine engine(*options.outputRoot,
                                      [&](const std::vector<vandrel::SizeFitter::Attempt>& attempts) {
                                          // Called by the engine with the attempts of a size
                                          // search. It writes to the local above, which links the
                                          // callback to the file being rendered; a second call for
                                          // the same file would replace the count.
                                          fitted = attempts.size();
                                      });
    int status = 0;
    for (const auto& file : options.files) {
        // Without this, a file that needs no size search would report the count of the file before
        // it.
        fitted.reset();
        const auto outcome = engine.renderOne(file, options.recipe);
        if (const auto* output = std::get_if<OutputFile>(&outcome)) {
            // A search supplies its own count. With none, the output is compared with its input:
            // equal bytes mean a plain copy and 0, different bytes mean one encode.
            printOutput(*output, fitted ? *fitted : (sameBytes(file, output->location) ? 0 : 1));
            continue;
        }
        // Set before the kind of failure is looked at, so an outcome that prints no line also
        // shows in the exit status. It is never set back to 0, and the loop goes on with the
        // remaining files.
        status = 1;
        if (const auto* failure = std::get_if<FileFailure>(&outcome)) printFailure(*failure);
        // A StageFailure is paired with the input file here, so that it prints in the same shape
        // as a FileFailure.
        if (const auto* stage = std::get_if<vandrel::StageFailure>(&outcome)) printFailure({file, stage->reason});
    }
    return status;
}

// All files in one render, as the bars send PDF work.
int runPDF(const Options& options) {
    const vandrel::PDFEngine engine(*options.outputRoot);
    const auto result = engine.render(options.files, options.recipe, nullptr);
    if (const auto* outputs = std::get_if<std::vector<OutputFile>>(&result)) {
        // Asks for notes but gives no count, as no encodes are counted on this path.
        for (const OutputFile& output : *outputs) printOutput(output, std::nullopt, true);
        return 0;
    }
    if (const auto* failure = std::get_if<RenderFailure>(&result)) {
        // Outputs finished before the failure are still reported, ahead of the reasons. Any other
        // result prints nothing and returns 1.
        for (const OutputFile& output : failure->outputs) printOutput(output, std::nullopt, true);
        for (const FileFailure& each : failure->failures) printFailure(each);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        // Goes to standard error so that standard output holds JSON lines only.
        std::fputs(
            "usage: vandrel-render --zip NAME [--one-by-one] --out DIR FILE...\n"
            "       vandrel-render [--format F] [--quality Q] [--min-bytes N] [--max-bytes N] [--longest-side N]\n"
            "                      [--exact WxH --fit pad|crop] [--print-size WxH --unit cm|in] [--rotate 90|180|270]\n"
            "                      [--remove-location] [--remove-metadata] [--safe-name] [--flatten] [--srgb]\n"
            "                      --out DIR FILE...\n"
            "       vandrel-render [--merge | --split every|ranges] [--pages 1-3,5] [--compress small|medium|strong]\n"
            "                      [--below-readable] [--page-size image|a4|letter] [--max-bytes N] [--pdf]\n"
            "                      --out DIR FILE...\n",
            stderr);
        return 2;
    }
    // The order matters little, since parse has refused --zip together with PDF work. Picture
    // flags given beside --zip are still checked by parse, but runZip never reads the recipe.
    if (options->zipName) return runZip(*options);
    return options->pdf ? runPDF(*options) : runPictures(*options);
}
