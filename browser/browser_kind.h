#pragma once

// The Chromium-family browsers the bridge supports, in the order they are listed
// everywhere (settings rows, manifest installation).

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/enum_cases.h"

namespace vandrel {

enum class BrowserKind { chrome, edge, brave, arc, vivaldi, chromium };

template <>
struct CaseList<BrowserKind> {
    static constexpr std::array cases{
        BrowserKind::chrome, BrowserKind::edge,    BrowserKind::brave,
        BrowserKind::arc,    BrowserKind::vivaldi, BrowserKind::chromium,
    };
};

// "chrome", "edge", "brave", "arc", "vivaldi", "chromium"; fromRaw<BrowserKind>
// compares case-sensitively.
std::string_view rawValue(BrowserKind kind);

// "Google Chrome", "Microsoft Edge", "Brave", "Arc", "Vivaldi", "Chromium".
std::string_view displayName(BrowserKind kind);

// The browser's desktop-file id ("google-chrome.desktop"), which names the
// application on this platform.
std::string_view desktopFileId(BrowserKind kind);

// The browser's data folder below the user's config folder ("google-chrome",
// "BraveSoftware/Brave-Browser"); Arc has no Linux build, so its folder never exists.
std::string_view dataFolder(BrowserKind kind);

// dataFolder followed by "NativeMessagingHosts".
std::filesystem::path hostsFolder(BrowserKind kind);

}  // namespace vandrel
