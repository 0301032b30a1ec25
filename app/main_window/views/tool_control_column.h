#pragma once

// What the tool screens' settings columns are built from: the captioned row, the problem line, the
// clean-up row and the small controls the rows hold.

#include <functional>
#include <vector>

#include <QList>
#include <QString>

#include "app/state/navigation.h"
#include "tools/tool_batch.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vandrel {

class SegmentedPicker;

// A column of captioned rows on its owner widget, and what shows the batch
// again in them. The owner outlives the column's controls and connections.
class ToolControlColumn {
public:
    // The captions' column is at least this wide, and as wide as its widest
    // caption at the desktop's font.
    static constexpr int labelWidth = 92;
    static constexpr int labelSpacing = 12;

    explicit ToolControlColumn(QWidget* owner);

    QWidget* owner() const { return owner_; }
    QVBoxLayout* layout() const { return layout_; }
    // The problem line's label; none until `makeProblemLine`.
    QLabel* problem() const { return problem_; }

    QWidget* addRow(const QString& caption, const QList<QWidget*>& controls);
    // A row whose controls go on in a second line where the page is too narrow for them all.
    QWidget* addWrappingRow(const QString& caption, const QList<QWidget*>& controls);
    // Makes the captions' column as wide as its widest caption, once the rows are made
    // and whenever their font changes.
    void fitCaptions();
    int captionWidth() const;
    // The validation line: warning-coloured text that starts under the first
    // control of the rows, and takes no room while hidden.
    QWidget* makeProblemLine();
    // Something to run on every change of the batch.
    void onRefresh(std::function<void()> refresher) { refreshers_.push_back(std::move(refresher)); }
    void refresh();

private:
    static void useRowFont(QWidget* control);
    QWidget* addRowWith(const QString& caption, const QList<QWidget*>& controls, QLayout* group, bool wraps);

    QWidget* owner_;
    QVBoxLayout* layout_;
    QLabel* problem_ = nullptr;
    QHBoxLayout* problemLayout_ = nullptr;
    std::vector<QLabel*> captions_;
    std::vector<std::function<void()>> refreshers_;
};

// The "Clean up" row of the tools that offer it, bound to the tool's settings.
void addCleanUpRow(ToolControlColumn& column, Tool tool, ToolBatch& batch, bool offersLocation,
                   const QString& metadataTitle, bool offersMetadata);

// Each tool's rows, one file each.
void buildConvertControls(ToolControlColumn& column, ToolBatch& batch);
void buildCompressControls(ToolControlColumn& column, ToolBatch& batch);
void buildResizeControls(ToolControlColumn& column, ToolBatch& batch);
void buildPDFControls(ToolControlColumn& column, ToolBatch& batch);
void buildZipControls(ToolControlColumn& column, ToolBatch& batch);

// ---- The controls the rows hold

QCheckBox* checkBox(const QString& title, const char* name);
SegmentedPicker* picker(const QStringList& items, const QString& title, const char* name, int width);
// A button that opens a menu of choices.
QPushButton* menuButton(const QString& text, const char* name);
QLabel* plainLabel(const QString& text);

}  // namespace vandrel
