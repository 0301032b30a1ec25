/*
 * Checks a table of shell texts against their exact English, so a changed word or punctuation mark
 * fails until its row changes too.
 */
#include "app/shell/views/shell_view_texts.h"

#include <gtest/gtest.h>

namespace vandrel::testing {
namespace {

// The exact English of the shell's windows, menus and panels.
TEST(ShellViewTexts, WholeSentencesInEnglish) {
    namespace t = shellViewTexts;
    struct Case {
        QString text;
        QString english;
    };
    // QString reads these narrow literals as UTF-8, so the ellipsis is the single character … and
    // a text ending in three dots would not match.
    const Case cases[] = {
        {t::vandrel(), "Vandrel"},
        {t::welcomeToVandrel(), "Welcome to Vandrel"},
        {t::fileMenu(), "File"},
        {t::addFiles(), "Add Files…"},
        {t::settings(), "Settings…"},
        {t::quitVandrel(), "Quit Vandrel"},
        {t::viewMenu(), "View"},
        {t::toggleSidebar(), "Toggle Sidebar"},
        {t::toolsMenu(), "Tools"},
        {t::needsAttention(), "Vandrel, needs attention"},
        {t::quitWithoutSaving(), "Quit without saving your result?"},
        {t::originalsUnaffected(), "Your original files aren't affected."},
        {t::quit(), "Quit"},
        {t::cancel(), "Cancel"},
        {t::open(), "Open"},
        {t::home(), "Home"},
        {t::computer(), "Computer"},
    };
    // EXPECT_EQ carries on after a mismatch, so one run reports every wrong row.
    for (const Case& c : cases) EXPECT_EQ(c.text, c.english);
}

}  // namespace
}  // namespace vandrel::testing
