/*
 * Scales a design size by the desktop font's pixel size over 13, rounded, at least 1: at a
 * 16-pixel font, 11 gives 14.
 */
#include "design/type_scale.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontInfo>

#include "design/tokens.h"

namespace vandrel {

int typePixels(double designSize) {
    const int desktop = QFontInfo(QApplication::font()).pixelSize();
    return std::max(1, static_cast<int>(std::lround(designSize * desktop / TypeSize::body)));
}

int grownWithType(int designWidth) { return std::max(designWidth, typePixels(designWidth)); }

}  // namespace vandrel
