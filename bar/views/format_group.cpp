/*
 * Builds the settings rows for a recipe's output format and quality and keeps them in step with
 * the model. Edits go one way, from the picker to setFormat and from the slider to setQuality;
 * refresh goes the other way, reading the recipe into the controls. Quality is a fraction in the
 * model and a whole number of steps on the slider, so every crossing multiplies or divides by the
 * same scale.
 */
#include "bar/views/format_group.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QSlider>
#include <QVBoxLayout>

#include "bar/views/bar_settings_texts.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/text_line.h"
#include "design/widgets/pickers.h"
#include "bar/views/settings_rows.h"
#include "design/design_color.h"
#include "design/tokens.h"
#include "design/widgets/percent_slider.h"

namespace vandrel {
namespace {

constexpr int sliderScale = 1000;  // the slider's steps per unit of quality
// Only a resting place for the handle, at step 850, while the recipe has no quality; refresh never
// writes it to the model.
constexpr double autoQuality = 0.85;

// An empty optional equals none of these formats, so keeping the original format gives false.
bool takesQuality(std::optional<FileFormat> format) {
    return format == FileFormat::jpeg || format == FileFormat::heic || format == FileFormat::webp;
}

}  // namespace

QString formatLabel(FileFormat format) {
    switch (format) {
        case FileFormat::jpeg: return QStringLiteral("JPG");
        case FileFormat::webp: return QStringLiteral("WebP");
        case FileFormat::otherImage: return barSettingsTexts::image();
        default: return qstr(rawValue(format)).toUpper();
    }
}

QString qualityText(std::optional<double> quality) {
    if (!quality) return barSettingsTexts::autoQuality();
    // Rounded, not cut: 0.57 * 100 comes out just under 57 in floating point and would otherwise
    // read as 56.
    return barSettingsTexts::percent(std::lround(*quality * 100));
}

// The order is shared by the picker's labels, the index it reports and the search in refresh, so a
// change here moves all three together.
const std::vector<std::optional<FileFormat>>& FormatGroup::choices() {
    static const std::vector<std::optional<FileFormat>> list{std::nullopt,     FileFormat::jpeg, FileFormat::png,
                                                             FileFormat::heic, FileFormat::tiff, FileFormat::webp,
                                                             FileFormat::pdf};
    return list;
}

FormatGroup::FormatGroup(BarViewModel& model, QWidget* parent)
    : SettingsGroup(barSettingsTexts::format(), parent), model_(model) {
    setObjectName(QStringLiteral("formatGroup"));
    formatRow_ = new SettingsRow("photo.on.rectangle.angled", SystemTint::blue(), barSettingsTexts::convertFormat(),
                                 QString());
    formatRow_->setObjectName(QStringLiteral("formatRow"));
    addRow(formatRow_);

    QStringList labels;
    for (const auto& choice : choices()) labels << (choice ? formatLabel(*choice) : barSettingsTexts::original());
    picker_ = new SegmentedPicker(labels);
    picker_->setObjectName(QStringLiteral("formatPicker"));
    picker_->setAccessibleName(barSettingsTexts::format());
    picker_->setOnChosen([this](int index) {
        model_.setFormat(choices()[static_cast<std::size_t>(index)]);
        // Run at once, as a new format can show or hide the quality row.
        refresh();
    });
    auto* pickerBox = new QWidget;
    auto* pickerLayout = new QVBoxLayout(pickerBox);
    pickerLayout->setContentsMargins(0, 0, 0, 8);
    pickerLayout->addWidget(picker_);
    addRow(pickerBox);

    qualityDivider_ = new SettingsDivider;
    addRow(qualityDivider_);
    auto* qualityControls = new QWidget;
    auto* controls = new QHBoxLayout(qualityControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    slider_ = new PercentSlider(sliderScale);
    // From 400 to 1000, so a person can choose between 40% and 100%.
    slider_->setRange(static_cast<int>(0.4 * sliderScale), sliderScale);
    slider_->setFixedWidth(110);
    slider_->setObjectName(QStringLiteral("qualitySlider"));
    slider_->setAccessibleName(barSettingsTexts::quality());
    qualityLabel_ = new TextLine(uiFont(11, QFont::Medium), &DesignColor::primary(), Qt::ElideNone);
    // 34 holds "100%" at the standard font; a larger desktop font needs the widest text's room.
    const QFontMetrics labelMetrics(qualityLabel_->font());
    // The width is fixed to the widest of these texts, so the slider does not shift as the label
    // changes while it is dragged.
    qualityLabel_->setFixedWidth(std::max({34, labelMetrics.horizontalAdvance(qualityText(std::nullopt)) + 1,
                                           labelMetrics.horizontalAdvance(qualityText(1.0)) + 1}));
    qualityLabel_->setObjectName(QStringLiteral("qualityLabel"));
    qualityLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    controls->addWidget(slider_);
    controls->addWidget(qualityLabel_);
    // Edits come from the user's moves only: dragging, or keys and clicks on the track.
    connect(slider_, &QSlider::sliderMoved, this,
            [this](int position) { model_.setQuality(static_cast<double>(position) / sliderScale); });
    connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
        // A drag also reports this action, and sliderMoved has already handled it.
        if (action == QAbstractSlider::SliderMove) return;
        // Qt sends actionTriggered after moving sliderPosition but before updating value, so
        // value() would still give the old quality here.
        model_.setQuality(static_cast<double>(slider_->sliderPosition()) / sliderScale);
    });
    qualityRow_ = new SettingsRow("dial.medium", SystemTint::teal(), barSettingsTexts::quality(), QString(),
                                  qualityControls);
    qualityRow_->setObjectName(QStringLiteral("qualityRow"));
    addRow(qualityRow_);
    refresh();
}

void FormatGroup::refresh() {
    const Recipe& recipe = model_.recipe();
    formatRow_->setSubtitle(recipe.format ? barSettingsTexts::uploadsAs(formatLabel(*recipe.format))
                                          : barSettingsTexts::keepsTheOriginalFormat());
    const auto& list = choices();
    const auto found = std::find(list.begin(), list.end(), recipe.format);
    // No format is found at index 0 and WebP at 5. A format the picker does not offer, such as
    // otherImage, gives -1.
    picker_->setCurrent(found == list.end() ? -1 : static_cast<int>(found - list.begin()));

    // A quality that is already set keeps its row even for a format such as PNG, so it does not
    // stay in the recipe unseen.
    const bool showQuality = takesQuality(recipe.format) || recipe.quality.has_value();
    qualityDivider_->setVisible(showQuality);
    qualityRow_->setVisible(showQuality);
    qualityRow_->setSubtitle(recipe.quality ? barSettingsTexts::setByYou() : barSettingsTexts::automatic());
    // While the handle is held it is left alone, or a refresh could pull it from under the
    // pointer. Otherwise the value is placed with signals blocked. The slider keeps to its range:
    // a quality of 0.3 rests at 400, though the label still says 30%.
    if (!slider_->isSliderDown()) {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(static_cast<int>(std::lround(recipe.quality.value_or(autoQuality) * sliderScale)));
    }
    qualityLabel_->setText(qualityText(recipe.quality));
}

}  // namespace vandrel
