/*
 * Builds the resize tool's rows: a mode picker, the size fields for each mode, and the fit,
 * background and clean-up choices. Input goes from a widget through a changed copy of the settings
 * into the batch; column.refresh() carries it back to the widgets. Number fields ask for that
 * refresh themselves on commit, while the pickers and photo size menus just store. The last
 * refresher shows the rows that suit the mode. The callbacks hold references to the batch, and the
 * number fields to the column too, so both have to outlive them.
 */
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/main_window/views/main_window_view_texts.h"
#include "app/main_window/views/tool_control_column.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/pickers.h"
#include "design/widgets/number_fields.h"

namespace vandrel {

namespace {

namespace t = mainWindowViewTexts;

// A number field bound to one member of the resize settings.
template <class Field, class Value>
Field* resizeField(ToolControlColumn& column, ToolBatch& batch, Field* box, const QString& title, const char* name,
                   Value ResizeSettings::*member) {
    box->setObjectName(name);
    box->setAccessibleName(title);
    // A commit without a value stores nothing, yet still refreshes: with 1600 stored, the field
    // goes back to 1600. After a good commit the refresh also updates other widgets that show the
    // same member.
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
    QPushButton* button = menuButton(t::idPhotoSizes(), name);
    QMenu* menu = button->menu();
    for (const ResizeSettings::SizePreset& preset : ResizeSettings::sizePresets()) {
        // Each action keeps its own copy of the preset for use long after the loop. owner is the
        // context object, so the connection ends when owner is destroyed.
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
    auto* mode = picker({t::longestSide(), t::fitWithin(), t::exactSize(), t::printedSize()}, t::resizeBy(),
                        "resizeMode", 0);
    mode->setMaximumWidth(440);
    column.addRow(t::resizeBy(), {mode});
    mode->setOnChosen([&batch](int index) {
        auto settings = batch.resizeSettings();
        // Titles and cases must keep the same order: the second title, index 1, stores the second
        // case. The refresher goes the other way by casting the enum to int, so its values must
        // count from 0 in that order too.
        settings.mode = CaseList<ResizeSettings::Mode>::cases.at(static_cast<std::size_t>(index));
        batch.setResizeSettings(settings);
    });

    auto pixelField = [&column, &batch](const QString& title, const char* name, std::int64_t ResizeSettings::*member) {
        return resizeField(column, batch, new IntField(title, 70), title, name, member);
    };
    auto decimalField = [&column, &batch](const QString& title, const char* name, double ResizeSettings::*member) {
        return resizeField(column, batch, new DecimalField(title, 64), title, name, member);
    };

    QWidget* longestRow = column.addRow(t::pixels(), {pixelField(t::longestSideInPixels(), "longestSide",
                                                                 &ResizeSettings::longestSide),
                                                      plainLabel(t::pixelUnit())});
    // This row and exactRow bind the same width and height, so a size typed under one mode is
    // still there under the other. Their object names differ to keep the fields apart.
    QWidget* fitWithinRow = column.addRow(t::fitWithin(),
                                          {pixelField(t::widthInPixels(), "fitWidth", &ResizeSettings::width),
                                           plainLabel(t::by()),
                                           pixelField(t::heightInPixels(), "fitHeight", &ResizeSettings::height),
                                           plainLabel(t::pixelUnit())});
    QWidget* exactRow = column.addRow(t::size(),
                                      {pixelField(t::widthInPixels(), "width", &ResizeSettings::width),
                                       plainLabel(t::by()),
                                       pixelField(t::heightInPixels(), "height", &ResizeSettings::height),
                                       plainLabel(t::pixelUnit()), idPhotoMenu(owner, batch, "idPhotoExact")});
    auto* unit = new MenuPicker(t::unit());
    unit->setObjectName("unit");
    unit->setItems({t::centimetres(), t::inches()});
    unit->setMinimumWidth(64);
    unit->setOnChosen([&batch](int index) {
        auto settings = batch.resizeSettings();
        // This handler changes the unit alone: with 3.5 by 4.5 in the fields, switching to inches
        // keeps these numbers and changes what they measure.
        settings.unit = index == 0 ? ResizeSettings::Unit::centimeters : ResizeSettings::Unit::inches;
        batch.setResizeSettings(settings);
    });
    QWidget* printedRow = column.addRow(t::printedSize(),
                                        {decimalField(t::width(), "printedWidth", &ResizeSettings::printedWidth),
                                         plainLabel(t::by()),
                                         decimalField(t::height(), "printedHeight", &ResizeSettings::printedHeight),
                                         unit, idPhotoMenu(owner, batch, "idPhotoPrinted")});
    QWidget* dpiRow = column.addRow(t::dpi(), {decimalField(t::dotsPerInch(), "dpi", &ResizeSettings::dpi)});
    // Under the size rows (DPI is the last of them), where what it names was typed.
    QWidget* problemLine = column.makeProblemLine();
    // addWidget() appends at the end as it is now, so this has to run after the DPI row is added
    // and before the fit row.
    column.layout()->addWidget(problemLine);

    auto* fit = picker({t::crop(), t::stretch(), t::fitWithBackground()}, t::whenShapesDiffer(), "fit", 320);
    QWidget* fitRow = column.addRow(t::whenShapesDiffer(), {fit});
    fit->setOnChosen([&batch](int index) {
        auto settings = batch.resizeSettings();
        settings.fit = CaseList<ResizeSettings::Fit>::cases.at(static_cast<std::size_t>(index));
        batch.setResizeSettings(settings);
    });
    auto* background = picker({t::white(), t::black()}, t::background(), "background", 140);
    background->setToolTip(t::backgroundTip());
    QWidget* backgroundRow = column.addRow(t::background(), {background});
    background->setOnChosen([&batch](int index) {
        auto settings = batch.resizeSettings();
        settings.background = index == 0 ? BackgroundChoice::white : BackgroundChoice::black;
        batch.setResizeSettings(settings);
    });

    addCleanUpRow(column, Tool::resize, batch, true, t::removeAllMetadata(), true);

    // makeProblemLine() has to run before this, as it is what creates the label.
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
        // These two modes fix both sides, so the picture's shape may differ from the target and
        // the fit choice matters. For printed with crop chosen, the size, DPI and fit rows show
        // and the background row stays hidden; with pad it shows as well.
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
