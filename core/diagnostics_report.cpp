/*
 * Writes the support report as plain text. text() adds each item through one local lambda and
 * passes the free-text fields through cleaned(), which asks lineBreakLength() where to cut, so a
 * value cannot begin a line of its own. Fixed words and labels go in as they are.
 */
#include "core/diagnostics_report.h"

#include "platform/texts/texts.h"

namespace vandrel {

namespace {

// Length of the line break starting at `at`, or 0. Covers LF, VT, FF, CR and
// the UTF-8 forms of NEL (U+0085), LINE SEPARATOR and PARAGRAPH SEPARATOR.
std::size_t lineBreakLength(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    if (rest.empty()) return 0;
    switch (rest.front()) {
        case '\n':
        case '\v':
        case '\f':
        // A CR LF pair counts as two breaks; cleaned() drops the empty piece between them, so it
        // still becomes one space.
        case '\r': return 1;
        default: break;
    }
    if (rest.starts_with("\xC2\x85")) return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
    return 0;
}

// Cut at line breaks, drop the empty pieces, join the rest with single spaces.
std::string cleaned(std::string_view value) {
    // "a\r\n\nb" is cut into "a", two empty pieces and "b", giving "a b". Spaces within a piece
    // are kept.
    std::string result;
    std::size_t pieceStart = 0;
    auto flush = [&](std::size_t end) {
        const std::string_view piece = value.substr(pieceStart, end - pieceStart);
        if (piece.empty()) return;
        if (!result.empty()) result += ' ';
        result += piece;
    };
    for (std::size_t at = 0; at < value.size();) {
        if (const std::size_t length = lineBreakLength(value, at)) {
            flush(at);
            at += length;
            pieceStart = at;
        } else {
            // Stepping by single bytes is enough: the multi-byte breaks start with UTF-8 lead
            // bytes, which do not occur inside another valid character.
            ++at;
        }
    }
    // The last piece has no break after it to flush it.
    flush(value.size());
    return result;
}

std::string_view onOff(bool on) { return on ? "On" : "Off"; }

}  // namespace

std::string_view rawValue(DiagnosticsReport::BrowserStatus status) {
    switch (status) {
        case DiagnosticsReport::BrowserStatus::connected: return "Connected";
        case DiagnosticsReport::BrowserStatus::notConnected: return "Extension not connected";
        case DiagnosticsReport::BrowserStatus::needsRepair: return "Needs repair";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string DiagnosticsReport::text() const {
    using texts::PlatformText;
    std::string report;
    auto line = [&report](auto&&... parts) {
        // The line feed goes before each line but the first, so none trails at the end.
        if (!report.empty()) report += '\n';
        (report += ... += parts);
    };
    line("Vandrel ", cleaned(appVersion), " (", cleaned(build), ")");
    line(texts::platformText(PlatformText::systemVersionLabel), cleaned(systemVersion));
    line("Chip: ", cleaned(chip));
    line("Accessibility: ", accessibilityOn ? onOff(*accessibilityOn) : "Unknown");
    line(texts::platformText(PlatformText::appRouteName), ": ", onOff(otherAppsRouteOn));
    line("Paused: ", isPaused ? "Yes" : "No");
    if (browsers.empty()) {
        line("Browsers: none found");
    } else {
        line("Browsers:");
        for (const Browser& browser : browsers) line("  ", cleaned(browser.name), ": ", rawValue(browser.status));
    }
    return report;
}

}  // namespace vandrel
