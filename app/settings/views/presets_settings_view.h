#pragma once

// The Presets settings page: the built-in presets and the user's own, which are renamed and
// deleted here.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "design/widgets/name_sheet.h"
#include "tools/preset_library.h"
#include "design/widgets/view_binding.h"

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace vandrel {

class StatusLabel;

// One preset: its name with the summary of what it changes beneath, and the
// trailing actions (Rename and Delete for the user's own presets).
class PresetRow : public QWidget {
public:
    PresetRow(const Preset& preset, QWidget* parent);
    // The trailing side, where the actions go.
    QHBoxLayout* actions() const { return actions_; }

private:
    QHBoxLayout* actions_;
};

// The Presets page: the built-in presets, the user's presets with Rename and
// Delete (or a hint while there are none), and the library's last error. Its
// only state is the rename in progress and the deletion awaiting confirmation;
// the library's changes show at once.
class PresetsSettingsView : public QWidget {
public:
    PresetsSettingsView(PresetLibrary& presets, QWidget* parent = nullptr);
    ~PresetsSettingsView() override;

    void startRename(const Preset& preset);
    void commitRename(const Preset& preset);
    void askDelete(const Preset& preset);
    void confirmDelete();
    void cancelDelete();

    const std::optional<Preset>& renaming() const { return renaming_; }
    const std::optional<Preset>& deleting() const { return deleting_; }

private:
    void showUserPresets();
    void showError();

    PresetLibrary& presets_;
    std::optional<Preset> renaming_;
    QString renameText_;
    std::optional<Preset> deleting_;
    QPointer<NameSheet> renameSheet_;
    QPointer<QMessageBox> deleteAlert_;
    QWidget* builtIn_ = nullptr;
    QWidget* user_ = nullptr;
    QWidget* userRows_ = nullptr;
    QVBoxLayout* userLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    StatusLabel* error_ = nullptr;
    std::optional<ViewBinding<PresetLibrary>> userBinding_;
    std::optional<ViewBinding<PresetLibrary>> errorBinding_;
};

}  // namespace vandrel
