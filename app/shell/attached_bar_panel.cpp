#include "app/shell/attached_bar_panel.h"

#include "other_dialogs/bar_placement.h"

namespace vandrel {

AttachedBarPanel::AttachedBarPanel(Executor& executor, std::unique_ptr<AttachedPanelWindow> window)
    : executor_(executor), window_(std::move(window)) {}

AttachedBarPanel::~AttachedBarPanel() { lifetime_.end(); }

void AttachedBarPanel::cancelSettling() { settling_.reset(); }

void AttachedBarPanel::show(const Rect& dialogFrame, const std::vector<Rect>& controls) {
    cancelSettling();
    window_->setOpacity(1);
    dialogFrame_.reset();
    place(dialogFrame, controls);
    window_->orderFront();
}

void AttachedBarPanel::place(const Rect& dialogFrame, const std::vector<Rect>& controls) {
    // Placement works with y up from the bottom of the primary screen; the window system has y down.
    const std::vector<AttachedPanelWindow::Screen> screens = window_->screens();
    const double flipHeight = screens.empty() ? 0 : screens.front().frame.height;
    const Rect dialog = BarPlacement::screenRect(dialogFrame, flipHeight);
    std::vector<Rect> visible;
    for (const AttachedPanelWindow::Screen& screen : screens) {
        visible.push_back(BarPlacement::screenRect(screen.available, flipHeight));
    }
    const double width = BarPlacement::width(visible, dialog);
    if (width != window_->width()) window_->setCardWidth(width, barHeight);
    std::vector<Rect> keepClear;
    for (const Rect& control : controls) keepClear.push_back(BarPlacement::screenRect(control, flipHeight));
    dialogFrame_ = dialogFrame;
    controls_ = controls;
    const BarPlacement::Point origin = BarPlacement::origin(visible, dialog, window_->width(), window_->height(),
                                                            keepClear);
    window_->moveTo(origin.x, flipHeight - origin.y - window_->height());
}

void AttachedBarPanel::follow(const Rect& dialogFrame, const std::vector<Rect>& controls) {
    if (dialogFrame_ == dialogFrame) {
        // The controls moved within a still dialog (read again after a resize): no fade.
        if (controls != controls_ && window_->isVisible()) place(dialogFrame, controls);
        return;
    }
    if (!window_->isVisible()) return;
    // A burst of moves fades out once: a pending fade-in means the panel is out already.
    if (!settling_) window_->fade(0, fadeOut);
    const std::uint64_t number = ++nextSettling_;
    settling_ = number;
    executor_.postAfter(settleDelay, lifetime_.guard([this, number] {
        if (settling_ != number) return;
        settling_.reset();
        window_->fade(1, fadeIn);
    }));
    place(dialogFrame, controls);
}

void AttachedBarPanel::hide() {
    cancelSettling();
    window_->orderOut();
    dialogFrame_.reset();
    controls_.clear();
}

}  // namespace vandrel
