#pragma once

// The dimensions group of the More-actions panel: exact pixels, a printed size or the longest side
// of pictures, how a different shape is fitted, and a rotation.

#include <cstdint>
#include <vector>

#include "bar/model/bar_view_model.h"
#include "bar/views/more_actions_draft.h"
#include "design/widgets/pickers.h"
#include "design/widgets/number_fields.h"
#include "bar/views/settings_rows.h"

namespace vandrel {

class TextLine;

QString fitHelpText(Recipe::ExactFit fit);

// Size and turn of pictures: exact pixels, a printed size at 300 dpi, or the
// longest side (one at a time), what happens when the shape differs, and a
// rotation. Numbers of a resize that is off wait in the panel's draft.
class DimensionsGroup : public SettingsGroup {
public:
    DimensionsGroup(BarViewModel& model, MoreActionsDraft& draft, QWidget* parent = nullptr);

    void refresh();

    // The longest-side menu: the shown value with the fixed sizes, ascending, each once.
    static std::vector<std::int64_t> sizeMenuItems(std::int64_t value);

private:
    void editExact();
    void editPhysical();

    BarViewModel& model_;
    MoreActionsDraft& draft_;
    std::vector<std::int64_t> shownSizes_;
    IntField* exactWidth_;
    IntField* exactHeight_;
    RowSwitch* exactSwitch_;
    DecimalField* printWidth_;
    DecimalField* printHeight_;
    MenuPicker* unitMenu_;
    RowSwitch* printSwitch_;
    QWidget* fitBlock_;
    SegmentedPicker* fitPicker_;
    TextLine* fitHelp_;
    MenuPicker* sizeMenu_;
    RowSwitch* longestSwitch_;
    MenuPicker* rotationMenu_;
};

}  // namespace vandrel
