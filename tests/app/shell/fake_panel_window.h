#pragma once

// The attached panel's window as a record: its state and one line per call.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/attached_bar_panel.h"

namespace vandrel::testing {

// The panel's window as the panel drives it, one line per call.
struct WindowLog {
    std::vector<std::string> calls;
    std::vector<AttachedPanelWindow::Screen> screens{{Rect{0, 0, 1280, 1024}, Rect{0, 0, 1280, 1024}}};
    double width = 0;
    double height = 0;
    double cardHeight = 168;  // as tall as the card is at any width: the standard height
    double x = 0;
    double y = 0;
    bool visible = false;
    double opacity = 1;
    std::function<void()> onConfirm;
    std::function<void()> onClose;
    std::function<void()> onLeave;
    std::function<void()> onHeightChanged;
    std::vector<std::string> spoken;  // announced while visible
};

class FakeWindow final : public AttachedPanelWindow {
public:
    explicit FakeWindow(WindowLog& log) : log_(log) {}
    std::vector<Screen> screens() const override { return log_.screens; }
    double width() const override { return log_.width; }
    double height() const override { return log_.height; }
    void setCardWidth(double width) override {
        log_.width = width;
        log_.height = log_.cardHeight;
        log_.calls.push_back("card " + std::to_string(int(width)));
    }
    void setOnHeightChanged(std::function<void()> changed) override { log_.onHeightChanged = std::move(changed); }
    // The card's rows wrap anew at the width it has.
    void takeHeight(double height) {
        log_.cardHeight = log_.height = height;
        log_.calls.push_back("height " + std::to_string(int(height)));
        if (log_.onHeightChanged) log_.onHeightChanged();
    }
    void moveTo(double x, double y) override {
        log_.x = x;
        log_.y = y;
        log_.calls.push_back("move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    bool isVisible() const override { return log_.visible; }
    void showAbove() override {
        log_.visible = true;
        log_.calls.push_back("front");
    }
    void hide() override {
        log_.visible = false;
        log_.calls.push_back("out");
    }
    void setOpacity(double opacity) override {
        log_.opacity = opacity;
        log_.calls.push_back("opacity " + std::to_string(int(opacity)));
    }
    void fade(double to, Duration over) override {
        log_.opacity = to;
        log_.calls.push_back("fade " + std::to_string(int(to)) + " " +
                             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(over).count()));
    }

    void announce(const std::string& text) override {
        if (log_.visible) log_.spoken.push_back(text);
    }

private:
    WindowLog& log_;
};

}  // namespace vandrel::testing
