#pragma once

// Results ready to hand over.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/hashing.h"
#include "platform/files/file_stamp.h"

namespace vandrel {

// A result ready to hand over: under which name the receiver gets it, where its
// bytes are now, and whether those bytes are the user's own untouched file.
struct ReadyFile {
    std::string name{};  // may differ from the last component of `location`
    std::filesystem::path location{};
    // True: `location` is the user's file, handed over unchanged; no clean-up
    // ever removes or moves it. False: a rendered copy in a result folder under
    // the ready-results folder, which clean-up may delete.
    bool isOriginal = false;
    // For an original: the version of it that was checked (its facts' stamp). What is copied or
    // sent of it must still be that version; none where it was never looked at.
    std::optional<FileStamp> checked{};

    friend bool operator==(const ReadyFile&, const ReadyFile&) = default;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::ReadyFile> {
    std::size_t operator()(const vandrel::ReadyFile& file) const {
        return vandrel::hashFields(file.name, file.location.native(), file.isOriginal, file.checked);
    }
};
