#pragma once

// Zenity's file chooser as recorded by tools/record_tree on Debian 12 (GTK 3.24), loaded into the
// in-memory desktop over real folders made for the test.
//   zenity_open_tmp:  zenity --file-selection --filename=/tmp/<folder>/ (a.jpg, b.png, c.jpg, sub/)
//   zenity_open_home: the same in <home>/Pictures/trip/ (x.jpg, y.jpg), home named "someone"
//   zenity_save_home: zenity --file-selection --save in the same folder

#include "other_dialogs/open_dialog.h"
#include "platform/accessibility/fake_accessibility.h"
#include "tests/support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace vandrel::testing {

inline nlohmann::json recording(const std::string& name) {
    std::ifstream in(std::filesystem::path(VANDREL_SOURCE_DIR) / "tests/other_dialogs/fixtures" / (name + ".json"));
    return nlohmann::json::parse(in);
}

inline void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

// A folder directly below /tmp, as the recording's path bar shows it.
struct TmpFolder : TempFolder {
    TmpFolder() : TempFolder("/tmp") {}
};

constexpr pid_t zenityPID = 4100;

struct ZenityOpenTmp {
    TmpFolder folder;
    FakeAccessibility desktop;
    std::string window;

    ZenityOpenTmp() {
        for (const char* name : {"a.jpg", "b.png", "c.jpg"}) touch(folder.path() / name);
        std::filesystem::create_directory(folder.path() / "sub");
        window = desktop.loadWindow(recording("zenity_open_tmp"), zenityPID,
                                    {{"@FOLDERNAME@", folder.path().filename().string()}});
    }
    AXElement dialog() { return desktop.element(window); }
    OpenDialog::Places places() const { return {"/nonexistent/home", "/nonexistent/home/Pictures"}; }
};

struct ZenityHome {
    TmpFolder root;
    std::filesystem::path home = root.path() / "someone";
    std::filesystem::path trip = home / "Pictures/trip";
    FakeAccessibility desktop;
    std::string window;

    explicit ZenityHome(const std::string& fixture) {
        std::filesystem::create_directories(trip);
        touch(trip / "x.jpg");
        touch(trip / "y.jpg");
        window = desktop.loadWindow(recording(fixture), zenityPID);
    }
    AXElement dialog() { return desktop.element(window); }
    OpenDialog::Places places() const { return {home, home / "Pictures"}; }
};

}  // namespace vandrel::testing
