#pragma once

// The clean-up group of the More-actions panel: a switch for each clean-up step that suits the
// selected files.

#include <vector>

#include "bar/model/bar_view_model.h"
#include "bar/views/settings_rows.h"

namespace vandrel {

// The clean-up steps one by one: all five for pictures, the two that suit any
// file otherwise.
class CleanUpGroup : public SettingsGroup {
public:
    struct Row {
        Recipe::CleanUp step;
        std::string symbol;
        QColor tint;
        QString title;
        QString subtitle;
    };
    static std::vector<Row> rows(BarViewModel::Kind kind);

    explicit CleanUpGroup(BarViewModel& model, QWidget* parent = nullptr);

    void refresh();

private:
    BarViewModel& model_;
    std::optional<BarViewModel::Kind> builtFor_;
    std::vector<Recipe::CleanUp> steps_;
    std::vector<RowSwitch*> switches_;
};

}  // namespace vandrel
