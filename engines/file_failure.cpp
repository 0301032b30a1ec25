/*
 * Turns the reason a file failed into the sentence shown to the user. The reason's kind picks a
 * pattern from engineTexts, and the file's name and, where the reason carries one, the output
 * format are handed over to fill its placeholders. The notice for a changed file takes the same
 * route with a fixed pattern. Kinds also have a plain identifier, which is kept apart from the
 * user's wording.
 */
#include "engines/file_failure.h"

#include <algorithm>
#include <cctype>

#include "engines/engine_texts.h"
#include "platform/texts/text_format.h"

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
    // filename() is empty for a path that ends in a slash, so "photos/a.png/" is cut to
    // "photos/a.png" first and gives "a.png". The size check keeps a lone "/" from being cut down
    // to nothing.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return std::filesystem::path(text).filename().string();
}

// The sentence of each kind of failure.
std::string_view pattern(FileFailureReason::Kind kind) {
    // There is no default case, so a compiler that checks switches over enums can point out a kind
    // added without a sentence. The return after the switch covers a value outside the enum.
    switch (kind) {
        case FileFailureReason::Kind::unsupportedOutput: return engineTexts::unsupportedOutput;
        case FileFailureReason::Kind::tooLargeForFormat: return engineTexts::tooLargeForFormat;
        case FileFailureReason::Kind::fileNotFound: return engineTexts::fileNotFound;
        case FileFailureReason::Kind::unreadable: return engineTexts::unreadable;
        case FileFailureReason::Kind::encodeFailed: return engineTexts::encodeFailed;
        case FileFailureReason::Kind::invalidRecipe: return engineTexts::invalidRecipe;
        case FileFailureReason::Kind::verificationFailed: return engineTexts::verificationFailed;
        case FileFailureReason::Kind::writeFailed: return engineTexts::writeFailed;
        case FileFailureReason::Kind::passwordRequired: return engineTexts::passwordRequired;
        case FileFailureReason::Kind::restricted: return engineTexts::restricted;
        case FileFailureReason::Kind::pageOutOfRange: return engineTexts::pageOutOfRange;
        case FileFailureReason::Kind::changedSinceChecked: return engineTexts::changedSinceChecked;
        case FileFailureReason::Kind::tooManyOpenFiles: return engineTexts::tooManyOpenFiles;
    }
    return engineTexts::encodeFailed;
}

}  // namespace

// Each string repeats its enumerator's spelling, so a renamed or added kind has to be changed here
// and in pattern() as well.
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
        case FileFailureReason::Kind::changedSinceChecked: return "changedSinceChecked";
        case FileFailureReason::Kind::tooManyOpenFiles: return "tooManyOpenFiles";
    }
    return "encodeFailed";
}

std::string FileFailure::message() const {
    // A reason without a format gives an empty string here. That leaves no gap in a sentence,
    // because {format} stands only in the patterns of the two kinds whose factories demand a
    // format.
    const std::string formatName = reason.format() ? upperCasedRawValue(*reason.format()) : std::string();
    return texts::format(pattern(reason.kind()), {{"name", lastPathComponent(file)}, {"format", formatName}});
}

std::string checkingChangedAgainNotice(const std::filesystem::path& file) {
    return texts::format(engineTexts::checkingChangedAgain, {{"name", lastPathComponent(file)}});
}

}  // namespace vandrel
