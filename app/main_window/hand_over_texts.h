#pragma once

// The words the Fix files page and the batch tools show when saving or copying their results fails
// or a result has expired, in one place so that both say the same.

#include <string_view>

namespace vandrel::handOverTexts {

inline constexpr std::string_view saveFailedTitle = "Couldn't save the files";
inline constexpr std::string_view saveFailedMessage =
    "Check that the folder has room and that you can write to it, then try Save again or choose another place.";
inline constexpr std::string_view copyFailedTitle = "Couldn't copy the files";
inline constexpr std::string_view copyFailedMessage = "Try Copy again. If it still fails, use Save… instead.";
inline constexpr std::string_view expiredNotice = "That result expired, so Vandrel is making it again.";

}  // namespace vandrel::handOverTexts
