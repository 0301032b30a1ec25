/*
 * Checks the reading and writing of desktop entry files and the handling of their Exec lines. An
 * Exec value passes through two layers of escaping: joinExec quotes the arguments, then
 * DesktopFile escapes the resulting string for the file. Reading undoes them in the opposite
 * order, with expandFieldCodes as the last step. The tests take the layers singly and then as a
 * round trip, and expect nullopt for malformed text.
 */
#include "platform/desktop_entry/desktop_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandrel {
namespace {

using Strings = std::vector<std::string>;

TEST(DesktopFile, ReadsGroupsKeysEscapesAndLists) {
    const auto file = DesktopFile::parse(
        "# comment\n"
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name = Web\\sBrowser \n"
        "Name[de]=Webbrowser\n"
        "Hidden=true\n"
        "NoDisplay=yes\n"
        "MimeType=text/html;x-scheme-handler/https;a\\;b;\n"
        "Comment=two\\nlines \\\\ and\\ttab\n"
        "\n"
        "[Desktop Action new-window]\n"
        "Exec=other\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->string("Desktop Entry", "Type"), "Application");
    // Plain spaces around the equals sign and at the line's end are dropped, while the escape \s
    // yields a space that stays.
    EXPECT_EQ(file->string("Desktop Entry", "Name"), "Web Browser");
    EXPECT_EQ(file->string("Desktop Entry", "Name[de]"), "Webbrowser");
    EXPECT_EQ(file->string("Desktop Entry", "Exec"), std::nullopt) << "keys of other groups stay there";
    EXPECT_EQ(file->boolean("Desktop Entry", "Hidden"), true);
    // "yes" is no boolean here, and nullopt keeps that apart from a key that says false.
    EXPECT_EQ(file->boolean("Desktop Entry", "NoDisplay"), std::nullopt);
    // The escaped semicolon belongs to its item, and the one at the end closes the last item
    // without starting an empty fourth.
    EXPECT_EQ(file->list("Desktop Entry", "MimeType"), (Strings{"text/html", "x-scheme-handler/https", "a;b"}));
    EXPECT_EQ(file->string("Desktop Entry", "Comment"), "two\nlines \\ and\ttab");
}

TEST(DesktopFile, RefusesTextThatIsNotAKeyFile) {
    // In turn: a key before any group, a header without its bracket, a line without an equals
    // sign, and an empty key.
    for (const char* text : {"Type=Application\n", "[Desktop Entry\nType=x\n", "[Desktop Entry]\njust words\n",
                             "[Desktop Entry]\n=value\n"}) {
        EXPECT_EQ(DesktopFile::parse(text), std::nullopt) << text;
    }
}

TEST(DesktopFile, WrittenValuesReadBackUnchanged) {
    DesktopFile file;
    // The outer spaces have to be written as \s, since plain ones would be trimmed on reading.
    const std::string tricky = " leading space, \\ backslash,\nnewline\ttab ";
    file.setString("Desktop Entry", "Name", "Vandrel");
    file.setString("Desktop Entry", "Comment", tricky);
    // Setting a key again replaces its value in place, so Name stays ahead of Comment.
    file.setString("Desktop Entry", "Name", "Vandrel 2");
    EXPECT_EQ(file.text(),
              "[Desktop Entry]\nName=Vandrel 2\nComment=\\sleading space, \\\\ backslash,\\nnewline\\ttab\\s\n");
    const auto read = DesktopFile::parse(file.text());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->string("Desktop Entry", "Comment"), tricky);
}

TEST(Exec, SplitsQuotedArgumentsWithTheirEscapes) {
    struct Case {
        const char* exec;
        Strings arguments;
    };
    // Quotes may cover only part of an argument, so "A=1"B becomes A=1B, and an empty pair of
    // quotes is still an argument.
    const Case cases[] = {
        {"/usr/bin/vivaldi-stable %U", {"/usr/bin/vivaldi-stable", "%U"}},
        {"  brave   --incognito  ", {"brave", "--incognito"}},
        {R"("/opt/My App/run" "a \"quoted\" \$x \`y\` \\z" "")", {"/opt/My App/run", R"(a "quoted" $x `y` \z)", ""}},
        {R"(env "A=1"B)", {"env", "A=1B"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitExec(c.exec), c.arguments) << c.exec;
    EXPECT_EQ(splitExec(R"(run "open)"), std::nullopt);
    EXPECT_EQ(splitExec("   "), std::nullopt);
}

TEST(Exec, JoinedArgumentsReadBackUnchangedThroughTheFile) {
    const std::vector<Strings> cases = {
        {"/home/user/My Apps/100% Vandrel/vandrel", "--background"},
        {"/bin/run", "a\"b", "$HOME", "`x`", "back\\slash", "semi;colon", "", "%u"},
        {"/plain/path"},
    };
    for (const Strings& arguments : cases) {
        DesktopFile file;
        file.setString(DesktopFile::entryGroup, "Exec", joinExec(arguments));
        const auto read = DesktopFile::parse(file.text());
        ASSERT_TRUE(read);
        const auto split = splitExec(*read->string(DesktopFile::entryGroup, "Exec"));
        ASSERT_TRUE(split) << file.text();
        // joinExec has to double each percent sign, because this step turns %% into % and would
        // drop a bare "%u" when there are no URLs.
        EXPECT_EQ(expandFieldCodes(*split, {}), arguments) << file.text();
    }
}

TEST(Exec, FieldCodesTakeTheUrlsAndOthersAreDropped) {
    const Strings urls = {"https://example.org/a b"};
    EXPECT_EQ(expandFieldCodes({"vivaldi", "%U"}, urls), (Strings{"vivaldi", "https://example.org/a b"}));
    EXPECT_EQ(expandFieldCodes({"chrome", "--url=%u", "%i", "%c", "%k", "100%%"}, urls),
              (Strings{"chrome", "--url=https://example.org/a b", "100%"}));
    EXPECT_EQ(expandFieldCodes({"browser", "%F"}, {"a", "b"}), (Strings{"browser", "a", "b"}));
    EXPECT_EQ(expandFieldCodes({"browser", "--new-window"}, urls),
              (Strings{"browser", "--new-window", "https://example.org/a b"}))
        << "without a code the URL is appended";
    // Without URLs the code disappears completely and leaves no empty argument behind.
    EXPECT_EQ(expandFieldCodes({"browser", "%U"}, {}), (Strings{"browser"}));
}

}  // namespace
}  // namespace vandrel
