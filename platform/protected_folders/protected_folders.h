#pragma once

// Our stand-in for the platform's protected folders: where reading may need the
// user's permission.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vandrel {

// Folders whose files the system may refuse to let us read until the user
// allows it. A bar tells such a refusal apart from a damaged or missing file,
// waits a moment for the permission, and otherwise offers the settings link.
//
// The mechanism stands as designed, over a list of folders given at
// construction. `standard()` is the designed list; `onThisSystem()` is what
// this system actually protects, which on Linux is nothing: no permission
// prompt exists here, so no file ever waits (a real EPERM still reads as a
// refusal through the probe below).
struct ProtectedFolders {
    // The answer of the read probe; not stored.
    enum class ReadAccess {
        readable,
        refusedByProtection,  // opening failed with EPERM, the answer privacy protection gives
        unreadable,           // any other failure: missing, ordinary permissions...
    };

    struct Folder {
        std::string path;  // relative to the home folder, or absolute
        bool isInHome = true;
        friend bool operator==(const Folder&, const Folder&) = default;
    };

    std::vector<Folder> folders{};  // in the order tested

    // Downloads, Desktop, Documents, Library/Mobile Documents and
    // Library/CloudStorage in the home folder, then /Volumes.
    static ProtectedFolders standard();
    static ProtectedFolders onThisSystem();

    // True when the file's path, made standard ("." and ".." taken out, no
    // symbolic link resolved), lies strictly inside one of the folders: the
    // folder itself and siblings that merely share its first letters
    // ("Downloads-old") are outside. A trailing "/" of the home path is
    // ignored. Compared by exact characters.
    bool contains(const std::filesystem::path& file, const std::filesystem::path& home) const;

    // The link that opens the system's privacy settings, made once.
    static const std::string& settingsURL();

    friend bool operator==(const ProtectedFolders&, const ProtectedFolders&) = default;
};

// Opens the file read-only and non-blocking (a FIFO or device never blocks the
// probe) and closes it at once: readable, refusedByProtection on EPERM, unreadable
// on any other failure.
ProtectedFolders::ReadAccess probeReadAccess(const std::filesystem::path& file);

// The same over another open call (path, flags) -> descriptor or -1 with errno
// set, so a refusal can be staged where the system never refuses.
using OpenCall = std::function<int(const char* path, int flags)>;
ProtectedFolders::ReadAccess probeReadAccess(const std::filesystem::path& file, const OpenCall& open);

}  // namespace vandrel
