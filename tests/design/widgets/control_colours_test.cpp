/*
 * Measures, in each look, whether button titles and check box marks stand out as drawn. A window
 * holds every control twice, enabled at index 0 and disabled at index 1, so a disabled title can
 * be judged against its enabled twin under the same palette. Contrast is read from the drawing and
 * not from the colours asked for.
 */
#include "design/widgets/control_colours.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "design/design_color.h"
#include "tests/app/settings/views/settings_view_support.h"
#include "tests/support/drawn_contrast.h"
#include "tests/support/looks.h"

namespace vandrel {
namespace {

// A window of the controls the screens share, each once enabled and once not.
struct Controls {
    // Parent of all the controls, so it deletes them; the arrays below only point at them.
    QWidget window;
    QPushButton* prominent[2];
    QPushButton* plain[2];
    QCheckBox* box[2];

    Controls() {
        auto* column = new QVBoxLayout(&window);
        for (int i = 0; i < 2; ++i) {
            prominent[i] = new QPushButton(QStringLiteral("Choose Files…"), &window);
            makeProminent(*prominent[i]);
            plain[i] = new QPushButton(QStringLiteral("Check Now"), &window);
            box[i] = new QCheckBox(QStringLiteral("Launch at login"), &window);
            frameCheckBox(*box[i]);
            for (QWidget* control : {static_cast<QWidget*>(prominent[i]), static_cast<QWidget*>(plain[i]),
                                     static_cast<QWidget*>(box[i])}) {
                control->setEnabled(i == 0);
                column->addWidget(control);
            }
        }
        window.resize(240, 220);
        window.show();
    }
};

class ControlColoursTest : public ::testing::TestWithParam<testing::Look> {};

TEST_P(ControlColoursTest, ControlsReadAndDisabledOnesLookDisabled) {
    // The look is set before the controls are built, and as locals go in reverse order, the
    // controls are destroyed before the look ends.
    const testing::LookScope look(GetParam());
    Controls controls;
    testing::saveScreenshot(controls.window, std::string("controls-") + GetParam().name);
    const auto title = [](QPushButton* button) {
        return testing::drawnContrast(*button, testing::insideFrame(*button));
    };
    EXPECT_GE(title(controls.prominent[0]), textContrast);
    EXPECT_GE(title(controls.plain[0]), textContrast);
    // A disabled title stands clearly less apart than an enabled one.
    EXPECT_LT(title(controls.prominent[1]), title(controls.prominent[0]) * 0.75);
    // With an enabled title at a contrast of 8, the disabled one must stay under 6.
    EXPECT_LT(title(controls.plain[1]), title(controls.plain[0]) * 0.75);
    EXPECT_GE(testing::drawnMarkContrast(*controls.box[0], testing::checkBoxIndicator(*controls.box[0])), markContrast);
}

INSTANTIATE_TEST_SUITE_P(Looks, ControlColoursTest, ::testing::ValuesIn(testing::allLooks), testing::lookTestName);

}  // namespace
}  // namespace vandrel
