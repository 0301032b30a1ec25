#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QSlider>
#include <algorithm>

#include "app/main_window/views/tool_control_column.h"
#include "bar/views/settings_rows.h"

namespace vandrel {

void buildConvertControls(ToolControlColumn& column, ToolBatch& batch) {
    QWidget* owner = column.owner();
    auto* format = picker({"JPG", "PNG", "HEIC", "TIFF", "WebP", "PDF"}, "Format", "format", 0);
    format->setMaximumWidth(360);
    column.addRow("Format", {format});
    format->setOnChosen([&batch](int index) {
        auto settings = batch.convertSettings();
        settings.target = CaseList<ConvertSettings::Target>::cases.at(static_cast<std::size_t>(index));
        batch.setConvertSettings(settings);
    });

    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName("quality");
    slider->setAccessibleName("Quality");
    slider->setRange(2, 20);  // in steps of 5 percent: 10 ... 100
    slider->setFixedWidth(200);
    auto* percent = plainLabel("");
    percent->setObjectName("qualityText");
    percent->setFixedWidth(44);
    percent->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QWidget* qualityRow = column.addRow("Quality", {slider, percent});
    QObject::connect(slider, &QSlider::valueChanged, owner, [&batch](int steps) {
        auto settings = batch.convertSettings();
        settings.quality = static_cast<std::int64_t>(steps) * 5;
        batch.setConvertSettings(settings);
    });

    auto* background = picker({"White", "Black"}, "Background", "background", 140);
    background->setToolTip("Fills transparent areas, which this format can't keep");
    QWidget* backgroundRow = column.addRow("Background", {background});
    background->setOnChosen([&batch](int index) {
        auto settings = batch.convertSettings();
        settings.background = index == 0 ? BackgroundChoice::white : BackgroundChoice::black;
        batch.setConvertSettings(settings);
    });
    addCleanUpRow(column, Tool::convert, batch, true, "Remove all metadata", true);

    column.onRefresh([&batch, format, slider, percent, qualityRow, background, backgroundRow] {
        const ConvertSettings settings = batch.convertSettings();
        format->setCurrent(static_cast<int>(settings.target));
        const bool lossy = settings.target == ConvertSettings::Target::jpg ||
                           settings.target == ConvertSettings::Target::heic ||
                           settings.target == ConvertSettings::Target::webp;
        qualityRow->setVisible(lossy);
        {
            const QSignalBlocker quiet(slider);
            slider->setValue(static_cast<int>(std::clamp<std::int64_t>(settings.quality, 10, 100) / 5));
        }
        slider->setAccessibleDescription(
            QCoreApplication::translate("ToolControls", "%1 percent").arg(settings.quality));
        percent->setText(QCoreApplication::translate("ToolControls", "%1%").arg(settings.quality));
        backgroundRow->setVisible(settings.needsBackground());
        background->setCurrent(settings.background == BackgroundChoice::white ? 0 : 1);
    });
}

}  // namespace vandrel
