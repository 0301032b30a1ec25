#pragma once

// The format group of the More-actions panel: the output format of pictures and, where the format
// takes one, its quality.

#include <optional>

#include "bar/model/bar_view_model.h"
#include "design/widgets/pickers.h"
#include "bar/views/settings_rows.h"

class QSlider;

namespace vandrel {

class TextLine;

// How the panel names a format: "JPG", "WebP", "Image", else its stored name
// upper-cased.
QString formatLabel(FileFormat format);
// "Auto" without a quality, else the quality as a whole percentage.
QString qualityText(std::optional<double> quality);

// The output format of pictures and, for formats that take one, the quality.
class FormatGroup : public SettingsGroup {
public:
    explicit FormatGroup(BarViewModel& model, QWidget* parent = nullptr);

    void refresh();

    // The picker's choices in order: none stands for "Original".
    static const std::vector<std::optional<FileFormat>>& choices();

private:
    BarViewModel& model_;
    SettingsRow* formatRow_;
    SegmentedPicker* picker_;
    QWidget* qualityDivider_;
    SettingsRow* qualityRow_;
    QSlider* slider_;
    TextLine* qualityLabel_;
};

}  // namespace vandrel
