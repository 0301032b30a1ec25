/*
 * Builds the Compress controls and ties them to the batch in both directions. The mode and
 * strength handlers copy the batch's settings, change one field and set the whole back, while the
 * function given to onRefresh reads the batch and sets the controls from it. The size limit takes
 * a detour through a SizeLimitField, which the handlers and the refresh share because the unit it
 * remembers belongs to the screen and not to the batch.
 */
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "app/main_window/size_limit_field.h"
#include "app/main_window/views/main_window_view_texts.h"
#include "app/main_window/views/tool_control_column.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/number_fields.h"
#include "design/widgets/pickers.h"

namespace vandrel {

namespace {

namespace t = mainWindowViewTexts;

// The limit in force with the locale's grouping and every decimal it has: a limit of 100 bytes
// rounded to "0" MB would read as no limit while files are fitted under it.
QString limitText(const SizeLimitField& limit, const QLocale& locale) {
    return locale.toString(limit.value(), 'f', limit.decimals());
}

}  // namespace

void buildCompressControls(ToolControlColumn& column, ToolBatch& batch) {
    QWidget* owner = column.owner();
    auto* mode = picker({t::fitUnder(), t::strength()}, t::mode(), "mode", 220);
    column.addRow(t::makeSmaller(), {mode});
    mode->setOnChosen([&batch](int index) {
        auto settings = batch.compressSettings();
        // Index 0 is the first item given to the picker above; the refresh relies on the same
        // order.
        settings.mode = index == 0 ? CompressSettings::Mode::fitUnder : CompressSettings::Mode::strength;
        batch.setCompressSettings(settings);
    });

    auto* strength = picker({t::light(), t::medium(), t::strong()}, t::strength(), "strength", 220);
    QWidget* strengthRow = column.addRow(t::strength(), {strength});
    strength->setOnChosen([&batch](int index) {
        auto settings = batch.compressSettings();
        // The picker's items must stand in the order of the Strength cases: the index picks a case
        // here, and the refresh casts the strength back to an index.
        settings.strength = CaseList<CompressSettings::Strength>::cases.at(static_cast<std::size_t>(index));
        batch.setCompressSettings(settings);
    });

    auto* size = new QLineEdit;
    size->setObjectName("sizeLimit");
    size->setAccessibleName(t::sizeLimit());
    size->setPlaceholderText(t::size());
    size->setAlignment(Qt::AlignRight);
    size->setFixedWidth(70);
    auto* unit = new MenuPicker(t::unit());
    unit->setObjectName("sizeUnit");
    unit->setItems({t::kilobytes(), t::megabytes()});
    unit->setFixedWidth(70);
    QPushButton* common = menuButton(t::commonLimits(), "commonLimits");
    QMenu* menu = common->menu();
    QWidget* limitRow = column.addRow(t::fitUnder(), {size, unit, common});

    QWidget* problemLine = column.makeProblemLine();
    column.layout()->addWidget(problemLine);
    addCleanUpRow(column, Tool::compress, batch, true, t::removeAllMetadata(), true);

    // Each lambda below holds a share of the field, which keeps its unit and its observer alive
    // after this function returns. The field refers to the batch, so the batch must outlive them.
    auto limit = std::make_shared<SizeLimitField>(batch);
    QObject::connect(size, &QLineEdit::editingFinished, owner, [&column, size, limit] {
        // Read with the locale limitText writes with, so that a number shown here can be read back
        // with its grouping and decimal signs.
        limit->type(readDecimal(size->text(), size->locale()));
        column.refresh();  // unreadable or too large: the last limit shows again
    });
    unit->setOnChosen([&column, limit](int index) {
        limit->chooseUnit(CaseList<SizeLimitInput::Unit>::cases.at(static_cast<std::size_t>(index)));
        // SizeLimitField can turn the chosen unit down, for example when the new limit would not
        // fit; the refresh then puts the picker back to the unit in force.
        column.refresh();
    });
    for (std::int64_t choice : CompressSettings::limitChoices) {
        menu->addAction(qstr(SizeLimitInput::text(choice)), owner, [&column, choice, limit] {
            limit->chooseLimit(choice);
            column.refresh();
        });
    }

    QLabel* problem = column.problem();
    column.onRefresh([&batch, mode, strength, strengthRow, limitRow, size, unit, problem, problemLine, limit] {
        const CompressSettings settings = batch.compressSettings();
        const bool fitting = settings.mode == CompressSettings::Mode::fitUnder;
        mode->setCurrent(fitting ? 0 : 1);
        strength->setCurrent(static_cast<int>(settings.strength));
        strengthRow->setVisible(!fitting);
        limitRow->setVisible(limit->isShown());
        unit->setCurrent(limit->unit() == SizeLimitInput::Unit::kilobytes ? 0 : 1);
        const QString shown = limitText(*limit, size->locale());
        // Setting a QLineEdit's text moves the cursor to the end and drops the selection and undo
        // history, so an unchanged text is left alone.
        if (size->text() != shown) size->setText(shown);
        const auto problemText = limit->problem();
        problem->setText(problemText ? qstr(*problemText) : QString());
        problemLine->setVisible(problemText.has_value());
    });
}

}  // namespace vandrel
