#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/main_window/views/tool_control_column.h"
#include "bar/views/number_fields.h"
#include "bar/views/settings_rows.h"
#include "bar/views/view_support.h"

namespace vandrel {

namespace {

// A number field bound to one member of the resize settings.
template <class Field, class Value>
Field* resizeField(ToolControlColumn& column, ToolBatch& batch, Field* box, const QString& title, const char* name,
                   Value ResizeSettings::*member) {
    box->setObjectName(name);
    box->setAccessibleName(title);
    box->setOnCommit([&column, &batch, member](std::optional<Value> value) {
        if (value) {
            auto settings = batch.resizeSettings();
            settings.*member = *value;
            batch.setResizeSettings(settings);
        }
        column.refresh();
    });
    column.onRefresh([&batch, box, member] { box->setValue(batch.resizeSettings().*member); });
    return box;
}

QWidget* idPhotoMenu(QWidget* owner, ToolBatch& batch, const char* name) {
    QPushButton* button = menuButton("ID photo sizes", name);
    QMenu* menu = button->menu();
    for (const ResizeSettings::SizePreset& preset : ResizeSettings::sizePresets()) {
        menu->addAction(qstr(preset.name), owner, [&batch, preset] {
            auto settings = batch.resizeSettings();
            settings.applyPreset(preset);
            batch.setResizeSettings(settings);
        });
    }
    return button;
}

}  // namespace

void buildResizeControls(ToolControlColumn& column, ToolBatch& batch) {
    QWidget* owner = column.owner();
    auto* mode = picker({"Longest side", "Fit within", "Exact size", "Printed size"}, "Resize by", "resizeMode", 0);
    mode->setMaximumWidth(440);
    column.addRow("Resize by", {mode});
    mode->setOnChosen([&batch](int index) {
        auto settings = batch.resizeSettings();
        settings.mode = CaseList<ResizeSettings::Mode>::cases.at(static_cast<std::size_t>(index));
        batch.setResizeSettings(settings);
    });

    auto pixelField = [&column, &batch](const QString& title, const char* name, std::int64_t ResizeSettings::*member) {
        return resizeField(column, batch, new IntField(title, 70), title, name, member);
    };
    auto decimalField = [&column, &batch](const QString& title, const char* name, double ResizeSettings::*member) {
        return resizeField(column, batch, new DecimalField(title, 64), title, name, member);
    };

    QWidget* longestRow = column.addRow("Pixels", {pixelField("Longest side in pixels", "longestSide",
                                                              &ResizeSettings::longestSide),
                                                   plainLabel("px")});
    QWidget* fitWithinRow = column.addRow(
        "Fit within", {pixelField("Width in pixels", "fitWidth", &ResizeSettings::width), plainLabel("×"),
                       pixelField("Height in pixels", "fitHeight", &ResizeSettings::height), plainLabel("px")});
    QWidget* exactRow = column.addRow("Size",
                                      {pixelField("Width in pixels", "width", &ResizeSettings::width), plainLabel("×"),
                                       pixelField("Height in pixels", "height", &ResizeSettings::height),
                                       plainLabel("px"), idPhotoMenu(owner, batch, "idPhotoExact")});
    auto* unit = new MenuPicker("Unit");
    unit->setObjectName("unit");
    unit->setItems({"cm", "in"});
    unit->setFixedWidth(64);
    unit->setOnChosen([&batch](int index) {
        auto settings = batch.resizeSettings();
        settings.unit = index == 0 ? ResizeSettings::Unit::centimeters : ResizeSettings::Unit::inches;
        batch.setResizeSettings(settings);
    });
    QWidget* printedRow = column.addRow("Printed size",
                                        {decimalField("Width", "printedWidth", &ResizeSettings::printedWidth),
                                         plainLabel("×"),
                                         decimalField("Height", "printedHeight", &ResizeSettings::printedHeight), unit,
                                         idPhotoMenu(owner, batch, "idPhotoPrinted")});
    QWidget* dpiRow = column.addRow("DPI", {decimalField("Dots per inch", "dpi", &ResizeSettings::dpi)});

    auto* fit = picker({"Crop", "Stretch", "Fit with background"}, "When shapes differ", "fit", 320);
    QWidget* fitRow = column.addRow("When shapes differ", {fit});
    fit->setOnChosen([&batch](int index) {
        auto settings = batch.resizeSettings();
        settings.fit = CaseList<ResizeSettings::Fit>::cases.at(static_cast<std::size_t>(index));
        batch.setResizeSettings(settings);
    });
    auto* background = picker({"White", "Black"}, "Background", "background", 140);
    background->setToolTip("Fills transparent areas, which this format can't keep");
    QWidget* backgroundRow = column.addRow("Background", {background});
    background->setOnChosen([&batch](int index) {
        auto settings = batch.resizeSettings();
        settings.background = index == 0 ? BackgroundChoice::white : BackgroundChoice::black;
        batch.setResizeSettings(settings);
    });

    QWidget* problemLine = column.makeProblemLine();
    column.layout()->addWidget(problemLine);
    addCleanUpRow(column, Tool::resize, batch, true, "Remove all metadata", true);

    QLabel* problem = column.problem();
    column.onRefresh([=, &batch] {
        const ResizeSettings settings = batch.resizeSettings();
        using Mode = ResizeSettings::Mode;
        mode->setCurrent(static_cast<int>(settings.mode));
        longestRow->setVisible(settings.mode == Mode::longestSide);
        fitWithinRow->setVisible(settings.mode == Mode::fitWithin);
        exactRow->setVisible(settings.mode == Mode::exact);
        printedRow->setVisible(settings.mode == Mode::printed);
        dpiRow->setVisible(settings.mode == Mode::printed);
        const bool fits = settings.mode == Mode::exact || settings.mode == Mode::printed;
        fitRow->setVisible(fits);
        fit->setCurrent(static_cast<int>(settings.fit));
        backgroundRow->setVisible(fits && settings.fit == ResizeSettings::Fit::pad);
        background->setCurrent(settings.background == BackgroundChoice::white ? 0 : 1);
        unit->setCurrent(settings.unit == ResizeSettings::Unit::centimeters ? 0 : 1);
        const auto problemText = settings.problem();
        problem->setText(problemText ? qstr(*problemText) : QString());
        problemLine->setVisible(problemText.has_value());
    });
}

}  // namespace vandrel
