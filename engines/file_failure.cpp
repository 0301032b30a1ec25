#include "engines/file_failure.h"

#include <algorithm>
#include <cctype>

namespace vandrel {
namespace {

// The raw value in upper case, not the display name: webp reads WEBP.
std::string upperCasedRawValue(FileFormat format) {
    std::string text(rawValue(format));
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Like the last path component of a URL: a trailing "/" does not hide the name.
std::string lastPathComponent(const std::filesystem::path& file) {
    std::string text = file.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return std::filesystem::path(text).filename().string();
}

}  // namespace

std::string_view rawValue(FileFailureReason::Kind kind) {
    switch (kind) {
        case FileFailureReason::Kind::unsupportedOutput: return "unsupportedOutput";
        case FileFailureReason::Kind::tooLargeForFormat: return "tooLargeForFormat";
        case FileFailureReason::Kind::fileNotFound: return "fileNotFound";
        case FileFailureReason::Kind::unreadable: return "unreadable";
        case FileFailureReason::Kind::encodeFailed: return "encodeFailed";
        case FileFailureReason::Kind::invalidRecipe: return "invalidRecipe";
        case FileFailureReason::Kind::verificationFailed: return "verificationFailed";
        case FileFailureReason::Kind::writeFailed: return "writeFailed";
        case FileFailureReason::Kind::passwordRequired: return "passwordRequired";
        case FileFailureReason::Kind::restricted: return "restricted";
        case FileFailureReason::Kind::pageOutOfRange: return "pageOutOfRange";
    }
    return "encodeFailed";
}

std::string FileFailure::message() const {
    const std::string name = lastPathComponent(file);
    const std::string formatName = reason.format() ? upperCasedRawValue(*reason.format()) : std::string();
    switch (reason.kind()) {
        case FileFailureReason::Kind::unsupportedOutput: return "Vandrel can't save " + formatName + " files yet.";
        case FileFailureReason::Kind::tooLargeForFormat: return name + " is too large to save as " + formatName + ".";
        case FileFailureReason::Kind::fileNotFound: return name + " couldn't be found.";
        case FileFailureReason::Kind::unreadable: return name + " is damaged or isn't a file Vandrel can read.";
        case FileFailureReason::Kind::encodeFailed: return "Couldn't prepare " + name + ".";
        case FileFailureReason::Kind::invalidRecipe:
            return name + " was left as it is, because the size asked for isn't possible.";
        case FileFailureReason::Kind::verificationFailed:
            return "Couldn't prepare " + name + ": the result didn't check out.";
        case FileFailureReason::Kind::writeFailed: return "Couldn't save " + name + ". The disk may be full.";
        case FileFailureReason::Kind::passwordRequired: return name + " needs a password, so it was left as it is.";
        case FileFailureReason::Kind::restricted:
            return name + " is protected by its owner, so its pages can't be changed.";
        case FileFailureReason::Kind::pageOutOfRange: return name + " doesn't have the pages you chose.";
    }
    return "Couldn't prepare " + name + ".";
}

}  // namespace vandrel
