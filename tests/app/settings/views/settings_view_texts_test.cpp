/*
 * Pairs what each text function returns for sample arguments with the literal wording expected,
 * and compares the pairs in one loop. Changing a sentence in the app therefore means changing its
 * row here too.
 */
#include "app/settings/views/settings_view_texts.h"

#include <gtest/gtest.h>

namespace vandrel::testing {
namespace {

// The exact English of every text of the settings pages, and a name's own "%1"
// kept as written rather than read as a placeholder.
TEST(SettingsViewTexts, WholeSentencesInEnglish) {
    namespace t = settingsViewTexts;
    // Both sides are QString, so the literals are decoded from UTF-8 and characters such as "…"
    // and "›" compare as characters, not bytes.
    struct Case {
        QString text;
        QString english;
    };
    // The rows with "%1" inside an argument catch a substitution that runs again over its own
    // result: "100%1 App" must come out as "Remove 100%1 App", with nothing put in place of the
    // inner "%1". The "%1" row of deleteQuestion would also match a pattern returned unfilled, so
    // the "Portrait" row is needed beside it. The 24 is passed in here, so that row checks the
    // sentence and not how many apps are really excluded.
    const Case cases[] = {
        {t::launchAtLogin(), "Launch at login"},
        {t::checkAutomatically(), "Automatically check for updates"},
        {t::checkForUpdates(), "Check for Updates…"},
        {t::noBrowsers(), "No browsers found"},
        {t::needsRepair(), "The browser connection needs repair"},
        {t::repair(), "Repair"},
        {t::connected(), "Connected"},
        {t::notConnected(), "Extension not connected"},
        {t::install(), "Install"},
        {t::worksThroughOtherApps(), "Works through other apps"},
        {t::installName("Firefox"), "Install the extension in Firefox"},
        {t::accessibility(), "Accessibility"},
        {t::checking(), "Checking…"},
        {t::on(), "On"},
        {t::off(), "Off"},
        {t::turnOn(), "Turn On…"},
        {t::showInOtherApps(), "Show the bar in other apps"},
        {t::appsToLeaveAlone(), "Apps to leave alone"},
        {t::addApp(), "Add App…"},
        {t::remove(), "Remove"},
        {t::standardExclusions(24), "Vandrel never appears in 24 password and money apps."},
        {t::removeAppName("Mail"), "Remove Mail"},
        {t::removeAppName("100%1 App"), "Remove 100%1 App"},
        {t::chooseAnApp(), "Choose an app"},
        {t::add(), "Add"},
        {t::appsFilter("*.desktop"), "Apps (*.desktop)"},
        {t::appsFilter("%1.desktop"), "Apps (%1.desktop)"},
        {t::builtIn(), "Built in"},
        {t::yourPresets(), "Your presets"},
        {t::noPresetsYet(), "Save a preset from Fix files with Presets › Save Current Settings as Preset…"},
        {t::rename(), "Rename"},
        {t::renamePreset(), "Rename Preset"},
        {t::deleteButton(), "Delete"},
        {t::cannotBeUndone(), "This can't be undone."},
        {t::renameName("Portrait"), "Rename Portrait"},
        {t::deleteName("Portrait"), "Delete Portrait"},
        {t::deleteQuestion("Portrait"), "Delete \u201CPortrait\u201D?"},
        {t::deleteQuestion("%1"), "Delete \u201C%1\u201D?"},
        {t::appName(), "Vandrel"},
        {t::identityName("1.0 (42)"), "Vandrel 1.0 (42)"},
        {t::changelog(), "Changelog"},
        {t::support(), "Support"},
        {t::privacy(), "Privacy"},
        {t::noticesButton(), "Open-Source Notices…"},
        {t::noticesTitle(), "Open-Source Notices"},
        {t::done(), "Done"},
        {t::copyDiagnostics(), "Copy Diagnostics"},
        {t::copied(), "Copied"},
        {t::removeVandrel(), "Remove Vandrel…"},
        {t::removeQuestion(), "Remove Vandrel?"},
    };
    // EXPECT_EQ carries on after a mismatch, so one run reports each wrong row. Failures all point
    // at this same line, and only the printed values tell which row it was.
    for (const Case& c : cases) EXPECT_EQ(c.text, c.english);
}

}  // namespace
}  // namespace vandrel::testing
