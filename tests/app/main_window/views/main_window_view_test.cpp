// The main window's content offscreen: sidebar, toolbar per page, pages from
// their makers, and the window title.
#include "app/main_window/views/main_window_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QMainWindow>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "app/main_window/views/presets_menu.h"
#include "app/main_window/views/tool_screen.h"
#include "app/state/navigation.h"
#include "app/main_window/views/workbench_view.h"
#include "tests/app/main_window/views/main_window_views_fixture.h"
#include "design/widgets/text_line.h"
#include "tests/support/cut_texts.h"
#include "tests/support/dark_palette.h"
#include "tests/support/drawn_contrast.h"
#include "tests/support/looks.h"
#include "tests/support/named_child.h"

namespace vandrel {
namespace {

using testing::namedChild;

// Shows the window's content over the fixture's shared main model. Two windows made in one test
// follow the same selection, which lets a test compare a window with makers and one without.
class MainWindowViewTest : public testing::MainWindowViewsTest {
protected:
    // Events are processed before the window is returned, so that its layout is done and positions
    // and sizes can be measured straight away.
    MainWindowView& window(MainWindowView::Pages pages = {}) {
        MainWindowView& view = make<MainWindowView>(*main, std::move(pages));
        view.resize(960, 620);
        view.show();
        processEvents();
        return view;
    }

    // Gives the row's place in the coordinates of the sidebar's viewport, which click() expects.
    // The title has to match exactly one row, section headers included.
    static QRect rowRect(MainWindowView& view, const QString& title) {
        const QList<QListWidgetItem*> found = namedChild<QListWidget>(view, "sidebar")
                                                  ->findItems(title, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << title.toStdString();
        return namedChild<QListWidget>(view, "sidebar")->visualItemRect(found.front());
    }

    static void click(MainWindowView& view, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        // The click goes to the viewport and not to the list, because that is where a Qt item view
        // receives its mouse events.
        QTest::mouseClick(namedChild<QListWidget>(view, "sidebar")->viewport(), Qt::LeftButton, modifiers, at);
        processEvents();
    }

    // A stand-in for the presets menu that records its manage action.
    MainWindowView::Pages withPresetsMenu() {
        MainWindowView::Pages pages;
        pages.presetsMenu = [this](WorkbenchViewModel& model, std::function<void()> manage) {
            EXPECT_EQ(&model, workbench.get());
            // Kept so that a test can set off the action without opening a menu.
            managePresets = std::move(manage);
            // The button gets no object name here, yet toolbarItems() lists it as presetsMenu.
            return new QToolButton;
        };
        return pages;
    }

    // Empty until a window made with withPresetsMenu() asks for its menu, so tests check it before
    // they call it.
    std::function<void()> managePresets;
};

TEST_F(MainWindowViewTest, TheToolbarFollowsTheSelection) {
    struct Case {
        MainSection section;
        QStringList withMenu;
        QStringList withoutMenu;
    };
    // The presets menu shows only on Fix files and only when the window was given a maker for it.
    // Every tool listed has the add button, and the settings pages have neither.
    const Case cases[] = {
        {MainSection::tool(Tool::fixFiles), {"presetsMenu", "addFiles"}, {"addFiles"}},
        {MainSection::tool(Tool::convert), {"addFiles"}, {"addFiles"}},
        {MainSection::tool(Tool::zip), {"addFiles"}, {"addFiles"}},
        {MainSection::settings(SettingsTab::general), {}, {}},
        {MainSection::settings(SettingsTab::about), {}, {}},
    };
    MainWindowView& full = window(withPresetsMenu());
    MainWindowView& bare = window();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section.title()));
        main->setSelection(c.section);
        processEvents();
        EXPECT_EQ(full.toolbarItems(), c.withMenu);
        EXPECT_EQ(bare.toolbarItems(), c.withoutMenu);
        EXPECT_EQ(namedChild<QLabel>(full, "pageTitle")->text(), QString::fromUtf8(c.section.title().data()));
    }
    // The tooltip names the tool that the files would go to, while the button's text and
    // accessible name stay the same on every page.
    main->setSelection(MainSection::tool(Tool::resize));
    processEvents();
    EXPECT_EQ(namedChild<QToolButton>(full, "addFiles")->toolTip(), "Add files to Resize");
    EXPECT_EQ(namedChild<QToolButton>(full, "addFiles")->accessibleName(), "Add files");
    EXPECT_EQ(namedChild<QToolButton>(full, "addFiles")->text(), "Add Files…");

    // Manage Presets… shows the Presets page and selects its row.
    ASSERT_TRUE(managePresets);
    // Called from the Resize page, so both the selection and the sidebar's row have to move to
    // Presets.
    managePresets();
    processEvents();
    EXPECT_EQ(main->selection(), MainSection::settings(SettingsTab::presets));
    EXPECT_EQ(full.selectedRow(), MainSection::settings(SettingsTab::presets));
}

// The toolbar's buttons stand as high as each other, at any font; the Fix
// files window is saved in every look to be looked at.
TEST_F(MainWindowViewTest, ToolbarButtonsShareTheirHeight) {
    for (const testing::Look& look : testing::allLooks) {
        SCOPED_TRACE(look.name);
        // In force before the window is made, so the widgets are built and laid out with this
        // look's font and palette.
        const testing::LookScope scope(look);
        MainWindowView::Pages pages;
        // The real menu is needed here, since the plain button of withPresetsMenu() would say
        // nothing about the height of the real one.
        pages.presetsMenu = [](WorkbenchViewModel& model, std::function<void()> manage) {
            return new PresetsMenu(model, std::move(manage));
        };
        main->setSelection(MainSection::tool(Tool::fixFiles));
        MainWindowView& view = window(std::move(pages));
        auto* presets = view.findChild<QWidget*>(QStringLiteral("presetsMenu"));
        ASSERT_NE(presets, nullptr);
        EXPECT_EQ(presets->height(), namedChild<QToolButton>(view, "addFiles")->height());
        // Equal heights alone would also hold for two buttons that are both too low, hence a floor
        // that applies in every look.
        EXPECT_GE(namedChild<QToolButton>(view, "addFiles")->height(), 28);
        EXPECT_TRUE(view.grab().save(artifact(QStringLiteral("main_window_fix_files_empty-%1.png").arg(look.name))));
    }
}

// At a 14 pt desktop font no page needs more width than the main window gives it, Resize's
// printed size with its many controls among them, nor after that page was left.
TEST_F(MainWindowViewTest, NoPageIsWiderThanTheWindowAtALargerFont) {
    const testing::LookScope look(testing::largeFontLook);
    MainWindowView::Pages pages;
    pages.toolScreen = [this](Tool tool) { return new ToolScreen(*tools, tool); };
    main->setSelection(MainSection::tool(Tool::resize));
    MainWindowView& view = window(std::move(pages));
    ResizeSettings printed;
    printed.mode = ResizeSettings::Mode::printed;
    tools->batch(Tool::resize)->setResizeSettings(printed);
    processEvents();
    // Proves that the printed size controls are in the layout, so the width measured below is that
    // of the widest form of the page.
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("printedWidth"))->isVisibleTo(&view));
    EXPECT_TRUE(view.grab().save(artifact(QStringLiteral("main_window_resize_printed-light-large.png"))));
    // The least width the content asks for. Above 960 the window could not be laid out at its
    // given width without cutting something.
    EXPECT_LE(view.minimumSizeHint().width(), 960);
    // A page is kept after it is left, so each round measures the page on show together with
    // anything that earlier pages, Resize first of all, still ask of the window.
    for (Tool tool : allTools) {
        main->setSelection(MainSection::tool(tool));
        processEvents();
        EXPECT_LE(view.minimumSizeHint().width(), 960) << rawValue(tool);
    }
}

// At a 14 pt desktop font and the window's least width, Fix files shows every chip's whole title
// with More actions and the verdict beside it, and the bar does not scroll sideways.
TEST_F(MainWindowViewTest, FixFilesChipsReadWholeAtALargerFont) {
    const testing::LookScope look(testing::largeFontLook);
    MainWindowView& view = window();
    workbench->add({photo("beach.jpg", true), photo("harbour.jpg", true)});
    finish();
    // The bar lies inside a scroll area. A bar that is too wide would therefore not widen the
    // window but give the horizontal scroll bar a range, which is why its maximum is checked for
    // 0.
    auto* strip = namedChild<QScrollArea>(view, "barStrip");
    QWidget* bar = strip->widget();
    int chips = 0;
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>())
        chips += button->objectName() == "suggestionChip" && button->isVisibleTo(bar);
    // Each visible chip adds one. Without the count, the checks for cut text would also pass on a
    // bar that shows no chips.
    EXPECT_EQ(chips, 3);
    EXPECT_THAT(testing::cutTexts(*bar), ::testing::IsEmpty());
    // The source's facts line, "· has location" last, reads whole beside the shorter result's.
    EXPECT_THAT(testing::cutTextLines(*bar), ::testing::IsEmpty());
    EXPECT_EQ(strip->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(strip->viewport()->height(), bar->height()) << "the bar is never cut below";
    for (const char* name : {"moreActionsButton", "verdictBadge"}) {
        QWidget* shown = namedChild<QWidget>(view, name);
        // The widget's rectangle in the viewport's coordinates. The viewport has to hold all of
        // it, so a button that is only partly scrolled out of sight fails too.
        const QRect place(shown->mapTo(strip->viewport(), QPoint(0, 0)), shown->size());
        EXPECT_TRUE(shown->isVisibleTo(bar) && strip->viewport()->rect().contains(place)) << name;
    }
    EXPECT_TRUE(view.grab().save(artifact("main_window_fix_files-light-large.png")));

    // Where the window gives the room, More actions comes back beside the chips and the strip shrinks.
    QWidget* more = namedChild<QWidget>(view, "moreActionsButton");
    QWidget* chip = namedChild<QWidget>(view, "suggestionChip");
    // A greater y is further down: at 960 wide, More actions has moved to a line below the chips.
    EXPECT_GT(more->mapTo(bar, QPoint(0, 0)).y(), chip->mapTo(bar, QPoint(0, 0)).y());
    // Remembered before the window grows, to show that the strip gives the height of the extra
    // line back.
    const int wrappedHeight = strip->height();
    view.resize(1400, 620);
    processEvents();
    EXPECT_EQ(more->mapTo(bar, QPoint(0, 0)).y(), chip->mapTo(bar, QPoint(0, 0)).y());
    EXPECT_LT(strip->height(), wrappedHeight);
    // The shorter strip must still hold the whole bar, or the gain in height would come from
    // cutting it.
    EXPECT_GE(strip->viewport()->height(), bar->height());
}

// At a 14 pt desktop font and the window's least width, one photo's faces in Fix files read whole:
// the location each face speaks of, the very fact being fixed, is never cut off.
TEST_F(MainWindowViewTest, FixFilesFactsReadWholeAtALargerFont) {
    const testing::LookScope look(testing::largeFontLook);
    MainWindowView& view = window();
    const auto file = photo("harbour.jpg", true);
    FileFacts facts = testing::jpegFacts(true);
    facts.bytes = 695'000;
    facts.dimensions = PixelSize{1920, 1280};
    // Has to be in place before the photo is added, since the facts are read once the file is in.
    renderer->factsOf[file] = facts;
    // The copy as long in words as the photo: nearly as large, as wide and high, without location.
    renderer->onRender = [written = renderer->onRender](const testing::FakeRenderer::Files& files, const Recipe& recipe,
                                                        int run) {
        // The capture holds a copy of the earlier onRender, so this calls that one and not itself.
        // std::get throws if the run gave a failure instead of files.
        RenderResult<std::vector<OutputFile>> result = written(files, recipe, run);
        for (OutputFile& output : std::get<std::vector<OutputFile>>(result)) {
            output.bytes = 690'000;
            output.dimensions = PixelSize{1920, 1280};
        }
        return result;
    };
    workbench->add({file});
    finish();
    QWidget* bar = namedChild<QScrollArea>(view, "barStrip")->widget();
    EXPECT_TRUE(view.grab().save(artifact("main_window_fix_files_one_photo-light-large.png")));
    // Looked up inside the source's face first, so the line found is surely the one for the photo
    // and not one for the result.
    const TextLine* meta = namedChild<TextLine>(*namedChild<QWidget>(*bar, "sourceFace"), "faceMeta");
    ASSERT_TRUE(meta);
    // Shows that the facts given above have reached the line. A shorter or empty line would pass
    // the check for cut text without proving anything.
    EXPECT_THAT(meta->text().toStdString(), ::testing::HasSubstr("1920"));
    EXPECT_THAT(testing::cutTextLines(*bar), ::testing::IsEmpty());
}

// A dark desktop palette whose highlight is too dim on its window: the sidebar's symbols still
// stand out from the sidebar as every mark must.
TEST_F(MainWindowViewTest, WithADimHighlightTheSidebarSymbolsStillStandOut) {
    const testing::LookScope look(testing::dimHighlightDarkPalette());
    MainWindowView& view = window();
    EXPECT_TRUE(view.grab().save(artifact("main_window_dim_highlight.png")));
    auto* sidebar = namedChild<QListWidget>(view, "sidebar");
    int rows = 0;
    for (int row = 0; row < sidebar->count(); ++row) {
        const QListWidgetItem* item = sidebar->item(row);
        // A row without a symbol has nothing to measure, and the selected row is drawn on its
        // highlight and not on the sidebar's plain ground.
        if (item->icon().isNull() || item->isSelected()) continue;
        ++rows;
        // The row's start, its symbol and the ground around it, short of its title.
        const QRect place = sidebar->visualItemRect(item);
        // Fourteen pixels beyond the icon's width take in some ground around the symbol. A wider
        // area would reach the title, whose own contrast could then hide a symbol that is too dim.
        const QRect symbol(place.left(), place.top(), sidebar->iconSize().width() + 14, place.height());
        EXPECT_GE(testing::drawnContrast(*sidebar->viewport(), symbol), markContrast) << item->text().toStdString();
    }
    // Rows are skipped above, so without this count a sidebar that had lost its symbols would
    // pass.
    EXPECT_GT(rows, 5);
}

TEST_F(MainWindowViewTest, AddFilesAsksForTheSelectedPage) {
    MainWindowView& view = window();
    // Fix files is the page selected at the start, so this request is the workbench's own and the
    // answer ends up in its bar.
    namedChild<QToolButton>(view, "addFiles")->click();
    ASSERT_EQ(panels.files.size(), 1u);
    EXPECT_EQ(panels.files[0].message, "Choose images or PDFs");
    const auto file = photo("a.jpg");
    panels.files[0].answer({file});
    EXPECT_EQ(workbench->bar().selection(), std::vector<std::filesystem::path>{file});

    main->setSelection(MainSection::tool(Tool::zip));
    processEvents();
    namedChild<QToolButton>(view, "addFiles")->click();
    ASSERT_EQ(panels.files.size(), 2u);
    EXPECT_EQ(panels.files[1].message, "Choose files to put in one ZIP");
    // Lets the work started by the added photo end before the fixture is taken down.
    finish();
}

TEST_F(MainWindowViewTest, PagesComeFromTheirMakers) {
    std::vector<Tool> askedTools;
    std::vector<SettingsTab> askedTabs;
    MainWindowView::Pages pages;
    pages.toolScreen = [&](Tool tool) {
        askedTools.push_back(tool);
        auto* screen = new QLabel("screen");
        screen->setObjectName("toolScreen");
        return screen;
    };
    pages.settingsPage = [&](SettingsTab tab) {
        askedTabs.push_back(tab);
        auto* settings = new QLabel("settings");
        settings->setObjectName("settingsPage");
        return settings;
    };
    MainWindowView& made = window(std::move(pages));
    // Fix files is built by the window itself. The tool maker is not asked for it, which is why
    // askedTools holds only Compress at the end.
    EXPECT_NE(dynamic_cast<WorkbenchView*>(made.currentPage()), nullptr);
    main->setSelection(MainSection::tool(Tool::compress));
    processEvents();
    main->setSelection(MainSection::settings(SettingsTab::apps));
    processEvents();
    // Compress is left and shown again, so a window that built its pages anew on each visit would
    // have asked its maker twice.
    main->setSelection(MainSection::tool(Tool::compress));
    processEvents();
    EXPECT_EQ(made.currentPage()->objectName(), "toolScreen");
    EXPECT_EQ(askedTools, std::vector<Tool>{Tool::compress}) << "a page is made once";
    EXPECT_EQ(askedTabs, std::vector<SettingsTab>{SettingsTab::apps});

    // The selection is still Compress. A window without makers falls back to a placeholder with
    // the tool's title, and to an empty page for settings.
    MainWindowView& plain = window();
    EXPECT_EQ(plain.currentPage()->objectName(), "toolPlaceholder");
    EXPECT_EQ(plain.currentPage()->findChild<QLabel*>()->text(), "Compress");
    main->setSelection(MainSection::settings(SettingsTab::browsers));
    processEvents();
    EXPECT_EQ(plain.currentPage()->objectName(), "emptySettingsPage");
}

TEST_F(MainWindowViewTest, TheSidebarListsToolsAndSettingsUnderTheirHeaders) {
    MainWindowView& view = window();
    QStringList rows;
    QStringList hints;
    for (int row = 0; row < namedChild<QListWidget>(view, "sidebar")->count(); ++row) {
        rows << namedChild<QListWidget>(view, "sidebar")->item(row)->text();
        // The accessible description tells a screen reader which section a row belongs to.
        hints << namedChild<QListWidget>(view, "sidebar")->item(row)->data(Qt::AccessibleDescriptionRole).toString();
    }
    EXPECT_EQ(rows, (QStringList{"Tools", "Fix files", "Convert", "Compress", "Resize", "PDF tools", "ZIP", "Settings",
                                 "General", "Browsers", "Apps", "Presets", "About"}));
    // Six tools and five settings pages make eleven of the thirteen rows. The two headers carry
    // neither hint.
    EXPECT_EQ(hints.count("Tool"), 6);
    EXPECT_EQ(hints.count("Settings"), 5);
    EXPECT_EQ(view.selectedRow(), MainSection::tool(Tool::fixFiles));

    click(view, rowRect(view, "PDF tools").center());
    EXPECT_EQ(main->selection(), MainSection::tool(Tool::pdfTools));
}

TEST_F(MainWindowViewTest, TheSelectionIsNeverCleared) {
    MainWindowView& view = window();
    // Taller than the usual window, so that empty space is left below the last row for the click
    // further down.
    view.resize(960, 700);
    processEvents();
    click(view, rowRect(view, "Convert").center());
    ASSERT_EQ(main->selection(), MainSection::tool(Tool::convert));

    // In Qt's lists a Ctrl-click can take the selection off the row that has it, which would leave
    // the window with no page to show.
    click(view, rowRect(view, "Convert").center(), Qt::ControlModifier);
    EXPECT_EQ(view.selectedRow(), MainSection::tool(Tool::convert)) << "Ctrl-click on the selected row";
    click(view, rowRect(view, "Settings").center());
    EXPECT_EQ(view.selectedRow(), MainSection::tool(Tool::convert)) << "a section header";
    const QRect last = rowRect(view, "About");
    // Makes sure that the click 30 pixels below the last row lands inside the viewport and on no
    // row.
    ASSERT_LT(last.bottom() + 40, namedChild<QListWidget>(view, "sidebar")->viewport()->height());
    click(view, QPoint(last.center().x(), last.bottom() + 30));
    EXPECT_EQ(view.selectedRow(), MainSection::tool(Tool::convert)) << "empty space";
    EXPECT_EQ(main->selection(), MainSection::tool(Tool::convert));

    // The keyboard passes over the header.
    click(view, rowRect(view, "ZIP").center());
    // ZIP is the last tool and the Settings header comes next, so one press of Down has to skip
    // the header and land on General.
    QTest::keyClick(namedChild<QListWidget>(view, "sidebar"), Qt::Key_Down);
    processEvents();
    EXPECT_EQ(main->selection(), MainSection::settings(SettingsTab::general));
}

TEST_F(MainWindowViewTest, TheSelectionOutlivesTheWindow) {
    // Made with new and not with make(), because the test destroys this window itself halfway
    // through.
    auto* first = new MainWindowView(*main);
    first->show();
    main->setSelection(MainSection::settings(SettingsTab::apps));
    processEvents();
    delete first;
    processEvents();

    // The new window takes its page, its row and its title from the model as it is built, with no
    // change of selection to set them off.
    MainWindowView& again = window();
    EXPECT_EQ(again.selectedRow(), MainSection::settings(SettingsTab::apps));
    EXPECT_EQ(again.currentPage()->objectName(), "emptySettingsPage");
    EXPECT_EQ(namedChild<QLabel>(again, "pageTitle")->text(), "Apps");
}

TEST_F(MainWindowViewTest, TheSidebarStaysBetweenItsLimits) {
    MainWindowView& view = window();
    EXPECT_EQ(namedChild<QSplitter>(view, "splitter")->sizes().front(), MainWindowView::sidebarIdeal);
    // One width below the limits, one between them and one above: 60 is held at the minimum, 230
    // is kept as asked and 500 is held at the maximum.
    for (const auto& [asked, held] : {std::pair{60, MainWindowView::sidebarMinimum}, std::pair{230, 230},
                                      std::pair{500, MainWindowView::sidebarMaximum}}) {
        SCOPED_TRACE(asked);
        // The two sizes add up to the window's 960, so the splitter has no reason to scale them
        // and the limits alone decide the result.
        namedChild<QSplitter>(view, "splitter")->setSizes({asked, 960 - asked});
        processEvents();
        EXPECT_EQ(namedChild<QListWidget>(view, "sidebar")->width(), held);
    }
    // A splitter shares out extra width when its window grows, and the sidebar must not be pushed
    // past its maximum by that.
    view.resize(1400, 700);
    processEvents();
    EXPECT_LE(namedChild<QListWidget>(view, "sidebar")->width(), MainWindowView::sidebarMaximum);
}

TEST_F(MainWindowViewTest, CtrlSSavesFixFilesOnlyWhileItShows) {
    QMainWindow& host = make<QMainWindow>();
    host.setCentralWidget(new MainWindowView(*main));
    host.show();
    // Qt gives key shortcuts only to the active window, and a window shown offscreen has to be
    // made active by hand.
    QApplication::setActiveWindow(&host);
    workbench->add({photo("a.jpg", true)});
    finish();
    // The result is ready by now, so only the hidden page can be the reason why the first Ctrl+S
    // opens no panel.
    main->setSelection(MainSection::tool(Tool::convert));
    processEvents();
    QTest::keyClick(&host, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(panels.total(), 0u) << "a hidden Fix files page saves nothing";
    main->setSelection(MainSection::tool(Tool::fixFiles));
    processEvents();
    QTest::keyClick(&host, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(panels.locations.size(), 1u);
    // Cancels the panel, so the save does not stay open when the test ends.
    panels.locations[0].answer(std::nullopt);
}

TEST_F(MainWindowViewTest, TheWindowTitleFollowsTheSelection) {
    QMainWindow& host = make<QMainWindow>();
    // Set before the view goes in, and it stays as the ending of every title after that.
    host.setWindowTitle("Vandrel");
    // The host takes ownership of the view. Nothing here ties the title to the selection, so the
    // view itself has to reach the window it sits in.
    host.setCentralWidget(new MainWindowView(*main, withPresetsMenu()));
    host.resize(960, 620);
    host.show();
    processEvents();
    EXPECT_EQ(host.windowTitle(), "Fix files — Vandrel");
    main->setSelection(MainSection::tool(Tool::pdfTools));
    // The title keeps one ending however often the page changes: it is built again from the page's
    // name and not added to the title before it.
    processEvents();
    EXPECT_EQ(host.windowTitle(), "PDF tools — Vandrel");
    main->setSelection(MainSection::settings(SettingsTab::general));
    processEvents();
    EXPECT_EQ(host.windowTitle(), "General — Vandrel");

    main->setSelection(MainSection::tool(Tool::fixFiles));
    workbench->add({photo("beach.jpg", true), photo("harbour.jpg", true)});
    finish();
    // Saves a picture of the whole window with two photos in it, to be looked at by eye. The test
    // itself only checks that the file was written.
    EXPECT_TRUE(host.grab().save(artifact("main_window_fix_files.png")));
}

}  // namespace
}  // namespace vandrel
