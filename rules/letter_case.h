#pragma once

// Upper and lower case of UTF-8 texts by the root locale's full mapping, as the
// rule readers store extensions: "DÖC" and "döc" meet. Invalid sequences become U+FFFD.

#include <string>
#include <string_view>

namespace vandrel::letter_case {

std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The extension of a file name: the text after its last ".", or empty when the
// name has no "." or its only "." starts it (".profile").
std::string_view fileExtension(std::string_view name);

// The name without that extension and its dot.
std::string_view fileStem(std::string_view name);

}  // namespace vandrel::letter_case
