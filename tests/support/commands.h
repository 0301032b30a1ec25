#pragma once

// Test data and the checker tools tests run: random and repeated bytes, a
// command's status and output, quoting of test-made paths.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vandrel::testing {

inline std::string randomBytes(std::size_t count, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

inline std::string repeatedText(std::size_t count) {
    static const std::string line = "The quick brown fox jumps over the lazy dog. 0123456789\n";
    std::string text;
    while (text.size() < count) {
        text += line;
    }
    text.resize(count);
    return text;
}

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a checker tool with test-made paths only; stderr joins the output.
inline CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    text += path.string();
    text += "'";
    return text;
}

// Debian's interpreter when it is there: version-manager shims on PATH cost a
// second per start.
inline std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace vandrel::testing
