#pragma once

#include <QColor>
#include <QPalette>

namespace vandrel::testing {

// The dark palette view screenshots are also taken in, over the pinned style.
inline QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 42));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    dark.setColor(QPalette::Button, QColor(58, 58, 62));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    dark.setColor(QPalette::Link, QColor(90, 170, 255));
    dark.setColor(QPalette::Mid, QColor(80, 80, 85));
    dark.setColor(QPalette::Light, QColor(90, 90, 95));
    dark.setColor(QPalette::Dark, QColor(20, 20, 22));
    // Greyed text for disabled controls, as every dark desktop palette has.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, QColor(120, 120, 124));
    }
    dark.setColor(QPalette::Disabled, QPalette::Button, QColor(48, 48, 51));
    dark.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 85));
    return dark;
}

// A desktop's dark palette whose highlight stands only 2.4 times apart from its window: too dim for
// a mark drawn in it as it is.
inline QPalette dimHighlightDarkPalette() {
    QPalette dim = darkPalette();
    dim.setColor(QPalette::Window, QColor(34, 32, 32));
    dim.setColor(QPalette::Highlight, QColor(18, 96, 138));
    return dim;
}

}  // namespace vandrel::testing
