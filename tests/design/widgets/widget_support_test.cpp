#include "design/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vandrel {
namespace {

// Opens the button's menu by `open`, and reads which item is current once the menu shows.
std::string currentItemOnceShown(QMenu& menu, const std::function<void()>& open) {
    std::string current = "(menu never shown)";
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&] {
        // After the menu's own first turn, when a key's first item would have been made current.
        QTimer::singleShot(50, &menu, [&] {
            current = menu.activeAction() ? menu.activeAction()->text().toStdString() : "(none)";
            menu.close();
        });
    });
    open();
    QTest::qWait(100);
    QObject::disconnect(&menu, &QMenu::aboutToShow, &menu, nullptr);
    return current;
}

// The button shown with the focus, its menu opening on an item when a key opens it.
bool showWithMenu(QToolButton& button, QMenu& menu) {
    button.setMenu(&menu);
    button.setPopupMode(QToolButton::InstantPopup);
    openOnItemByKey(&button, &menu);
    button.show();
    button.setFocus();
    return QTest::qWaitForWindowExposed(&button);
}

TEST(MenuButton, AMenuOpenedByAKeyOpensOnItsFirstItemAndByThePointerOnNone) {
    QToolButton button;
    QMenu menu(&button);
    menu.addSection(QStringLiteral("Built In"));
    QAction* unavailable = menu.addAction(QStringLiteral("Nothing saved yet"));
    unavailable->setEnabled(false);
    menu.addAction(QStringLiteral("ID photo"));
    menu.addAction(QStringLiteral("Manage Presets…"));
    ASSERT_TRUE(showWithMenu(button, menu));

    EXPECT_EQ(currentItemOnceShown(menu, [&] { QTest::keyClick(&button, Qt::Key_Space); }), "ID photo");
    EXPECT_EQ(currentItemOnceShown(menu, [&] { QTest::mouseClick(&button, Qt::LeftButton); }), "(none)");
    EXPECT_EQ(currentItemOnceShown(menu, [&] { QTest::keyClick(&button, Qt::Key_Space); }), "ID photo")
        << "a key after the pointer opens on the first item again";
}

TEST(MenuButton, AChoiceMenuOpenedByAKeyOpensOnItsChoice) {
    QToolButton button;
    QMenu menu(&button);
    auto* choices = new QActionGroup(&menu);
    for (const char* name : {"All files", "Files Vandrel can fit", "Files ready now"}) {
        QAction* choice = menu.addAction(QString::fromUtf8(name));
        choice->setCheckable(true);
        choices->addAction(choice);
    }
    menu.actions().at(1)->setChecked(true);
    ASSERT_TRUE(showWithMenu(button, menu));
    EXPECT_EQ(currentItemOnceShown(menu, [&] { QTest::keyClick(&button, Qt::Key_Space); }), "Files Vandrel can fit");
}

// A page whose main action takes the Return its controls leave to it, as the program's pages do.
class PageWithMainAction final : public QWidget {
public:
    int mainActions = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return QWidget::keyPressEvent(event);
        ++mainActions;
    }
};

// Return presses the focused push or tool button, whatever its window, once however long it is held;
// from a check box or a list, which take no Return, the key goes on to the page's main action, and a
// field keeps it.
TEST(ReturnKey, PressesTheFocusedButtonAndLeavesTheRestToThePage) {
    pressButtonsOnReturn();
    pressButtonsOnReturn();  // once is enough; again changes nothing
    struct Case {
        const char* control;
        std::function<QWidget*(QWidget*)> make;
        int clicks, mainActions;
    };
    int clicks = 0;
    const auto counted = [&clicks](QAbstractButton* button) {
        QObject::connect(button, &QAbstractButton::clicked, button, [&clicks] { ++clicks; });
        return button;
    };
    const std::vector<Case> cases = {
        {"push button", [&](QWidget* page) { return counted(new QPushButton("Copy", page)); }, 1, 0},
        {"tool button", [&](QWidget* page) { return counted(new QToolButton(page)); }, 1, 0},
        {"check box", [&](QWidget* page) { return counted(new QCheckBox("Remove location", page)); }, 0, 1},
        {"list", [](QWidget* page) { return new QListWidget(page); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        clicks = 0;
        PageWithMainAction page;
        auto* layout = new QVBoxLayout(&page);
        QWidget* control = c.make(&page);
        layout->addWidget(control);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(control, key);
        EXPECT_EQ(clicks, 2 * c.clicks);
        EXPECT_EQ(page.mainActions, 2 * c.mainActions);
        QTest::keyClick(control, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(clicks, 2 * c.clicks) << "Ctrl+Return is not the button's";
        // A held key repeats its press: a button is pressed once, and the page's action is not run
        // in its place.
        const int actionsBefore = page.mainActions;
        QTest::keyPress(control, Qt::Key_Return);
        for (int repeat = 0; repeat < 3; ++repeat) QTest::simulateEvent(control, true, Qt::Key_Return, {}, {}, true);
        QTest::keyRelease(control, Qt::Key_Return);
        EXPECT_EQ(clicks, 3 * c.clicks) << "a held Return";
        EXPECT_EQ(page.mainActions - actionsBefore, 4 * c.mainActions) << "a held Return";
        // Held, the key repeats as a release and a press of one moment, which the window system's
        // toolkit does not always tell for a repeat: still one click.
        const auto send = [&](QEvent::Type type, std::uint64_t time) {
            QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier);
            event.setTimestamp(time);
            QApplication::sendEvent(control, &event);
        };
        send(QEvent::KeyPress, 5000);
        for (std::uint64_t moment = 5040; moment < 5400; moment += 40) {
            send(QEvent::KeyRelease, moment);
            send(QEvent::KeyPress, moment);
        }
        send(QEvent::KeyRelease, 5440);
        EXPECT_EQ(clicks, 4 * c.clicks) << "a held Return whose repeats came apart";
    }
}

}  // namespace
}  // namespace vandrel
