#include "app/shell/views/app_windows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>

// After Qt: Xlib's macros would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vandrel {

namespace {

// Reports the start of a close and keeps the main window's geometry.
class CloseWatcher final : public QObject {
public:
    CloseWatcher(QWidget* window, std::function<void()> onClosing, std::function<void()> beforeClose)
        : QObject(window), onClosing_(std::move(onClosing)), beforeClose_(std::move(beforeClose)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && event->isAccepted()) {
            if (beforeClose_) beforeClose_();
            if (onClosing_) onClosing_();  // the window is deleted later, never inside its own event
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClosing_;
    std::function<void()> beforeClose_;
};

class QtAppWindow final : public AppWindow {
public:
    explicit QtAppWindow(QWidget* widget) : widget_(widget) {}
    ~QtAppWindow() override {
        if (widget_) widget_->deleteLater();
    }
    void present() override {
        if (!widget_) return;
        activationPort().apply(widget_);
        widget_->show();
        widget_->raise();
        widget_->activateWindow();
    }
    void close() override {
        if (widget_) widget_->close();
    }

private:
    QPointer<QWidget> widget_;
};

constexpr const char* onboardingName = "onboarding";

// The welcome window is a plain widget made a window; assistive tools should meet it as the
// application's frame, as they meet the main window, not as an anonymous filler.
QAccessibleInterface* onboardingWindowFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->isWindow() && widget->objectName() == QLatin1String(onboardingName) &&
        !qobject_cast<QMainWindow*>(widget))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

QWidget* emptyPage() {
    auto* page = new QWidget;
    page->setObjectName("emptyPage");
    return page;
}

QAction* addCommand(QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> action) {
    QAction* item = menu->addAction(title);
    item->setShortcut(keys);
    QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] {
        if (action) action();
    });
    return item;
}

void buildMenus(QMainWindow* window, const MainWindowCommands& commands, QWidget* sidebar) {
    QMenuBar* bar = window->menuBar();
    QMenu* file = bar->addMenu("File");
    addCommand(file, "Add Files…", QKeySequence("Ctrl+O"), commands.addFiles);
    file->addSeparator();
    addCommand(file, "Settings…", QKeySequence("Ctrl+,"), commands.settings);
    file->addSeparator();
    addCommand(file, "Quit Vandrel", QKeySequence("Ctrl+Q"), commands.quit);

    QMenu* view = bar->addMenu("View");
    QPointer<QWidget> side(sidebar);
    addCommand(view, "Toggle Sidebar", QKeySequence("Ctrl+Alt+S"), [side] {
        if (side) side->setVisible(!side->isVisible());
    });

    QMenu* tools = bar->addMenu("Tools");
    for (Tool tool : allTools) {
        addCommand(tools, QString::fromUtf8(title(tool).data(), static_cast<int>(title(tool).size())),
                   QKeySequence("Ctrl+" + QString::fromLatin1(shortcutKey(tool).data(), 1)),
                   [open = commands.openTool, tool] {
                       if (open) open(tool);
                   });
    }
}

Display* x11Display() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace

QtWindowFactory::QtWindowFactory(SettingsStore& settings, MainWindowCommands commands)
    : settings_(settings), commands_(std::move(commands)) {}

std::unique_ptr<AppWindow> QtWindowFactory::make(WindowKind kind, std::function<void()> onClosing) {
    if (kind == WindowKind::onboarding) {
        static const bool accessible = [] {
            QAccessible::installFactory(onboardingWindowFactory);
            return true;
        }();
        (void)accessible;
        auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
        window->setObjectName(onboardingName);
        window->setWindowTitle("Welcome to Vandrel");
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(onboardingContent ? onboardingContent() : emptyPage());
        window->setFixedSize(560, 480);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            window->move(screen->availableGeometry().center() - window->rect().center());
        }
        new CloseWatcher(window, std::move(onClosing), {});
        return std::make_unique<QtAppWindow>(window);
    }

    auto* window = new QMainWindow;
    window->setObjectName("main");
    window->setWindowTitle("Vandrel");
    QWidget* content = mainContent ? mainContent() : emptyPage();
    window->setCentralWidget(content);
    buildMenus(window, commands_, content->findChild<QWidget*>("sidebar"));
    window->resize(960, 620 + window->menuBar()->sizeHint().height());
    window->setMinimumSize(960, 620);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
    // A kept place wins over the centred one.
    if (std::optional<SettingsData> saved = settings_.data("main")) {
        window->restoreGeometry(QByteArray::fromStdString(saved->bytes));
    }
    SettingsStore* settings = &settings_;
    QPointer<QMainWindow> guarded(window);
    new CloseWatcher(window, std::move(onClosing), [settings, guarded] {
        if (guarded) settings->set("main", SettingsData{guarded->saveGeometry().toStdString()});
    });
    return std::make_unique<QtAppWindow>(window);
}

void QtActivationPort::set(ActivationPolicy policy) {
    policy_ = policy;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isWindow() && window->isVisible() && !window->inherits("QMenu")) apply(window);
    }
}

void QtActivationPort::apply(QWidget* window) const {
    Display* display = x11Display();
    if (!display || !window) return;
    const Window id = static_cast<Window>(window->winId());
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const Atom skipPager = XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False);
    const bool skip = policy_ == ActivationPolicy::accessory;
    if (!window->isVisible()) {
        // Before mapping, the window manager reads the property itself.
        if (skip) {
            Atom atoms[] = {skipTaskbar, skipPager};
            XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms),
                            2);
        } else {
            XDeleteProperty(display, id, state);
        }
    } else {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = skip ? 1 : 0;  // add or remove
        event.xclient.data.l[1] = static_cast<long>(skipTaskbar);
        event.xclient.data.l[2] = static_cast<long>(skipPager);
        event.xclient.data.l[3] = 1;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    XFlush(display);
}

QtActivationPort& activationPort() {
    static QtActivationPort port;
    return port;
}

}  // namespace vandrel
