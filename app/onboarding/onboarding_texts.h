#pragma once

// What the practice form answers when it refuses the file it got.

#include <string_view>

#include "platform/texts/text_format.h"

namespace vandrel::onboardingTexts {

inline constexpr std::string_view takesOnePhoto = VANDREL_TEXT("practice", "The form takes one photo.");
// "The form wants under 50 KB, and this is 3.1 MB."
inline constexpr std::string_view wantsUnderLimit = VANDREL_TEXT("practice",
                                                                 "The form wants under 50 KB, and this is {size}.");
// "The form wants a JPG, and this is a HEIC."
inline constexpr std::string_view wantsJPG = VANDREL_TEXT("practice", "The form wants a JPG, and this is a {format}.");

}  // namespace vandrel::onboardingTexts
