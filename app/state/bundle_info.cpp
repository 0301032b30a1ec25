/*
 * Gathers the build's constants into one shared record and picks the support domain, falling back
 * to the built-in one.
 */
#include "app/state/bundle_info.h"

#include "app/state/bundle_values.h"

namespace vandrel {
namespace {

constexpr std::string_view builtInDomain = "vandrel.app";

}  // namespace

const BundleInfo& bundleInfo() {
    static const BundleInfo info{
        .version = BundleValues::shortVersion,
        .buildNumber = BundleValues::buildNumber,
        .supportDomain = BundleValues::domain.empty() ? std::nullopt : std::optional(BundleValues::domain),
    };
    return info;
}

std::string supportDomain() { return supportDomainFrom(bundleInfo().supportDomain); }

// Only an absent value selects the built-in domain, which is why bundleInfo turns an empty build
// value into nullopt.
std::string supportDomainFrom(std::optional<std::string_view> configured) {
    return std::string(configured.value_or(builtInDomain));
}

}  // namespace vandrel
