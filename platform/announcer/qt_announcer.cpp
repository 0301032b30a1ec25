#include "platform/announcer/qt_announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace vandrel {

namespace {

const QString announcerName = QStringLiteral("announcer");
// How long the host's window is active before a sentence is shown. A window that becomes active
// again after a panel closed sends the screen reader a flood of events (the panel's controls going),
// and Orca drops all but focus and window events until it has worked through them: on a busy
// machine that takes it more than a second.
constexpr int settleMilliseconds = 1500;

// The announcer's label reads as a notification, named by the sentence it holds.
QAccessibleInterface* announcerFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (!label || label->objectName() != announcerName) return nullptr;
    return new QAccessibleWidget(label, QAccessible::Notification);
}

// Tells each time the watched window receives an event of one type.
class WindowWatch final : public QObject {
public:
    WindowWatch(QEvent::Type type, std::function<void()> react, QObject* parent)
        : QObject(parent), type_(type), react_(std::move(react)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) react_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> react_;
};

}  // namespace

QtAnnouncer::QtAnnouncer(QWidget* host, When when)
    : when_(when), label_(new QLabel(host)), settle_(new QTimer(label_)) {
    static const bool installed = [] {
        QAccessible::installFactory(announcerFactory);
        return true;
    }();
    (void)installed;
    // The label goes with its window; this announcer may outlive it.
    QObject::connect(label_, &QObject::destroyed, [this] { label_ = nullptr; });
    label_->setObjectName(announcerName);
    label_->setTextFormat(Qt::PlainText);
    label_->setAccessibleName(QString());
    label_->setFixedSize(0, 0);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->hide();
    settle_->setSingleShot(true);
    // Beside another program's window the flood comes from that window: a hand-off refused moves its
    // focus back from the location field in the same moment as the news.
    settle_->setInterval(settleMilliseconds);
    QObject::connect(settle_, &QTimer::timeout, label_, [this] { showPending(); });
    // A label left shown is shown again with its window, and the bridge passes that showing on as
    // the first: the screen reader would say the sentence again for whatever the window shows next
    // (the bar beside the next dialog). It goes with the window.
    host->window()->installEventFilter(new WindowWatch(
        QEvent::Hide, [this] { windowHidden(); }, label_));
    if (when_ == When::windowShown) return;
    // The wait starts again each time the window becomes active with a sentence to say.
    host->window()->installEventFilter(new WindowWatch(
        QEvent::WindowActivate,
        [this] {
            if (!pending_.empty()) settle_->start();
        },
        label_));
}

void QtAnnouncer::windowHidden() {
    label_->hide();
    // Beside another program's window, what was not said yet belongs to what the window showed
    // beside: said later, it would be said of something else.
    if (when_ != When::windowShown) return;
    settle_->stop();
    pending_.clear();
}

// The label holds the timer and the window's watch, which call back here: they go with it. The
// window may be gone already.
QtAnnouncer::~QtAnnouncer() { delete label_; }

bool QtAnnouncer::maySpeak() const {
    if (!label_) return false;
    return when_ == When::windowActive ? label_->isActiveWindow() : label_->window()->isVisible();
}

void QtAnnouncer::announce(const std::string& text) {
    if (text.empty() || !label_) return;
    // A window that shows later has nothing to say of what happened while it was hidden.
    if (when_ == When::windowShown && !maySpeak()) return;
    // Beside a window that has the keyboard, news comes in bursts (a refusal, then the check it
    // started): said together, the first is not cut off by the next.
    pending_ = when_ == When::windowShown && !pending_.empty() ? pending_ + " " + text : text;
    if (maySpeak()) settle_->start();
}

void QtAnnouncer::showPending() {
    if (pending_.empty() || !maySpeak()) return;
    // Shown afresh for each sentence, the same one again included: the showing is what is spoken.
    label_->hide();
    label_->setText(QString::fromStdString(pending_));
    label_->setAccessibleName(label_->text());
    label_->show();
    pending_.clear();
}

std::function<void(const std::string&)> announceInActiveWindow() {
    struct Host {
        QPointer<QWidget> window;
        std::unique_ptr<QtAnnouncer> announcer;
    };
    auto host = std::make_shared<Host>();
    return [host](const std::string& text) {
        QWidget* window = QApplication::activeWindow();
        if (!window) return;
        if (host->window != window) {
            host->window = window;
            host->announcer = std::make_unique<QtAnnouncer>(window);
        }
        host->announcer->announce(text);
    };
}

}  // namespace vandrel
