#include "design/widgets/pickers.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <memory>

namespace vandrel {
namespace {

// What a screen reader says for the menu: the name of the label the menu is labelled by.
QString readAs(MenuPicker* menu) {
    const auto labels = QAccessible::queryAccessibleInterface(menu)->relations(QAccessible::Label);
    return labels.size() == 1 ? labels.first().first->text(QAccessible::Name) : QString();
}

// A menu is read by its title and its choice wherever it is put: made inside its parent, added to
// a layout later, moved to another parent; its label goes with it.
TEST(MenuPicker, IsReadByItsTitleAndChoiceInEveryParent) {
    QWidget first;
    auto* layout = new QHBoxLayout(&first);
    auto* menu = new MenuPicker(QStringLiteral("Unit"));
    EXPECT_EQ(menu->findChildren<QLabel*>().size() + first.findChildren<QLabel*>().size(), 0)
        << "no label while the menu has no parent";
    menu->setItems({QStringLiteral("KB"), QStringLiteral("MB")});
    layout->addWidget(menu);
    EXPECT_EQ(readAs(menu), "Unit, KB");
    menu->setCurrentIndex(1);
    EXPECT_EQ(readAs(menu), "Unit, MB");
    first.show();
    const QList<QLabel*> labels = first.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_FALSE(labels.front()->isVisible()) << "the label is for screen readers alone";

    QWidget second;
    menu->setParent(&second);
    EXPECT_EQ(readAs(menu), "Unit, MB");
    EXPECT_TRUE(first.findChildren<QLabel*>().isEmpty());
    EXPECT_EQ(second.findChildren<QLabel*>().size(), 1);

    auto* empty = new MenuPicker(QStringLiteral("Rotate"), &second);
    EXPECT_EQ(readAs(empty), "Rotate") << "a menu with no choice is read by its title";
    delete menu;
    delete empty;
    EXPECT_TRUE(second.findChildren<QLabel*>().isEmpty()) << "a menu's label goes with it";
}

}  // namespace
}  // namespace vandrel
