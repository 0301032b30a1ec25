#include "app/shell/views/attached_bar_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cmath>

#include "bar/views/bar_view.h"

// After Qt: Xlib's macros (None, Bool, Status...) would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vandrel {

namespace {

Display* x11Display() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

Rect rectOf(const QRect& r) { return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

}  // namespace

bool hasCompositor() {
    Display* display = x11Display();
    if (!display) return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None;
}

QtAttachedPanelWindow::QtAttachedPanelWindow(BarViewModel& bar, std::function<void()> onConfirm,
                                             std::function<void()> onClose) {
    window_ = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_->setObjectName("attachedBar");
    window_->setWindowTitle("Vandrel");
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

void QtAttachedPanelWindow::setX11States() {
    Display* display = x11Display();
    if (!display || !window_) return;
    const Window id = static_cast<Window>(window_->winId());
    // Read by the window manager when the window maps; Qt adds its own states to these.
    Atom states[] = {XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                     XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                     XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                     XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states), 4);
    long allDesktops = 0xFFFFFFFF;
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&allDesktops), 1);
    XFlush(display);
}

void QtAttachedPanelWindow::orderFront() {
    if (!window_) return;
    if (!window_->isVisible()) {
        setX11States();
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
