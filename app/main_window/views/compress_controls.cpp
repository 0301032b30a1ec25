#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "app/main_window/views/tool_control_column.h"
#include "bar/views/settings_rows.h"
#include "bar/views/view_support.h"

namespace vandrel {

void buildCompressControls(ToolControlColumn& column, ToolBatch& batch) {
    QWidget* owner = column.owner();
    auto* mode = picker({"Fit under", "Strength"}, "Mode", "mode", 220);
    column.addRow("Make smaller", {mode});
    mode->setOnChosen([&batch](int index) {
        auto settings = batch.compressSettings();
        settings.mode = index == 0 ? CompressSettings::Mode::fitUnder : CompressSettings::Mode::strength;
        batch.setCompressSettings(settings);
    });

    auto* strength = picker({"Light", "Medium", "Strong"}, "Strength", "strength", 220);
    QWidget* strengthRow = column.addRow("Strength", {strength});
    strength->setOnChosen([&batch](int index) {
        auto settings = batch.compressSettings();
        settings.strength = CaseList<CompressSettings::Strength>::cases.at(static_cast<std::size_t>(index));
        batch.setCompressSettings(settings);
    });

    auto* size = new QLineEdit;
    size->setObjectName("sizeLimit");
    size->setAccessibleName("Size limit");
    size->setPlaceholderText("Size");
    size->setAlignment(Qt::AlignRight);
    size->setFixedWidth(70);
    auto* unit = new MenuPicker("Unit");
    unit->setObjectName("sizeUnit");
    unit->setItems({"KB", "MB"});
    unit->setFixedWidth(70);
    QPushButton* common = menuButton("Common limits", "commonLimits");
    QMenu* menu = common->menu();
    QWidget* limitRow = column.addRow("Fit under", {size, unit, common});

    QWidget* problemLine = column.makeProblemLine();
    column.layout()->addWidget(problemLine);
    addCleanUpRow(column, Tool::compress, batch, true, "Remove all metadata", true);

    // The size-limit field's unit, while the field is on screen.
    auto limitUnit = std::make_shared<std::optional<SizeLimitInput::Unit>>();
    auto setLimit = [&batch](std::int64_t bytes) {
        auto settings = batch.compressSettings();
        settings.limitBytes = bytes;
        batch.setCompressSettings(settings);
    };
    QObject::connect(size, &QLineEdit::editingFinished, owner, [&column, size, setLimit, limitUnit] {
        bool ok = false;
        const double typed = size->locale().toDouble(size->text().trimmed(), &ok);
        const SizeLimitInput::Unit current = limitUnit->value_or(SizeLimitInput::Unit::kilobytes);
        const auto bytes = ok ? wholeBytes(typed * static_cast<double>(rawValue(current))) : std::nullopt;
        if (bytes) setLimit(*bytes);
        column.refresh();  // unreadable or too large: the last limit shows again
    });
    unit->setOnChosen([&column, &batch, setLimit, limitUnit](int index) {
        const SizeLimitInput::Unit chosen = index == 0 ? SizeLimitInput::Unit::kilobytes
                                                       : SizeLimitInput::Unit::megabytes;
        const SizeLimitInput::Unit current = limitUnit->value_or(chosen);
        if (chosen == current) return;
        const std::int64_t bytes = batch.compressSettings().limitBytes;
        const auto moved = wholeBytes(static_cast<double>(bytes) / static_cast<double>(rawValue(current)) *
                                      static_cast<double>(rawValue(chosen)));
        if (moved) {
            *limitUnit = chosen;
            setLimit(*moved);
        }
        column.refresh();
    });
    for (std::int64_t choice : CompressSettings::limitChoices) {
        menu->addAction(qstr(SizeLimitInput::text(choice)), owner, [&column, choice, setLimit, limitUnit] {
            *limitUnit = unitFor(choice);
            setLimit(choice);
            column.refresh();
        });
    }

    QLabel* problem = column.problem();
    column.onRefresh([&batch, mode, strength, strengthRow, limitRow, size, unit, problem, problemLine, limitUnit] {
        const CompressSettings settings = batch.compressSettings();
        const bool fitting = settings.mode == CompressSettings::Mode::fitUnder;
        mode->setCurrent(fitting ? 0 : 1);
        strength->setCurrent(static_cast<int>(settings.strength));
        strengthRow->setVisible(!fitting);
        limitRow->setVisible(fitting);
        if (!fitting) {
            limitUnit->reset();  // the field starts again from the limit when it comes back
        } else if (!*limitUnit) {
            *limitUnit = unitFor(settings.limitBytes);
        }
        const SizeLimitInput::Unit current = limitUnit->value_or(unitFor(settings.limitBytes));
        unit->setCurrent(current == SizeLimitInput::Unit::kilobytes ? 0 : 1);
        const QString shown = limitText(settings.limitBytes, current, size->locale());
        if (size->text() != shown) size->setText(shown);
        const bool showsProblem = fitting && settings.limitBytes < 1;
        problem->setText(showsProblem ? "Type a size bigger than zero." : "");
        problemLine->setVisible(showsProblem);
    });
}

}  // namespace vandrel
