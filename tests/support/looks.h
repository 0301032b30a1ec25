#pragma once

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "tests/support/dark_palette.h"

namespace vandrel::testing {

// One way the desktop may look: its palette and its font size.
struct Look {
    const char* name;  // the screenshot name's suffix
    bool dark;
    int pointSize;  // 0 keeps the pinned default font
};

// Light and dark at the pinned font, and both again at a larger desktop font.
inline constexpr std::array<Look, 4> allLooks = {{
    {"light", false, 0},
    {"dark", true, 0},
    {"light-large", false, 14},
    {"dark-large", true, 14},
}};

inline constexpr Look largeFontLook = allLooks[2];

// A look as a parameterised test's name: "light_large".
inline std::string lookTestName(const ::testing::TestParamInfo<Look>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Puts `look` on the application while it lives, and the pinned look back after.
// Views made while it lives follow it.
class LookScope {
public:
    explicit LookScope(const Look& look) : palette_(QApplication::palette()), font_(QApplication::font()) {
        if (look.dark) QApplication::setPalette(darkPalette());
        if (look.pointSize > 0) {
            QFont font = font_;
            font.setPointSize(look.pointSize);
            QApplication::setFont(font);
        }
    }
    // A palette of the desktop's own, at the pinned font.
    explicit LookScope(const QPalette& palette) : palette_(QApplication::palette()), font_(QApplication::font()) {
        QApplication::setPalette(palette);
    }
    ~LookScope() {
        QApplication::setFont(font_);
        QApplication::setPalette(palette_);
    }
    LookScope(const LookScope&) = delete;
    LookScope& operator=(const LookScope&) = delete;

private:
    QPalette palette_;
    QFont font_;
};

}  // namespace vandrel::testing
