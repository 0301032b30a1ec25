/*
 * Decides by text alone whether a file lies in a protected folder, and by opening it whether it
 * can be read. `contains` compares standardized paths and never touches the disk, while
 * `probeReadAccess` makes one open call and sorts its result by errno. Neither calls the other.
 * The settings link is checked once, then shared.
 */
#include "platform/protected_folders/protected_folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/texts/texts.h"

namespace vandrel {
namespace {

// The standard form of a path as text: "." and ".." taken out lexically and
// no trailing "/" (a folder named with a slash is still the folder itself).
std::string standardPath(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool looksLikeURL(const std::string& text) {
    const auto colon = text.find(':');
    // A scheme and something after it are both required: ":x" and "x:" fail.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return false;
    }
    return text.find_first_of(" \t\r\n") == std::string::npos;
}

}  // namespace

ProtectedFolders ProtectedFolders::standard() {
    return {{
        {"Downloads", true},
        {"Desktop", true},
        {"Documents", true},
        {"Library/Mobile Documents", true},
        {"Library/CloudStorage", true},
        {"/Volumes", false},
    }};
}

// With no folders, `contains` is false for every file.
ProtectedFolders ProtectedFolders::onThisSystem() { return {}; }

bool ProtectedFolders::contains(const std::filesystem::path& file, const std::filesystem::path& home) const {
    const std::string filePath = standardPath(file);
    std::string homePath = standardPath(home);
    // A home of "/" would otherwise give "//Downloads/", which no standardized path starts with.
    if (homePath == "/") homePath.clear();
    for (const Folder& folder : folders) {
        std::string candidate = folder.isInHome ? homePath + "/" + folder.path : folder.path;
        // The closing slash ends the match at a whole path component.
        candidate += '/';
        if (filePath.size() > candidate.size() && filePath.starts_with(candidate)) return true;
    }
    return false;
}

const std::string& ProtectedFolders::settingsURL() {
    // Built on the first call; the reference stays valid for later callers.
    static const std::string url = [] {
        std::string text(texts::platformText(texts::PlatformText::privacySettingsLink));
        if (!looksLikeURL(text)) std::abort();  // a broken built-in link is a programming error
        return text;
    }();
    return url;
}

ProtectedFolders::ReadAccess probeReadAccess(const std::filesystem::path& file) {
    return probeReadAccess(file, [](const char* path, int flags) { return ::open(path, flags); });
}

ProtectedFolders::ReadAccess probeReadAccess(const std::filesystem::path& file, const OpenCall& open) {
    // The flags must stay without O_CREAT, since OpenCall has no argument for a mode.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return ProtectedFolders::ReadAccess::readable;
    }
    // Reads errno straight after the failed open, before another call can change it. EACCES, the
    // ordinary permission failure, gives `unreadable`.
    return errno == EPERM ? ProtectedFolders::ReadAccess::refusedByProtection
                          : ProtectedFolders::ReadAccess::unreadable;
}

}  // namespace vandrel
