/*
 * Compares a drawn drag handle with colours and a symbol worked out separately. The fixture draws
 * the handle once into an image, which it also saves, and the tests sample that image for the
 * fill, the edge and the symbol. Expected colours are composited over the window colour read from
 * the same image, so translucent tokens are compared as they appear.
 */
#include "design/widgets/drag_handle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdlib>

#include "design/design_color.h"
#include "design/symbols.h"

namespace vandrel {
namespace {

// Compares channel by channel, leaving room for rounding in blending; alpha is ignored.
bool near(const QColor& seen, const QColor& expected, int tolerance = 3) {
    return std::abs(seen.red() - expected.red()) <= tolerance &&
           std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

std::string text(const QColor& colour) { return colour.name().toStdString(); }

// The handle on a window of the palette's own colour, as the workbench shows it.
class DragHandleLook : public ::testing::Test {
protected:
    DragHandleLook() {
        window_.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window_);
        // Without margins, and with the window at the handle's size hint, window pixels are the
        // handle's own pixels, which the fixed positions in the tests rely on.
        layout->setContentsMargins(0, 0, 0, 0);
        handle_ = new DragHandle(&window_);
        layout->addWidget(handle_);
        handle_->setCount(2);
        handle_->setDragEnabled(true);
        window_.resize(handle_->sizeHint());
        image_ = window_.grab().toImage();
        QDir().mkpath(VANDREL_BINARY_DIR "/test-artifacts/widgets");
        image_.save(VANDREL_BINARY_DIR "/test-artifacts/widgets/drag-handle.png");
    }
    // The window as drawn, at a corner the capsule leaves clear.
    QColor window() const { return image_.pixelColor(0, 0); }
    // Depends on image_, through window(), so it is valid once the constructor has grabbed the
    // window.
    QColor fill() const { return composited(DesignColor::quaternary().resolve(window_.palette(), 0.6), window()); }

    QWidget window_;
    DragHandle* handle_ = nullptr;
    QImage image_;
};

TEST_F(DragHandleLook, TheCapsuleIsFilledQuaternaryAndStrokedWithTheSeparator) {
    // Five pixels in from the right end at mid-height, inside the stroke, where the plain fill
    // shows.
    const QColor inside = image_.pixelColor(image_.width() - 5, image_.height() / 2);
    EXPECT_TRUE(near(inside, fill())) << text(inside) << " against " << text(fill());
    // The stroke lies inside the edge, over half the fill.
    const QColor halfFill = composited(DesignColor::quaternary().resolve(window_.palette(), 0.3), window());
    const QColor edge = composited(DesignColor::separator().resolve(window_.palette()), halfFill);
    const QColor top = image_.pixelColor(image_.width() / 2, 0);
    EXPECT_TRUE(near(top, edge)) << text(top) << " against " << text(edge);
}

TEST_F(DragHandleLook, TheSymbolIsTheFilledDocumentInTheSecondaryStyle) {
    ASSERT_TRUE(Symbols::codepoint("doc.fill"));
    // The same size and format as the grabbed image, so pixels can be compared by position.
    QImage expected(image_.size(), image_.format());
    expected.fill(fill());
    {
        // Scoped so that painting has ended before the pixels are read.
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, QRectF(10, (image_.height() - 16) / 2.0, 16, 16), "doc.fill",
                      DesignColor::secondary().resolve(window_.palette()), 16);
    }
    int differing = 0;
    int drawn = 0;
    for (int y = (image_.height() - 16) / 2; y < (image_.height() - 16) / 2 + 16; ++y) {
        for (int x = 10; x < 26; ++x) {
            // Of the 16 by 16 = 256 pixels at most 4 may differ. Counting those that stand out
            // from the fill as well keeps two blank squares from passing as a match.
            differing += !near(image_.pixelColor(x, y), expected.pixelColor(x, y), 8);
            drawn += !near(expected.pixelColor(x, y), fill(), 8);
        }
    }
    EXPECT_GT(drawn, 60) << "the symbol covers much of its square";
    EXPECT_LE(differing, 4);
}

}  // namespace
}  // namespace vandrel
