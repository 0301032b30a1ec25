#include "design/widgets/widget_support.h"

#include <cstdint>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QTextDocument>

#include "design/type_scale.h"
#include "design/widgets/key_holds.h"
#include "platform/window_system/key_presses.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vandrel {

QWidget* firstTabStop(QWidget* root) {
    for (QWidget* widget = root->nextInFocusChain(); widget && widget != root; widget = widget->nextInFocusChain()) {
        if (root->isAncestorOf(widget) && widget->isVisibleTo(root) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    }
    return nullptr;
}

void moveFocusPast(QWidget* leaving) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || (focused != leaving && !leaving->isAncestorOf(focused))) return;
    const QWidget* window = leaving->window();
    for (QWidget* next = focused->nextInFocusChain(); next && next != focused; next = next->nextInFocusChain()) {
        if (next == leaving || leaving->isAncestorOf(next) || !window->isAncestorOf(next)) continue;
        if ((next->focusPolicy() & Qt::TabFocus) && !next->focusProxy() && next->isVisibleTo(window) &&
            next->isEnabled()) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void placeInTabOrderBefore(const std::vector<QWidget*>& widgets, QWidget* next) {
    // setTabOrder ignores widgets that take no focus: start from the last stop before `next`.
    QWidget* previous = next->previousInFocusChain();
    while (previous != next && previous->focusPolicy() == Qt::NoFocus) previous = previous->previousInFocusChain();
    if (previous == next) return;
    for (QWidget* widget : widgets) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

namespace {

// Follows every key the keyboard's widget takes, and takes Return and Enter to the focused button
// before its window's main action could: Qt's buttons take only Space outside a dialog of their own,
// and a key they leave goes up to the page, which takes it for its main action. A checkable button
// is a switch or a check box, which leaves the key to the window; a chip takes it itself.
class KeysActOnce final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        if (watched != QApplication::focusWidget() && watched != QApplication::activePopupWidget()) return false;
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (event->type() == QEvent::KeyRelease) {
            followKeyRelease(key);
            return false;
        }
        // A held key goes on to whatever the keyboard lands on next: a button there it does not press.
        // Elsewhere the widget's own handling stands (a menu's Return picks its item).
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (heldKeyMovedOn(key, watched) && button) return true;
        if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
        if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        if (!button || button->isCheckable() || !button->isEnabled()) return false;
        if (firstPressActs(key, button)) button->click();
        return true;
    }
};

// Remembers whether the button's menu was opened by a key; if so, the menu opens on its chosen item,
// else its first, as a GTK menu does, so that a screen reader has an item to read and the next Down goes on from it.
class ItemOnKey final : public QObject {
public:
    ItemOnKey(QAbstractButton* button, QMenu* menu) : QObject(button), menu_(menu) {
        button->installEventFilter(this);
        connect(menu, &QMenu::aboutToShow, this, [this] {
            if (std::exchange(byKey_, false)) QTimer::singleShot(0, menu_, [menu = menu_] { selectItem(*menu); });
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) byKey_ = true;
        if (event->type() == QEvent::MouseButtonPress) byKey_ = false;
        return false;
    }

private:
    static void selectItem(QMenu& menu) {
        if (!menu.isVisible() || menu.activeAction()) return;
        std::vector<QAction*> items;
        for (QAction* action : menu.actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator()) items.push_back(action);
        }
        if (items.empty()) return;
        const auto checked = std::find_if(items.begin(), items.end(), [](QAction* item) { return item->isChecked(); });
        menu.setActiveAction(checked != items.end() ? *checked : items.front());
    }

    QPointer<QMenu> menu_;
    bool byKey_ = false;
};

// While a popup holds the keyboard, the window system tells the window under it that its focus
// went and came back. Qt's accessibility bridge passes each on as that window being activated, and
// a screen reader then reads the window's title over the popup it has just read: the window hears
// nothing of it until the popup has gone.
class QuietHost final : public QObject {
public:
    explicit QuietHost(QWidget* popup) : QObject(popup), popup_(popup) { popup->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == popup_ && event->type() == QEvent::Show) listenTo(hostOf(*popup_));
        if (watched == popup_ && event->type() == QEvent::Hide) listenTo(nullptr);
        const bool focusChange = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
        return watched == host_ && host_ && focusChange && event->spontaneous() && popup_->isVisible();
    }

private:
    static QWindow* hostOf(const QWidget& popup) {
        return popup.parentWidget() ? popup.parentWidget()->window()->windowHandle() : nullptr;
    }
    void listenTo(QWindow* host) {
        if (host_) host_->removeEventFilter(this);
        host_ = host;
        if (host_) host_->installEventFilter(this);
    }

    QWidget* popup_;
    QPointer<QWindow> host_;
};

}  // namespace

void quietHostWhileShown(QWidget* popup) { new QuietHost(popup); }

void pressButtonsOnReturn() {
    static QPointer<QObject> installed;
    if (installed || !qApp) return;
    keyPresses::watch();
    installed = new KeysActOnce(qApp);
    qApp->installEventFilter(installed);
}

void openOnItemByKey(QAbstractButton* button, QMenu* menu) {
    new ItemOnKey(button, menu);
    quietHostWhileShown(menu);
}

QFont uiFont(double size, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(typePixels(size));
    font.setWeight(weight);
    return font;
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style='white-space:pre'>") + escaped + QStringLiteral("</p>");
}

QString mnemonicSafe(std::string_view text) {
    QString safe = qstr(text);
    safe.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return safe;
}

void updateAccessibleName(QWidget* widget, const QString& name) {
    if (widget->accessibleName() != name) widget->setAccessibleName(name);
}

void updateAccessibleDescription(QWidget* widget, const QString& description) {
    if (widget->accessibleDescription() != description) widget->setAccessibleDescription(description);
}

QWidget* controls(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget* widget : widgets) row->addWidget(widget);
    return box;
}

QImage toQImage(const Image& image) {
    const QImage view(image.pixels().data(), static_cast<int>(image.width()), static_cast<int>(image.height()),
                      static_cast<qsizetype>(image.width() * Image::bytesPerPixel), QImage::Format_RGBA8888);
    return view.copy();
}

}  // namespace vandrel
