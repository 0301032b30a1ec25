/*
 * Drives a real bar model over a fake renderer and checks what the file card and its two faces
 * show for it: which page, which texts, widths, tooltips, accessible names and focus. A typical
 * CardTest registers a file's facts, selects the file, calls finish() so that the model's work and
 * the views' refreshes are done, and then looks up child widgets by object name, so those names
 * are part of what the views must keep. Where a state before the result matters, a test calls
 * processEvents() alone, which leaves the executor's clock standing. The FileFaceTest and
 * FaceWidthsTest cases need no model and pass faces or numbers straight in.
 */
#include "bar/views/file_card_view.h"

#include <gmock/gmock.h>

#include <QHelpEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "bar/views/bar_view.h"
#include "bar/views/file_face_view.h"
#include "design/widgets/widget_support.h"
#include "design/tokens.h"
#include "tests/bar/views/bar_view_fixture.h"
#include "tests/support/named_child.h"

namespace vandrel::testing {
namespace {

// Which of the card's pages a person sees.
QString shownPage(const FileCardView& view) {
    // Joins every page that is not hidden, so two pages shown at once give "noticePage, facesPage"
    // and fail a comparison with either name alone. isHidden() asks for the page's own flag, so
    // the answer does not depend on whether the card's window is on screen.
    QStringList shown;
    for (const char* page : {"noticePage", "facesPage", "promptPage"}) {
        if (!namedChild<QWidget>(view, page)->isHidden()) shown << QString::fromLatin1(page);
    }
    return shown.join(QStringLiteral(", "));
}

// Adds a card bound to the fixture's model. Members of this class are destroyed before those of
// its base, so the card goes before the model it was built on.
class CardTest : public BarViewTest {
protected:
    // Builds the card on the model as it stands, so a test may select its file before or after
    // this call. A second call replaces the card and leaves the earlier reference dangling.
    FileCardView& makeCard() {
        card = std::make_unique<FileCardView>(*bar);
        card->resize(640, 66);
        // Links are recorded as strings in `opened`, so a click on a notice's button can be
        // checked without opening anything.
        card->setLinkOpener([this](const QUrl& url) { opened.push_back(url.toString().toStdString()); });
        card->show();
        processEvents();
        return *card;
    }

    std::unique_ptr<FileCardView> card;
    std::vector<std::string> opened;
};

TEST_F(CardTest, ShowsEachDestinationsLineUnderThePrompt) {
    struct Case {
        Destination destination;
        QString line;
    };
    const Case cases[] = {
        {Destination::website("example.org"),
         "Vandrel checks it against the site's rules. Nothing changes until you upload."},
        {Destination::app("Mail"),
         "To use the fixed file, press the button here. The dialog's Open sends the original."},
        {Destination::workbench(), "Vandrel shows the result first. Nothing changes until you save."},
    };
    // One card lives through all three destinations, so each round also shows that the line of the
    // round before is replaced.
    FileCardView& view = makeCard();
    for (const auto& item : cases) {
        bar->begin(item.destination, UploadRules{});
        finish();
        EXPECT_EQ(shownPage(view), "promptPage");
        EXPECT_EQ(namedChild<TextLine>(view, "destinationLine")->text(), item.line);
        // The prompt is compared with the model's own text, while the destination line is spelled
        // out in the table: a reworded destination line must be changed here too.
        EXPECT_EQ(namedChild<TextLine>(view, "promptLine")->text(), QString::fromStdString(bar->emptyPrompt()));
    }
}

TEST_F(CardTest, AStoredNoticeWinsOverFacesAndItsLinkGoesToTheOpener) {
    // The faces page is asserted before any notice is set, so the later change to noticePage can
    // come from the notice alone.
    selectPhotoForSite();
    FileCardView& view = makeCard();
    EXPECT_EQ(shownPage(view), "facesPage");

    bar->setNotice(BarNotice{.title = "Couldn't select the file",
                             .detail = "Select it yourself.",
                             .symbol = "exclamationmark.circle",
                             .action = BarNotice::Action{.title = "Help & tips", .url = "https://example.org/help"}});
    finish();
    EXPECT_EQ(shownPage(view), "noticePage");
    auto* button = namedChild<QPushButton>(view, "noticeButton");
    // Stops the test here if the button is missing, since the checks below dereference it.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(namedChild<TextLine>(view, "noticeTitle")->text(), QStringLiteral("Couldn't select the file"));
    EXPECT_EQ(namedChild<TextLine>(view, "noticeDetail")->text(), QStringLiteral("Select it yourself."));
    EXPECT_EQ(namedChild<SymbolView>(view, "noticeSymbol")->symbol(), "exclamationmark.circle");
    ASSERT_FALSE(button->isHidden());
    // Qt reads a single & in a button's text as the mark of a shortcut key, so the view must
    // double it for "Help & tips" to be drawn with its ampersand.
    EXPECT_EQ(button->text(), QStringLiteral("Help && tips"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_THAT(opened, ::testing::ElementsAre("https://example.org/help"));

    // This notice has no action, so the button left over from the notice before must be hidden
    // again.
    bar->setNotice(BarNotice{.title = "Done", .detail = "", .symbol = "cursorarrow.click"});
    finish();
    EXPECT_TRUE(button->isHidden());

    // Clearing the stored notice brings the faces back without selecting the file anew: the
    // selection and its result outlive the notice.
    bar->setNotice(std::nullopt);
    finish();
    EXPECT_EQ(shownPage(view), "facesPage");
}

// A notice that asks the person to look at what the bar shows sits above the faces, never in their
// place: the card grows to hold both and reads both. Once the check it tells of shows, it goes and
// the card is as before; a notice of the other kind still takes the faces' place.
TEST_F(CardTest, ANoticeBesideTheCardSitsAboveTheFacesUntilTheCheckShows) {
    selectPhotoForSite();
    FileCardView& view = makeCard();
    // The height with faces alone is measured, not written as a number, so the test can ask for
    // growth now and for the exact same height once the notice has gone.
    const int alone = view.height();
    const BarNotice changed{.title = "The file changed after Vandrel checked it",
                            .detail = "Nothing was handed over. Look at what the bar shows now, then try again.",
                            .symbol = "exclamationmark.circle",
                            .action = std::nullopt};
    // Only events are processed after this, not the executor's work, so the notice is looked at
    // before a new check can end and take it away.
    bar->setNoticeBesideCard(changed);
    processEvents();
    EXPECT_EQ(shownPage(view), "facesPage");
    EXPECT_TRUE(namedChild<QWidget>(view, "noticeLine")->isVisible());
    EXPECT_EQ(namedChild<TextLine>(view, "noticeLineTitle")->text(), QString::fromStdString(changed.title));
    EXPECT_EQ(namedChild<TextLine>(view, "noticeLineDetail")->text(), QString::fromStdString(changed.detail));
    EXPECT_GT(view.height(), alone);
    EXPECT_TRUE(view.accessibleName().startsWith(QString::fromStdString(changed.title)))
        << view.accessibleName().toStdString();
    // The word "becomes" belongs to the reading of the two faces, so finding it after the notice's
    // title shows that the accessible name holds both.
    EXPECT_TRUE(view.accessibleName().contains(QStringLiteral("becomes"))) << view.accessibleName().toStdString();

    bar->scheduleRender();  // the check ends with its result
    finish();
    processEvents();
    EXPECT_FALSE(bar->notice());
    EXPECT_FALSE(namedChild<QWidget>(view, "noticeLine")->isVisible());
    EXPECT_EQ(view.height(), alone);

    // The very same notice now goes through setNotice() and takes the whole page: the setter that
    // was called decides the place, not the notice's contents.
    bar->setNotice(changed);
    processEvents();
    EXPECT_EQ(shownPage(view), "noticePage");
    EXPECT_FALSE(namedChild<QWidget>(view, "noticeLine")->isVisible());
}

TEST_F(CardTest, ALongNoticeStaysOnOneLineAndItsButtonKeepsItsTitle) {
    FileCardView& view = makeCard();
    // The title and the detail are each these words twice over, far too wide for a card of 640, so
    // both lines have to be cut.
    const std::string words = "A notice far longer than any card could ever show on a single line of text, and more";
    bar->setNotice(BarNotice{.title = words + words,
                             .detail = words + words,
                             .symbol = "hand.raised",
                             .action = BarNotice::Action{.title = "Allow in Settings", .url = "settings:"}});
    finish();
    auto* title = namedChild<TextLine>(view, "noticeTitle");
    auto* detail = namedChild<TextLine>(view, "noticeDetail");
    auto* button = namedChild<QPushButton>(view, "noticeButton");
    ASSERT_TRUE(title && detail && button);
    // U+2026 is the ellipsis. displayedText() gives the line as cut to its width, while the
    // tooltip check below expects the full words.
    EXPECT_TRUE(title->displayedText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(detail->displayedText().endsWith(QChar(0x2026)));
    // The button must get at least its size hint, so the room it needs is taken from the two text
    // lines and not from "Allow in Settings". The card's height must stay at the 66 that
    // makeCard() gave it, which rules out wrapping.
    EXPECT_GE(button->width(), button->sizeHint().width());
    EXPECT_EQ(view.height(), 66);
    // What the line cuts, its tooltip shows whole.
    for (TextLine* line : {title, detail}) {
        // The help event is sent straight to the line, so the tooltip appears without moving the
        // pointer or waiting for the hover delay. It takes the position twice, in the line's own
        // coordinates and on the screen.
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), line->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(line, &help);
        EXPECT_EQ(QToolTip::text(), QString::fromStdString(words + words));
        QToolTip::hideText();
    }
}

TEST_F(CardTest, APermissionNoticeWinsOverFaces) {
    FileCardView& view = makeCard();
    // The file is known by its size alone and marked as blocked for reading. That leads the model
    // to give a permission notice of its own, with no call to setNotice().
    renderer->factsOf["/home/user/Documents/a.jpg"] = FileFacts::sizeOnly(10);
    renderer->factsOf["/home/user/Documents/a.jpg"].isReadBlocked = true;
    bar->begin(Destination::website("example.org"), UploadRules{});
    bar->select({"/home/user/Documents/a.jpg"});
    finish();
    const auto notice = bar->permissionNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(shownPage(view), "noticePage");
    EXPECT_EQ(namedChild<TextLine>(view, "noticeTitle")->text(), QString::fromStdString(notice->title));
    // With both kinds present the stored notice wins, so the order is stored notice, permission
    // notice, then faces.
    bar->setNotice(BarNotice{.title = "Stored", .detail = "", .symbol = "hand.raised"});
    finish();
    EXPECT_EQ(namedChild<TextLine>(view, "noticeTitle")->text(), QStringLiteral("Stored"));
}

TEST_F(CardTest, AFileWhoseFactsAreStillReadShowsThePrompt) {
    // The facts are registered with the renderer up front, but finish() is not called after
    // select(), so the model has not yet taken them in.
    renderer->factsOf["/pics/photo.heic"] = pictureFacts(FileFormat::heic, 3000000, 4000, 3000);
    bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
    FileCardView& view = makeCard();
    bar->select({"/pics/photo.heic"});
    processEvents();
    // These two guard the case under test: a source face exists and a result face does not. The
    // card needs both before it turns to the faces page, so it stays with the prompt.
    ASSERT_TRUE(bar->sourceFace());
    ASSERT_FALSE(bar->resultFace());
    EXPECT_EQ(shownPage(view), "promptPage");
}

TEST_F(CardTest, TheArrowIsAccentAndPulsesWhileTheResultIsMade) {
    selectPhotoForSite();
    FileCardView& view = makeCard();
    auto* arrow = namedChild<SymbolView>(view, "faceArrow");
    ASSERT_NE(arrow, nullptr);
    // The resting state comes first: after selectPhotoForSite() the result is finished, so the
    // arrow is still and in the tertiary colour.
    EXPECT_FALSE(arrow->isPulsing());
    EXPECT_EQ(arrow->color(), DesignColor::tertiary().resolve(view.palette()));

    // Switching a chip changes what is to be made and starts a new render. The clock then moves
    // 150 ms, just past the 120 ms the fixture gives the model, and the assertion below makes sure
    // the card is caught while the result is still being worked on. finish() would run past that
    // state.
    bar->toggle(bar->chips()[0].id);
    executor.advance(150ms);  // the render runs
    processEvents();
    ASSERT_TRUE(bar->resultFace() && bar->resultFace()->isWorking);
    EXPECT_TRUE(arrow->isPulsing());
    EXPECT_EQ(arrow->color(), DesignColor::accent().resolve(view.palette()));
    // Both faces have a child named "thumbnail", so the search starts from the result face and not
    // from the card.
    auto* resultTile = namedChild<ThumbnailView>(*namedChild<FileFaceView>(view, "resultFace"), "thumbnail");
    EXPECT_TRUE(resultTile->isBlurred());
    EXPECT_TRUE(resultTile->showsSpinner());

    // With reduced motion the pulse stops at once, with no events processed in between, but the
    // accent colour stays, so a person can still tell that work is going on.
    view.setDisplayPreferences({.reduceMotion = true});
    EXPECT_FALSE(arrow->isPulsing());
    EXPECT_EQ(arrow->color(), DesignColor::accent().resolve(view.palette()));
}

// Checks shareFacesWidth() as plain arithmetic. If both needs fit, the spare room is halved: 600 -
// 250 - 150 leaves 200, so each face gets 100 more, giving 350 and 250. If they do not fit, a face
// needing no more than half keeps its need and the other takes the rest: 380 and 240 in 600 give
// 360 and 240. If both need more than half, each gets 300.
TEST(FaceWidthsTest, EachFaceGetsWhatItNeedsUpToHalfAndTheRestGoesToTheOther) {
    struct Case {
        const char* what;
        int room, source, result;
        FaceWidths widths;
    };
    // In each row the two widths add up to the room, so no pixel is lost. With 601 the spare 201
    // splits into 100 and 101, the larger part going to the result.
    const Case cases[] = {
        {"both fit: the room left shared alike", 600, 250, 150, {350, 250}},
        {"an odd pixel left goes to the result", 601, 250, 150, {350, 251}},
        {"a short result leaves its room to a long source", 600, 380, 240, {360, 240}},
        {"both too long: halves", 600, 500, 400, {300, 300}},
        {"a very long source leaves the result what it needs", 600, 1200, 260, {340, 260}},
        {"a long result leaves the source what it needs", 600, 180, 700, {180, 420}},
        {"no room", 0, 100, 100, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(shareFacesWidth(c.room, c.source, c.result), c.widths) << c.what;
}

// A very long file name, which the result's name repeats: neither face squeezes the other out.
TEST_F(CardTest, TwoLongFacesShareTheRowAlike) {
    // The result's name is derived from the source's, so one long file name makes both faces ask
    // for more than half of the row.
    selectPhotoForSite("/pics/a holiday photo from the harbour at sunset with the whole family.heic");
    FileCardView& view = makeCard();
    view.resize(800, 66);
    processEvents();
    processEvents();
    ASSERT_EQ(shownPage(view), "facesPage");
    auto* source = namedChild<FileFaceView>(view, "sourceFace");
    auto* result = namedChild<FileFaceView>(view, "resultFace");
    // One pixel of difference is allowed, because an odd width cannot be halved evenly.
    EXPECT_NEAR(source->width(), result->width(), 1);
    // The two faces, the arrow and 24 of spacing must fill the page exactly. A change to the
    // spacing in the row has to be matched here.
    EXPECT_EQ(source->width() + result->width() + namedChild<QWidget>(view, "faceArrow")->width() + 24,
              namedChild<QWidget>(view, "facesPage")->width());
    EXPECT_FALSE(namedChild<TextLine>(*result, "faceMeta")->isCut());
    screenshot(view, "card-long-name", false);
}

TEST(FileFaceTest, TilesPickThumbnailIconOrSymbol) {
    struct Case {
        FileFace face;
        ThumbnailView::Picture picture;
        std::string symbol;
        bool spinner;
    };
    // A picture of 2 by 2 pixels at four bytes each, hence the 16 bytes.
    const Image picture = *Image::make(2, 2, std::vector<std::uint8_t>(16, 200));
    // The rows fix the order of choice: a thumbnail wins over an icon, an icon over a symbol. The
    // symbol is settled apart from that, by isWorking: "doc" while work goes on, the warning
    // triangle otherwise, even when the tile draws a picture instead.
    const Case cases[] = {
        {FileFace{.thumbnail = picture, .iconURL = "/a.jpg", .isWorking = true}, ThumbnailView::Picture::thumbnail,
         "doc", true},
        {FileFace{.iconURL = "/a.jpg"}, ThumbnailView::Picture::icon, "exclamationmark.triangle", false},
        {FileFace{.isWorking = true}, ThumbnailView::Picture::symbol, "doc", true},
        {FileFace{}, ThumbnailView::Picture::symbol, "exclamationmark.triangle", false},
    };
    for (const auto& item : cases) {
        // Each row gets a new view, so nothing shown for one face can leak into the next.
        FileFaceView view;
        view.show();
        view.display(item.face);
        auto* tile = namedChild<ThumbnailView>(view, "thumbnail");
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->picture(), item.picture);
        EXPECT_EQ(tile->symbol(), item.symbol);
        EXPECT_EQ(tile->isBlurred(), item.face.isWorking);
        EXPECT_EQ(tile->showsSpinner(), item.spinner);
        view.grab();  // draws every kind of tile once
    }
}

TEST(FileFaceTest, AStaleFaceIsFadedAndTheTooltipAddsOnlyNewNotes) {
    FileFaceView view;
    // "has location" is in the facts line and also among the notes. The tooltip starts with the
    // facts line and adds just the two notes it does not contain yet, each on a line of its own,
    // so the location is not told twice.
    view.display(FileFace{.title = "photo.jpg",
                          .meta = "JPG · 480 KB · has location",
                          .isStale = true,
                          .isWorking = true,
                          .notes = {"has location", "Reduced to 1600×1200 to fit", "Flattened"}});
    EXPECT_DOUBLE_EQ(view.opacity(), 0.55);
    EXPECT_EQ(view.toolTip(), QStringLiteral("JPG · 480 KB · has location\nReduced to 1600×1200 to fit\nFlattened"));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("photo.jpg, JPG · 480 KB · has location"));
    // The same view gets a plain face, which must undo the fading and drop the old notes:
    // display() replaces the whole state and does not add to it.
    view.display(FileFace{.title = "photo.jpg", .meta = "JPG"});
    EXPECT_DOUBLE_EQ(view.opacity(), 1.0);
    EXPECT_EQ(view.toolTip(), QStringLiteral("JPG"));
}

// "Smallest possible is 3.34 MB" ends the facts line of a PDF that stays above its limit; where the
// line is too narrow for it, the note takes a line of its own rather than being the part cut off.
TEST_F(CardTest, ANoteTheFactsLineCannotShowWholeTakesALineOfItsOwn) {
    const FileFace face{.title = "report.pdf",
                        .meta = "PDF · 3.34 MB · Smallest possible is 3.34 MB",
                        .notes = {"Smallest possible is 3.34 MB"}};
    // metaAndNote() takes the note off the end of the facts line together with the separator
    // before it, leaving "PDF · 3.34 MB". In the last case the facts line does not hold the note,
    // so the note part comes back empty.
    EXPECT_EQ(metaAndNote(face).meta, QStringLiteral("PDF · 3.34 MB"));
    EXPECT_EQ(metaAndNote(face).note, QStringLiteral("Smallest possible is 3.34 MB"));
    EXPECT_EQ(metaAndNote(FileFace{.meta = "JPG · 1 KB", .notes = {"has location"}}).note, QString());

    FileFaceView view;
    view.display(face);
    view.show();
    // A face of a card in a bar 640 wide has about 280; the card gives its faces 46 in height.
    for (const int width : {600, 270}) {
        SCOPED_TRACE(width);
        // The same view is narrowed from 600 to 270, so the switch from one line to two must
        // happen on a resize, without another display().
        view.resize(width, Sizes::cardHeight - 20);
        QCoreApplication::processEvents();
        const auto* meta = namedChild<TextLine>(view, "faceMeta");
        const auto* note = namedChild<TextLine>(view, "faceNote");
        const auto* title = namedChild<TextLine>(view, "faceTitle");
        EXPECT_FALSE(meta->isCut()) << meta->text().toStdString();
        if (width == 600) {
            EXPECT_EQ(meta->text(), QString::fromStdString(face.meta));
            EXPECT_TRUE(note->isHidden());
            // At 600 the facts line holds everything and no note line exists to measure, so the
            // checks below are for the narrow width.
            continue;
        }
        EXPECT_EQ(meta->text(), QStringLiteral("PDF · 3.34 MB"));
        ASSERT_FALSE(note->isHidden());
        EXPECT_EQ(note->text(), QStringLiteral("Smallest possible is 3.34 MB"));
        EXPECT_FALSE(note->isCut());
        // Three lines now share the height that two had. Each must lie inside the face and be at
        // least as tall as its font, or letters would be clipped although isCut(), which is about
        // width, says nothing.
        for (const QWidget* line : {static_cast<const QWidget*>(title), static_cast<const QWidget*>(meta),
                                    static_cast<const QWidget*>(note)}) {
            EXPECT_TRUE(view.rect().contains(line->geometry())) << line->objectName().toStdString();
            EXPECT_GE(line->height(), line->fontMetrics().height()) << line->objectName().toStdString();
        }
        // QRect's bottom() is the last row inside the rectangle, so two lines that touch without a
        // gap pass.
        EXPECT_LE(meta->geometry().bottom(), note->geometry().top());
        EXPECT_TRUE(view.accessibleName().contains(QStringLiteral("Smallest possible is 3.34 MB")));
        screenshot(view, "face-note-apart", false);
    }
}

TEST(FileFaceTest, ALongNameKeepsItsExtensionAndMarkupShowsLiterally) {
    FileFaceView view;
    // At 220 wide the name has to be shortened, and the checks want its start, an ellipsis and
    // ".jpeg": the cut falls in the middle, so the file's type stays readable.
    view.resize(220, 44);
    view.show();
    view.display(FileFace{.title = "a-very-long-holiday-photo-name-from-the-summer-of-2024.jpeg", .meta = "JPG"});
    QCoreApplication::processEvents();
    const QString shown = namedChild<TextLine>(view, "faceTitle")->displayedText();
    EXPECT_TRUE(shown.endsWith(".jpeg")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("a-very")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    // The text lines hold the markup as it was given. The tooltip must escape it, because Qt draws
    // a tooltip that looks like rich text as such, and the tags would vanish into italics.
    view.display(FileFace{.title = "<b>x</b>.jpg", .meta = "<i>JPG</i>"});
    EXPECT_EQ(namedChild<TextLine>(view, "faceTitle")->text(), QStringLiteral("<b>x</b>.jpg"));
    EXPECT_TRUE(view.toolTip().contains(QStringLiteral("&lt;i&gt;JPG&lt;/i&gt;"))) << view.toolTip().toStdString();
    EXPECT_FALSE(view.toolTip().contains(QStringLiteral("<i>")));
}

// A PDF that stays at 3.34 MB under "Fit under 500 KB" is ready, with "Smallest possible is 3.34 MB"
// as its result's first note: the card shows that note whole.
TEST_F(CardTest, APDFAboveItsTargetShowsTheSmallestPossibleWhole) {
    selectPDFAboveItsTarget();
    // Ready, with the note saying how near the target the file could come: both are kept.
    EXPECT_EQ(bar->verdictLine(), "Ready to save");
    const std::optional<FileFace> face = bar->resultFace();
    ASSERT_TRUE(face.has_value());
    ASSERT_FALSE(face->notes.empty());
    // The fixture's output lists the metadata note first and the target note second, yet the face
    // must lead with the target note. Its 3,340,000 bytes read as 3.34 MB, counted in millions.
    EXPECT_EQ(face->notes.front(), "Smallest possible is 3.34 MB");

    FileCardView& view = makeCard();
    ASSERT_EQ(shownPage(view), "facesPage");
    auto* result = namedChild<FileFaceView>(view, "resultFace");
    const auto* note = namedChild<TextLine>(*result, "faceNote");
    const auto* meta = namedChild<TextLine>(*result, "faceMeta");
    // Beside a short source line the facts line has the room to read whole; a narrower card puts the
    // note on a line of its own.
    EXPECT_TRUE(note->isHidden());
    EXPECT_TRUE(meta->text().endsWith(QStringLiteral("Smallest possible is 3.34 MB"))) << meta->text().toStdString();
    EXPECT_FALSE(meta->isCut()) << meta->text().toStdString();
    screenshot(view, "card-smallest-possible");

    // Narrowing the living card from 640 to 460 leaves the result face too little room for the
    // long line, so the note moves to its own line while the model stays untouched.
    view.resize(460, 66);
    processEvents();
    ASSERT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("Smallest possible is 3.34 MB"));
    EXPECT_FALSE(note->isCut());
    EXPECT_FALSE(meta->isCut()) << meta->text().toStdString();
    // A widget's geometry is relative to its parent, and the note sits deeper than the card, so
    // its corner is mapped to the card before the two rectangles are compared.
    const QRect inCard(note->mapTo(card.get(), QPoint(0, 0)), note->size());
    EXPECT_TRUE(card->rect().contains(inCard));
    screenshot(view, "card-smallest-possible-narrow");
}

TEST_F(CardTest, AFileNamedLikeMarkupShowsLiterallyInTheCard) {
    // A Linux name cannot hold '/', so the closing tag has none.
    const std::filesystem::path file = "/pics/<b>x<b>.jpg";
    // Here the name comes from a path and passes through the model, so every step from the file to
    // the face must leave it as it is.
    renderer->factsOf[file] = pictureFacts(FileFormat::jpeg, 3000000, 4000, 3000, true);
    bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
    bar->select({file});
    finish();
    FileCardView& view = makeCard();
    ASSERT_EQ(shownPage(view), "facesPage");
    auto* source = namedChild<FileFaceView>(view, "sourceFace");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(namedChild<TextLine>(*source, "faceTitle")->text(), QStringLiteral("<b>x<b>.jpg"));
    // Accessible names are plain text and keep the tags, while the tooltip must not contain them
    // raw.
    EXPECT_TRUE(source->accessibleName().startsWith(QStringLiteral("<b>x<b>.jpg, ")));
    EXPECT_FALSE(source->toolTip().contains(QStringLiteral("<b>")));
    screenshot(view, "card-markup-name", false);
}

// The card is a Tab stop in reading order, between what comes before the bar and its chips, for Tab
// and Shift+Tab alike; the focus never lands on it otherwise, and a window that is left and
// activated again gives it back to the card.
TEST_F(CardTest, TabAndShiftTabStopOnTheCardInReadingOrderAndNothingElseGivesItTheFocus) {
    selectPhotoForSite();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"));
    // walk() reports widgets by object name, so the button needs one to be told apart.
    before->setObjectName(QStringLiteral("before"));
    layout->addWidget(before);
    // The layout hands this view to the window, which deletes it at the end of the test, ahead of
    // the fixture's model that it refers to. It is added after the button, which puts its parts
    // later in the Tab order.
    auto* barView = new BarView(*bar, BarStyle::attached);
    layout->addWidget(barView);
    // Keyboard focus needs an active window: without one focusWidget() may be null, and walk()
    // dereferences it.
    ASSERT_TRUE(showActive(window));
    FileCardView* fileCard = barView->card();

    // Each key press goes to whichever widget has the focus at that moment, and the name noted is
    // that of the widget reached, so the starting point is not in the list.
    const auto walk = [](Qt::Key key, int stops) {
        QStringList names;
        for (int i = 0; i < stops; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            names << QApplication::focusWidget()->objectName();
        }
        return names;
    };
    // The three suggestionChip entries are the convert, fit and remove-location chips of
    // selectPhotoForSite(). The eighth stop wraps round to the button where the walk began.
    const QStringList forward = {"fileCard",          "suggestionChip", "suggestionChip", "suggestionChip",
                                 "moreActionsButton", "confirmButton",  "closeButton",    "before"};
    before->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(walk(Qt::Key_Tab, int(forward.size())), forward);
    // Built by reversing the forward list without its last entry, so it runs from closeButton back
    // to fileCard, and "before" is then added as the end. The backward walk needs no new start,
    // since the forward one ended on that button.
    QStringList backward(forward.rbegin() + 1, forward.rend());
    backward << "before";
    EXPECT_EQ(walk(Qt::Key_Backtab, int(backward.size())), backward);

    // A focus given for a reason other than Tab must not stay on the card but pass to the first
    // chip. Events are processed before the check so that the handover is complete.
    fileCard->setFocus(Qt::OtherFocusReason);
    processEvents();
    EXPECT_FALSE(fileCard->hasFocus()) << "the focus went on";
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "suggestionChip");

    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(fileCard->hasFocus());
    // Another window takes the activation while the card has the focus. On return Qt restores the
    // focus with a reason of its own, neither Tab nor Backtab, so a card that accepted just those
    // two would lose its place here.
    QWidget elsewhere;
    ASSERT_TRUE(showActive(elsewhere));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(fileCard->hasFocus()) << "given back where it was";
}

}  // namespace
}  // namespace vandrel::testing
