#include "app/shell/views/app_windows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "app/shell/views/shell_view_texts.h"
#include "design/type_scale.h"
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
        taskbarPresencePort().apply(widget_);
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

// Content that scrolls when the window is smaller than it would like.
QScrollArea* scrolling(QWidget* content) {
    auto* area = new QScrollArea;
    area->setObjectName("windowScroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);  // no Tab stop of its own between the window and its controls
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

QRect availableGeometry(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Before the window manager frames a window its frame is unknown; a title bar of the style's
// height stands in for it until then.
QMargins assumedFrame(const QWidget* window) {
    return QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
}

// Sizes and places a window to fit its screen before it shows, and again once the window manager
// has framed it, when the real frame would leave part of it off screen. Later moves are the user's.
class ScreenFitter final : public QObject {
public:
    ScreenFitter(QWidget* window, QSize wanted, QSize minimum, bool fixed)
        : QObject(window), window_(window), wanted_(wanted), minimum_(minimum), fixed_(fixed) {
        window->installEventFilter(this);
    }

    // The size the window would have where the screen allows it.
    void want(QSize size) { wanted_ = size; }

    void fit(std::optional<QPoint> kept, const QMargins& frame) {
        const QRect available = availableGeometry(window_);
        if (available.isEmpty()) return;
        const ScreenFit fit = fitOnScreen(available, wanted_, minimum_, frame, kept);
        if (fixed_) {
            window_->setFixedSize(fit.size);
        } else {
            window_->setMinimumSize(fit.minimum);
            window_->resize(fit.size);
        }
        window_->move(fit.framePosition);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) shown_.start();
        const bool framing = event->type() == QEvent::Move || event->type() == QEvent::Resize;
        if (watched == window_ && framing && shown_.isValid() && shown_.elapsed() < framingTime && !refitting_) {
            const QMargins frame(window_->geometry().left() - window_->frameGeometry().left(),
                                 window_->geometry().top() - window_->frameGeometry().top(),
                                 window_->frameGeometry().right() - window_->geometry().right(),
                                 window_->frameGeometry().bottom() - window_->geometry().bottom());
            if (!availableGeometry(window_).contains(window_->frameGeometry())) {
                refitting_ = true;
                fit(window_->frameGeometry().topLeft(), frame);
                refitting_ = false;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr qint64 framingTime = 2000;  // milliseconds after showing
    QWidget* window_;
    QSize wanted_;
    QSize minimum_;
    bool fixed_;
    bool refitting_ = false;
    QElapsedTimer shown_;
};

constexpr const char* onboardingName = "onboarding";
constexpr const char* mainName = "main";

// One of our windows as assistive tools meet it: the application's frame, named by its title.
// Minimised, it is off the screen, and so not showing (the toolkit reads a minimised window as
// showing, named by its empty icon text): a window closed to the taskbar is no place for a
// screen reader to land.
class AppWindowAccessible final : public QAccessibleWidget {
public:
    explicit AppWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->isMinimized()) return widget()->windowTitle();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (widget()->isMinimized()) state.invisible = true;
        return state;
    }
};

// The welcome window is a plain widget made a window; it is met as the main window is.
QAccessibleInterface* appWindowFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow()) return nullptr;
    const bool ours = qobject_cast<QMainWindow*>(widget) ? widget->objectName() == QLatin1String(mainName)
                                                         : widget->objectName() == QLatin1String(onboardingName);
    return ours ? new AppWindowAccessible(widget) : nullptr;
}

// Tells assistive tools that the window left the screen as it is minimised, and came back as it
// is restored.
class MinimisedReport final : public QObject {
public:
    explicit MinimisedReport(QWidget* window) : QObject(window) {
        static const bool accessible = [] {
            QAccessible::installFactory(appWindowFactory);
            return true;
        }();
        (void)accessible;
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            auto* window = static_cast<QWidget*>(watched);
            const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowMinimized);
            if (window->isMinimized() != was && window->isVisible()) {
                QAccessibleEvent change(window,
                                        window->isMinimized() ? QAccessible::ObjectHide : QAccessible::ObjectShow);
                QAccessible::updateAccessibility(&change);
            }
        }
        return QObject::eventFilter(watched, event);
    }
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

// Ctrl+W closes a window as its title bar's button does: where that minimises it, so does Ctrl+W.
void closeAsTheTitleBarDoes(QWidget* window, const std::function<bool()>& minimisesOnClose) {
    if (minimisesOnClose && minimisesOnClose()) {
        window->showMinimized();
    } else {
        window->close();
    }
}

void buildMenus(QMainWindow* window, const MainWindowCommands& commands, QWidget* sidebar,
                std::function<bool()> minimisesOnClose) {
    QMenuBar* bar = window->menuBar();
    QMenu* file = bar->addMenu(shellViewTexts::fileMenu());
    addCommand(file, shellViewTexts::addFiles(), QKeySequence("Ctrl+O"), commands.addFiles);
    file->addSeparator();
    addCommand(file, shellViewTexts::settings(), QKeySequence("Ctrl+,"), commands.settings);
    file->addSeparator();
    QPointer<QMainWindow> closing(window);
    addCommand(file, shellViewTexts::closeWindow(), QKeySequence(Qt::CTRL | Qt::Key_W),
               [closing, minimises = std::move(minimisesOnClose)] {
                   if (closing) closeAsTheTitleBarDoes(closing, minimises);
               });
    file->addSeparator();
    addCommand(file, shellViewTexts::quitVandrel(), QKeySequence("Ctrl+Q"), commands.quit);

    QMenu* view = bar->addMenu(shellViewTexts::viewMenu());
    QPointer<QWidget> side(sidebar);
    addCommand(view, shellViewTexts::toggleSidebar(), QKeySequence("Ctrl+Alt+S"), [side] {
        if (side) side->setVisible(!side->isVisible());
    });

    QMenu* tools = bar->addMenu(shellViewTexts::toolsMenu());
    for (Tool tool : allTools) {
        addCommand(tools, QString::fromUtf8(title(tool).data(), static_cast<int>(title(tool).size())),
                   QKeySequence("Ctrl+" + QString::fromLatin1(shortcutKey(tool).data(), 1)),
                   [open = commands.openTool, tool] {
                       if (open) open(tool);
                   });
    }
}

}  // namespace

ScreenFit fitOnScreen(const QRect& available, const QSize& wanted, const QSize& minimum, const QMargins& frame,
                      std::optional<QPoint> kept) {
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = wanted.boundedTo(room);
    const QSize framed = size.grownBy(frame);
    const QPoint centred = available.topLeft() +
                           QPoint((available.width() - framed.width()) / 2, (available.height() - framed.height()) / 2);
    const QPoint wish = kept.value_or(centred);
    // A frame wider than the screen starts at its left edge, one taller at its top.
    const int right = std::max(available.left(), available.left() + available.width() - framed.width());
    const int bottom = std::max(available.top(), available.top() + available.height() - framed.height());
    const QPoint position(std::clamp(wish.x(), available.left(), right), std::clamp(wish.y(), available.top(), bottom));
    return ScreenFit{size, minimum.boundedTo(room), position};
}

void keepOnScreen(QWidget* window, QSize wanted) {
    auto* fitter = new ScreenFitter(window, wanted, window->minimumSizeHint(), false);
    fitter->fit(std::nullopt, assumedFrame(window));
}

QtWindowFactory::QtWindowFactory(SettingsStore& settings, MainWindowCommands commands)
    : settings_(settings), commands_(std::move(commands)) {}

std::unique_ptr<AppWindow> QtWindowFactory::make(WindowKind kind, std::function<void()> onClosing) {
    if (kind == WindowKind::onboarding) {
        auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
        window->setObjectName(onboardingName);
        new MinimisedReport(window);
        window->setWindowTitle(shellViewTexts::welcomeToVandrel());
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scrolling(onboardingContent ? onboardingContent() : emptyPage()));
        // 560 by 480 at the standard font; a larger desktop font grows the window with its type,
        // so that its pages still fit without scrolling.
        const QSize welcome(grownWithType(560), grownWithType(480));
        auto* fitter = new ScreenFitter(window, welcome, welcome, true);
        fitter->fit(std::nullopt, assumedFrame(window));
        new CloseWatcher(window, std::move(onClosing), {}, minimisesOnClose);
        // The welcome window has no menu bar; Ctrl+W closes it and Ctrl+Q quits as they do in the main
        // window. Without a tray Ctrl+Q is its only way to quit: its close only minimises it.
        auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), window);
        QObject::connect(close, &QShortcut::activated, window,
                         [window, minimises = minimisesOnClose] { closeAsTheTitleBarDoes(window, minimises); });
        auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
        QObject::connect(quit, &QShortcut::activated, window, [request = commands_.quit] {
            if (request) request();
        });
        return std::make_unique<QtAppWindow>(window);
    }

    auto* window = new QMainWindow;
    window->setObjectName(mainName);
    new MinimisedReport(window);
    window->setWindowTitle(shellViewTexts::vandrel());
    QWidget* content = mainContent ? mainContent() : emptyPage();
    window->setCentralWidget(scrolling(content));
    buildMenus(window, commands_, content->findChild<QWidget*>("sidebar"), minimisesOnClose);
    const QSize wanted(960, 620 + window->menuBar()->sizeHint().height());
    auto* fitter = new ScreenFitter(window, wanted, QSize(960, 620), false);
    fitter->fit(std::nullopt, assumedFrame(window));
    // A kept place wins over the centred one, as far as it fits this screen.
    if (std::optional<SettingsData> saved = settings_.data("main")) {
        if (window->restoreGeometry(QByteArray::fromStdString(saved->bytes))) {
            fitter->want(window->size());
            fitter->fit(window->pos(), assumedFrame(window));
        }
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

void QtTaskbarPresencePort::set(TaskbarPresence presence) {
    presence_ = presence;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Floating windows (the attached bar) and menus stay out of the taskbar whatever the presence asks.
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog)) apply(window);
    }
}

void QtTaskbarPresencePort::apply(QWidget* window) const {
    WindowSystem& windowSystem = x11WindowSystem();
    if (!windowSystem.isAvailable() || !window) return;
    windowSystem.setSkipsTaskbar(window->winId(), presence_ == TaskbarPresence::trayOnly, window->isVisible());
}

QtTaskbarPresencePort& taskbarPresencePort() {
    static QtTaskbarPresencePort port;
    return port;
}

bool isApplicationActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

}  // namespace vandrel
