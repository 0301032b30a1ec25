#pragma once

// The General settings page: opening at login, the tray and taskbar icons, and updates.

#include <QWidget>
#include <optional>

#include "app/settings/settings_view_model.h"
#include "design/widgets/view_binding.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace vandrel {

class StatusLabel;

// The General page: the autostart entry, the tray and taskbar icons, the update switch
// and "Check for Updates…". Every switch goes through the model; the login switch
// shows what the last re-read found, and the page re-reads it when shown and
// whenever the application becomes active.
class GeneralSettingsView : public QWidget {
public:
    explicit GeneralSettingsView(SettingsViewModel& model, QWidget* parent = nullptr);
    ~GeneralSettingsView() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();
    void showUpdates();

    SettingsViewModel& model_;
    QCheckBox* login_ = nullptr;
    QWidget* approvalRow_ = nullptr;
    QCheckBox* menuIcon_ = nullptr;
    QCheckBox* taskbar_ = nullptr;
    QLabel* noTray_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QPushButton* check_ = nullptr;
    std::optional<ViewBinding<SettingsViewModel>> stateBinding_;
    std::optional<ViewBinding<SettingsViewModel>> updatesBinding_;
};

}  // namespace vandrel
