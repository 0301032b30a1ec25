#include "app/shell/views/focus_return.h"

#include <QApplication>
#include <QWidget>
#include <optional>
#include <utility>

#include "platform/window_system/qt_x11_window_system.h"

namespace vandrel {

namespace {

bool isOurs(NativeWindow window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->internalWinId() == window) return true;
    }
    return false;
}

class WindowSystemFocusReturn final : public FocusReturn {
public:
    explicit WindowSystemFocusReturn(WindowSystem& windowSystem) : windowSystem_(windowSystem) {}

    void remember() override {
        remembered_.reset();
        std::optional<NativeWindow> window = windowSystem_.activeWindow();
        if (window && !isOurs(*window)) remembered_ = window;
    }

    void giveBack() override {
        std::optional<NativeWindow> window = std::exchange(remembered_, std::nullopt);
        // As a pager asks: the window manager honours it at once.
        if (window) windowSystem_.activate(*window, {.source = ActivationRequest::Source::pager});
    }

private:
    WindowSystem& windowSystem_;
    std::optional<NativeWindow> remembered_;
};

}  // namespace

std::unique_ptr<FocusReturn> makeFocusReturn(WindowSystem& windowSystem) {
    return std::make_unique<WindowSystemFocusReturn>(windowSystem);
}

std::unique_ptr<FocusReturn> makeFocusReturn() { return makeFocusReturn(x11WindowSystem()); }

}  // namespace vandrel
