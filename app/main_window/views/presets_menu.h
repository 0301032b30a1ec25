#pragma once

// The Presets pull-down of the Fix files toolbar.

#include <QPointer>
#include <QToolButton>

#include <functional>

#include "design/widgets/name_sheet.h"
#include "tools/presets.h"

class QMenu;

namespace vandrel {

class WorkbenchViewModel;

// The "Presets" pull-down of Fix files' toolbar: applies a built-in or user
// preset to the workbench's bar, saves the bar's current fixes as a new preset
// after asking for its name, and leads to the Presets settings page. The items
// are made each time the menu opens, so they follow the library.
class PresetsMenu : public QToolButton {
public:
    // `manage` selects the Presets settings page.
    PresetsMenu(WorkbenchViewModel& workbench, std::function<void()> manage, QWidget* parent = nullptr);
    ~PresetsMenu() override;

    void apply(const Preset& preset);
    void startNaming();
    void saveCurrent();
    bool canSave() const;

    // Fills the menu as it is about to show.
    void rebuild();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The arrow beside the title, in the button's coordinates.
    QRect arrowRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkbenchViewModel& workbench_;
    std::function<void()> manage_;
    QMenu* menu_;
    QString name_;
    QPointer<NameSheet> sheet_;
};

}  // namespace vandrel
