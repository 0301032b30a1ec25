#pragma once

// The Browsers settings page, and the icons of installed programs it takes from their desktop
// entries.

#include <QWidget>
#include <optional>

#include <functional>

#include "app/settings/settings_view_model.h"
#include "design/widgets/view_binding.h"

class QVBoxLayout;

namespace vandrel {

// The Browsers page: each supported browser with its extension's state and an
// Install button while not connected, the installed browsers that work through
// other apps, a repair section while the connection needs one, and "No browsers
// found" when there is none. Each time it comes on screen it starts one refresh.
class BrowsersSettingsView : public QWidget {
public:
    // `refresh` installs or repairs the manifests, then reads the status again.
    BrowsersSettingsView(SettingsViewModel& model, std::function<void()> refresh, QWidget* parent = nullptr);
    ~BrowsersSettingsView() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showStatus();
    QWidget* browserRow(const BrowserStatus::Row& row, QWidget* parent);

    SettingsViewModel& model_;
    std::function<void()> refresh_;
    QWidget* repair_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* page_ = nullptr;
    std::optional<ViewBinding<SettingsViewModel>> binding_;
};

// The icon of an installed program from its desktop entry's Icon=, a themed name
// or an absolute file; null when there is none.
QIcon desktopEntryIcon(const std::filesystem::path& desktopFile);
QIcon iconByName(const std::string& iconName);

}  // namespace vandrel
