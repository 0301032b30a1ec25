#pragma once

// The support report a user can copy: the facts it holds and its plain text.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enum_cases.h"

namespace vandrel {

// The facts a user copies when asking for support, and their plain-text report.
struct DiagnosticsReport {
    // Raw values "Connected", "Extension not connected", "Needs repair".
    enum class BrowserStatus { connected, notConnected, needsRepair };

    struct Browser {
        std::string name{};
        BrowserStatus status{};
        friend bool operator==(const Browser&, const Browser&) = default;
    };

    std::string appVersion{};
    std::string build{};
    std::string systemVersion{};            // the operating system's name and version
    std::string chip{};                     // the processor
    std::optional<bool> accessibilityOn{};  // none when not known
    bool otherAppsRouteOn = false;
    bool isPaused = false;
    std::vector<Browser> browsers{};  // in the order given

    // One line per item, joined by line feeds, no line feed after the last.
    // Line breaks inside a value become single spaces so each stays on its line.
    std::string text() const;

    friend bool operator==(const DiagnosticsReport&, const DiagnosticsReport&) = default;
};

std::string_view rawValue(DiagnosticsReport::BrowserStatus status);

template <>
struct CaseList<DiagnosticsReport::BrowserStatus> {
    static constexpr std::array cases{DiagnosticsReport::BrowserStatus::connected,
                                      DiagnosticsReport::BrowserStatus::notConnected,
                                      DiagnosticsReport::BrowserStatus::needsRepair};
};

}  // namespace vandrel
