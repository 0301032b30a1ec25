#include "platform/announcer/qt_announcer.h"

#include <QAccessible>
#include <QLabel>
#include <QString>

namespace vandrel {

QtAnnouncer::QtAnnouncer(QWidget* host) : label_(new QLabel(host)) {
    label_->setObjectName(QStringLiteral("announcer"));
    label_->setTextFormat(Qt::PlainText);
    label_->setAccessibleName(QString());
    label_->setFixedSize(0, 0);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->show();
}

void QtAnnouncer::announce(const std::string& text) {
    if (text.empty()) return;
    label_->setText(QString::fromStdString(text));
    label_->setAccessibleName(label_->text());
    QAccessibleEvent event(label_, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

}  // namespace vandrel
