// vandrel-render --zip NAME --out DIR FILE...
//
// Runs files through the real engines and prints one JSON line per output
// (name, path, format, bytes) and per failure (file, reason, message).
// Exit status: 0 when everything rendered, 1 when a file failed or the render
// was cancelled, 2 on a usage error.

#include "engines/zip_engine.h"

#include <nlohmann/json.hpp>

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

struct Options {
    std::optional<std::string> zipName;
    std::optional<std::filesystem::path> outputRoot;
    std::vector<std::filesystem::path> files;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if ((argument == "--zip" || argument == "--out") && index + 1 < argc) {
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
    if (!options.zipName || !options.outputRoot) {
        return std::nullopt;
    }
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

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: vandrel-render --zip NAME --out DIR FILE...\n", stderr);
        return 2;
    }
    return runZip(*options);
}
