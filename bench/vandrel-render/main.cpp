// vandrel-render --zip NAME --out DIR FILE...
// vandrel-render --out DIR [PDF options] FILE...
//
// PDF options (any of them sends the files to the PDF engine):
//   --merge                      join the files into one PDF
//   --split every|ranges         one PDF per page, or per range of --pages
//   --pages 1-3,5                the pages to keep (or to split by)
//   --compress small|medium|strong
//   --below-readable             accept a result below readable quality
//   --page-size image|a4|letter  page size of pictures made into PDFs
//   --max-bytes N                fit each PDF into N bytes
//   --pdf                        turn pictures into PDFs with nothing else
//
// Runs files through the real engines and prints one JSON line per output
// (name, path, format, bytes) and per failure (file, reason, message).
// Exit status: 0 when everything rendered, 1 when a file failed or the render
// was cancelled, 2 on a usage error.

#include "engines/pdf_engine.h"
#include "engines/zip_engine.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vandrel::FileFailure;
using vandrel::OutputFile;
using vandrel::RenderFailure;

using Compression = vandrel::Recipe::PDFOptions::Compression;
using PageSize = vandrel::Recipe::PDFOptions::PageSize;
using PageJob = vandrel::Recipe::PDFOptions::PageJob;
using Split = vandrel::Recipe::PDFOptions::Split;

struct Options {
    std::optional<std::string> zipName;
    std::optional<std::filesystem::path> outputRoot;
    std::vector<std::filesystem::path> files;
    bool pdf = false;  // a PDF option was given
    vandrel::Recipe recipe;
};

std::optional<std::int64_t> integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "1-3,5" as closed ranges, in the order given.
std::optional<std::vector<vandrel::ClosedRange>> pageRanges(std::string_view text) {
    std::vector<vandrel::ClosedRange> ranges;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        const auto first = integer(item.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : integer(item.substr(dash + 1));
        if (!first || !last) return std::nullopt;
        const auto range = vandrel::ClosedRange::make(*first, *last);
        if (!range) return std::nullopt;
        ranges.push_back(*range);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return ranges;
}

// Reads one PDF option and its value; false when it is not one or is malformed.
bool parsePDFOption(std::string_view argument, const char* value, Options& options, std::string& split,
                    std::optional<std::vector<vandrel::ClosedRange>>& pages) {
    auto& pdf = options.recipe.pdf;
    options.pdf = true;
    if (argument == "--compress" && value) {
        const std::string_view level = value;
        if (level == "small") pdf.compression = Compression::small;
        else if (level == "medium") pdf.compression = Compression::medium;
        else if (level == "strong") pdf.compression = Compression::strong;
        else return false;
    } else if (argument == "--page-size" && value) {
        const std::string_view size = value;
        if (size == "image") pdf.pageSize = PageSize::matchImage;
        else if (size == "a4") pdf.pageSize = PageSize::a4;
        else if (size == "letter") pdf.pageSize = PageSize::letter;
        else return false;
    } else if (argument == "--max-bytes" && value) {
        const auto bytes = integer(value);
        if (!bytes || *bytes < 1) return false;
        options.recipe.sizeTarget = vandrel::ClosedRange::make(1, *bytes);
    } else if (argument == "--pages" && value) {
        pages = pageRanges(value);
        if (!pages) return false;
    } else if (argument == "--split" && value) {
        split = value;
        if (split != "every" && split != "ranges") return false;
    } else {
        return false;
    }
    return true;
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    std::string split;
    bool merge = false;
    std::optional<std::vector<vandrel::ClosedRange>> pages;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--merge" || argument == "--below-readable" || argument == "--pdf") {
            options.pdf = true;
            merge = merge || argument == "--merge";
            if (argument == "--below-readable") options.recipe.pdf.allowBelowReadable = true;
        } else if (argument == "--compress" || argument == "--page-size" || argument == "--max-bytes" ||
                   argument == "--pages" || argument == "--split") {
            const char* value = index + 1 < argc ? argv[++index] : nullptr;
            if (!parsePDFOption(argument, value, options, split, pages)) return std::nullopt;
        } else if ((argument == "--zip" || argument == "--out") && index + 1 < argc) {
            const char* value = argv[++index];
            if (argument == "--zip") {
                options.zipName = value;
            } else {
                options.outputRoot = value;
            }
        } else if (argument.starts_with("--")) {
            return std::nullopt;
        } else {
            options.files.emplace_back(argument);
        }
    }
    if (!options.outputRoot || options.zipName.has_value() == options.pdf) {
        return std::nullopt;
    }
    if (merge + !split.empty() > 1 || (split == "ranges" && !pages) || (merge && pages)) return std::nullopt;
    if (merge) options.recipe.pdf.pages = PageJob::merge();
    else if (split == "every") options.recipe.pdf.pages = PageJob::split(Split::everyPage());
    else if (split == "ranges") options.recipe.pdf.pages = PageJob::split(Split::ranges(*pages));
    else if (pages) options.recipe.pdf.pages = PageJob::extract(*pages);
    options.recipe.format = vandrel::FileFormat::pdf;
    return options;
}

void printOutput(const OutputFile& output) {
    const nlohmann::ordered_json line = {
        {"name", output.name},
        {"path", output.location.string()},
        {"format", std::string(vandrel::rawValue(output.type))},
        {"bytes", output.bytes},
    };
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void printFailure(const FileFailure& failure) {
    nlohmann::ordered_json line = {
        {"file", failure.file.string()},
        {"reason", std::string(vandrel::rawValue(failure.reason.kind()))},
        {"message", failure.message()},
    };
    if (const auto format = failure.reason.format()) {
        line["format"] = std::string(vandrel::rawValue(*format));
    }
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

int runZip(const Options& options) {
    std::vector<vandrel::ZipEngine::Entry> entries;
    for (const auto& file : options.files) {
        entries.push_back({file, file.filename().string()});
    }
    const vandrel::ZipEngine engine(*options.outputRoot);
    const auto result = engine.render(entries, *options.zipName);
    if (const auto* output = std::get_if<OutputFile>(&result)) {
        printOutput(*output);
        return 0;
    }
    if (const auto* failure = std::get_if<RenderFailure>(&result)) {
        for (const OutputFile& output : failure->outputs) {
            printOutput(output);
        }
        for (const FileFailure& each : failure->failures) {
            printFailure(each);
        }
    }
    return 1;
}

void printNotes(const OutputFile& output) {
    for (const vandrel::OutputNote& note : output.notes) {
        nlohmann::ordered_json line = {{"output", output.name}};
        std::visit(
            [&](const auto& value) {
                using Note = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Note, vandrel::OutputNote::TargetNotReached>) {
                    line["note"] = "targetNotReached";
                    line["bytes"] = value.bytes;
                } else if constexpr (std::is_same_v<Note, vandrel::OutputNote::FirstFrameOnly>) {
                    line["note"] = "firstFrameOnly";
                    line["ofFrames"] = value.ofFrames;
                } else if constexpr (std::is_same_v<Note, vandrel::OutputNote::CouldNotCompress>) {
                    line["note"] = "couldNotCompress";
                } else if constexpr (std::is_same_v<Note, vandrel::OutputNote::BelowReadableQuality>) {
                    line["note"] = "belowReadableQuality";
                } else if constexpr (std::is_same_v<Note, vandrel::OutputNote::PagesBecameImages>) {
                    line["note"] = "pagesBecameImages";
                } else if constexpr (std::is_same_v<Note, vandrel::OutputNote::BookmarksNotCarried>) {
                    line["note"] = "bookmarksNotCarried";
                } else {
                    line["note"] = "other";
                }
            },
            note.value);
        std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
}

int runPDF(const Options& options) {
    const vandrel::PDFEngine engine(*options.outputRoot);
    const auto result = engine.render(options.files, options.recipe, nullptr);
    const auto print = [](const OutputFile& output) {
        printOutput(output);
        printNotes(output);
    };
    if (const auto* outputs = std::get_if<std::vector<OutputFile>>(&result)) {
        for (const OutputFile& output : *outputs) print(output);
        return 0;
    }
    if (const auto* failure = std::get_if<RenderFailure>(&result)) {
        for (const OutputFile& output : failure->outputs) print(output);
        for (const FileFailure& each : failure->failures) printFailure(each);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: vandrel-render --zip NAME --out DIR FILE...\n"
                   "       vandrel-render --out DIR [--merge | --split every|ranges] [--pages 1-3,5]\n"
                   "                      [--compress small|medium|strong] [--below-readable]\n"
                   "                      [--page-size image|a4|letter] [--max-bytes N] [--pdf] FILE...\n",
                   stderr);
        return 2;
    }
    return options->pdf ? runPDF(*options) : runZip(*options);
}
