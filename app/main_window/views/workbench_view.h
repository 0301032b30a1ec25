#pragma once

// The Fix files page: the bar over the chosen files, the empty state that takes dropped files, the
// list of chosen files and the controls that hand the result over.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app/main_window/views/hand_over_row.h"
#include "app/main_window/workbench_view_model.h"
#include "design/tokens.h"
#include "design/widgets/view_binding.h"
#include "design/display_preferences.h"
#include "design/drop_target.h"
#include "platform/announcer/announcer.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vandrel {

class BarView;
class ClampedLabel;
class DropOutline;
class HandOverRow;
class SymbolView;

// The Fix files page while no file is chosen: the visible drop target, a
// button that opens the file chooser, and a line saying the bar also comes
// inside other programs' file dialogs.
class WorkbenchEmptyState : public QWidget {
public:
    explicit WorkbenchEmptyState(WorkbenchViewModel& model, QWidget* parent = nullptr);

    void setTargeted(bool targeted);
    bool isTargeted() const { return targeted_; }
    void setDisplayPreferences(DisplayPreferences preferences);
    // The page's notice, under the caption while there is one: what was given and left out.
    void showNotice(const std::optional<std::string>& notice);
    // How far the targeted look has come in (0 … 1); it eases in unless motion is reduced.
    double targetedAmount() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool targeted_ = false;
    DropOutline* outline_;
    SymbolView* symbol_;
    QPushButton* choose_;
    QLabel* notice_;
};

// The chosen files under the bar: a count with a Clear button, then one row
// per file (icon, name cut in the middle, and a remove button while there are
// several files).
class WorkbenchFileList : public QWidget {
public:
    explicit WorkbenchFileList(WorkbenchViewModel& model, QWidget* parent = nullptr);

    // Rebuilds the rows when the selection differs from the one shown.
    void showSelection(const std::vector<std::filesystem::path>& selection);

    // The rows' names and remove buttons, top to bottom (a button is null without one).
    QStringList shownNames() const;
    std::vector<QAbstractButton*> removeButtons() const;
    int dividerCount() const;

private:
    QWidget* makeRow(const std::filesystem::path& file, bool removable);

    WorkbenchViewModel& model_;
    QLabel* count_;
    QPushButton* clear_;
    QVBoxLayout* rows_;
    std::vector<std::filesystem::path> shown_;
};

// The Fix files page: files come in by a drop or the chooser, the same bar as
// an upload proposes and renders the fixes, and the result leaves by the drag
// handle, Copy or Save (Return outside a text field, Ctrl+S). Everything
// lives in the workbench model; the page keeps only the drop-hover flag. A
// notice that appears while the page shows (a folder left out, a file that
// changed) is announced to assistive technology, once.
class WorkbenchView : public QWidget {
public:
    static constexpr int pageMargin = Spacing::page;
    static constexpr int stackSpacing = Spacing::stack;

    // Announces through a label of its own.
    explicit WorkbenchView(WorkbenchViewModel& model, QWidget* parent = nullptr);
    WorkbenchView(WorkbenchViewModel& model, Announcer& announcer, QWidget* parent = nullptr);
    ~WorkbenchView() override;

    void setDisplayPreferences(DisplayPreferences preferences);

    // The bar's width for a page of `pageWidth`: the page less its margins,
    // never narrower than the bar's standard width (it then scrolls sideways).
    static int barWidthFor(int pageWidth);

    bool showsFiles() const;
    bool isTargeted() const { return targeted_; }
    QWidget* dropHighlight() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* makeFilesPage();
    QWidget* makeBottomRow();
    void refresh();
    void layOutBar();
    void setTargeted(bool targeted);
    bool takeDrop(const QList<QUrl>& urls);

    WorkbenchViewModel& model_;
    std::unique_ptr<Announcer> ownAnnouncer_;
    Announcer& announcer_;
    // The notice last seen: one there before the page showed is not news.
    std::optional<std::string> seenNotice_;
    bool targeted_ = false;
    QStackedLayout* pages_;
    WorkbenchEmptyState* empty_;
    QWidget* filesPage_;
    QScrollArea* strip_;
    BarView* bar_;
    WorkbenchFileList* list_;
    QWidget* noticeRow_;
    ClampedLabel* notice_;
    HandOverRow* handOver_;
    DropOutline* highlight_;
    HandOverFailureAlert failureAlert_{*this, model_.handOver(), HandOverFailureAlert::When::always};
    DropTarget drops_{{.isOpen = [] { return true; },
                       .setTargeted = [this](bool targeted) { setTargeted(targeted); },
                       .take = [this](const QList<QUrl>& urls) { return takeDrop(urls); }}};

    ViewBinding<WorkbenchViewModel> binding_;
};

}  // namespace vandrel
