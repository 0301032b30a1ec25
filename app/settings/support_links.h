#pragma once

// The addresses of the support site's pages, made only from a plain host name so that a wrong
// build setting cannot turn a link into something else.

#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

// "https://<domain>/<page>" when the domain is a plain host name (letters, digits,
// '-' and '.', at least one dot; no scheme, path, port or space); none otherwise,
// and the About page then hides its links.
std::optional<std::string> supportPageURL(std::string_view domain, std::string_view page);

}  // namespace vandrel
