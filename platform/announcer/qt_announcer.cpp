#include "platform/announcer/qt_announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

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

// Starts the wait again each time the watched window becomes active.
class ActivationWatch final : public QObject {
public:
    ActivationWatch(QTimer* settle, QObject* parent) : QObject(parent), settle_(settle) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && settle_->property("pending").toBool()) settle_->start();
        return false;
    }

private:
    QTimer* settle_;
};

}  // namespace

QtAnnouncer::QtAnnouncer(QWidget* host) : label_(new QLabel(host)), settle_(new QTimer(label_)) {
    static const bool installed = [] {
        QAccessible::installFactory(announcerFactory);
        return true;
    }();
    (void)installed;
    label_->setObjectName(announcerName);
    label_->setTextFormat(Qt::PlainText);
    label_->setAccessibleName(QString());
    label_->setFixedSize(0, 0);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->hide();
    settle_->setSingleShot(true);
    settle_->setInterval(settleMilliseconds);
    QObject::connect(settle_, &QTimer::timeout, label_, [this] { showPending(); });
    host->window()->installEventFilter(new ActivationWatch(settle_, label_));
}

void QtAnnouncer::announce(const std::string& text) {
    if (text.empty()) return;
    pending_ = text;
    settle_->setProperty("pending", true);
    if (label_->isActiveWindow()) settle_->start();
}

void QtAnnouncer::showPending() {
    if (pending_.empty() || !label_->isActiveWindow()) return;
    // Shown afresh for each sentence, the same one again included: the showing is what is spoken.
    label_->hide();
    label_->setText(QString::fromStdString(pending_));
    label_->setAccessibleName(label_->text());
    label_->show();
    pending_.clear();
    settle_->setProperty("pending", false);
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
