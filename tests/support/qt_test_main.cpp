// The entry of the view tests: one QApplication for the whole run, with the
// font, style and light palette pinned so that sizes and colours do not depend
// on the machine, and animations off so that every change shows at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "design/display_preferences.h"

int main(int argc, char** argv) {
    // An offscreen platform given with options (a screen of a given size) is kept.
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    QApplication::setPalette(QApplication::style()->standardPalette());
    vandrel::setAnimationsEnabled(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
