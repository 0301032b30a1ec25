/*
 * Turns a command line into a launch request and carries that request as bytes. The arguments are
 * sorted into files, links and a background flag, and an activation token and the current time can
 * be noted on the request afterwards. Encoding writes it as NUL-terminated records behind a
 * header, and decoding refuses the whole input at the first record it does not accept. Both sides
 * share the scheme and token checks.
 */
#include "platform/single_instance/launch_request.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>

namespace vandrel {
namespace {

constexpr std::string_view header = "vandrel-launch 1";

// "scheme:" as URIs begin: a letter, then letters, digits, '+', '-' or '.'.
std::optional<std::string_view> schemeOf(std::string_view argument) {
    // Only text before the first colon counts: "mailto:x" gives "mailto", while "a b:c" and ":c"
    // give nothing, so fromArguments takes them as relative paths.
    const auto colon = argument.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view scheme = argument.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return scheme;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "file:///a%20b" or "file://localhost/a%20b" → "/a b"; absent for another host,
// a bad escape or an escaped NUL.
std::optional<std::string> pathOfFileUri(std::string_view uri) {
    // Needs a URI whose scheme the caller has already matched as "file", in whatever case.
    std::string_view rest = uri.substr(5);  // after "file:"
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equalsIgnoringCase(host, "localhost")) return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // Cut before the escapes are decoded, so "%3F" still yields a '?' that belongs to the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // Both digits must lie inside the text: in "/a%2" the '%' is at 2 and the size is 4, so 4
        // >= 4 refuses it.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int high = hexValue(rest[i + 1]);
        const int low = hexValue(rest[i + 2]);
        // A NUL in a path would end its record early in the encoded form.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return path;
}

// Tokens are short printable ASCII; anything else is not one.
constexpr std::size_t longestToken = 512;

bool isToken(std::string_view text) {
    if (text.empty() || text.size() > longestToken) return false;
    for (char c : text) {
        // Bytes from 0x80 up fail whether char is signed (negative, so below the space) or
        // unsigned (above '~').
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

// The whole text must be one positive number: "12x" stops short of the end, an overflow sets the
// error, and 0 is refused because it stands for no time.
std::optional<std::int64_t> millisecondsOf(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

// The first variable holding a valid token wins; with none, the token stays as it was. The time is
// set either way, from the calendar clock.
void LaunchRequest::noteActivation() {
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && isToken(value)) {
            activationToken = value;
            break;
        }
    }
    using namespace std::chrono;
    startedAtMilliseconds = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// encode leaves out an empty token and a zero time, so the copy's bytes carry no 'A' or 'T'
// record.
LaunchRequest LaunchRequest::withoutActivation() const {
    LaunchRequest older = *this;
    older.activationToken.clear();
    older.startedAtMilliseconds = 0;
    return older;
}

// The order of the tests matters: a leading '-' or '/' is settled before the scheme, so "/a:b"
// stays a file. A file URI that gives no path is dropped.
LaunchRequest LaunchRequest::fromArguments(const std::vector<std::string>& arguments,
                                           const std::filesystem::path& workingFolder) {
    LaunchRequest request;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        if (argument == "--background") {
            request.background = true;
        } else if (argument.starts_with("-")) {
            continue;
        } else if (argument.front() == '/') {
            request.files.push_back(argument);
        } else if (std::optional<std::string_view> scheme = schemeOf(argument)) {
            if (!equalsIgnoringCase(*scheme, "file")) {
                request.links.push_back(argument);
            } else if (std::optional<std::string> path = pathOfFileUri(argument)) {
                request.files.push_back(std::move(*path));
            }
        } else {
            // Resolved as text, without asking the disk: "../b" in "/w/a" becomes "/w/b".
            request.files.push_back((workingFolder / argument).lexically_normal().string());
        }
    }
    return request;
}

// A background request for "/a" with nothing else set becomes the header, "B" and "F/a", each
// followed by a NUL.
std::string LaunchRequest::encode() const {
    std::string bytes(header);
    bytes.push_back('\0');
    const auto record = [&](char kind, std::string_view value) {
        bytes.push_back(kind);
        bytes.append(value);
        bytes.push_back('\0');
    };
    if (background) record('B', {});
    for (const std::string& file : files) record('F', file);
    for (const std::string& link : links) record('L', link);
    if (!activationToken.empty()) record('A', activationToken);
    if (startedAtMilliseconds > 0) record('T', std::to_string(startedAtMilliseconds));
    return bytes;
}

std::optional<LaunchRequest> LaunchRequest::decode(std::string_view bytes) {
    // Input cut off inside a record lacks the closing NUL and is refused; dropping that NUL keeps
    // the loop from seeing an empty last record.
    if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
    bytes.remove_suffix(1);
    LaunchRequest request;
    bool first = true;
    while (true) {
        const auto end = bytes.find('\0');
        const std::string_view record = bytes.substr(0, end);
        if (first) {
            if (record != header) return std::nullopt;
            // Files and links may repeat, but a second 'B', 'A' or 'T' record fails its condition
            // and falls through to the refusal, as does an empty record.
            first = false;
        } else if (record == "B" && !request.background) {
            request.background = true;
        } else if (record.size() > 1 && record.front() == 'F' && record[1] == '/') {
            request.files.emplace_back(record.substr(1));
        } else if (record.size() > 1 && record.front() == 'L' && schemeOf(record.substr(1))) {
            request.links.emplace_back(record.substr(1));
        } else if (record.size() > 1 && record.front() == 'A' && request.activationToken.empty() &&
                   isToken(record.substr(1))) {
            request.activationToken = record.substr(1);
        } else if (record.size() > 1 && record.front() == 'T' && request.startedAtMilliseconds == 0 &&
                   millisecondsOf(record.substr(1))) {
            request.startedAtMilliseconds = *millisecondsOf(record.substr(1));
        } else {
            return std::nullopt;
        }
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return request;
}

}  // namespace vandrel
