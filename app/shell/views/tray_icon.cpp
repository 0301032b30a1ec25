/*
 * Draws the tray icon, keeps its menu and visibility in step with the model, and asks the question
 * before quitting. The binding's callback runs rebuild and then updateVisibility, and the
 * constructor runs it once by hand for the first state. The QSystemTrayIcon is made when it is
 * first wanted and a host is there; after that it is hidden and shown, not made anew. Clicks on
 * menu items go back to the model through perform.
 */
#include "app/shell/views/tray_icon.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "app/shell/views/shell_view_texts.h"

namespace vandrel {

QIcon TrayIcon::icon(bool needsAttention) {
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing is laid out on a 16 by 16 grid and scaled to the side: at 32 a unit is 2
        // pixels, so the page starts at (5, 3) and is 22 by 26.
        const qreal unit = side / 16.0;
        // A page with an upward arrow: a file on its way up.
        QPainterPath page;
        page.addRoundedRect(QRectF(2.5 * unit, 1.5 * unit, 11 * unit, 13 * unit), 2 * unit, 2 * unit);
        painter.setPen(QPen(QColor(0x3b, 0x82, 0xf6), 1.4 * unit));
        painter.setBrush(QColor(0xe8, 0xf0, 0xfe));
        painter.drawPath(page);
        QPen arrow(QColor(0x1d, 0x4e, 0xd8), 1.6 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(arrow);
        // The shaft, from the bottom to the tip, as y grows downwards; the next two lines are the
        // head and end at the same tip.
        painter.drawLine(QPointF(8 * unit, 11.5 * unit), QPointF(8 * unit, 4.5 * unit));
        painter.drawLine(QPointF(5.2 * unit, 7.2 * unit), QPointF(8 * unit, 4.5 * unit));
        painter.drawLine(QPointF(10.8 * unit, 7.2 * unit), QPointF(8 * unit, 4.5 * unit));
        if (needsAttention) {
            painter.setPen(QPen(Qt::white, unit));
            painter.setBrush(QColor(0xf5, 0x9e, 0x0b));
            // Drawn last, over the page's lower right corner. The circle ends at 15.5 and half the
            // white outline adds 0.5, so it just fits the grid of 16.
            painter.drawEllipse(QRectF(9.5 * unit, 9.5 * unit, 6 * unit, 6 * unit));
        }
        // Painting must be over before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TrayIcon::TrayIcon(TrayMenuViewModel& model, Preferences& preferences)
    : model_(model), preferences_(preferences), menu_(std::make_unique<QMenu>()), binding_(model, this, [this] {
          rebuild();
          updateVisibility();
      }) {
    // Fills the menu and shows the icon for the state the model is in now. The binding is the last
    // member, so what its callback uses is built before it and destroyed after it.
    binding_.refreshNow();
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::hostAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// Qt's isVisible tells what was asked for, even with no tray to show it, so the host is asked for
// too.
bool TrayIcon::isShowing() const { return tray_ && tray_->isVisible() && hostAvailable(); }

void TrayIcon::updateVisibility() {
    const bool wanted = preferences_.showsTrayIcon() && hostAvailable();
    if (wanted && !tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        // Qt doesn't take ownership of the menu. menu_ is declared before tray_, so it outlives
        // the icon that points to it.
        tray_->setContextMenu(menu_.get());
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
    }
    if (tray_) {
        const bool attention = model_.needsAttention();
        // Icon and tip are set before the icon is made visible, so it doesn't appear blank or with
        // an old state.
        tray_->setIcon(icon(attention));
        tray_->setToolTip(toolTip());
        tray_->setVisible(wanted);
    }
}

QString TrayIcon::toolTip() const {
    QString tip = model_.needsAttention() ? shellViewTexts::needsAttention() : shellViewTexts::vandrel();
    if (const std::optional<std::string> paused = model_.pauseLine()) tip += '\n' + QString::fromStdString(*paused);
    return tip;
}

void TrayIcon::activated(int reason) {
    // Right clicks open the context menu by themselves; a left click (Trigger) does nothing on its own.
    if (reason != QSystemTrayIcon::Trigger || menu_->isVisible()) return;
    const QRect icon = tray_ ? tray_->geometry() : QRect();
    // Some trays don't tell where the icon is; the menu then opens at the pointer.
    menu_->popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
}

void TrayIcon::rebuild() {
    // Also deletes the old actions, which the menu owns, and their connections with them.
    menu_->clear();
    for (const TrayMenuViewModel::Item& item : model_.items()) {
        if (item.isSeparator()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromStdString(item.title));
        // An item with no action is a line to read, so it stays greyed out even if the model calls
        // it enabled.
        action->setEnabled(item.isEnabled && item.action != TrayMenuViewModel::Action::none);
        // Qt shows a tip as rich text when it looks like it, so marks such as < are escaped.
        if (!item.toolTip.empty()) action->setToolTip(QString::fromStdString(item.toolTip).toHtmlEscaped());
        action->setData(static_cast<int>(item.action));
        const TrayMenuViewModel::Action what = item.action;
        TrayMenuViewModel* model = &model_;
        // Captures the action by value, because the item belongs to the loop and is gone when the
        // click comes.
        connect(action, &QAction::triggered, this, [model, what] { model->perform(what); });
    }
    // Menus don't show their actions' tips unless told to.
    menu_->setToolTipsVisible(true);
}

int askQuitWithoutSaving() {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(shellViewTexts::quitWithoutSaving());
    box.setInformativeText(shellViewTexts::originalsUnaffected());
    QPushButton* quit = box.addButton(shellViewTexts::quit(), QMessageBox::AcceptRole);
    box.addButton(shellViewTexts::cancel(), QMessageBox::RejectRole);
    box.setDefaultButton(quit);
    box.exec();
    // Looks at the button, not at what exec returned, which is no use with buttons of our own.
    // Escape and closing the box count as Cancel and give 1.
    return box.clickedButton() == quit ? 0 : 1;
}

bool confirmQuit(bool hasUnsavedResult, const std::function<int()>& ask) {
    if (!hasUnsavedResult) return true;
    // An empty `ask` means the real box. 0 means quit, so an `ask` that returns 1 keeps the
    // program running.
    return (ask ? ask() : askQuitWithoutSaving()) == 0;
}

}  // namespace vandrel
