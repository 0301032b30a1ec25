#include "app/shell/views/attached_bar_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

#include "app/shell/views/shell_view_texts.h"
#include "bar/views/bar_actions_view.h"
#include "bar/model/bar_announcements.h"
#include "bar/views/bar_view.h"
#include "design/widgets/widget_support.h"
#include "platform/announcer/qt_announcer.h"
#include "platform/log/log.h"
#include "platform/window_system/qt_x11_window_system.h"

namespace vandrel {

namespace {

const log::Logger& barLog() {
    static const log::Logger logger("bar");
    return logger;
}

Rect rectOf(const QRect& r) { return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

// Calls `react` whenever the watched object receives an event of `type`, before it handles it.
class EventFilter : public QObject {
public:
    EventFilter(QObject* parent, QEvent::Type type, std::function<void()> react)
        : QObject(parent), type_(type), react_(std::move(react)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == type_) react_();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<void()> react_;
};

}  // namespace

bool hasCompositor() { return x11WindowSystem().hasCompositor(); }

QtAttachedPanelWindow::QtAttachedPanelWindow(BarViewModel& bar, std::function<void()> onConfirm,
                                             std::function<void()> onClose, std::function<void()> onLeave,
                                             WindowSystem* windowSystem)
    : bar_(bar), windowSystem_(windowSystem ? *windowSystem : x11WindowSystem()) {
    window_ = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_->setObjectName("attachedBar");
    window_->setWindowTitle(shellViewTexts::vandrel());
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), window_);
    leave->setContext(Qt::WindowShortcut);
    QObject::connect(leave, &QShortcut::activated, window_, std::move(onLeave));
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
    // The keyboard stays in the dialog: the bar's news is said while it shows.
    announcer_ = std::make_unique<QtAnnouncer>(window_, QtAnnouncer::When::windowShown);
    describe();
    describing_.emplace(bar_, window_.data(), [this] { describe(); });
    // A screen reader reads the window's name and description as it becomes active, however it does.
    window_->installEventFilter(new EventFilter(window_, QEvent::WindowActivate, [this] { describe(); }));
    // The card asks its window for a layout whenever its rows may wrap anew; the window's size is
    // fixed, so it follows the card's height itself.
    window_->installEventFilter(new EventFilter(window_, QEvent::LayoutRequest, [this] {
        if (fitHeight() && onHeightChanged_) onHeightChanged_();
    }));
}

void QtAttachedPanelWindow::describe() {
    if (!window_) return;
    // Without the key the bar is reached by a click only: the description promises no key then.
    const QString keys = keyRefused_ ? QString() : shellViewTexts::attachedBarKeys().arg(QLatin1String(keyboardKey));
    // What the card says in place of its faces (a selection being read, more files than a dialog is
    // handed) is read too: a screen reader too busy with the dialog to say it as it came, says it
    // here once the keyboard enters the bar.
    const std::optional<BarNotice> notice = bar_.cardNotice();
    const std::string said = notice ? BarAnnouncements::spoken(*notice) : bar_.verdictLine().value_or(std::string());
    const QString shown = QString::fromStdString(said);
    const bool stopped = BarAnnouncements::endsInAStop(said);
    window_->setAccessibleDescription(
        shown.isEmpty() || keys.isEmpty()
            ? shown + keys
            : (stopped ? shellViewTexts::attachedBarReadingAfterStop() : shellViewTexts::attachedBarReading())
                  .arg(shown, keys));
}

QtAttachedPanelWindow::~QtAttachedPanelWindow() { delete window_.data(); }

void QtAttachedPanelWindow::announce(const std::string& text) { announcer_->announce(text); }

std::vector<AttachedPanelWindow::Screen> QtAttachedPanelWindow::screens() const {
    std::vector<Screen> result;
    for (QScreen* screen : QGuiApplication::screens()) {
        result.push_back(Screen{rectOf(screen->geometry()), rectOf(screen->availableGeometry())});
    }
    return result;
}

double QtAttachedPanelWindow::leastWidth() const { return AttachedBarCard::leastWidthAtDesktopFont(); }

double QtAttachedPanelWindow::width() const { return sized_ && window_ ? window_->width() : 0; }

double QtAttachedPanelWindow::height() const { return sized_ && window_ ? window_->height() : 0; }

void QtAttachedPanelWindow::setCardWidth(double width) {
    if (!window_) return;
    const int w = static_cast<int>(std::lround(width));
    card_->setCardWidth(w);
    window_->setFixedWidth(w);
    sized_ = true;
    fitHeight();
}

bool QtAttachedPanelWindow::fitHeight() {
    if (!sized_ || !window_) return false;
    const int needed = card_->sizeHint().height();
    if (needed == window_->height() && window_->minimumHeight() == needed) return false;
    window_->setFixedHeight(needed);
    return true;
}

void QtAttachedPanelWindow::setOnHeightChanged(std::function<void()> changed) { onHeightChanged_ = std::move(changed); }

void QtAttachedPanelWindow::moveTo(double x, double y) {
    if (window_) window_->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

bool QtAttachedPanelWindow::isVisible() const { return window_ && window_->isVisible(); }

void QtAttachedPanelWindow::setFloating() {
    if (!windowSystem_.isAvailable() || !window_) return;
    windowSystem_.setFloating(window_->winId());
}

void QtAttachedPanelWindow::showAbove() {
    if (!window_) return;
    if (!window_->isVisible()) {
        setFloating();
        window_->show();
    }
    window_->raise();
    if (!keyGrab_) takeKey();
}

void QtAttachedPanelWindow::takeKey() {
    keyGrab_ = windowSystem_.grabKey(keyboardKey, [this](std::uint32_t timestamp) { takeKeyboard(timestamp); });
    const bool refused = !keyGrab_;
    if (refused == keyRefused_) return;
    keyRefused_ = refused;
    if (refused) {
        barLog().error(std::string("could not take the key ") + keyboardKey +
                       " for the attached bar: another program holds it; the bar is reached by a click only");
    }
    describe();
}

void QtAttachedPanelWindow::hide() {
    keyGrab_.reset();
    if (!window_) return;
    fade_->stop();
    window_->hide();
}

bool QtAttachedPanelWindow::hasKeyboard() const { return window_ && window_->isActiveWindow(); }

void QtAttachedPanelWindow::takeKeyboard(std::uint32_t timestamp) {
    if (!window_ || !window_->isVisible() || hasKeyboard()) return;
    describe();
    // Where the focus lands when the window becomes active: the first control in reading order that
    // acts, never Close Vandrel, where a key meant for the bar would hide it. The file card before it
    // is read by the window's description, verdict first. While nothing else acts (the bar checks
    // its file), the card holds the keyboard until Apply & Use is offered.
    BarActionsView* row = card_->bar()->actions();
    QWidget* first = nullptr;
    for (QWidget* next = window_->nextInFocusChain(); next && next != window_ && !first;
         next = next->nextInFocusChain()) {
        if (qobject_cast<QAbstractButton*>(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
            next->isVisibleTo(window_) && !row->closesTheBar(next)) {
            first = next;
        }
    }
    if (first) {
        first->setFocus(Qt::TabFocusReason);
    } else {
        row->holdKeyboardUntilOffered();
    }
    windowSystem_.activate(window_->winId(),
                           ActivationRequest{.source = ActivationRequest::Source::pager, .timestamp = timestamp});
}

void QtAttachedPanelWindow::setOpacity(double opacity) {
    if (!window_) return;
    fade_->stop();
    window_->setWindowOpacity(opacity);
}

void QtAttachedPanelWindow::fade(double toOpacity, Duration over) {
    if (!window_) return;
    // F12 reaches the bar only while it truly shows: faded out it leaves the key to the programs.
    if (toOpacity <= 0) {
        keyGrab_.reset();
    } else if (!keyGrab_ && window_->isVisible()) {
        showAbove();
    }
    fade_->stop();
    fade_->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(over).count()));
    fade_->setStartValue(window_->windowOpacity());
    fade_->setEndValue(toOpacity);
    fade_->start();
}

}  // namespace vandrel
