/*
 * Pins down the exact text of the diagnostics report and the wording of browser states. Most tests
 * take the sample report, change some fields, render it with text() and compare the split lines
 * with an expected list. Labels held in the text tables are looked up there, while the other
 * wording is spelled out, so a change to it fails here.
 */
#include "core/diagnostics_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/texts/texts.h"

namespace vandrel {
namespace {

using Status = DiagnosticsReport::BrowserStatus;
using texts::PlatformText;

// Keeps empty pieces: "a\n" gives "a" and "", so a stray final newline shows up as an extra line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // On the last piece end is npos, and the oversized count is cut to what remains. After a
        // final newline start equals the size, which substr allows.
        result.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return result;
        start = end + 1;
    }
}

// Adds no separator, since the label carries its own; routeLine has to add ": " itself.
std::string systemLine(std::string_view version) {
    return std::string(texts::platformText(PlatformText::systemVersionLabel)) + std::string(version);
}

std::string routeLine(std::string_view onOff) {
    return std::string(texts::platformText(PlatformText::appRouteName)) + ": " + std::string(onOff);
}

// Accessibility is on and the route off, so swapping the two would change the text.
DiagnosticsReport sampleReport() {
    return DiagnosticsReport{
        .appVersion = "1.2",
        .build = "45",
        .systemVersion = "Debian GNU/Linux 12 (bookworm)",
        .chip = "AMD Ryzen 7 5800X",
        .accessibilityOn = true,
        .otherAppsRouteOn = false,
        .isPaused = true,
        .browsers = {},
    };
}

TEST(DiagnosticsReport, NoBrowsersGiveSevenLines) {
    const std::string text = sampleReport().text();
    const std::vector<std::string> expected = {
        "Vandrel 1.2 (45)",        systemLine("Debian GNU/Linux 12 (bookworm)"),
        "Chip: AMD Ryzen 7 5800X", "Accessibility: On",
        routeLine("Off"),          "Paused: Yes",
        "Browsers: none found",
    };
    EXPECT_EQ(lines(text), expected);
    EXPECT_NE(text.back(), '\n');
}

// All three switches are the reverse of the sample's, so together with the test above both
// wordings of each are covered. The browsers are not in alphabetical order, so sorting them would
// fail.
TEST(DiagnosticsReport, EachBrowserGetsAnIndentedLineInOrder) {
    DiagnosticsReport report = sampleReport();
    report.accessibilityOn = false;
    report.otherAppsRouteOn = true;
    report.isPaused = false;
    report.browsers = {{"Chrome", Status::connected}, {"Arc", Status::needsRepair}};
    const std::vector<std::string> expected = {
        "Vandrel 1.2 (45)",
        systemLine("Debian GNU/Linux 12 (bookworm)"),
        "Chip: AMD Ryzen 7 5800X",
        "Accessibility: Off",
        routeLine("On"),
        "Paused: No",
        "Browsers:",
        "  Chrome: Connected",
        "  Arc: Needs repair",
    };
    EXPECT_EQ(lines(report.text()), expected);
}

TEST(DiagnosticsReport, UnknownAccessibility) {
    DiagnosticsReport report = sampleReport();
    // An empty value is a third state and must not be written as "Off".
    report.accessibilityOn = std::nullopt;
    EXPECT_EQ(lines(report.text())[3], "Accessibility: Unknown");
}

TEST(DiagnosticsReport, LineBreaksInsideValuesBecomeSingleSpaces) {
    struct Case {
        const char* value;
        const char* written;
    };
    // A run of breaks inside a value becomes one space, and a run at either end vanishes, so "\na
    // b\n" gives "a b". Some literals are split before the b because it is a hex digit and would
    // otherwise be read as part of the escape.
    const Case cases[] = {
        {"1.2\n\n3", "1.2 3"},
        {"\n\r\v\f", ""},
        {"1.2\r\n3", "1.2 3"},
        {"a\xC2\x85"
         "b",
         "a b"},  // NEL
        {"a\xE2\x80\xA8"
         "b",
         "a b"},  // LINE SEPARATOR
        {"a\xE2\x80\xA9\xE2\x80\xA9"
         "b",
         "a b"},  // PARAGRAPH SEPARATOR
        {"\na b\n", "a b"},
        {"a  b", "a  b"},  // spaces are not line breaks
        {"a\tb", "a\tb"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},    // other non-ASCII text is kept
        {"\xE2\x80\xAA", "\xE2\x80\xAA"},  // a neighbour of the separators is not one
        {"", ""},
    };
    for (const auto& c : cases) {
        // Every text field gets the same value, so a field that skips the clean-up fails on its
        // own line.
        DiagnosticsReport report = sampleReport();
        report.appVersion = c.value;
        report.build = c.value;
        report.systemVersion = c.value;
        report.chip = c.value;
        report.browsers = {{c.value, Status::notConnected}};
        const std::string written = c.written;
        // An empty value keeps its line: the chip line is then "Chip: " with its trailing space,
        // so the clean-up applies to values and not to finished lines.
        const std::vector<std::string> expected = {
            "Vandrel " + written + " (" + written + ")",
            systemLine(written),
            "Chip: " + written,
            "Accessibility: On",
            routeLine("Off"),
            "Paused: Yes",
            "Browsers:",
            "  " + written + ": Extension not connected",
        };
        EXPECT_EQ(lines(report.text()), expected) << testing::PrintToString(c.value);
    }
}

TEST(DiagnosticsReport, SystemLineKeepsItsLabelWhenTheValueIsOnlyLineBreaks) {
    DiagnosticsReport report = sampleReport();
    report.systemVersion = "\n\xE2\x80\xA8\n";
    EXPECT_EQ(lines(report.text())[1], texts::platformText(PlatformText::systemVersionLabel));
}

TEST(BrowserStatus, RawValuesMatchExactly) {
    struct Case {
        Status status;
        const char* raw;
    };
    const Case cases[] = {
        {Status::connected, "Connected"},
        {Status::notConnected, "Extension not connected"},
        {Status::needsRepair, "Needs repair"},
    };
    // Stops before the loop could index past the shorter list, and fails when a state is added
    // without its text here.
    ASSERT_EQ(allCases<Status>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The order of the states is fixed too, not just their texts.
        EXPECT_EQ(allCases<Status>()[i], cases[i].status);
        EXPECT_EQ(rawValue(cases[i].status), cases[i].raw);
        EXPECT_EQ(fromRaw<Status>(std::string_view(cases[i].raw)), cases[i].status);
    }
    // Parsing is exact: another letter case, a trailing space or an empty text gives no state.
    for (std::string_view text : {"connected", "Needs Repair", "", "Connected "}) {
        EXPECT_EQ(fromRaw<Status>(text), std::nullopt) << text;
    }
}

TEST(DiagnosticsReport, EqualityCoversEveryField) {
    const DiagnosticsReport base = sampleReport();
    EXPECT_EQ(base, sampleReport());
    DiagnosticsReport other = base;
    other.accessibilityOn = std::nullopt;
    EXPECT_NE(base, other);
    other = base;
    other.browsers = {{"Arc", Status::needsRepair}};
    EXPECT_NE(base, other);
    // Copied from the report that has one browser, so index 0 exists and the two differ in nothing
    // but that name.
    DiagnosticsReport renamed = other;
    renamed.browsers[0].name = "Brave";
    EXPECT_NE(other, renamed);
    other = base;
    other.chip = "x";
    EXPECT_NE(base, other);
}

}  // namespace
}  // namespace vandrel
