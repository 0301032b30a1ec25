#include "app/shell/views/app_windows.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/window_system/qt_x11_window_system.h"

namespace vandrel {

namespace {

// Reports the start of a close and keeps the main window's geometry.
class CloseWatcher final : public QObject {
public:
    CloseWatcher(QWidget* window, std::function<void()> onClosing, std::function<void()> beforeClose,
                 std::function<bool()> minimisesOnClose)
        : QObject(window),
          window_(window),
          onClosing_(std::move(onClosing)),
          beforeClose_(std::move(beforeClose)),
          minimisesOnClose_(std::move(minimisesOnClose)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The user's close (the title bar, Alt+F4) comes from the window system; our own closes do not.
        if (event->type() == QEvent::Close && event->spontaneous() && minimisesOnClose_ && minimisesOnClose_()) {
            event->ignore();
            if (window_) window_->showMinimized();
            return true;
        }
        if (event->type() == QEvent::Close && event->isAccepted()) {
            if (beforeClose_) beforeClose_();
            if (onClosing_) onClosing_();  // the window is deleted later, never inside its own event
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    std::function<void()> onClosing_;
    std::function<void()> beforeClose_;
    std::function<bool()> minimisesOnClose_;
};

void activateThroughWindowManager(QWidget* window) {
    WindowSystem& windowSystem = x11WindowSystem();
    if (!windowSystem.isAvailable() || !window) return;
    windowSystem.activate(window->winId(), ActivationRequest{.source = ActivationRequest::Source::pager});
}

// Activates a window once the window manager has mapped it: before, it ignores the request.
class ActivateOnExpose final : public QObject {
public:
    explicit ActivateOnExpose(QWidget* window) : QObject(window), window_(window) {
        if (QWindow* handle = window->windowHandle()) handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_ && window_->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            activateThroughWindowManager(window_);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
};

void activateOnceMapped(QWidget* window) {
    window->winId();  // makes the native window, so that its exposure can be watched
    new ActivateOnExpose(window);
}

class QtAppWindow final : public AppWindow {
public:
    explicit QtAppWindow(QWidget* widget) : widget_(widget) {}
    ~QtAppWindow() override {
        if (widget_) widget_->deleteLater();
    }
    void present() override {
        if (!widget_) return;
        activationPort().apply(widget_);
        const bool wasMapped = widget_->isVisible();
        if (widget_->isMinimized()) widget_->showNormal();
        widget_->show();
        widget_->raise();
        widget_->activateWindow();
        // A window manager that prevents focus stealing refuses Qt's own request when the
        // wish came from elsewhere (a later start, the tray): the window asks it as the user would.
        if (wasMapped) {
            activateThroughWindowManager(widget_);
        } else {
            activateOnceMapped(widget_);
        }
    }
    void close() override {
        if (widget_) widget_->close();
    }

private:
    QPointer<QWidget> widget_;
};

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

}  // namespace

QtWindowFactory::QtWindowFactory(SettingsStore& settings, MainWindowCommands commands)
    : settings_(settings), commands_(std::move(commands)) {}

std::unique_ptr<AppWindow> QtWindowFactory::make(WindowKind kind, std::function<void()> onClosing) {
    if (kind == WindowKind::onboarding) {
        auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
        window->setObjectName("onboarding");
        window->setWindowTitle("Welcome to Vandrel");
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(onboardingContent ? onboardingContent() : emptyPage());
        window->setFixedSize(560, 480);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            window->move(screen->availableGeometry().center() - window->rect().center());
        }
        new CloseWatcher(window, std::move(onClosing), {}, minimisesOnClose);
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
    new CloseWatcher(
        window, std::move(onClosing),
        [settings, guarded] {
            if (guarded) settings->set("main", SettingsData{guarded->saveGeometry().toStdString()});
        },
        minimisesOnClose);
    return std::make_unique<QtAppWindow>(window);
}

void QtActivationPort::set(ActivationPolicy policy) {
    policy_ = policy;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Floating windows (the attached bar) and menus stay out of the taskbar whatever the policy.
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog)) apply(window);
    }
}

void QtActivationPort::apply(QWidget* window) const {
    WindowSystem& windowSystem = x11WindowSystem();
    if (!windowSystem.isAvailable() || !window) return;
    windowSystem.setSkipsTaskbar(window->winId(), policy_ == ActivationPolicy::accessory, window->isVisible());
}

QtActivationPort& activationPort() {
    static QtActivationPort port;
    return port;
}

}  // namespace vandrel
