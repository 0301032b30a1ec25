/*
 * Builds the Convert controls for format, quality and background and ties them to the batch. Each
 * handler copies the batch's ConvertSettings, changes one field and sets the whole back. The
 * function given to onRefresh goes the other way: it sets the controls from the settings and hides
 * the quality and background rows when the settings have no use for them.
 */
#include <QFontDatabase>
#include <QLabel>
#include <QSlider>
#include <algorithm>

#include "app/main_window/views/main_window_view_texts.h"
#include "app/main_window/views/tool_control_column.h"
#include "design/widgets/percent_slider.h"
#include "design/widgets/pickers.h"

namespace vandrel {

namespace t = mainWindowViewTexts;

void buildConvertControls(ToolControlColumn& column, ToolBatch& batch) {
    QWidget* owner = column.owner();
    // The names must follow the order of ConvertSettings::Target: the chosen index picks a case,
    // and the refresh casts the target back to an index.
    auto* format = picker({"JPG", "PNG", "HEIC", "TIFF", "WebP", "PDF"}, t::format(), "format", 0);
    format->setMaximumWidth(360);
    column.addRow(t::format(), {format});
    format->setOnChosen([&batch](int index) {
        auto settings = batch.convertSettings();
        settings.target = CaseList<ConvertSettings::Target>::cases.at(static_cast<std::size_t>(index));
        batch.setConvertSettings(settings);
    });

    auto* slider = new PercentSlider(20);  // in steps of 5 percent: 10 ... 100
    slider->setObjectName("quality");
    slider->setAccessibleName(t::quality());
    slider->setRange(2, 20);
    slider->setFixedWidth(200);
    auto* percent = plainLabel("");
    percent->setObjectName("qualityText");
    percent->setFixedWidth(44);
    percent->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QWidget* qualityRow = column.addRow(t::quality(), {slider, percent});
    // Connected only after setRange, which can move the slider's value into the range and emit
    // valueChanged; a handler already in place would then overwrite the batch's quality.
    QObject::connect(slider, &QSlider::valueChanged, owner, [&batch](int steps) {
        auto settings = batch.convertSettings();
        settings.quality = static_cast<std::int64_t>(steps) * 5;
        batch.setConvertSettings(settings);
    });

    auto* background = picker({t::white(), t::black()}, t::background(), "background", 140);
    background->setToolTip(t::backgroundTip());
    QWidget* backgroundRow = column.addRow(t::background(), {background});
    background->setOnChosen([&batch](int index) {
        auto settings = batch.convertSettings();
        settings.background = index == 0 ? BackgroundChoice::white : BackgroundChoice::black;
        batch.setConvertSettings(settings);
    });
    addCleanUpRow(column, Tool::convert, batch, true, t::removeAllMetadata(), true);

    column.onRefresh([&batch, format, slider, percent, qualityRow, background, backgroundRow] {
        const ConvertSettings settings = batch.convertSettings();
        format->setCurrent(static_cast<int>(settings.target));
        const bool lossy = settings.target == ConvertSettings::Target::jpg ||
                           settings.target == ConvertSettings::Target::heic ||
                           settings.target == ConvertSettings::Target::webp;
        // Hiding the row leaves the quality in the settings, so it is there again when a lossy
        // format is chosen.
        qualityRow->setVisible(lossy);
        {
            // Without the blocker, showing a quality would change it: 83 gives step 83 / 5 = 16,
            // and the handler would write 16 * 5 = 80 back to the batch.
            const QSignalBlocker quiet(slider);
            slider->setValue(static_cast<int>(std::clamp<std::int64_t>(settings.quality, 10, 100) / 5));
        }
        // The description and the label take the quality from the settings, not the slider's
        // rounded step.
        slider->setAccessibleDescription(t::percentName(settings.quality));
        percent->setText(t::percentShown(settings.quality));
        backgroundRow->setVisible(settings.needsBackground());
        background->setCurrent(settings.background == BackgroundChoice::white ? 0 : 1);
    });
}

}  // namespace vandrel
