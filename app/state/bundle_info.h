#pragma once

// What the build says about the program (its version, its build number and its support site) for
// the About page, diagnostics and support links.

#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

// What the build says about this program, under the keys the rest of the program
// asks for: "CFBundleShortVersionString" (the version shown to users),
// "CFBundleVersion" (the build number) and "VDDomain" (the support site's domain,
// absent unless the build gives one).
namespace bundle {
std::optional<std::string_view> value(std::string_view key);
}  // namespace bundle

// The support site's domain: the build's "VDDomain" unchanged, else the built-in one.
std::string supportDomain();
std::string supportDomainFrom(std::optional<std::string_view> configured);

}  // namespace vandrel
