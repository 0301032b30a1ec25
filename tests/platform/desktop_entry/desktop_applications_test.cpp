/*
 * Checks how installed applications, the default application for a MIME type and the launch
 * command are found from .desktop and mimeapps.list files. The tests write small files into a
 * temporary tree laid out like the XDG data and config folders, then question a
 * DesktopApplications object built on that tree. Files are added and overwritten between questions
 * and the next answer has to follow them, so a result kept from an earlier lookup would fail here.
 */
#include "platform/desktop_entry/desktop_applications.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

class DesktopApplicationsTest : public ::testing::Test {
protected:
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the next lookup. An existing file is truncated, which lets a test
        // replace an entry.
        std::ofstream(path) << text;
    }
    void entry(const fs::path& dataFolder, const std::string& id, const std::string& extra = "") {
        // `extra` lands behind the last key, still inside the group, so it must consist of whole
        // lines.
        write(dataFolder / "applications" / id,
              "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=sh %U\n" + extra);
    }

    // Members are initialized in this order: the paths in xdg_ are built from folder_, and
    // applications_ is built from xdg_.
    testing::TempFolder folder_;
    XdgFolders xdg_{
        .dataHome = folder_ / "home-data",
        .dataDirs = {folder_ / "local-data", folder_ / "system-data"},
        .configHome = folder_ / "home-config",
        .configDirs = {folder_ / "system-config"},
        .currentDesktops = {"openbox"},
    };
    DesktopApplications applications_{xdg_};
};

TEST_F(DesktopApplicationsTest, TheFirstEntryFoundDecidesWhetherAnApplicationIsInstalled) {
    entry(xdg_.dataDirs[1], "chromium.desktop");
    EXPECT_EQ(applications_.find("chromium.desktop"), xdg_.dataDirs[1] / "applications" / "chromium.desktop");

    entry(xdg_.dataHome, "chromium.desktop");
    EXPECT_EQ(applications_.find("chromium.desktop"), xdg_.dataHome / "applications" / "chromium.desktop");

    entry(xdg_.dataHome, "chromium.desktop", "Hidden=true\n");
    EXPECT_EQ(applications_.find("chromium.desktop"), std::nullopt) << "a hidden user entry hides the system one";

    entry(xdg_.dataDirs[0], "vivaldi-stable.desktop", "TryExec=no-such-program-here\n");
    EXPECT_EQ(applications_.find("vivaldi-stable.desktop"), std::nullopt);
    entry(xdg_.dataDirs[0], "vivaldi-stable.desktop", "TryExec=/bin/sh\n");
    EXPECT_TRUE(applications_.find("vivaldi-stable.desktop"));

    EXPECT_EQ(applications_.find("missing.desktop"), std::nullopt);
    EXPECT_EQ(applications_.find("../applications/chromium.desktop"), std::nullopt);
}

TEST_F(DesktopApplicationsTest, TheDefaultIsTheFirstInstalledEntryInXdgOrder) {
    entry(xdg_.dataDirs[1], "brave-browser.desktop");
    entry(xdg_.dataDirs[1], "google-chrome.desktop");
    const std::string https = "x-scheme-handler/https";
    write(xdg_.dataDirs[1] / "applications" / "mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https=google-chrome.desktop\n");
    EXPECT_EQ(applications_.defaultApplication(https), "google-chrome.desktop");

    write(xdg_.configHome / "mimeapps.list",
          "[Added Associations]\nx-scheme-handler/https=google-chrome.desktop;\n"
          "[Default Applications]\nx-scheme-handler/https=gone.desktop;brave-browser.desktop;\n");
    // gone.desktop is listed first but has no entry, so the next id in the list wins. The user's
    // list also goes before the one in system-data.
    EXPECT_EQ(applications_.defaultApplication(https), "brave-browser.desktop");

    // The file name's prefix is the "openbox" from currentDesktops.
    write(xdg_.configHome / "openbox-mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https=google-chrome.desktop\n");
    EXPECT_EQ(applications_.defaultApplication(https), "google-chrome.desktop") << "the desktop's own list first";
    EXPECT_EQ(applications_.defaultApplication("text/html"), std::nullopt);
}

TEST_F(DesktopApplicationsTest, TheCommandFillsInTheUrlAndFindsTheProgram) {
    entry(xdg_.dataHome, "vivaldi-stable.desktop");
    const auto command = DesktopApplications::commandFor(xdg_.dataHome / "applications" / "vivaldi-stable.desktop",
                                                         {"https://example.org/"});
    ASSERT_TRUE(command);
    ASSERT_EQ(command->size(), 2u);
    EXPECT_TRUE(fs::path((*command)[0]).is_absolute());
    EXPECT_EQ(fs::path((*command)[0]).filename(), "sh");
    EXPECT_EQ((*command)[1], "https://example.org/");

    // A program that can't be found gives no command at all, even though the entry itself can be
    // read.
    write(xdg_.dataHome / "applications" / "broken.desktop", "[Desktop Entry]\nExec=no-such-program-here %u\n");
    EXPECT_EQ(DesktopApplications::commandFor(xdg_.dataHome / "applications" / "broken.desktop", {}), std::nullopt);
}

}  // namespace
}  // namespace vandrel
