#include "app/state/bundle_info.h"

#include "app/state/bundle_values.h"

namespace vandrel {
namespace {

constexpr std::string_view builtInDomain = "vandrel.app";

}  // namespace

namespace bundle {
std::optional<std::string_view> value(std::string_view key) {
    if (key == "CFBundleShortVersionString") return BundleValues::shortVersion;
    if (key == "CFBundleVersion") return BundleValues::buildNumber;
    if (key == "VDDomain" && !BundleValues::domain.empty()) return BundleValues::domain;
    return std::nullopt;
}
}  // namespace bundle

std::string supportDomain() { return supportDomainFrom(bundle::value("VDDomain")); }

std::string supportDomainFrom(std::optional<std::string_view> configured) {
    return std::string(configured.value_or(builtInDomain));
}

}  // namespace vandrel
