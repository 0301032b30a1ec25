#pragma once

// The tray icon with its menu, and the question asked before quitting with a result neither saved
// nor handed over.

#include <QObject>
#include <memory>

#include "app/shell/tray_menu_view_model.h"
#include "design/widgets/view_binding.h"

class QMenu;
class QSystemTrayIcon;

namespace vandrel {

// The tray icon and its menu, rebuilt from the menu-bar model whenever it
// changes. Shown while the user wants the icon and a tray host is there.
class TrayIcon final : public QObject {
    Q_OBJECT
public:
    TrayIcon(TrayMenuViewModel& model, Preferences& preferences);
    ~TrayIcon() override;

    // Whether the icon is in a tray now.
    bool isShowing() const;
    QMenu* menu() const { return menu_.get(); }
    void rebuild();
    // Shows or hides the icon by the preference and a tray host's presence now.
    void updateVisibility();
    // A click on the icon: a left click opens the menu as a right click does.
    void activated(int reason);
    // The icon's tip: the program's name, with why it needs attention, and the end of a pause.
    QString toolTip() const;

    // Our own artwork, drawn: the mark, and the mark with an attention dot.
    static QIcon icon(bool needsAttention);
    // Whether a tray host shows icons now, as Qt finds it.
    static bool hostAvailable();

private:
    TrayMenuViewModel& model_;
    Preferences& preferences_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    ViewBinding<TrayMenuViewModel> binding_;
};

// The quit question when a result is neither saved nor handed over: true to quit.
// `ask` stands in for the message box in tests.
bool confirmQuit(bool hasUnsavedResult, const std::function<int()>& ask = {});
// The message box itself: 0 for "Quit", anything else for "Cancel".
int askQuitWithoutSaving();

}  // namespace vandrel
