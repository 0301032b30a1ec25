#pragma once

// The About settings page: the version, the support site's links, the open-source notices,
// diagnostics and removing Vandrel.

#include <QMessageBox>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <string>

#include "app/settings/settings_view_model.h"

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

    QPushButton* diagnosticsButton() const { return diagnostics_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* noticesButton() const { return notices_; }
    QLabel* versionLabel() const { return version_; }
    // The links shown, in order; empty when the domain makes no address.
    const std::vector<QPushButton*>& links() const { return links_; }

    void showNotices();
    void confirmRemoval();
    QDialog* noticesSheet() const { return noticesSheet_; }
    QMessageBox* removalAlert() const { return removalAlert_; }

private:
    void showCopied();
    void showDiagnosticsTitle(bool copied);
    void reserveRoomForBothTitles();

    SettingsViewModel& model_;
    Subscription observation_;
    QLabel* version_ = nullptr;
    QPushButton* diagnostics_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* notices_ = nullptr;
    std::vector<QPushButton*> links_;
    QPointer<QDialog> noticesSheet_;
    QPointer<QMessageBox> removalAlert_;
};

}  // namespace vandrel
