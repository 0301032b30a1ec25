#include "design/widgets/settings_group.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "design/design_color.h"
#include "design/symbols.h"
#include "design/tokens.h"
#include "design/type_scale.h"
#include "design/widgets/secondary_text.h"
#include "design/widgets/widget_texts.h"

namespace vandrel {

QFrame* settingsGroup(QWidget* parent, QVBoxLayout*& rows) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    rows = new QVBoxLayout(frame);
    rows->setContentsMargins(Spacing::cardHorizontal - 6, 10, Spacing::cardHorizontal - 6, 10);
    rows->setSpacing(8);
    return frame;
}

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = secondaryLabel(text, TypeSize::secondary, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setContentsMargins(Spacing::cardHorizontal - 6, 0, 0, 0);
    return label;
}

QLabel* nameLabel(const std::string& name, QWidget* parent, int width) {
    const QString full = QString::fromStdString(name);
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // The room grows with the desktop's font, as the text does.
    label->setText(label->fontMetrics().elidedText(full, Qt::ElideMiddle, typePixels(width)));
    label->setAccessibleName(full);
    if (label->text() != full) label->setToolTip(full);
    return label;
}

QHBoxLayout* labelledRow(QVBoxLayout* rows, QWidget* label) {
    auto* row = new QHBoxLayout;
    row->setSpacing(Spacing::inlineItems);
    row->addWidget(label, 1);
    rows->addLayout(row);
    return row;
}

void discardLater(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QIcon symbolIcon(std::string_view name, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::draw(painter, QRectF(0, 0, size, size), name, color, size);
    painter.end();
    return QIcon(pixmap);
}

QMessageBox* confirmationAlert(const QString& title, const QString& message, const QString& action, QWidget* window,
                               QPushButton*& confirm) {
    auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, window);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    confirm = alert->addButton(action, QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(widgetTexts::cancel(), QMessageBox::RejectRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    keepAlertWide(alert, title);
    return alert;
}

// The box sizes itself to its layout's least width on every show, which on a narrow screen wraps a
// message under a short title into a column of a few words: a strut in the layout holds it wider.
void keepAlertWide(QMessageBox* alert, const QString& title) {
    if (auto* grid = qobject_cast<QGridLayout*>(alert->layout())) {
        grid->addItem(new QSpacerItem(alertWidth(title), 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
}

// Window managers draw the title bold, between the window's icon and its buttons, and cut what
// does not fit; Qt's own allowance for them is narrower than openbox's frame.
int alertWidth(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int iconAndButtons = 6 * metrics.height();
    const int readableLines = 64 * QFontMetrics(QApplication::font()).averageCharWidth();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int limit = screen ? screen->availableGeometry().width() * 2 / 3 : 800;
    return std::min(std::max(metrics.horizontalAdvance(title) + iconAndButtons, readableLines), limit);
}

}  // namespace vandrel
