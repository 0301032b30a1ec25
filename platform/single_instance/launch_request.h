#pragma once

// What a start of the program asks the running copy for.

#include <cstdint>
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
    // What lets the running copy bring its window forward for this start: the
    // launcher's token ($XDG_ACTIVATION_TOKEN, else $DESKTOP_STARTUP_ID, whose
    // "_TIME" part is the X server's time of the launch) and the start's own
    // time, in milliseconds since the epoch. Empty and 0 when not known.
    std::string activationToken{};
    std::int64_t startedAtMilliseconds = 0;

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

    // This start's activation token and time, from the environment and the clock.
    void noteActivation();
    bool hasActivation() const { return !activationToken.empty() || startedAtMilliseconds != 0; }
    // The same request as a copy of the program from before activation records
    // reads it: without them.
    LaunchRequest withoutActivation() const;

    // NUL-terminated records: a header, then "B", "F<path>" or "L<link>" records,
    // and "A<token>" and "T<milliseconds>" when known (a copy of the program from
    // before them refuses a request that has them).
    std::string encode() const;
    // Absent for anything that is not exactly such a request.
    static std::optional<LaunchRequest> decode(std::string_view bytes);
};

}  // namespace vandrel
