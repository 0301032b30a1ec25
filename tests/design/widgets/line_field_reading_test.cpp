#include "design/widgets/line_field_reading.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <memory>

namespace vandrel {
namespace {

// The field's text is one run of attributes wherever it is asked for, as a reader that builds
// the line from the runs needs; the field reads otherwise as Qt reads it.
TEST(LineFieldReading, TheFieldsTextIsOneRun) {
    readLineFieldsWhole();
    QWidget window;
    auto* label = new QLabel(QStringLiteral("File name:"), &window);
    auto* field = new QLineEdit(QStringLiteral("beach 2.jpg"), &window);
    label->setBuddy(field);
    field->selectAll();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("File name:"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("beach 2.jpg"));
    EXPECT_NE(accessible->editableTextInterface(), nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->cursorPosition(), 11);
    EXPECT_EQ(text->selectionCount(), 1);
    for (const int offset : {0, 4, 10}) {
        SCOPED_TRACE(offset);
        int start = -5;
        int end = -5;
        EXPECT_EQ(text->attributes(offset, &start, &end), QString());
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 11);
    }
    int start = -5;
    int end = -5;
    EXPECT_EQ(text->textAtOffset(10, QAccessible::LineBoundary, &start, &end), QStringLiteral("beach 2.jpg"));
    EXPECT_EQ(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("beach"));

    // The same reading is asked for again and again; it goes with its field.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field), accessible);
    const QAccessible::Id id = QAccessible::uniqueId(accessible);
    delete field;
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

// An empty field has no run to give.
TEST(LineFieldReading, AnEmptyFieldHasNoRun) {
    readLineFieldsWhole();
    QLineEdit field;
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&field)->textInterface();
    ASSERT_NE(text, nullptr);
    int start = -5;
    int end = -5;
    text->attributes(0, &start, &end);
    EXPECT_EQ(start, end);
}

}  // namespace
}  // namespace vandrel
