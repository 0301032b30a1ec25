/*
 * Sets up the models behind the settings pages inside one temporary folder, so that tests work on
 * files of their own. The constructor ties the model's ports to plain fields: copied text is
 * collected, the app a chooser would return is read from chosenApp_, and route changes and repairs
 * are counted. A test typically writes desktop entries and then builds a page on model_ or on what
 * pages() returns. Members are initialised from top to bottom and several are built from ones
 * above them, so their order matters.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QWidget>

#include <fstream>
#include <memory>

#include "app/settings/app_catalogue.h"
#include "app/settings/views/settings_section_view.h"
#include "app/settings/settings_view_model.h"
#include "app/state/accessibility_access.h"
#include "app/state/browser_status.h"
#include "app/state/preferences.h"
#include "app/state/update_controller.h"
#include "platform/async/manual_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "settings_view_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/dark_palette.h"
#include "tools/preset_library.h"

namespace vandrel::testing {

// Every model the settings pages work on, over a temporary home: real
// preferences, browser status, presets file and installed-apps folders.
class SettingsPagesFixture : public ::testing::Test {
protected:
    SettingsPagesFixture() {
        // An ofstream does not create missing folders and would fail without a word, so the bin
        // folder comes first.
        std::filesystem::create_directories(helper_.parent_path());
        std::ofstream(helper_) << "helper";
        ports_.appVersion = "1.0";
        ports_.build = "42";
        ports_.copyText = [this](const std::string& text) { clipboard_.push_back(text); };
        ports_.findApp = [this](const std::string& id) { return catalogue_.find(id); };
        // The field is read when the port is called, so a test may set chosenApp_ after the model
        // is built.
        ports_.chooseApp = [this] { return chosenApp_; };
        model_ = std::make_unique<SettingsViewModel>(executor_, preferences_, browsers_, updates_, access_, ports_);
        model_->onRouteChange = [this] { ++routeChanges_; };
        browsers_.repairRoute = [this] { ++repairs_; };
    }

    // A desktop entry under the data home's applications folder.
    std::filesystem::path installApp(const std::string& file, const std::string& name, const std::string& exec,
                                     const std::string& icon = "") {
        const auto path = xdg_.dataHome / "applications" / file;
        std::filesystem::create_directories(path.parent_path());
        // The Icon line is written only when an icon is given and brings its own line break, so an
        // entry without one has no blank line.
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                            << (icon.empty() ? "" : "\nIcon=" + icon) << "\n";
        return path;
    }

    // A browser's desktop entry in the system's folder, with a profile folder.
    void installBrowser(const std::string& file) {
        // Writes the desktop entry alone; a test that needs the browser's config folder creates it
        // itself.
        const auto path = xdg_.dataDirs[0] / "applications" / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << file << "\nExec=sh %U\n";
    }

    // refreshBrowsers only counts here, so a test calls browsers_.refresh() itself after changing
    // entries; reindexApps does reindex the catalogue.
    SettingsPageModels pages() {
        return SettingsPageModels{.model = *model_,
                                  .presets = presets_,
                                  .refreshBrowsers = [this] { ++refreshes_; },
                                  .reindexApps = [this] { catalogue_.reindex(); },
                                  .supportDomain = "vandrel.example.com"};
    }

    static void processEvents() {
        // Handling one round of events can post more, such as a layout after a resize. The
        // qualified name matters: a bare processEvents() would call this function again without
        // end.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Saves the widget under test-artifacts/settings/.
    static void screenshot(QWidget& widget, const std::string& name) {
        processEvents();
        saveScreenshot(widget, name);
    }

    // Declared first because the paths below are derived from it, and so destroyed after the
    // objects that use them.
    TempFolder folder_;
    std::filesystem::path helper_ = folder_ / "bin" / "vandrel-browser-helper";
    XdgFolders xdg_{.dataHome = folder_ / "data", .dataDirs = {folder_ / "system"}, .configHome = folder_ / "config"};
    ManualExecutor executor_;
    InMemorySettingsStore store_;
    Preferences preferences_{store_};
    AccessibilityAccess access_{preferences_, {}};
    // The last argument reports success for whatever it is given and starts nothing.
    BrowserStatus browsers_{preferences_,
                            BrowserConnections{.configFolder = folder_ / "config",
                                               .helperPath = helper_,
                                               .extensionIDs = ExtensionIDs::allowed()},
                            DesktopApplications(xdg_),
                            [](const std::filesystem::path&, const std::vector<std::string>&) { return true; }};
    UpdateController updates_{executor_, nullptr, [] { return true; }};
    PresetLibrary presets_{PresetStore(folder_ / "app" / "presets.json")};
    AppCatalogue catalogue_{xdg_};
    SettingsViewModel::Ports ports_;
    std::unique_ptr<SettingsViewModel> model_;
    std::optional<std::filesystem::path> chosenApp_;
    std::vector<std::string> clipboard_;
    int routeChanges_ = 0;
    int repairs_ = 0;
    int refreshes_ = 0;
};

}  // namespace vandrel::testing
