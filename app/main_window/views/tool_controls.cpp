#include "app/main_window/views/tool_controls.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vandrel {

ToolControls::ToolControls(Tool tool, ToolBatch& batch, QWidget* parent)
    : QWidget(parent), batch_(batch), column_(this) {
    switch (tool) {
        case Tool::convert: buildConvertControls(column_, batch_); break;
        case Tool::compress: buildCompressControls(column_, batch_); break;
        case Tool::resize: buildResizeControls(column_, batch_); break;
        case Tool::pdfTools: buildPDFControls(column_, batch_); break;
        case Tool::zip: buildZipControls(column_, batch_); break;
        case Tool::fixFiles: break;
    }
    observer_ = batch_.observe([this](ToolBatch::Property property) {
        if (property == ToolBatch::Property::job || property == ToolBatch::Property::rows) column_.refresh();
    });
    column_.refresh();
}

ToolControls::~ToolControls() = default;

QStringList ToolControls::visibleRows() const {
    QStringList rows;
    QVBoxLayout* column = column_.layout();
    for (int index = 0; index < column->count(); ++index) {
        QWidget* row = column->itemAt(index)->widget();
        if (row == nullptr || row->isHidden()) continue;
        if (auto* caption = row->findChild<QLabel*>("caption")) rows.push_back(caption->text());
    }
    return rows;
}

QString ToolControls::problemText() const {
    QLabel* problem = column_.problem();
    return problem != nullptr && !problem->parentWidget()->isHidden() ? problem->text() : QString();
}

}  // namespace vandrel
