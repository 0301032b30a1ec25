#include <QCheckBox>
#include <QLineEdit>

#include "app/main_window/views/main_window_view_texts.h"
#include "app/main_window/views/tool_control_column.h"
#include "design/widgets/widget_support.h"

namespace vandrel {

namespace t = mainWindowViewTexts;

void buildZipControls(ToolControlColumn& column, ToolBatch& batch) {
    QWidget* owner = column.owner();
    auto* name = new QLineEdit;
    name->setObjectName("zipName");
    name->setAccessibleName(t::zipName());
    name->setFixedWidth(260);
    column.addRow(t::name(), {name});
    QObject::connect(name, &QLineEdit::textEdited, owner, [&batch](const QString& typed) {
        auto settings = batch.zipSettings();
        settings.name = typed.toStdString();
        batch.setZipSettings(settings);
    });
    QCheckBox* safe = checkBox(t::safeFilenames(), "safeFilenames");
    column.addRow(t::cleanUp(), {safe});
    QObject::connect(safe, &QCheckBox::toggled, owner, [&batch](bool on) {
        auto settings = batch.zipSettings();
        settings.cleanUp.safeFilenames = on;
        batch.setZipSettings(settings);
    });
    column.onRefresh([&batch, name, safe] {
        const ZipSettings settings = batch.zipSettings();
        const QString stored = qstr(settings.name);
        if (name->text() != stored) name->setText(stored);
        name->setPlaceholderText(qstr(batch.suggestedZipName()));
        const QSignalBlocker quiet(safe);
        safe->setChecked(settings.cleanUp.safeFilenames);
    });
}

}  // namespace vandrel
