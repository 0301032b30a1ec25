/*
 * Gives the pages three unrelated helpers that keep no state between calls: a type test for text
 * widgets, a filter that turns dropped URLs into paths, and a failure alert that shows itself and
 * cleans up after itself.
 */
#include "app/main_window/views/page_support.h"

#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "design/widgets/widget_support.h"
#include "design/design_color.h"
#include "design/widgets/settings_group.h"
#include "app/main_window/views/main_window_view_texts.h"

namespace vandrel {

bool isTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr || qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

std::vector<std::filesystem::path> localFiles(const QList<QUrl>& urls) {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    }
    return files;
}

QMessageBox* openFailureAlert(QWidget* parent, const Failure& failure) {
    auto* alert = new QMessageBox(parent);
    // The returned pointer dies with the alert, so a caller must not use it after the close.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("failureAlert"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowTitle(qstr(failure.title));
    alert->setText(qstr(failure.title));
    alert->setInformativeText(qstr(failure.message));
    // setTextFormat() above covers the main text only. The informative text has a label of its
    // own, made by setInformativeText(), so this loop has to come after that call.
    for (QLabel* label : alert->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    alert->setStandardButtons(QMessageBox::Ok);
    alert->button(QMessageBox::Ok)->setText(mainWindowViewTexts::ok());
    keepAlertWide(alert, alert->windowTitle());
    alert->open();
    return alert;
}

}  // namespace vandrel
