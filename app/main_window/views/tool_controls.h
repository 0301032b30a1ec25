#pragma once

// The settings column of a batch tool's screen, a view over the tool's batch with no state of its
// own.

#include <QWidget>
#include <optional>

#include "app/main_window/views/tool_control_column.h"
#include "app/state/navigation.h"
#include "tools/tool_batch.h"
#include "design/widgets/view_binding.h"

class QLabel;

namespace vandrel {

// The settings column of a batch tool's screen: labelled rows over the
// batch's settings for that tool. There is no local copy and no Apply: every
// edit writes a whole settings value into the batch at once, and every change
// of the batch's job (from here or elsewhere) is shown again at once. Rows
// that depend on a setting appear and disappear with it.
//
// Every control carries an object name (its setting's name) for tests and a
// title for assistive technology; the row captions are hidden from it.
class ToolControls : public QWidget {
public:
    ToolControls(Tool tool, ToolBatch& batch, QWidget* parent = nullptr);
    ~ToolControls() override;

    // The captions of the rows now shown, top to bottom.
    QStringList visibleRows() const;
    // The problem line's text; empty while it is hidden.
    QString problemText() const;
    QLabel* problemLabel() const { return column_.problem(); }
    int captionWidth() const { return column_.captionWidth(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    ToolBatch& batch_;
    ToolControlColumn column_;
    std::optional<ViewBinding<ToolBatch>> binding_;
};

}  // namespace vandrel
