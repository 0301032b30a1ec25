/*
 * Renders the bar, the attached card, the header and the panel to picture files, and checks in the
 * same pass that widths are right and texts are not cut. Each test brings the shared model into a
 * state with begin(), select() or a notice, calls finish() so the layout settles, and then takes
 * the picture. The tests at a larger font put the look in place before they build a widget, since
 * widths follow the desktop font. The last test covers the brand mark, which needs no model.
 */
#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QImage>
#include <QLayout>

#include "bar/views/bar_actions_view.h"
#include "bar/views/bar_header_view.h"
#include "bar/views/bar_view.h"
#include "design/widgets/text_line.h"
#include "design/widgets/brand_mark.h"
#include "bar/views/settings_rows.h"
#include "bar/views/format_group.h"
#include "bar/views/more_actions_view.h"
#include "bar/views/verdict_badge.h"
#include "tests/bar/views/bar_view_fixture.h"
#include "tests/support/cut_texts.h"
#include "tests/support/looks.h"
#include "tests/support/named_child.h"

namespace vandrel::testing {
namespace {

// Reads the saved file back, so a picture that was never written fails here too. Pixels are
// divided by the device pixel ratio: at a ratio of 2, a picture 1360 pixels wide counts as 680.
// The ASSERT leaves only this helper, and the calling test goes on.
void expectWidth(const std::string& path, int width) {
    const QImage picture(QString::fromStdString(path));
    ASSERT_FALSE(picture.isNull()) << path;
    EXPECT_EQ(picture.width() / picture.devicePixelRatio(), width) << path;
}

TEST_F(BarViewTest, ScreenshotsOfTheDialogBar) {
    BarView view(*bar);
    view.show();
    // With a destination but no file yet, the bar shows its prompt. The same view then goes on to
    // the faces and the notice, so each picture also depends on a refresh from the state before.
    bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
    finish();
    expectWidth(screenshot(view, "dialog-prompt"), 680);

    selectPhotoForSite();
    expectWidth(screenshot(view, "dialog-faces"), 680);

    bar->setNotice(BarNotice{.title = "Couldn't select the file in the dialog",
                             .detail = "Select it yourself and press Open.",
                             .symbol = "exclamationmark.circle",
                             .action = BarNotice::Action{.title = "Show me how", .url = "https://example.org/help"}});
    finish();
    expectWidth(screenshot(view, "dialog-notice"), 680);
}

TEST_F(BarViewTest, ScreenshotsOfTheAttachedBar) {
    AttachedBarCard glass(*bar);
    glass.show();
    // Has to be set before the selection, so that no thumbnail is available when the file's face
    // is drawn.
    renderer->noThumbnail.insert("/pics/photo.heic");  // the file's icon stands in
    renderer->factsOf["/pics/photo.heic"] = pictureFacts(FileFormat::heic, 3000000, 4000, 3000, true);
    bar->begin(Destination::app("Mail"), UploadRules{});
    bar->select({"/pics/photo.heic"});
    finish();
    EXPECT_EQ(glass.effectiveSurface(), BarSurface::glass);
    expectWidth(screenshot(glass, "attached-glass"), 680);

    // A second card on the same model, made after the selection, must show the current state at
    // once without a further change to wake it.
    AttachedBarCard solid(*bar, BarSurface::solid);
    solid.show();
    finish();
    expectWidth(screenshot(solid, "attached-solid"), 680);
}

// What the attached card says in place of the faces, or above them, beside another program's dialog:
// several photos for a dialog that takes one, a selection still being read, a refusal beside the
// file checked again. At the standard and at a larger font, every line reads whole.
TEST_F(BarViewTest, ScreenshotsOfTheAttachedBarsNotices) {
    for (const Look& look : {allLooks[0], largeFontLook}) {
        // Declared before the card, so the look is in force when the card is measured and, as
        // locals are destroyed in reverse order, stays until the card is gone.
        const LookScope scope(look);
        const std::string suffix = look.name;
        AttachedBarCard card(*bar, BarSurface::solid);
        card.setCardWidth(AttachedBarCard::leastWidthAtDesktopFont());
        card.show();
        renderer->factsOf["/pics/beach.jpg"] = pictureFacts(FileFormat::jpeg, 2000000, 4000, 3000, true);
        renderer->factsOf["/pics/dunes.jpg"] = pictureFacts(FileFormat::jpeg, 1000000, 3000, 4000, true);
        // Both looks use the same bar model, so each pass starts again with its own destination
        // and selection.
        bar->begin(Destination::app("zenity"), UploadRules{});
        bar->select({"/pics/beach.jpg", "/pics/dunes.jpg"});
        finish();
        screenshot(card, "attached-one-file-" + suffix);
        // The title names the destination, and two files are selected where it takes one. The
        // detail lists the ways out: merge, make an archive or pick a single file.
        EXPECT_EQ(namedChild<TextLine>(card, "noticeTitle")->text(), "zenity takes one file");
        EXPECT_EQ(namedChild<TextLine>(card, "noticeDetail")->text(),
                  "Switch on Merge into PDF or Make one ZIP, or pick one file.");
        EXPECT_THAT(cutTextLines(card), ::testing::IsEmpty());

        // Clears the selection first, so that the notice stands in place of the faces and not
        // above them.
        bar->select({});
        bar->setNotice(BarNotice{.title = "Reading the selection\u2026",
                                 .detail = "Vandrel shows what it can fix once it has read every file.",
                                 .symbol = "hourglass",
                                 .action = std::nullopt});
        finish();
        screenshot(card, "attached-reading-" + suffix);
        EXPECT_THAT(cutTextLines(card), ::testing::IsEmpty());

        bar->select({"/pics/beach.jpg"});
        finish();
        bar->setNoticeBesideCard(
            BarNotice{.title = "The file changed after Vandrel checked it",
                      .detail = "Nothing was handed over. Look at what the bar shows now, then try again.",
                      .symbol = "exclamationmark.circle",
                      .action = std::nullopt});
        // The notice is set before the file is checked again and has to survive that check. The
        // assertion after finish() makes sure the picture shows both the notice and the card.
        bar->checkAgain({"/pics/beach.jpg"});
        finish();
        ASSERT_TRUE(bar->isNoticeBesideCard());
        screenshot(card, "attached-checked-again-" + suffix);
        EXPECT_THAT(cutTextLines(card), ::testing::IsEmpty());
    }
}

TEST_F(BarViewTest, ScreenshotOfAHeaderWithOverflow) {
    UploadRules rules = jpgOrPngUpTo(500000);
    // A minimum, a maximum, a file count, the formats and a size limit each add to what the header
    // has to say. With the long host name they cannot all fit in 560.
    rules.dimensions = DimensionRule{.min = PixelSize{600, 600}, .max = PixelSize{4000, 4000}};
    rules.maxFileCount = 1;
    renderer->factsOf["/pics/photo.heic"] = pictureFacts(FileFormat::heic, 3000000, 4000, 3000);
    bar->begin(Destination::website("a-rather-long-host-name.uploads.example.org"), rules);
    bar->select({"/pics/photo.heic"});
    finish();
    BarHeaderView header(*bar);
    header.resize(560, 22);
    header.show();
    finish();
    // Stops the test if every tag fits, since the picture would then not show the overflow it is
    // named for. The cast avoids comparing a signed size with an unsigned one.
    ASSERT_LT(shownNamedChildren<RuleTagView>(header, "ruleTag").size(), static_cast<int>(bar->ruleTags().size()));
    expectWidth(screenshot(header, "header-overflow"), 560);
}

TEST_F(BarViewTest, ScreenshotsOfThePanel) {
    selectPhotoForSite();
    {
        // The inner block destroys this panel before the PDFs are selected, so the second picture
        // comes from a panel built for PDFs from the start.
        MoreActionsView panel(*bar, 560);
        panel.show();
        finish();
        expectWidth(screenshot(panel, "panel-pictures"), MoreActionsView::standardWidth);
    }
    selectPDFs({"/docs/a.pdf", "/docs/b.pdf"});
    MoreActionsView panel(*bar, 560);
    panel.show();
    finish();
    expectWidth(screenshot(panel, "panel-pdfs"), MoreActionsView::standardWidth);
}

// Every row of the panel shows its whole title, and its title and subtitle stand one under the
// other inside the row.
void expectRowsWhole(const QWidget& panel) {
    int rows = 0;
    for (QWidget* widget : panel.findChildren<QWidget*>()) {
        // Finds rows by type and not by object name, so a new kind of row is covered without a
        // change here.
        const auto* row = dynamic_cast<const SettingsRow*>(widget);
        // isVisibleTo() asks whether the row would show if the panel did, which leaves out rows of
        // hidden groups without needing the panel on screen.
        if (row == nullptr || !row->isVisibleTo(&panel)) continue;
        ++rows;
        const TextLine* titleLine = rowTitle(*row);
        const TextLine* subtitleLine = rowSubtitle(*row);
        ASSERT_TRUE(titleLine && subtitleLine);
        const std::string title = titleLine->text().toStdString();
        EXPECT_FALSE(titleLine->isCut()) << title;
        EXPECT_GE(row->height(), row->layout()->minimumSize().height()) << title << ": the row is squeezed";
        const QRect titleArea = titleLine->geometry();
        // geometry() is relative to the parent widget, so the comparisons with the row's own
        // rectangle hold only while both lines are direct children of the row.
        EXPECT_TRUE(row->rect().contains(titleArea)) << title;
        EXPECT_GE(titleArea.height(), titleLine->fontMetrics().height()) << title;
        if (!subtitleLine->isVisibleTo(row)) continue;
        const QRect subtitleArea = subtitleLine->geometry();
        EXPECT_GE(subtitleArea.height(), subtitleLine->fontMetrics().height()) << title;
        // QRect::bottom() is the last row of pixels inside the rectangle. A title at 4 with a
        // height of 16 ends at 19, so a subtitle starting at 20 passes and one at 19 overlaps.
        EXPECT_GT(subtitleArea.top(), titleArea.bottom()) << title << ": the subtitle runs into the title";
        EXPECT_TRUE(row->rect().contains(subtitleArea)) << title << ": the subtitle runs out of the row";
    }
    // Without this, a panel with no visible rows would pass, as the loop would have checked
    // nothing.
    EXPECT_GT(rows, 0);
}

// The bar and its panel at a larger desktop font, light and dark: the panel widens with its type.
TEST_F(BarViewTest, ScreenshotsAtALargerFont) {
    const LookScope look(largeFontLook);
    BarView view(*bar);
    view.show();
    selectPhotoForSite();
    screenshot(view, "dialog-faces-large");
    // The bar widens with its type: every chip, More actions and the faces' lines read whole.
    EXPECT_GT(view.width(), BarView::standardWidth);
    EXPECT_EQ(view.width(), BarView::widthAtDesktopFont());
    const QList<QAbstractButton*> chips = view.findChildren<QAbstractButton*>();
    // Guards the loop below against passing on an empty or nearly empty list of buttons.
    EXPECT_GT(chips.size(), 2);
    for (const QAbstractButton* chip : chips) {
        if (!chip->isVisibleTo(&view) || chip->text().isEmpty()) continue;
        // A button narrower than its size hint would cut its label. Buttons without text were
        // skipped above, as they have no label to cut.
        EXPECT_LE(chip->sizeHint().width(), chip->width()) << chip->text().toStdString();
        EXPECT_TRUE(view.rect().contains(QRect(chip->mapTo(&view, QPoint(0, 0)), chip->size())))
            << chip->text().toStdString();
    }
    EXPECT_THAT(cutTexts(view), ::testing::IsEmpty());
    EXPECT_THAT(cutTextLines(view), ::testing::IsEmpty());
    {
        // Under a dialog narrower than the bar, the attached card keeps the room its lines need.
        AttachedBarCard card(*bar, BarSurface::solid);
        // This is the least width at the current font, so it has to be read while the larger look
        // is in force.
        card.setCardWidth(AttachedBarCard::leastWidthAtDesktopFont());
        card.show();
        finish();
        screenshot(card, "attached-faces-large");
        EXPECT_GT(card.width(), AttachedBarCard::leastStandardWidth);
        EXPECT_THAT(cutTexts(card), ::testing::IsEmpty());
        EXPECT_THAT(cutTextLines(card), ::testing::IsEmpty());
    }
    {
        MoreActionsView panel(*bar, 560);
        panel.show();
        finish();
        screenshot(panel, "panel-pictures-large");
        EXPECT_GT(panel.width(), MoreActionsView::standardWidth);
        EXPECT_EQ(panel.width(), MoreActionsView::widthAtDesktopFont());
        // Runs for both the picture panel and the PDF panel, because each kind shows different
        // groups and so different rows.
        expectRowsWhole(panel);
        EXPECT_FALSE(namedChild<TextLine>(panel, "moreActionsTitle")->isCut());
        EXPECT_FALSE(
            namedChild<TextLine>(*shownNamedChild<FormatGroup>(panel, "formatGroup"), "qualityLabel")->isCut());
    }
    selectPDFs({"/docs/a.pdf", "/docs/b.pdf"});
    MoreActionsView panel(*bar, 560);
    panel.show();
    finish();
    screenshot(panel, "panel-pdfs-large");
    expectRowsWhole(panel);
}

TEST(BrandMarkTest, TheMarkIsASquareAndAMissingOneIsEmpty) {
    ASSERT_FALSE(BrandMark::image().isNull());
    EXPECT_EQ(BrandMark::image().width(), BrandMark::image().height());
    // Comparing addresses shows that image() returns a reference to one shared picture and does
    // not load it again on each call.
    EXPECT_EQ(&BrandMark::image(), &BrandMark::image());
    // A missing resource gives a null image and no failure, so a caller can test for it with
    // isNull().
    EXPECT_TRUE(BrandMark::loadImage(QStringLiteral(":/bar/NoSuchMark.png")).isNull());
    BrandMark mark(26);
    EXPECT_EQ(mark.size(), QSize(26, 26));
    // grab() renders the widget without showing it, which is enough to prove that it can paint
    // itself at this size.
    EXPECT_FALSE(mark.grab().isNull());
}

}  // namespace
}  // namespace vandrel::testing
