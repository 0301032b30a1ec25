#pragma once

// The settings side of the main window: the page each tab makes, and the scrolled column that
// holds it.

#include <QScrollArea>

#include <functional>
#include <string>

#include "app/state/navigation.h"

namespace vandrel {

class PresetLibrary;
class SettingsViewModel;

// What the settings pages work on: the one settings model and the presets the
// Presets page keeps, both living as long as the application.
struct SettingsPageModels {
    SettingsViewModel& model;
    PresetLibrary& presets;
    std::function<void()> refreshBrowsers;  // the Browsers page's refresh when it appears
    std::function<void()> reindexApps;      // the Apps page's re-read of installed apps
    std::string supportDomain;
};

// The page of one settings tab, fresh: no sheet, alert or rename in progress.
QWidget* makeSettingsPage(SettingsTab tab, const SettingsPageModels& models);

// The settings side of the main window's detail area: the page of the selected
// tab in a centred column at most 680 pixels wide, over the window's own
// background, scrolling when the window is short. Choosing a tab makes its page
// anew, so a page's sheets and pending changes never outlive a switch.
class SettingsSectionView : public QScrollArea {
public:
    static constexpr int maximumPageWidth = 680;

    SettingsSectionView(SettingsTab tab, const SettingsPageModels& models, QWidget* parent = nullptr);

    void setTab(SettingsTab tab);

private:
    SettingsPageModels models_;
    QWidget* page_ = nullptr;
};

}  // namespace vandrel
