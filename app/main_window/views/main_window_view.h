#pragma once

// The main window's content (sidebar, toolbar and the selected page) drawn over its model; the
// application and the tests say where the pages come from.

#include <functional>
#include <optional>
#include <unordered_map>

#include <QWidget>

#include "app/main_window/main_window_model.h"
#include "app/state/navigation.h"
#include "design/widgets/view_binding.h"

class QLabel;
class QListWidget;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace vandrel {

// The main window's content: a sidebar of six tools and five settings pages,
// and beside it the selected page under a toolbar row with the page's title,
// the presets menu (Fix files only) and Add Files (tools only). The selection
// lives in the model, so a closed and reopened window shows the same page;
// the top-level window's title follows it.
class MainWindowView : public QWidget {
public:
    // Where the pages come from. A missing maker gives a plain page (a tool
    // screen naming its tool, an empty settings page) and no presets menu.
    struct Pages {
        // The five batch tools' screens; never asked for Fix files.
        std::function<QWidget*(Tool)> toolScreen;
        std::function<QWidget*(SettingsTab)> settingsPage;
        // The presets menu of the Fix files toolbar, over the workbench; its
        // Manage Presets… item calls `managePresets`.
        std::function<QWidget*(WorkbenchViewModel& workbench, std::function<void()> managePresets)> presetsMenu;
    };

    static constexpr int sidebarMinimum = 180;
    static constexpr int sidebarIdeal = 200;
    static constexpr int sidebarMaximum = 260;

    explicit MainWindowView(MainWindowModel& model, Pages pages = {}, QWidget* parent = nullptr);
    ~MainWindowView() override;

    // The sections in sidebar order.
    static const std::vector<MainSection>& sections();

    QWidget* currentPage() const;
    // The presets menu while the toolbar shows it, else null.
    QWidget* presetsMenu() const;
    // The object names of the toolbar items now shown, left to right.
    QStringList toolbarItems() const;
    // The section of the selected sidebar row; none when no row is selected.
    std::optional<MainSection> selectedRow() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildSidebar();
    QWidget* buildToolbar();
    QWidget* page(const MainSection& section);
    QWidget* makePage(const MainSection& section);
    void sidebarSelectionChanged();
    void refresh();
    void showSelectionInSidebar();

    MainWindowModel& model_;
    Pages pages_;
    QSplitter* splitter_;
    QListWidget* sidebar_;
    QStackedWidget* stack_;
    QLabel* title_;
    QWidget* presetsSlot_;
    QWidget* presetsMenu_ = nullptr;
    QToolButton* addFiles_;
    std::unordered_map<MainSection, QWidget*> made_;
    std::optional<ViewBinding<MainWindowModel>> binding_;
};

}  // namespace vandrel
