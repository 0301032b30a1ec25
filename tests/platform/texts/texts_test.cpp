/*
 * Checks the wordings chosen for this platform and the facts shown about the system. The parsers
 * for os-release and cpuinfo take the file's text as an argument, so their tables cover odd input
 * without touching the machine. The last test calls the functions without arguments and asks only
 * for what should hold on whatever machine runs it.
 */
#include "platform/texts/texts.h"

#include <gtest/gtest.h>

#include <string>

namespace vandrel::texts {
namespace {

TEST(PlatformTexts, NoWordingNamesTheOtherSystem) {
    // The list is written out by hand, so a wording is checked only once its enumerator stands
    // here.
    for (PlatformText text :
         {PlatformText::systemVersionLabel, PlatformText::appRouteName, PlatformText::privacySettingsLink,
          PlatformText::systemName, PlatformText::moveToApplicationsTitle, PlatformText::moveToApplicationsMessage,
          PlatformText::moveToApplicationsButton, PlatformText::moveFailedTitle, PlatformText::moveFailedMessage,
          PlatformText::updatesUnavailable, PlatformText::removalMessageOwnFolder, PlatformText::removalMessagePackage,
          PlatformText::menuIconSwitch, PlatformText::menuIconHint, PlatformText::taskbarIconSwitch,
          PlatformText::loginApprovalWaiting, PlatformText::copyFilesHint}) {
        const std::string_view wording = platformText(text);
        EXPECT_FALSE(wording.empty());
        // The search respects case, which is why "mac" and "Mac" are both looked for. It also
        // matches inside longer words, so a wording with "machine" in it fails here.
        EXPECT_EQ(wording.find("mac"), std::string_view::npos) << wording;
        EXPECT_EQ(wording.find("Mac"), std::string_view::npos) << wording;
        EXPECT_EQ(wording.find("Applications"), std::string_view::npos) << wording;
        EXPECT_EQ(wording.find("Dock"), std::string_view::npos) << wording;
        EXPECT_EQ(wording.find("System Settings"), std::string_view::npos) << wording;
        EXPECT_EQ(wording.find("Finder"), std::string_view::npos) << wording;
    }
}

// Each program is looked up on PATH by name: a path here would bypass that.
TEST(PlatformTexts, AccessibilitySettingsProgramsAreBareNames) {
    // With an empty list the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(accessibilitySettingsPrograms().empty());
    for (const SettingsProgramEntry& entry : accessibilitySettingsPrograms()) {
        EXPECT_FALSE(entry.program.empty());
        EXPECT_EQ(entry.program.find('/'), std::string_view::npos) << entry.program;
    }
}

TEST(OsRelease, PrettyNameWithVersionWhenMissing) {
    struct Case {
        const char* osRelease;
        const char* name;
    };
    // The version is added only when the name lacks it: "Fedora Linux" with 39 becomes "Fedora
    // Linux 39", while the Debian name already holds 12 and stays. An empty or unterminated
    // PRETTY_NAME falls back to NAME, and with neither the result is "Linux". Keys must match
    // whole, so XPRETTY_NAME doesn't count. Control characters are dropped but the printable rest
    // is kept, which is how the escape sequence leaves "[31m".
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\nPRETTY_NAME='Fedora Linux'\nVERSION_ID=39\n", "Fedora Linux 39"},
        {"NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\n", "Arch Linux"},
        {"NAME=Gentoo\nVERSION_ID=2.14\n", "Gentoo 2.14"},
        {"# comment\n  PRETTY_NAME=\"Say \\\"hi\\\" \\\\ OS\"  \n", "Say \"hi\" \\ OS"},
        {"PRETTY_NAME=\"unterminated\nNAME=Fallback\n", "Fallback"},
        {"PRETTY_NAME=\"\"\nNAME=Named\n", "Named"},
        {"PRETTY_NAME=\"Bell\x07 OS\x1b[31m\"\n", "Bell OS[31m"},
        {"XPRETTY_NAME=nope\nPRETTY_NAMEX=nope\n", "Linux"},
        {"", "Linux"},
        {"garbage without equals\n=\n==\n\"\n", "Linux"},
    };
    for (const auto& c : cases) EXPECT_EQ(osPrettyNameFrom(c.osRelease), c.name) << c.osRelease;
}

TEST(CpuInfo, FirstModelNameTrimmed) {
    struct Case {
        const char* cpuinfo;
        const char* model;
    };
    // The key must be exactly "model name": the "model" line before it holds 85 and must not be
    // taken. The first processor's value wins over later ones, the tab before the colon is
    // optional, and text without such a line, or with the key but no colon, gives an empty string.
    const Case cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 85\nmodel name\t: Intel(R) Xeon(R) CPU  \n"
         "processor\t: 1\nmodel name\t: Other\n",
         "Intel(R) Xeon(R) CPU"},
        {"model name:AMD EPYC", "AMD EPYC"},
        {"processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\n", ""},
        {"", ""},
        {"model name\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cpuModelNameFrom(c.cpuinfo), c.model) << c.cpuinfo;
}

TEST(SystemFacts, ThisMachineGivesOneLineValues) {
    // cpuModelNameFrom may give an empty string, but cpuModelName must not, even where cpuinfo has
    // no model name.
    for (const std::string& value : {osPrettyName(), cpuModelName()}) {
        EXPECT_FALSE(value.empty());
        EXPECT_EQ(value.find('\n'), std::string::npos) << value;
    }
}

}  // namespace
}  // namespace vandrel::texts
