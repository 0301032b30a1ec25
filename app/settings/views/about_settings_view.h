#pragma once

// The About settings page: the version, the support site's links, the open-source notices,
// diagnostics and removing Vandrel.

#include <QMessageBox>
#include <optional>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <string>

#include "app/settings/settings_view_model.h"
#include "design/widgets/view_binding.h"

class QLabel;
class QPushButton;

namespace vandrel {

// The About page: the mark, name and version, the support site's links, the
// open-source notices, Copy Diagnostics and "Remove Vandrel…". Holds the model it
// is given; its sheet and alert are its only state.
class AboutSettingsView : public QWidget {
public:
    AboutSettingsView(SettingsViewModel& model, std::string supportDomain, QWidget* parent = nullptr);
    ~AboutSettingsView() override;

private:
    void showNotices();
    void confirmRemoval();
    void showCopied();
    void showDiagnosticsTitle(bool copied);
    void reserveRoomForBothTitles();

    SettingsViewModel& model_;
    QLabel* version_ = nullptr;
    QPushButton* diagnostics_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* notices_ = nullptr;
    QPointer<QDialog> noticesSheet_;
    QPointer<QMessageBox> removalAlert_;
    std::optional<ViewBinding<SettingsViewModel>> binding_;
};

}  // namespace vandrel
