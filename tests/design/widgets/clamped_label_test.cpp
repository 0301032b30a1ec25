#include "design/widgets/clamped_label.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFont>

#include "design/widgets/widget_support.h"
#include "tests/support/cut_texts.h"

namespace vandrel {
namespace {

constexpr QChar ellipsis(0x2026);

// Shown at `width` and as high as it asks to be there, as a layout would place it.
void placeAt(ClampedLabel& label, int width) {
    label.resize(width, label.heightForWidth(width));
    label.show();
}

QString accessibleName(ClampedLabel& label) {
    return QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Name);
}

// Whatever it shows fits the lines it may take, whole lines in the height it asked for.
void expectWithinLines(const ClampedLabel& label, int lines) {
    const QRect words = testing::wordsRoom(label);
    EXPECT_LE(words.width(), label.contentsRect().width()) << label.text().toStdString();
    EXPECT_LE(words.height(), label.contentsRect().height()) << label.text().toStdString();
    EXPECT_LE(words.height(), testing::linesHeight(label, lines)) << label.text().toStdString();
}

// Texts that fit show whole; a quoted name too long for the lines gives up its middle, keeping its
// start and extension and the sentence around it; other text loses its end. Whole or not, the text
// is read whole and, shortened, is the tooltip.
TEST(ClampedLabel, ShowsWhatFitsAndReadsTheWhole) {
    const QString longName = QStringLiteral("IMG_20240601_143210_from_the_camera_roll_of_a_long_holiday.png");
    struct Case {
        const char* what;
        QString whole;
        int width;
        QString start;  // what the shown text begins with
        QString end;    // and ends with
    };
    const std::vector<Case> cases = {
        {"fits", QStringLiteral("\u201Cphoto.png\u201D changed. Checking it again."), 400,
         QStringLiteral("\u201Cphoto.png\u201D changed."), QStringLiteral("again.")},
        {"a long name", QStringLiteral("\u201C%1\u201D changed. Checking it again.").arg(longName), 220,
         QStringLiteral("\u201CIM"), QStringLiteral(".png\u201D changed. Checking it again.")},
        {"no name", QStringLiteral("A sentence without any name in it that goes on and on, longer than two lines."),
         160, QStringLiteral("A sentence"), QString(ellipsis)},
        {"markup", QStringLiteral("<b>R&D</b> and a sentence after it, long enough to need shortening here."), 150,
         QStringLiteral("<b>R&D</b>"), QString(ellipsis)},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        ClampedLabel label(2);
        label.setWholeText(one.whole);
        placeAt(label, one.width);
        EXPECT_TRUE(label.text().startsWith(one.start)) << label.text().toStdString();
        EXPECT_TRUE(label.text().endsWith(one.end)) << label.text().toStdString();
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        expectWithinLines(label, 2);
        EXPECT_EQ(accessibleName(label), one.whole);
        EXPECT_EQ(label.isShortened(), label.text() != one.whole);
        if (label.isShortened()) {
            EXPECT_TRUE(label.text().contains(ellipsis));
            EXPECT_EQ(label.toolTip(), plainToolTip(one.whole)) << "shown literally";
        } else {
            EXPECT_TRUE(label.toolTip().isEmpty());
        }
    }
}

// A name of pictographs and accented letters is cut only between characters as a person counts
// them: never inside an emoji's pair of code units nor between a letter and its accent.
TEST(ClampedLabel, CutsOnlyBetweenWholeCharacters) {
    QString name;
    for (int i = 0; i < 30; ++i) name += QStringLiteral("\U0001F3D6e\u0301");
    name += QStringLiteral(".png");
    ClampedLabel label(2);
    label.setWholeText(QStringLiteral("\u201C%1\u201D changed. Checking it again.").arg(name));
    for (int width = 120; width <= 320; width += 7) {
        placeAt(label, width);
        const QString shown = label.text();
        ASSERT_TRUE(label.isShortened()) << width;
        EXPECT_TRUE(shown.isValidUtf16()) << width;
        const qsizetype cut = shown.indexOf(ellipsis);
        ASSERT_GT(cut, 0) << width;
        EXPECT_FALSE(shown[cut + 1].isMark()) << "an accent left without its letter at " << width;
        EXPECT_FALSE(shown[cut - 1].isHighSurrogate()) << width;
        expectWithinLines(label, 2);
    }
}

// The shown text follows the label's width and font: shortened when narrowed or given a larger
// font, whole again when widened; the height it asks for follows its lines.
TEST(ClampedLabel, FollowsItsWidthAndFont) {
    const QString whole = QStringLiteral("\u201Cphoto-from-the-holiday.png\u201D changed. Checking it again.");
    ClampedLabel label(2);
    label.setWholeText(whole);
    placeAt(label, 600);
    EXPECT_EQ(label.text(), whole);
    EXPECT_EQ(label.heightForWidth(600), testing::linesHeight(label, 1));
    placeAt(label, 150);
    EXPECT_TRUE(label.isShortened());
    EXPECT_EQ(label.heightForWidth(150), testing::linesHeight(label, 2));
    expectWithinLines(label, 2);
    placeAt(label, 600);
    EXPECT_EQ(label.text(), whole);

    const QFont standard = label.font();
    QFont larger = standard;
    larger.setPixelSize(standard.pixelSize() * 4);
    label.setFont(larger);
    EXPECT_TRUE(label.isShortened()) << "the same width holds less of a larger font";
    placeAt(label, 600);
    expectWithinLines(label, 2);
    label.setFont(standard);
    EXPECT_EQ(label.text(), whole);

    // Narrower than a shortened name and the words after it: the end goes too.
    placeAt(label, 45);
    expectWithinLines(label, 2);
    EXPECT_TRUE(label.text().endsWith(ellipsis)) << label.text().toStdString();
}

}  // namespace
}  // namespace vandrel
