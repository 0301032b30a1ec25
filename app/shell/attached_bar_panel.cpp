#include "app/shell/attached_bar_panel.h"

#include "other_dialogs/bar_placement.h"

namespace vandrel {

AttachedBarPanel::AttachedBarPanel(Executor& executor, std::unique_ptr<AttachedPanelWindow> window)
    : executor_(executor), window_(std::move(window)) {
    // A taller or shorter bar may no longer fit where it stands: below the dialog, above it or over it.
    window_->setOnHeightChanged(lifetime_.guard([this] {
        if (dialogFrame_ && window_->isVisible()) place(*dialogFrame_, controls_);
    }));
}

AttachedBarPanel::~AttachedBarPanel() { lifetime_.end(); }

void AttachedBarPanel::cancelSettling() { settling_.reset(); }

void AttachedBarPanel::show(const Rect& dialogFrame, const std::vector<BarPlacement::Control>& controls) {
    cancelSettling();
    window_->setOpacity(1);
    dialogFrame_.reset();
    place(dialogFrame, controls);
    window_->showAbove();
}

void AttachedBarPanel::place(const Rect& dialogFrame, const std::vector<BarPlacement::Control>& controls) {
    std::vector<Rect> visible;
    for (const AttachedPanelWindow::Screen& screen : window_->screens()) visible.push_back(screen.available);
    const double width = BarPlacement::width(visible, dialogFrame, window_->leastWidth());
    if (width != window_->width()) window_->setCardWidth(width);
    dialogFrame_ = dialogFrame;
    controls_ = controls;
    const BarPlacement::Point origin = BarPlacement::origin(visible, dialogFrame, window_->width(), window_->height(),
                                                            controls);
    window_->moveTo(origin.x, origin.y);
}

void AttachedBarPanel::follow(const Rect& dialogFrame, const std::vector<BarPlacement::Control>& controls) {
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
    window_->hide();
    dialogFrame_.reset();
    controls_.clear();
}

}  // namespace vandrel
