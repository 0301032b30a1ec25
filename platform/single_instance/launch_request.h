#pragma once

// What a start of the program asks the running copy for.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// What a start of the program asks for, built from its arguments; a later start
// hands it to the running copy.
struct LaunchRequest {
    bool background = false;           // "--background": started by the helper or at login
    std::vector<std::string> files{};  // absolute paths, bytes as given (names need not be UTF-8)
    std::vector<std::string> links{};  // other arguments with a scheme ("vandrel://open..."), unchanged

    // Nothing but a start: the user opened the program again.
    bool isOpenAgain() const { return !background && files.empty() && links.empty(); }
    // Only "--background": nothing for the running copy to do.
    bool isEmpty() const { return files.empty() && links.empty() && background; }

    friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;

    // From the program's arguments (without the program name): relative paths are
    // made absolute against `workingFolder`, "file:" URIs decoded to their paths,
    // unknown options dropped.
    static LaunchRequest fromArguments(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& workingFolder);

    // NUL-terminated records: a header, then "B", "F<path>" or "L<link>" records.
    std::string encode() const;
    // Absent for anything that is not exactly such a request.
    static std::optional<LaunchRequest> decode(std::string_view bytes);
};

}  // namespace vandrel
