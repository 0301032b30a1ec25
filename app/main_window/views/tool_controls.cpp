/*
 * Hands one column object to the chosen tool's row builder, then keeps those rows in step with the
 * batch: a change of its job or rows runs the refreshers registered with the column, while a font
 * change only fits the captions again. The queries read the live widgets, so they answer for what
 * is shown at that moment.
 */
#include "app/main_window/views/tool_controls.h"

#include <QEvent>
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
    column_.fitCaptions();
    binding_.emplace(batch_, std::vector{ToolBatch::Property::job, ToolBatch::Property::rows}, this,
                     [this] { column_.refresh(); });
    // Puts the batch's present values in the rows without waiting for a first change.
    column_.refresh();
}

ToolControls::~ToolControls() = default;

void ToolControls::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) column_.fitCaptions();
    QWidget::changeEvent(event);
}

QStringList ToolControls::visibleRows() const {
    QStringList rows;
    QVBoxLayout* column = column_.layout();
    for (int index = 0; index < column->count(); ++index) {
        QWidget* row = column->itemAt(index)->widget();
        // Spacers have no widget. isHidden reads the row's own flag, so rows count before the
        // window is on screen.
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
