/*
 * Turns the rows read from a dialog into a list of files, with the path helpers that needs.
 * resolve() takes each row's path from its URL through filePathOfURL(), or joins its name to a
 * folder, and asks the given lookup what is there; fileSystemLookup() is the lookup for the real
 * disk. Paths pass through standardised() and are compared in the form nfc() gives, so different
 * spellings of one path count as one file.
 */
#include "other_dialogs/dialog_selection.h"

#include <sys/stat.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <fstream>
#include <set>

#include "core/file_name.h"

namespace vandrel {
namespace {

// Works on the text alone and follows no links. lexically_normal() keeps a trailing slash, so
// "/a/b/../" becomes "/a/" and then "/a"; the root "/" stays.
std::filesystem::path standardised(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    std::string text = normal.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

enum class Found { file, directory, unresolved };

}  // namespace

std::string describe(const DialogSelection& selection) {
    switch (selection.kind) {
        case DialogSelection::Kind::none: return "none";
        case DialogSelection::Kind::unreadable: return "unreadable";
        case DialogSelection::Kind::reading: return "reading";
        case DialogSelection::Kind::files: break;
    }
    std::string text = "files([";
    for (std::size_t i = 0; i < selection.files.size(); ++i) text += (i ? ", " : "") + selection.files[i].string();
    return text + "])";
}

// An "e" followed by a combining acute accent and the single letter "é" give the same result. If
// ICU reports an error the text comes back unchanged.
std::string nfc(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString composed = normalizer->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return text;
    std::string result;
    composed.toUTF8String(result);
    return result;
}

std::string fileKey(const std::filesystem::path& path) {
    std::error_code error;
    // Resolves the part of the path that exists and appends the rest, so a file not there yet
    // still gets a key.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error) resolved = path;
    return nfc(standardised(resolved).string());
}

std::optional<std::filesystem::path> filePathOfURL(const std::string& url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size() || url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    // Drops the nine letters of the host and keeps the slash: "localhost/a" becomes "/a". Another
    // host fails the next check.
    if (rest.starts_with("localhost/")) rest = rest.substr(9);
    if (!rest.starts_with("/")) return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // "%41" gives 4 * 16 + 1 = 65, the letter A. A percent sign without two hex digits after
        // it is kept as it stands.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            const char c = static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            // A zero byte would end the path early in C calls such as stat().
            if (c == '\0') return std::nullopt;
            decoded += c;
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            // A bare ? or # ends the path. The encoded forms %3F and %23 were decoded above and
            // stay part of the name.
            break;
        } else {
            decoded += rest[i];
        }
    }
    return standardised(decoded);
}

std::optional<bool> fileSystemLookup(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    // A link that leads nowhere is still what the person chose.
    if (::lstat(path.c_str(), &info) == 0) return false;
    return std::nullopt;
}

std::filesystem::path picturesFolder(const std::filesystem::path& home, const std::filesystem::path& configFolder) {
    std::ifstream in(configFolder / "user-dirs.dirs");
    for (std::string line; in && std::getline(in, line);) {
        constexpr std::string_view key = "XDG_PICTURES_DIR=\"";
        // The length check makes sure that the closing quote is not the opening one, which is part
        // of key.
        if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // Skips the slash as well: joining an absolute path to home would replace home altogether.
        if (value.starts_with("$HOME/")) return standardised(home / value.substr(6));
        if (value.starts_with("/")) return standardised(value);
    }
    return home / "Pictures";
}

namespace SelectionResolver {

// All or nothing: one row that cannot be resolved makes the whole selection unreadable, so a part
// of it is never passed off as the whole. Folders are left out without spoiling the rest. A row
// whose URL is missing or gives no file path falls back to its name.
DialogSelection resolve(const std::vector<SelectedRow>& rows, const std::optional<std::filesystem::path>& folder,
                        const std::optional<std::filesystem::path>& fallbackFolder, const Lookup& lookup) {
    std::vector<std::filesystem::path> files;
    std::set<std::string> seen;
    for (const SelectedRow& row : rows) {
        Found result = Found::unresolved;
        std::filesystem::path file;
        std::optional<std::filesystem::path> urlPath = row.url ? filePathOfURL(*row.url) : std::nullopt;
        if (urlPath) {
            std::optional<bool> found = lookup(*urlPath);
            result = !found ? Found::unresolved : *found ? Found::directory : Found::file;
            file = *urlPath;
        } else {
            if (!row.name || !isSingleFileName(*row.name)) return DialogSelection::unreadable();
            if (folder) {
                file = standardised(*folder / *row.name);
                std::optional<bool> found = lookup(file);
                result = !found ? Found::unresolved : *found ? Found::directory : Found::file;
            } else if (fallbackFolder) {
                file = standardised(*fallbackFolder / *row.name);
                std::optional<bool> found = lookup(file);
                // Stricter than in the shown folder: a folder found here is unresolved rather than
                // skipped, since the fallback is only a guess at where the name belongs.
                result = found && !*found ? Found::file : Found::unresolved;
            }
        }
        if (result == Found::unresolved) return DialogSelection::unreadable();
        if (result == Found::directory) continue;
        // The composed form only detects duplicates; the path is kept in its own spelling, at the
        // place of its first row.
        if (seen.insert(nfc(file.string())).second) files.push_back(file);
    }
    // No rows, or folders only, counts as nothing selected.
    return files.empty() ? DialogSelection::none() : DialogSelection::withFiles(std::move(files));
}

}  // namespace SelectionResolver
}  // namespace vandrel
