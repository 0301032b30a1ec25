#pragma once

// The Apps settings page: the bar in other programs' Open dialogs, the access it needs, and the
// programs it leaves alone.

#include <QWidget>
#include <optional>

#include <functional>

#include "app/settings/settings_view_model.h"
#include "design/widgets/view_binding.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vandrel {

class ExcludedAppsList;
class StatusLabel;

// The Apps page: the accessibility permission the attached bar needs, the switch
// that shows the bar in other apps, and the apps to leave alone (the standard set
// by its count, the user's own in a list with a remove button each, "Add App…" and
// the model's notice). Keeps no state of its own.
class AppsSettingsView : public QWidget {
public:
    // `reindexApps` reads the installed apps' entries again; called each time the page appears.
    AppsSettingsView(SettingsViewModel& model, std::function<void()> reindexApps, QWidget* parent = nullptr);
    ~AppsSettingsView() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showAccess();
    void showRoute();
    void showApps();
    void showNotice();

    SettingsViewModel& model_;
    std::function<void()> reindexApps_;
    QLabel* checking_ = nullptr;
    StatusLabel* status_ = nullptr;
    QPushButton* turnOn_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* scope_ = nullptr;
    QLabel* unavailable_ = nullptr;
    QCheckBox* route_ = nullptr;
    QLabel* count_ = nullptr;
    ExcludedAppsList* appRows_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* notice_ = nullptr;
    std::optional<ViewBinding<SettingsViewModel>> accessBinding_;
    std::optional<ViewBinding<SettingsViewModel>> routeBinding_;
    std::optional<ViewBinding<SettingsViewModel>> appsBinding_;
    std::optional<ViewBinding<SettingsViewModel>> noticeBinding_;
};

}  // namespace vandrel
