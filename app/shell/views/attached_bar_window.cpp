#include "app/shell/views/attached_bar_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

#include "app/shell/views/shell_view_texts.h"
#include "bar/views/bar_view.h"
#include "platform/window_system/qt_x11_window_system.h"

namespace vandrel {

namespace {

Rect rectOf(const QRect& r) { return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

}  // namespace

bool hasCompositor() { return x11WindowSystem().hasCompositor(); }

QtAttachedPanelWindow::QtAttachedPanelWindow(BarViewModel& bar, std::function<void()> onConfirm,
                                             std::function<void()> onClose) {
    window_ = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_->setObjectName("attachedBar");
    window_->setWindowTitle(shellViewTexts::vandrel());
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    const bool translucent = hasCompositor();
    if (translucent) window_->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new AttachedBarCard(bar, translucent ? std::nullopt : std::optional(BarSurface::solid));
    card_->setOnConfirm(std::move(onConfirm));
    card_->setOnClose(std::move(onClose));
    layout->addWidget(card_);
    fade_ = new QPropertyAnimation(window_, "windowOpacity", window_);
}

QtAttachedPanelWindow::~QtAttachedPanelWindow() { delete window_.data(); }

std::vector<AttachedPanelWindow::Screen> QtAttachedPanelWindow::screens() const {
    std::vector<Screen> result;
    for (QScreen* screen : QGuiApplication::screens()) {
        result.push_back(Screen{rectOf(screen->geometry()), rectOf(screen->availableGeometry())});
    }
    return result;
}

double QtAttachedPanelWindow::width() const { return sized_ && window_ ? window_->width() : 0; }

double QtAttachedPanelWindow::height() const { return sized_ && window_ ? window_->height() : 0; }

void QtAttachedPanelWindow::setCardWidth(double width, double height) {
    if (!window_) return;
    const int w = static_cast<int>(std::lround(width));
    const int h = static_cast<int>(std::lround(height));
    card_->setCardWidth(w);
    window_->setFixedSize(w, h);
    sized_ = true;
}

void QtAttachedPanelWindow::moveTo(double x, double y) {
    if (window_) window_->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

bool QtAttachedPanelWindow::isVisible() const { return window_ && window_->isVisible(); }

void QtAttachedPanelWindow::setFloating() {
    WindowSystem& windowSystem = x11WindowSystem();
    if (!windowSystem.isAvailable() || !window_) return;
    windowSystem.setFloating(window_->winId());
}

void QtAttachedPanelWindow::orderFront() {
    if (!window_) return;
    if (!window_->isVisible()) {
        setFloating();
        window_->show();
    }
    window_->raise();
}

void QtAttachedPanelWindow::orderOut() {
    if (!window_) return;
    fade_->stop();
    window_->hide();
}

void QtAttachedPanelWindow::setOpacity(double opacity) {
    if (!window_) return;
    fade_->stop();
    window_->setWindowOpacity(opacity);
}

void QtAttachedPanelWindow::fade(double toOpacity, Duration over) {
    if (!window_) return;
    fade_->stop();
    fade_->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(over).count()));
    fade_->setStartValue(window_->windowOpacity());
    fade_->setEndValue(toOpacity);
    fade_->start();
}

}  // namespace vandrel
