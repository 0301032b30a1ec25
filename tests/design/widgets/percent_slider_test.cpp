#include "design/widgets/percent_slider.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessible>

namespace vandrel {
namespace {

struct PercentCase {
    int fullScale;
    int minimum;
    int position;
    double percent;
    double lowest;
    double step;
    QString text;
};

// What a screen reader reads of the slider: the percentage in numbers and in words, never the
// position the slider keeps.
TEST(PercentSlider, ReadsAsItsPercentage) {
    const PercentCase cases[] = {
        {20, 2, 17, 85, 10, 5, QStringLiteral("85 percent")},
        {1000, 400, 850, 85, 40, 0.1, QStringLiteral("85 percent")},
        {1000, 400, 855, 85.5, 40, 0.1, QStringLiteral("85.5 percent")},
    };
    for (const PercentCase& one : cases) {
        SCOPED_TRACE(one.fullScale);
        PercentSlider slider(one.fullScale);
        slider.setRange(one.minimum, one.fullScale);
        slider.setValue(one.position);
        slider.setAccessibleName(QStringLiteral("Quality"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&slider);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Slider);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Quality"));
        EXPECT_EQ(accessible->text(QAccessible::Value), one.text);
        QAccessibleValueInterface* value = accessible->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), one.percent);
        EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), one.lowest);
        EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 100);
        EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), one.step);
    }
}

TEST(PercentSlider, AValueSetByAScreenReaderMovesToTheNearestPosition) {
    PercentSlider slider(20);
    slider.setRange(2, 20);
    slider.setValue(17);
    int moved = -1;
    QObject::connect(&slider, &QSlider::valueChanged, [&](int position) { moved = position; });
    QAccessible::queryAccessibleInterface(&slider)->valueInterface()->setCurrentValue(72.0);
    EXPECT_EQ(slider.value(), 14);
    EXPECT_EQ(moved, 14);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&slider)->text(QAccessible::Value), QStringLiteral("70 percent"));
}

}  // namespace
}  // namespace vandrel
