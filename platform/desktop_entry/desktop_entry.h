#pragma once

// Files in the freedesktop key-file format: desktop entries (launchers,
// autostart entries) and mimeapps.list. Groups of key=value lines; values are
// kept as written apart from the format's escapes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

class DesktopFile {
public:
    static constexpr std::string_view entryGroup = "Desktop Entry";

    // Absent for text that is not a key file (a key outside any group, a line that
    // is neither a comment, a group header nor key=value).
    static std::optional<DesktopFile> parse(std::string_view text);
    // A regular file of at most 1 MiB, parsed; absent otherwise.
    static std::optional<DesktopFile> read(const std::filesystem::path& path);

    // The value with the string escapes (\s \n \t \r \\) resolved.
    std::optional<std::string> string(std::string_view group, std::string_view key) const;
    // "true" or "false"; absent for anything else.
    std::optional<bool> boolean(std::string_view group, std::string_view key) const;
    // A ';'-separated list ("\;" is a semicolon in an item); empty when absent.
    std::vector<std::string> list(std::string_view group, std::string_view key) const;

    // Sets a string value, escaping it; adds the group and key when missing.
    void setString(std::string_view group, std::string_view key, std::string_view value);
    // The file's text; groups and keys in the order they were read or added.
    std::string text() const;

private:
    struct Entry {
        std::string key;
        std::string raw;  // as written in the file
    };
    struct Group {
        std::string name;
        std::vector<Entry> entries;
    };
    const std::string* raw(std::string_view group, std::string_view key) const;

    std::vector<Group> groups_;
};

// The Exec key's command line: arguments split at unquoted blanks, double-quoted
// arguments with \" \` \$ \\ escapes. Absent for an unterminated quote or an
// empty command. Field codes stay in the arguments.
std::optional<std::vector<std::string>> splitExec(std::string_view exec);

// The Exec value for these arguments: an argument holding a reserved character is
// quoted, '%' is doubled. splitExec and expandFieldCodes with no URLs give the
// arguments back unchanged.
std::string joinExec(const std::vector<std::string>& arguments);

// Resolves the field codes of split Exec arguments: %u, %f, %U and %F stand for
// the URLs (a lone %U or %F takes them all, one argument each), %% is a percent
// sign, and every other code is dropped. When no code takes the URLs they are
// appended, so an opened page is never lost.
std::vector<std::string> expandFieldCodes(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& urls);

}  // namespace vandrel
