/*
 * Joins a host name and a page name into an https address, or gives nothing when the host fails
 * the check.
 */
#include "app/settings/support_links.h"

#include <algorithm>

namespace vandrel {
namespace {

bool isPlainHostName(std::string_view domain) {
    if (domain.empty() || domain.find('.') == std::string_view::npos) return false;
    // ".example", "example." and "a..b" contain a dot but have an empty label, so they are refused
    // too.
    if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string_view::npos) return false;
    return std::all_of(domain.begin(), domain.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

}  // namespace

std::optional<std::string> supportPageURL(std::string_view domain, std::string_view page) {
    if (!isPlainHostName(domain)) return std::nullopt;
    return "https://" + std::string(domain) + "/" + std::string(page);
}

}  // namespace vandrel
