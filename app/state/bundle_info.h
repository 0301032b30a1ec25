#pragma once

// What the build says about the program (its version, its build number and its support site) for
// the About page, diagnostics and support links.

#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

// What the build says about this program.
struct BundleInfo {
    std::string_view version;  // the version shown to users
    std::string_view buildNumber;
    std::optional<std::string_view> supportDomain;  // absent unless the build gives one

    bool operator==(const BundleInfo&) const = default;
};

const BundleInfo& bundleInfo();

// The support site's domain: the build's own unchanged, else the built-in one.
std::string supportDomain();
std::string supportDomainFrom(std::optional<std::string_view> configured);

}  // namespace vandrel
