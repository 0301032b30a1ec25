#pragma once

// What a file card shows of one file or one result.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/image.h"

namespace vandrel {

// Everything a file card shows of one file or one result. Faces are rebuilt
// whenever the bar changes and compared to tell whether the card must be
// redrawn; the thumbnail compares as the same picture object, never by pixels.
struct FileFace {
    std::string title{};                             // usually a file name, " +N" for more files
    std::string meta{};                              // facts joined by " · "
    std::optional<Image> thumbnail{};                // at most 132 pixels a side
    std::optional<std::filesystem::path> iconURL{};  // whose icon stands in when there is no thumbnail
    bool isStale = false;                            // shows an earlier or draft result
    bool isWorking = false;                          // a result for this face is being prepared
    std::vector<std::string> notes{};                // one line each, in display order

    friend bool operator==(const FileFace&, const FileFace&) = default;
};

}  // namespace vandrel
