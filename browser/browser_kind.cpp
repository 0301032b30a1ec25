/*
 * Keeps the fixed facts about each supported browser in one table and answers every lookup from
 * it. The accessors pick a row by the enum's numeric value, and their views point at string
 * literals, so they stay valid for the whole run.
 */
#include "browser/browser_kind.h"

#include <cstddef>

namespace vandrel {
namespace {

struct BrowserFacts {
    std::string_view raw;
    std::string_view displayName;
    std::string_view desktopFileId;
    std::string_view dataFolder;
};

// In the order of BrowserKind's cases.
constexpr std::array<BrowserFacts, 6> facts = {{
    {"chrome", "Google Chrome", "google-chrome.desktop", "google-chrome"},
    {"edge", "Microsoft Edge", "microsoft-edge.desktop", "microsoft-edge"},
    {"brave", "Brave", "brave-browser.desktop", "BraveSoftware/Brave-Browser"},
    {"arc", "Arc", "arc.desktop", "Arc/User Data"},
    {"vivaldi", "Vivaldi", "vivaldi-stable.desktop", "vivaldi"},
    {"chromium", "Chromium", "chromium.desktop", "chromium"},
}};

// The enum value is the row index with no range check, so a new browser needs its row at the same
// position: brave is 2 and reads the third row.
const BrowserFacts& factsOf(BrowserKind kind) { return facts[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view rawValue(BrowserKind kind) { return factsOf(kind).raw; }

std::string_view displayName(BrowserKind kind) { return factsOf(kind).displayName; }
std::string_view desktopFileId(BrowserKind kind) { return factsOf(kind).desktopFileId; }
std::string_view dataFolder(BrowserKind kind) { return factsOf(kind).dataFolder; }

std::filesystem::path hostsFolder(BrowserKind kind) {
    // The result is relative, such as "BraveSoftware/Brave-Browser/NativeMessagingHosts".
    return std::filesystem::path(dataFolder(kind)) / "NativeMessagingHosts";
}

}  // namespace vandrel
