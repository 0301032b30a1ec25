#pragma once

// The file list of a batch tool's screen: the list model over the batch's rows, and the view that
// shows them and lets rows be removed and, where order matters, reordered.

#include <QAbstractListModel>
#include <optional>
#include <QImage>
#include <QKeySequence>
#include <QListView>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/state/navigation.h"
#include "tools/tool_batch.h"
#include "design/widgets/view_binding.h"

class QAction;
class QTimer;

namespace vandrel {

// The batch's rows as the list shows them: the name to show, the spoken line
// for assistive technology, and each thumbnail turned into a QImage once.
class ToolRowsModel : public QAbstractListModel {
public:
    explicit ToolRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // Takes the batch's rows; a new order or new rows reset the model, the
    // same rows in the same order only change.
    void setRows(const std::vector<ToolRow>& rows);
    // Takes one row changed in place, at the same index.
    void updateRow(int index, const ToolRow& row);
    const ToolRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    const std::vector<ToolRow>& all() const { return rows_; }
    // The thumbnail, or a null image when the row has none.
    QImage picture(int index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    // The thumbnail as drawn: at most the list's picture size at the screen's pixel ratio.
    static QImage shownPicture(const Image& thumbnail);
    void keepPicture(const ToolRow& row, std::map<std::string, std::pair<Image, QImage>>& pictures) const;

    std::vector<ToolRow> rows_;
    std::map<std::string, std::pair<Image, QImage>> pictures_;
};

// The detail line of a done row: its pixel text and its first note, joined
// with " · "; empty when it has neither.
QString toolRowDetailLine(const ToolRow& row);

// The rows of a batch tool, one per input file: a thumbnail (or the file's
// icon), the name cut in the middle when it lacks room, and where the row
// stands. Rows are selected several at a time and removed with Delete or
// Backspace, with "Remove from the list" in the context menu, or with the
// cross shown while the pointer is over a row. A screen reader meets each row
// as one element read as the row's spoken line, whose "Remove from the list"
// action does what the cross does.
//
// Jobs that make one file out of all rows (a PDF merge, pictures into one
// PDF, a ZIP) take their rows in list order, so there the rows can be dragged
// into another order; the PDF tool also moves the selected rows with
// Ctrl+Shift+Up/Down and with "Move up" / "Move down" in the context menu,
// which lists those keys. Ctrl+Alt and Alt+Shift with the arrows belong to the
// window managers' workspace keys (GNOME, Xfce, openbox); Ctrl+Shift with the
// arrows is left to programs, as LibreOffice moves slides with it.
//
// The list keeps nothing of the batch but its selection, by row id; every
// change goes to the batch and comes back through its observation.
class ToolFileList : public QListView {
public:
    static constexpr int minimumRowHeight = 44;
    static constexpr int pictureSide = 36;
    static constexpr int stateMaximumWidth = 360;
    static constexpr int removeAreaWidth = 18;
    static inline const QKeySequence moveUpKeys{Qt::CTRL | Qt::SHIFT | Qt::Key_Up};
    static inline const QKeySequence moveDownKeys{Qt::CTRL | Qt::SHIFT | Qt::Key_Down};

    ToolFileList(ToolBatch& batch, Tool tool, QWidget* parent = nullptr);
    ~ToolFileList() override;

    // The ids of the selected rows.
    std::set<std::string> selection() const;
    void setSelection(const std::set<std::string>& ids);

    // Rows can be dragged into another order.
    bool reorders() const;
    // Ctrl+Shift+Up/Down and the Move actions work.
    bool movesByKeyboard() const;

    void removeSelection();
    // Removes one row, as its cross and its accessibility action do.
    void removeRow(const std::string& id);
    void moveSelection(bool up);
    // Moves the selected rows before the row now at `destination` (the row
    // count for the end), as a drop inside the list does.
    void dropSelection(int destination);

    // The context menu's actions for the current selection, in menu order.
    QList<QAction*> rowActions();
    // A row's name as drawn at the list's width, cut in the middle.
    QString shownName(int row) const;
    // Where the hover cross of a row is drawn and clicked.
    QRect removeButtonRect(int row) const;
    // The row under the pointer, -1 for none.
    int hoveredRow() const { return hovered_; }
    ToolRowsModel& rows() const { return *model_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Redraws the rows without laying the whole list out again, as a list view does at every
    // change: refresh lays it out where a row's height changed.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void refresh();
    // Redraws only these rows, and lays the list out again only when one of them changed height.
    void refreshRows(const std::vector<std::string>& ids);
    void setHovered(int row);

    ToolBatch& batch_;
    Tool tool_;
    ToolRowsModel* model_;
    QTimer* spin_;
    int hovered_ = -1;
    std::uint64_t seenRows_ = 0;  // the batch's rows mark at the last refresh
    bool seenAny_ = false;
    std::optional<ViewBinding<ToolBatch>> binding_;
};

}  // namespace vandrel
