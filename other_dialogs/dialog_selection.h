#pragma once

// The files selected in another program's Open dialog, as far as they can be read.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vandrel {

// What could be read of one selected row of another program's Open dialog.
struct SelectedRow {
    std::optional<std::string> url;   // a file URL, when the row carries one
    std::optional<std::string> name;  // the shown name, used only without a url

    bool operator==(const SelectedRow&) const = default;
};

// What is selected in another program's Open dialog.
struct DialogSelection {
    // reading: other rows are chosen, not all of them read yet (a program slow to tell thousands).
    enum class Kind { files, none, unreadable, reading };

    Kind kind = Kind::none;
    std::vector<std::filesystem::path> files;  // kind files: regular files, in row order, no duplicates

    static DialogSelection withFiles(std::vector<std::filesystem::path> files) {
        return {Kind::files, std::move(files)};
    }
    static DialogSelection none() { return {Kind::none, {}}; }
    static DialogSelection unreadable() { return {Kind::unreadable, {}}; }
    static DialogSelection reading() { return {Kind::reading, {}}; }

    bool operator==(const DialogSelection&) const = default;
};

// "files([/a/b.jpg, /a/c.jpg])", "none", "unreadable", "reading"
std::string describe(const DialogSelection& selection);

namespace SelectionResolver {

// Whether an item exists at the path and is a folder: true a folder, false a file, none missing.
using Lookup = std::function<std::optional<bool>(const std::filesystem::path&)>;

// Turns rows into a selection. Bare names resolve in `folder`, the folder the dialog shows; a name
// missing there makes the selection unreadable, because another file of the same name elsewhere is
// not what the user picked. Only when the dialog shows no folder at all (recent files, a search)
// is `fallbackFolder` tried.
DialogSelection resolve(const std::vector<SelectedRow>& rows, const std::optional<std::filesystem::path>& folder,
                        const std::optional<std::filesystem::path>& fallbackFolder, const Lookup& lookup);

}  // namespace SelectionResolver

// The lookup of the real file system: a folder (after symbolic links) is a folder; anything else
// there is a file, also one that can't be read (a FIFO, a device, a link to nothing, a file this
// user may not read), which the bar takes without ever waiting on it and says why it can't read.
std::optional<bool> fileSystemLookup(const std::filesystem::path& path);

// The user's pictures folder: XDG_PICTURES_DIR of user-dirs.dirs, else Pictures in the home folder.
std::filesystem::path picturesFolder(const std::filesystem::path& home, const std::filesystem::path& configFolder);

// The path of a file URL (percent-decoded, standardised), or none for any other URL.
std::optional<std::filesystem::path> filePathOfURL(const std::string& url);

// A file's key for comparing paths: symbolic links resolved where the path exists, standardised,
// in Unicode canonical composition.
std::string fileKey(const std::filesystem::path& path);
// The text in Unicode canonical composition (NFC); invalid UTF-8 stays as it is.
std::string nfc(const std::string& text);

}  // namespace vandrel
