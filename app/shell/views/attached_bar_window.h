#pragma once

// The Qt window that carries the bar attached under other programs' Open dialogs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>

#include "app/shell/attached_bar_panel.h"
#include "bar/model/bar_view_model.h"
#include "design/widgets/view_binding.h"
#include "platform/async/subscription.h"
#include "platform/window_system/window_system.h"

class QPropertyAnimation;
class QWidget;

namespace vandrel {

class AttachedBarCard;
class QtAnnouncer;

// The attached bar's window: a frameless tool window above other programs' windows, on every
// workspace and out of the task bar, shown without taking activation. It takes the keyboard when
// clicked (the bar's number fields need keys), and, while it shows, when `keyboardKey` is pressed
// in the dialog: a person who uses the keyboard or a screen reader, which follows the keyboard
// only, reaches the bar that way, and Escape leaves it for the dialog (`onLeave`). Without a
// compositor the card is drawn solid, since glass needs translucent windows; opacity fades need
// one too.
class QtAttachedPanelWindow final : public AttachedPanelWindow {
public:
    // Bound by no GTK Open dialog (GTK 3's file chooser, its places sidebar and paned, its file
    // list and its window take Tab, F6, F8, F10, Shift+F10, Ctrl+F1, Alt with letters, digits and
    // arrows, Ctrl with letters), nor by Orca, whose keys need its own modifier.
    static constexpr const char* keyboardKey = "F12";

    // `windowSystem`: the desktop's own, unless a test gives another.
    QtAttachedPanelWindow(BarViewModel& bar, std::function<void()> onConfirm, std::function<void()> onClose,
                          std::function<void()> onLeave, WindowSystem* windowSystem = nullptr);
    ~QtAttachedPanelWindow() override;

    std::vector<Screen> screens() const override;
    double leastWidth() const override;
    double width() const override;
    double height() const override;
    void setCardWidth(double width) override;
    void setOnHeightChanged(std::function<void()> changed) override;
    void moveTo(double x, double y) override;
    bool isVisible() const override;
    void showAbove() override;
    void hide() override;
    void setOpacity(double opacity) override;
    void fade(double toOpacity, Duration over) override;
    void announce(const std::string& text) override;

    QWidget* widget() const { return window_; }
    AttachedBarCard* card() const { return card_; }
    bool hasKeyboard() const;
    // Activates the window as of the key press at `timestamp` and puts the focus on its first control.
    void takeKeyboard(std::uint32_t timestamp);

private:
    void setFloating();
    // The window's description: the verdict as it stands, then the keys while the bar holds them.
    void describe();
    // Takes `keyboardKey` from the desktop; says in the log when another program holds it.
    void takeKey();
    // Makes the window as tall as its card needs at the card's width; whether that changed it.
    bool fitHeight();

    BarViewModel& bar_;
    WindowSystem& windowSystem_;
    QPointer<QWidget> window_;
    AttachedBarCard* card_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    std::unique_ptr<QtAnnouncer> announcer_;  // speaks while the window shows
    bool sized_ = false;
    std::function<void()> onHeightChanged_;
    std::optional<ViewBinding<BarViewModel>> describing_;  // the description follows the verdict
    Subscription keyGrab_;                                 // held while the window shows
    bool keyRefused_ = false;                              // the last try to take the key failed
};

// Whether a compositing manager runs on the X display (translucent windows work).
bool hasCompositor();

}  // namespace vandrel
