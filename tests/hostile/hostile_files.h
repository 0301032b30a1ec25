#pragma once

// Small hostile files made in the test: each a few kilobytes at most (the
// padded BMP is a sparse file), each aimed at one way of making a reader take
// unbounded time or memory.

#include <filesystem>
#include <string>
#include <vector>

namespace vandrel::testing {

struct HostileFile {
    std::string name;  // the case's name, also the file's
    std::string kind;  // "picture", "pdf" or "zip": which routes it takes
    bool mustRender;   // an ordinary file in disguise: every route gives an output
};

// Writes every case into `folder` and lists them.
std::vector<HostileFile> writeHostileFiles(const std::filesystem::path& folder);

}  // namespace vandrel::testing
