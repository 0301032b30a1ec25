#include "design/widgets/status_label.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "design/design_color.h"
#include "tests/app/settings/views/settings_view_support.h"

namespace vandrel {
namespace {

TEST(StatusLabel, OnlyTheSymbolTakesTheTone) {
    StatusLabel label(QStringLiteral("Waiting for your OK"), "exclamationmark.triangle.fill",
                      StatusLabel::Tone::warning);
    EXPECT_EQ(label.symbolColor(), SystemTint::orange());
    label.set(QStringLiteral("Connected"), "checkmark.circle.fill", StatusLabel::Tone::good);
    EXPECT_EQ(label.symbolColor(), SystemTint::green());
    label.set(QStringLiteral("Checking…"), "hourglass", StatusLabel::Tone::neutral);
    EXPECT_EQ(label.symbolColor(), DesignColor::secondary().resolve(label.palette()));
    const auto* text = label.findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), label.palette().color(QPalette::WindowText));
}

TEST(StatusLabel, DataTextIsShownLiterally) {
    StatusLabel label(QStringLiteral("R&D <b>x</b>"), "exclamationmark.triangle.fill", StatusLabel::Tone::warning);
    const auto* text = label.findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("R&D <b>x</b>"));
    label.resize(320, label.sizeHint().height());
    testing::saveScreenshot(label, "status-label-warning");
}

}  // namespace
}  // namespace vandrel
