#pragma once

// The floating bar under another program's Open dialog: where it goes and when it shows, apart
// from the window that draws it so that it runs without a display.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "other_dialogs/bar_placement.h"
#include "platform/accessibility/rect.h"
#include "platform/async/clock.h"
#include "platform/async/executor.h"
#include "platform/async/lifetime.h"

namespace vandrel {

// The floating window that carries the attached bar, as the panel drives it. Rectangles are in
// the window system's coordinates: origin at the top left of the primary screen, y down.
class AttachedPanelWindow {
public:
    struct Screen {
        Rect frame;
        Rect available;  // without panels and docks
        bool operator==(const Screen&) const = default;
    };

    virtual ~AttachedPanelWindow() = default;

    // In the system's order, the primary screen first; empty with no screen attached.
    virtual std::vector<Screen> screens() const = 0;
    // The least width of the card, whatever the dialog's.
    virtual double leastWidth() const { return BarPlacement::minimumWidth; }
    // The window's current width and height; zero before the first placement.
    virtual double width() const = 0;
    virtual double height() const = 0;
    // Makes the card and the window that wide, and the window as tall as the card then needs: the
    // standard height, or more where a larger desktop font wraps the card's rows.
    virtual void setCardWidth(double width) = 0;
    // Called whenever the window takes another height by itself: its card's rows wrap differently
    // after a change of files or chips, at the width it has.
    virtual void setOnHeightChanged(std::function<void()> changed) = 0;
    virtual void moveTo(double x, double y) = 0;  // the window's top left
    virtual bool isVisible() const = 0;
    // Shows the window above every other without activating it.
    virtual void showAbove() = 0;
    virtual void hide() = 0;
    virtual void setOpacity(double opacity) = 0;
    virtual void fade(double toOpacity, Duration over) = 0;
    // Says a sentence to a screen reader while the window shows, though the keyboard is in the
    // dialog: nothing while it is hidden.
    virtual void announce(const std::string& text) = 0;
};

// Shows the other-apps bar just below another program's Open dialog, follows the dialog while it
// moves (faded out until it settles) and hides. Runs on the main executor.
class AttachedBarPanel {
public:
    static constexpr Duration fadeOut = std::chrono::milliseconds(80);
    static constexpr Duration settleDelay = std::chrono::milliseconds(120);
    static constexpr Duration fadeIn = std::chrono::milliseconds(150);

    AttachedBarPanel(Executor& executor, std::unique_ptr<AttachedPanelWindow> window);
    ~AttachedBarPanel();
    AttachedBarPanel(const AttachedBarPanel&) = delete;
    AttachedBarPanel& operator=(const AttachedBarPanel&) = delete;

    // Dialog frames are as the watcher reports them (top left origin, y down), and so are the
    // frames of the dialog's controls, which the bar leaves clear when it has to cover the dialog.
    void show(const Rect& dialogFrame, const std::vector<BarPlacement::Control>& controls = {});
    void follow(const Rect& dialogFrame, const std::vector<BarPlacement::Control>& controls = {});
    void hide();
    void place(const Rect& dialogFrame, const std::vector<BarPlacement::Control>& controls = {});

    const std::optional<Rect>& dialogFrame() const { return dialogFrame_; }
    bool isSettling() const { return settling_.has_value(); }
    AttachedPanelWindow& window() const { return *window_; }

private:
    void cancelSettling();

    Executor& executor_;
    std::unique_ptr<AttachedPanelWindow> window_;
    std::optional<Rect> dialogFrame_;
    std::vector<BarPlacement::Control> controls_;
    // The pending fade-in after a move, by its number; a newer one or a cancel makes it stale.
    std::optional<std::uint64_t> settling_;
    std::uint64_t nextSettling_ = 0;
    Lifetime lifetime_;
};

}  // namespace vandrel
