/*
 * Holds a key file in memory, and turns the Exec command line of such a file into arguments and
 * back. `parse` cuts the text into groups of entries whose values stay escaped; `string` and
 * `list` resolve the escapes at each call and `setString` escapes on the way in, so `text` can
 * write the stored values out as they are. Exec has a second layer of quoting and percent codes
 * above those escapes: it is read with `string`, `splitExec` and `expandFieldCodes` in that order,
 * and written with `joinExec` and then `setString`.
 */
#include "platform/desktop_entry/desktop_entry.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/regular_file.h"

namespace vandrel {
namespace {

constexpr off_t largestFile = 1024 * 1024;
// Characters that need an argument quoted (the desktop entry format's reserved set).
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

// Also cuts a carriage return at the end, so `Name=a` followed by \r\n still gives the value `a`.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Resolves the string escapes; with `listSeparator`, stops at an unescaped ';'
// and reports where (the escape "\;" then stands for a semicolon).
std::string unescape(std::string_view raw, bool list, std::size_t* end = nullptr) {
    std::string out;
    std::size_t i = 0;
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        // Reached only for a bare semicolon: the one in `\;` is consumed together with its
        // backslash further down.
        if (list && c == ';') break;
        // A backslash that ends the text has nothing to escape and is kept as a plain character.
        if (c != '\\' || i + 1 == raw.size()) {
            out.push_back(c);
            continue;
        }
        const char next = raw[++i];
        switch (next) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            case ';': out.push_back(';'); break;
            // An unknown escape keeps its backslash, so `\x` stays two characters.
            default: out.push_back('\\'); out.push_back(next);
        }
    }
    // The index of the separator, or `raw.size()` when the text ended first; `list` tells the two
    // apart by this.
    if (end != nullptr) *end = i;
    return out;
}

// The reverse of `unescape`: resolving the result gives the value back. Semicolons stay bare, so
// `a;b` written this way is one string for `string` but two items for `list`.
std::string escape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case ' ':
                // Only a leading or trailing space would be lost to trimming.
                out += i == 0 || i + 1 == value.size() ? "\\s" : " ";
                break;
            default: out.push_back(c);
        }
    }
    return out;
}

// The codes `expandFieldCodes` knows. A percent sign before any other letter is passed through
// unchanged there, so adding a letter here makes that code vanish from commands.
bool isFieldCode(char c) { return std::string_view("fFuUdDnNickvm").find(c) != std::string_view::npos; }

}  // namespace

std::optional<DesktopFile> DesktopFile::parse(std::string_view text) {
    DesktopFile file;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = trim(text.substr(0, newline));
        // Without a line break this was the last line, and the empty view ends the loop.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        // Blank lines and comments are not stored, so `text` does not give them back.
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Three characters are the least a header can have: two brackets and a name of one
            // character.
            if (line.back() != ']' || line.size() < 3) return std::nullopt;
            file.groups_.push_back(Group{std::string(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        // Splits at the first equals sign, so `Exec=run --a=b` has the key `Exec` and the value
        // `run --a=b`.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || file.groups_.empty()) return std::nullopt;
        const std::string_view key = trim(line.substr(0, equals));
        if (key.empty()) return std::nullopt;
        file.groups_.back().entries.push_back(Entry{std::string(key), std::string(trim(line.substr(equals + 1)))});
    }
    return file;
}

std::optional<DesktopFile> DesktopFile::read(const std::filesystem::path& path) {
    RegularFile file;
    // A true result of `openRegularFile` means failure, and the status is looked at only after a
    // successful open. The size limit comes before the read because that size decides how much is
    // read.
    if (openRegularFile(path, file) || file.status.st_size > largestFile) return std::nullopt;
    std::string bytes;
    if (readUpTo(file.descriptor, static_cast<std::size_t>(file.status.st_size), bytes)) return std::nullopt;
    // The entries copy their text, so the result does not depend on `bytes`, which ends here.
    return parse(bytes);
}

// The pointer leads into `groups_`, so it must not be kept across a `setString` call, which can
// move or rewrite entries.
const std::string* DesktopFile::raw(std::string_view group, std::string_view key) const {
    // The first group of a name counts, and in it the first key, as readers commonly do.
    for (const Group& candidate : groups_) {
        if (candidate.name != group) continue;
        for (const Entry& entry : candidate.entries) {
            if (entry.key == key) return &entry.raw;
        }
        return nullptr;
    }
    return nullptr;
}

std::optional<std::string> DesktopFile::string(std::string_view group, std::string_view key) const {
    const std::string* value = raw(group, key);
    if (value == nullptr) return std::nullopt;
    return unescape(*value, false);
}

std::optional<bool> DesktopFile::boolean(std::string_view group, std::string_view key) const {
    const std::string* value = raw(group, key);
    if (value == nullptr) return std::nullopt;
    // Compared in the stored form and by exact case: `True` or `1` count as absent.
    if (*value == "true") return true;
    if (*value == "false") return false;
    return std::nullopt;
}

std::vector<std::string> DesktopFile::list(std::string_view group, std::string_view key) const {
    std::vector<std::string> items;
    const std::string* value = raw(group, key);
    if (value == nullptr) return items;
    std::string_view rest = *value;
    while (!rest.empty()) {
        std::size_t end = 0;
        std::string item = unescape(rest, true, &end);
        if (!item.empty()) items.push_back(std::move(item));
        // Steps over the separator. `a;b\;c;` gives `a` with `end` 1, then `b;c` with `end` 4, and
        // nothing is left; an empty item, as in `a;;b`, is skipped above.
        rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
    }
    return items;
}

void DesktopFile::setString(std::string_view group, std::string_view key, std::string_view value) {
    // Picks the first group of that name, and below the first key in it, the same choice `raw`
    // makes, so a value set here is the one read back.
    auto found = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.name == group; });
    if (found == groups_.end()) found = groups_.insert(groups_.end(), Group{std::string(group), {}});
    for (Entry& entry : found->entries) {
        if (entry.key == key) {
            entry.raw = escape(value);
            return;
        }
    }
    found->entries.push_back(Entry{std::string(key), escape(value)});
}

std::string DesktopFile::text() const {
    std::string out;
    for (const Group& group : groups_) {
        if (!out.empty()) out += '\n';
        out += '[' + group.name + "]\n";
        for (const Entry& entry : group.entries) out += entry.key + '=' + entry.raw + '\n';
    }
    return out;
}

std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    // Tells an empty quoted argument from no argument at all: `""` sets it without adding a
    // character, while a run of blanks leaves it false and adds nothing.
    bool inArgument = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            // Quotes do not end an argument, so `a"b c"d` is the single argument `ab cd`.
            inArgument = true;
            for (++i;; ++i) {
                if (i == exec.size()) return std::nullopt;
                if (exec[i] == '"') break;
                // Takes the character after a backslash literally, so `\"` does not close the
                // quote. Outside quotes a backslash is an ordinary character.
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                current.push_back(exec[i]);
            }
        } else {
            inArgument = true;
            current.push_back(c);
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    if (arguments.empty()) return std::nullopt;
    return arguments;
}

std::string joinExec(const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& argument : arguments) {
        if (!out.empty()) out += ' ';
        // An empty argument needs quotes too, or it would disappear between two blanks.
        const bool quoted = argument.empty() || argument.find_first_of(reserved) != std::string::npos;
        if (quoted) out += '"';
        for (const char c : argument) {
            if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
            out += c;
            // Doubled so that `expandFieldCodes` does not take it for a code. The argument `50%
            // $x` becomes `"50%% \$x"`, which `splitExec` turns into `50%% $x` and the expansion
            // back into `50% $x`.
            if (c == '%') out += '%';
        }
        if (quoted) out += '"';
    }
    return out;
}

std::vector<std::string> expandFieldCodes(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& urls) {
    std::vector<std::string> out;
    bool urlsTaken = false;
    for (const std::string& argument : arguments) {
        // Only an argument that is exactly the code can grow into several. Inside a longer one, as
        // in `--open=%U`, the code is replaced by the first URL.
        if ((argument == "%U" || argument == "%F")) {
            out.insert(out.end(), urls.begin(), urls.end());
            urlsTaken = true;
            continue;
        }
        std::string expanded;
        bool dropped = false;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] != '%' || i + 1 == argument.size()) {
                expanded += argument[i];
                continue;
            }
            const char code = argument[++i];
            if (code == '%') {
                expanded += '%';
            } else if (code == 'u' || code == 'f' || code == 'U' || code == 'F') {
                if (!urls.empty()) expanded += urls.front();
                urlsTaken = true;
                // A lone code with nothing to stand for removes the whole argument, so the program
                // is not handed an empty one; `--open=%u` without URLs stays as `--open=`.
                dropped = urls.empty() && argument.size() == 2;
            } else if (isFieldCode(code)) {
                dropped = argument.size() == 2;
            } else {
                expanded += '%';
                expanded += code;
            }
        }
        if (!dropped) out.push_back(std::move(expanded));
    }
    if (!urlsTaken) out.insert(out.end(), urls.begin(), urls.end());
    return out;
}

}  // namespace vandrel
