#pragma once

// The strip under a batch tool's file list: how far the batch has got, its notice, and the
// controls that hand its results over.

#include <QWidget>
#include <optional>
#include <memory>

#include "app/state/navigation.h"
#include "app/main_window/tools_model.h"
#include "design/widgets/view_binding.h"

class QLabel;
class QPushButton;

namespace vandrel {

class ClampedLabel;
class HandOverRow;

// The strip under a tool's file list: how far the batch has got and its
// notice, then Clear, the drag handle, Copy and Save. The hand-over controls
// (Copy, Save, Ctrl+S and the handle) work only while the batch has results
// ready and no tool is saving; Clear always works.
//
// Return saves too, but the screen decides that, since it knows whether a
// text field has the keyboard.
class ToolFooter : public QWidget {
public:
    static constexpr int minimumHeight = 32;

    ToolFooter(ToolsModel& model, Tool tool, QWidget* parent = nullptr);
    ~ToolFooter() override;

    // What the Save button and Ctrl+S do.
    void save();

private:
    void refresh();

    ToolBatch& batch_;
    QLabel* status_;
    QWidget* noticeRow_;
    ClampedLabel* notice_;
    QPushButton* clear_;
    HandOverRow* handOver_;
    // Every change of the batch, and the tools' saving.
    std::optional<ViewBinding<ToolBatch>> binding_;
};

}  // namespace vandrel
