#include "app/shell/views/focus_return.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>
#include <utility>

#include "platform/log/log.h"
#include "platform/window_system/qt_x11_window_system.h"

namespace vandrel {

namespace {

const log::Logger focusLog("focus");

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
        if (!window) return;
        // As a pager asks: the window manager honours it at once.
        windowSystem_.activate(*window, {.source = ActivationRequest::Source::pager});
        confirm(*window, activationChecks);
    }

private:
    static constexpr int activationChecks = 25;
    static constexpr std::chrono::milliseconds activationCheckInterval{20};

    // The window manager answers on its own time: once the window is active all is
    // well; when it never becomes so (gone, or refused), our windows step aside, so
    // that the keyboard goes on to the window beneath rather than staying with us.
    void confirm(NativeWindow window, int checksLeft) {
        if (windowSystem_.activeWindow() == window) return;
        if (checksLeft > 0) {
            QTimer::singleShot(activationCheckInterval, &context_,
                               [this, window, checksLeft] { confirm(window, checksLeft - 1); });
            return;
        }
        focusLog.notice("focus couldn't go back to the other program: our windows are minimised");
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = widget->windowType();
            const bool floats = widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            if (widget->isVisible() && !widget->isMinimized() && !floats &&
                (type == Qt::Window || type == Qt::Dialog)) {
                widget->showMinimized();
            }
        }
    }

    WindowSystem& windowSystem_;
    std::optional<NativeWindow> remembered_;
    QObject context_;  // the checks' timers go with this object
};

}  // namespace

std::unique_ptr<FocusReturn> makeFocusReturn(WindowSystem& windowSystem) {
    return std::make_unique<WindowSystemFocusReturn>(windowSystem);
}

std::unique_ptr<FocusReturn> makeFocusReturn() { return makeFocusReturn(x11WindowSystem()); }

}  // namespace vandrel
