/*
 * Turns the clean-up steps that suit the selected files into switch rows and ties each switch to
 * the recipe in the model. A click changes the model first, and refresh then sets the switches
 * from the recipe, so the recipe alone decides what they show. The rows are rebuilt just when the
 * selection changes between pictures and other files.
 */
#include "bar/views/clean_up_group.h"

#include "bar/views/bar_settings_texts.h"
#include "design/design_color.h"

namespace vandrel {

// The order here is the order on screen. safeName is made once because both lists use it: third of
// five for pictures, last of two otherwise.
std::vector<CleanUpGroup::Row> CleanUpGroup::rows(BarViewModel::Kind kind) {
    using Step = Recipe::CleanUp;
    const Row safeName{Step::safeFilename, "textformat.abc", SystemTint::blue(), barSettingsTexts::safeFilename(),
                       barSettingsTexts::plainLettersAndNumbers()};
    if (kind != BarViewModel::Kind::images) {
        return {{Step::removeMetadata, "eye.slash.fill", SystemTint::gray(), barSettingsTexts::removeMetadata(),
                 barSettingsTexts::authorDatesAndMore()},
                safeName};
    }
    return {
        {Step::removeLocation, "location.slash.fill", SystemTint::green(), barSettingsTexts::removeLocation(),
         barSettingsTexts::pixelsStayUntouched()},
        {Step::removeMetadata, "eye.slash.fill", SystemTint::gray(), barSettingsTexts::removeAllMetadata(),
         barSettingsTexts::cameraDateLocationAndMore()},
        safeName,
        {Step::flatten, "square.on.square", SystemTint::indigo(), barSettingsTexts::flattenTransparency(),
         barSettingsTexts::fillsSeeThroughAreas()},
        {Step::convertToSRGB, "paintpalette.fill", SystemTint::pink(), barSettingsTexts::convertToSRGB(),
         barSettingsTexts::coloursEveryScreenShows()},
    };
}

CleanUpGroup::CleanUpGroup(BarViewModel& model, QWidget* parent)
    : SettingsGroup(barSettingsTexts::cleanUp(), parent), model_(model) {
    setObjectName(QStringLiteral("cleanUpGroup"));
    refresh();
}

void CleanUpGroup::refresh() {
    const BarViewModel::Kind kind = model_.kind();
    const bool pictures = kind == BarViewModel::Kind::images;
    // Kinds other than images share one list, so a change among them keeps the rows; a first build
    // or a change to or from images gets past this test.
    if (!builtFor_ || (*builtFor_ == BarViewModel::Kind::images) != pictures) {
        clear();
        // switches_ and steps_ are matched by index, so both are emptied with the rows and filled
        // together below.
        switches_.clear();
        steps_.clear();
        bool first = true;
        for (const Row& row : rows(kind)) {
            if (!first) addDivider();
            first = false;
            auto* toggle = new RowSwitch(row.title);
            toggle->setObjectName(QStringLiteral("cleanUpSwitch"));
            auto* settingsRow = new SettingsRow(row.symbol, row.tint, row.title, row.subtitle, toggle);
            settingsRow->setObjectName(QStringLiteral("cleanUpRow"));
            addRow(settingsRow);
            // Copied out of row, which ends with this turn of the loop while the click handler
            // lives on.
            const Recipe::CleanUp step = row.step;
            connect(toggle, &QAbstractButton::clicked, this, [this, step](bool on) {
                model_.setCleanUp(step, on);
                refresh();
            });
            switches_.push_back(toggle);
            steps_.push_back(step);
        }
        builtFor_ = kind;
    }
    for (std::size_t i = 0; i < steps_.size(); ++i) switches_[i]->display(model_.recipe().cleanUp.contains(steps_[i]));
}

}  // namespace vandrel
