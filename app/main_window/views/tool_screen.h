#pragma once

// The page of one batch tool in the main window, from its empty state to the file list, put
// together from the tool's controls, list and footer over the tools model.

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "app/state/navigation.h"
#include "app/main_window/tools_model.h"
#include "app/main_window/views/hand_over_row.h"
#include "design/display_preferences.h"
#include "design/drop_target.h"
#include "design/widgets/view_binding.h"
#include "platform/announcer/announcer.h"

class QLabel;
class QPushButton;

namespace vandrel {

class DropOutline;
class SymbolView;
class ToolControls;
class ToolFileList;
class ToolFooter;

// What a batch tool's screen shows while it has no files: the tool's symbol
// and invitation, "Add Files…", and a dashed outline that lights up while
// files are dragged over the screen.
class ToolEmptyState : public QWidget {
public:
    ToolEmptyState(Tool tool, std::function<void()> choose, QWidget* parent = nullptr);

    // The tool's invitation, "Drop pictures to change their format"...
    static QString title(Tool tool);

    void setTargeted(bool targeted);
    void setReduceMotion(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DropOutline* outline_;
    SymbolView* symbol_;
    QPushButton* add_;
    bool targeted_ = false;
};

// The page of one batch tool (Convert, Compress, Resize, PDF tools, ZIP): the
// tool's settings on top and under them either the empty state or the file
// list with its footer. The whole page takes dropped files. A finished run is
// announced to assistive technology while the page is shown, once for every
// new run (not for the one it finds on appearing), and a failed save or copy
// shows an alert whose OK clears the failure.
//
// It holds the tools model it is given and keeps only its drop-hover flag;
// the main window makes one for any tool but Fix files, which has no batch
// (the page then stays empty).
class ToolScreen : public QWidget {
public:
    // Announces through a label of its own.
    ToolScreen(ToolsModel& model, Tool tool, QWidget* parent = nullptr);
    ToolScreen(ToolsModel& model, Tool tool, Announcer& announcer, QWidget* parent = nullptr);
    ~ToolScreen() override;

    void setDisplayPreferences(DisplayPreferences preferences);

    bool isTargeted() const { return targeted_; }
    bool showsEmptyState() const;

    // What a drop does: hands the URLs' files to the batch; accepted when at
    // least one URL came, whatever the batch kept.
    bool dropUrls(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void showRowsOrEmptyState();
    void setTargeted(bool targeted);
    void completionChanged();

    ToolsModel& model_;
    Tool tool_;
    ToolBatch* batch_;
    std::unique_ptr<Announcer> ownAnnouncer_;
    Announcer& announcer_;
    DisplayPreferences preferences_{};
    bool targeted_ = false;
    // The completion last seen or announced; a new id is a new run.
    std::optional<std::int64_t> seenCompletion_;

    ToolControls* controls_ = nullptr;
    QWidget* lower_ = nullptr;
    ToolEmptyState* empty_ = nullptr;
    QWidget* emptyHolder_ = nullptr;
    ToolFileList* list_ = nullptr;
    QWidget* listHolder_ = nullptr;
    ToolFooter* footer_ = nullptr;
    DropOutline* highlight_ = nullptr;
    HandOverFailureAlert failureAlert_{*this, model_.handOver(), HandOverFailureAlert::When::whileShown};
    DropTarget drops_{{.isOpen = [this] { return batch_ != nullptr; },
                       .setTargeted = [this](bool targeted) { setTargeted(targeted); },
                       .take = [this](const QList<QUrl>& urls) { return dropUrls(urls); }}};

    // The batch's rows, its finished runs and the tools' failure, each for the part that shows it;
    // none for Fix files.
    std::optional<ViewBinding<ToolBatch>> rowsBinding_;
    std::optional<ViewBinding<ToolBatch>> completionBinding_;
    std::optional<ViewBinding<HandOver>> failureBinding_;
};

}  // namespace vandrel
