#pragma once

// The facts of one input file, shared by the engines, the rules and every surface.

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "core/file_format.h"
#include "core/pixel_size.h"
#include "platform/files/file_stamp.h"

namespace vandrel {

// What is known of one input file: what the engines read and what the rules,
// the planner and the bar decide with.
struct FileFacts {
    // What keeps a file from being read at all: it is gone (deleted, or a link to nothing), it
    // isn't a regular file (a folder, a FIFO, a device), this user may not read it, it holds no
    // byte (no picture and no document, whatever its name says), or the system failed to open it.
    enum class Unreadable { missing, notAFile, notAllowed, empty, failed };

    std::optional<FileFormat> format{};  // none when not recognised or not readable
    std::int64_t bytes = 0;
    std::optional<PixelSize> dimensions{};  // as shown (orientation applied); a PDF's first page
    bool hasLocation = false;
    std::optional<std::int64_t> pages{};  // PDFs only
    bool hasTransparency = false;
    bool hasMetadata = false;                   // metadata that clean-up can remove
    std::optional<std::string> colorProfile{};  // the embedded profile's name
    bool isSRGB = false;
    std::int64_t frames = 0;                 // 1 for a still picture and for a PDF
    bool isLocked = false;                   // a PDF that needs a password to open
    bool isRestricted = false;               // a PDF that is encrypted and opens with restrictions
    bool isReadBlocked = false;              // the system refused to let us read the file
    std::optional<Unreadable> unreadable{};  // none for a file that could be read
    // The version of the file these facts were read from: what a hand-over of the file as it is
    // must still find. None where the file could not be looked at.
    std::optional<FileStamp> stamp{};

    // The facts of a file that is neither a picture nor a PDF we can open:
    // only its size (0 when even that is unknown), sRGB, one frame.
    static FileFacts sizeOnly(std::int64_t bytes) {
        FileFacts facts;
        facts.bytes = bytes;
        facts.isSRGB = true;
        facts.frames = 1;
        return facts;
    }

    // The facts of a file that could not be read at all.
    static FileFacts unreadableFile(Unreadable why) {
        FileFacts facts = sizeOnly(0);
        facts.unreadable = why;
        return facts;
    }

    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

// What keeps a file from being read, from the errno of looking at or opening it (EINVAL: not a
// regular file, as the opening of regular files gives it).
inline FileFacts::Unreadable unreadableFor(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return FileFacts::Unreadable::missing;
        case EINVAL:
        case EISDIR: return FileFacts::Unreadable::notAFile;
        case EACCES:
        case EPERM: return FileFacts::Unreadable::notAllowed;
        default: return FileFacts::Unreadable::failed;
    }
}

}  // namespace vandrel
