#pragma once

// The words the browser bridge gives the rest of the program.

#include <string_view>

namespace vandrel::browserTexts {

// What a page is called when its origin names no host: "Choose a file to upload to this site".
inline constexpr std::string_view thisSite = "this site";

}  // namespace vandrel::browserTexts
