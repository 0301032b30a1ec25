#include "design/widgets/widget_support.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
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

}  // namespace
}  // namespace vandrel
