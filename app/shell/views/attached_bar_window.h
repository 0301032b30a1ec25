#pragma once

// The Qt window that carries the bar attached under other programs' Open dialogs.

#include <functional>
#include <memory>

#include <QPointer>

#include "app/shell/attached_bar_panel.h"
#include "bar/model/bar_view_model.h"

class QPropertyAnimation;
class QWidget;

namespace vandrel {

class AttachedBarCard;

// The attached bar's window: a frameless tool window above other programs' windows, on every
// workspace and out of the task bar, shown without taking activation. It may still take the
// keyboard when clicked (the bar's number fields need keys). Without a compositor the card is
// drawn solid, since glass needs translucent windows; opacity fades need one too.
class QtAttachedPanelWindow final : public AttachedPanelWindow {
public:
    QtAttachedPanelWindow(BarViewModel& bar, std::function<void()> onConfirm, std::function<void()> onClose);
    ~QtAttachedPanelWindow() override;

    std::vector<Screen> screens() const override;
    double width() const override;
    double height() const override;
    void setCardWidth(double width, double height) override;
    void moveTo(double x, double y) override;
    bool isVisible() const override;
    void orderFront() override;
    void orderOut() override;
    void setOpacity(double opacity) override;
    void fade(double toOpacity, Duration over) override;

    QWidget* widget() const { return window_; }
    AttachedBarCard* card() const { return card_; }

private:
    void setFloating();

    QPointer<QWidget> window_;
    AttachedBarCard* card_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    bool sized_ = false;
};

// Whether a compositing manager runs on the X display (translucent windows work).
bool hasCompositor();

}  // namespace vandrel
