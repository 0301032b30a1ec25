/*
 * Drives the settings container and the Presets menu through their widgets, over the models that
 * SettingsPagesFixture sets up. One fixture fills those models so that the tabs have something to
 * show, and its tests switch tabs, measure the page column and save screenshots. The other puts a
 * WorkbenchViewModel and a PresetsMenu on the same preset library, so a preset added through
 * presets_ turns up in the menu once it is rebuilt.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/main_window/workbench_view_model.h"
#include "app/main_window/views/presets_menu.h"
#include "app/settings/views/presets_settings_view.h"
#include "platform/clipboard/recording_clipboard.h"
#include "settings_pages_fixture.h"
#include "tests/support/fake_panels.h"
#include "tests/support/drawn_contrast.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/looks.h"
#include "tests/support/named_child.h"

namespace vandrel {
namespace {

class SettingsContainerTest : public testing::SettingsPagesFixture {
protected:
    // Chrome gets a config folder as well as a desktop entry, Firefox the entry alone: that gives
    // the browsers tab a supported row and a browser that works through other apps.
    SettingsContainerTest() {
        installBrowser("google-chrome.desktop");
        installBrowser("firefox-esr.desktop");
        std::filesystem::create_directories(folder_ / "config" / "google-chrome");
        (void)browsers_.connections().installAll();
        // browsers_ was constructed before these files existed, so it has to look again once the
        // entries, the folder and the connections are in place.
        browsers_.refresh();
        installApp("org.example.Wallet.desktop", "Example Wallet", "wallet");
        // The id is the desktop file's name without ".desktop", so the row can show "Example
        // Wallet"; an id with no entry would be listed as the bare id.
        preferences_.changeExcludedApps([](std::vector<std::string>& apps) { apps = {"org.example.Wallet"}; });
        Recipe recipe;
        recipe.format = FileFormat::jpeg;
        recipe.resize = Recipe::Resize::longestSide(1600);
        recipe.cleanUp = {Recipe::CleanUp::removeLocation};
        presets_.add("Shop listing", recipe);
        // Until a first answer the apps page reads "Checking…"; false moves it on to "Off".
        access_.setIsGranted(false);
    }
};

TEST_F(SettingsContainerTest, EveryTabIsACentredColumnOfAtMost680InAWideWindow) {
    const SettingsPageModels models = pages();
    SettingsSectionView view(SettingsTab::general, models);
    view.resize(1600, 900);
    view.show();
    for (SettingsTab tab : allSettingsTabs) {
        view.setTab(tab);
        processEvents();
        QWidget* page = testing::namedChild<QWidget>(view, "settingsPage");
        const QRect inViewport(page->mapTo(view.viewport(), QPoint(0, 0)), page->size());
        EXPECT_LE(page->width(), SettingsSectionView::maximumPageWidth) << rawValue(tab);
        EXPECT_GE(page->width(), SettingsSectionView::maximumPageWidth - 1) << rawValue(tab);
        const int leftGap = inViewport.left();
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a page 680
        // wide at 460 in a viewport of 1600 ends at 1139, and 1600 - 1139 - 1 gives 460, the same
        // as the left gap.
        const int rightGap = view.viewport()->width() - inViewport.right() - 1;
        EXPECT_LE(std::abs(leftGap - rightGap), 2) << rawValue(tab);
    }
}

TEST_F(SettingsContainerTest, AnOpenSheetOrPendingRenameIsGoneAfterSwitchingAwayAndBack) {
    const SettingsPageModels models = pages();
    QWidget window;
    // The window owns the view through the parent and is destroyed before models, which is
    // declared first, so the page does not outlive what it works on.
    auto* view = new SettingsSectionView(SettingsTab::presets, models, &window);
    window.resize(800, 600);
    view->resize(800, 600);
    window.show();
    auto* page = dynamic_cast<PresetsSettingsView*>(testing::namedChild<QWidget>(*view, "settingsPage"));
    ASSERT_NE(page, nullptr);
    page->startRename(presets_.user()[0]);
    ASSERT_NE(page->window()->findChild<NameSheet*>(QStringLiteral("renameSheet")), nullptr);
    // QPointer turns null when the sheet is destroyed, so the check below tells a sheet that is
    // gone from one that is merely hidden.
    QPointer<NameSheet> sheet = page->window()->findChild<NameSheet*>(QStringLiteral("renameSheet"));
    view->setTab(SettingsTab::about);
    view->setTab(SettingsTab::presets);
    processEvents();
    EXPECT_TRUE(sheet.isNull());
    page = dynamic_cast<PresetsSettingsView*>(testing::namedChild<QWidget>(*view, "settingsPage"));
    EXPECT_FALSE(page->renaming().has_value());
    EXPECT_EQ(page->window()->findChild<NameSheet*>(QStringLiteral("renameSheet")), nullptr);
    EXPECT_EQ(presets_.user()[0].name, "Shop listing");
}

// Every tab, light and dark, in English and German locales; the pages' own
// texts are not translated, numbers and names must still sit right.
TEST_F(SettingsContainerTest, ScreenshotsOfEveryTab) {
    for (const char* locale : {"en_US", "de_DE"}) {
        // The default is taken up by QLocale objects made afterwards, so it is set before the
        // models and views of this round exist.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const testing::Look& look : testing::allLooks) {
            const testing::LookScope scope(look);
            const SettingsPageModels models = pages();
            for (SettingsTab tab : allSettingsTabs) {
                SettingsSectionView view(tab, models);
                view.resize(900, 640);
                view.show();
                processEvents();
                screenshot(view, std::string("tab-") + std::string(rawValue(tab)) + "-" + locale + "-" + look.name);
                for (QCheckBox* box : view.findChildren<QCheckBox*>()) {
                    EXPECT_GE(testing::drawnMarkContrast(*box, testing::checkBoxIndicator(*box)), markContrast)
                        << box->text().toStdString() << " " << look.name;
                }
            }
        }
    }
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // after this one. A failed EXPECT above does not return early, so this line is still reached.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

// ---- The Presets menu ----

class PresetsMenuTest : public testing::SettingsPagesFixture {
protected:
    PresetsMenuTest() {
        workbench_ = std::make_unique<WorkbenchViewModel>(executor_, renderer_, &presets_, panels_.port(), clipboard_);
        menu_ = std::make_unique<PresetsMenu>(*workbench_, [this] { ++manages_; });
        menu_->show();
    }
    // menu_ was built on *workbench_, so it goes first; both go before the base fixture's
    // presets_, which the view model was given a pointer to.
    ~PresetsMenuTest() override {
        menu_.reset();
        workbench_.reset();
    }

    // Rebuilds first, so that the list reflects the library as it is now. Separators come out in
    // brackets: the heading "Built In" as "[Built In]", a divider without text as "[]".
    QStringList items() {
        menu_->rebuild();
        QStringList texts;
        for (QAction* action : menu_->menu()->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("[") + action->text() + QStringLiteral("]")
                                            : action->text());
        }
        return texts;
    }
    // The text is matched as the action holds it, with ampersands doubled; null means no match.
    // The menu is rebuilt on each call, so fetch the action anew instead of keeping one across
    // calls.
    QAction* item(const QString& text) {
        menu_->rebuild();
        for (QAction* action : menu_->menu()->actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }

    std::shared_ptr<testing::FakeRenderer> renderer_ = std::make_shared<testing::FakeRenderer>();
    testing::FakePanels panels_;
    // Hides the base fixture's clipboard_, the list of strings that the settings model's copyText
    // port fills.
    RecordingClipboard clipboard_;
    std::unique_ptr<WorkbenchViewModel> workbench_;
    std::unique_ptr<PresetsMenu> menu_;
    int manages_ = 0;
};

TEST_F(PresetsMenuTest, YourPresetsAppearsOnlyWithUserPresetsAndNamesStayLiteral) {
    EXPECT_EQ(menu_->text(), QStringLiteral("Presets"));
    EXPECT_EQ(menu_->toolTip(), QStringLiteral("Apply a preset to the files in Fix files"));
    QStringList expected{QStringLiteral("[Built In]")};
    for (const auto& preset : PresetLibrary::builtIns()) expected << QString::fromStdString(preset.name);
    expected << QStringLiteral("[]") << QStringLiteral("Save Current Settings as Preset…")
             << QStringLiteral("Manage Presets…");
    EXPECT_EQ(items(), expected);

    Recipe recipe;
    recipe.format = FileFormat::png;
    presets_.add("R&D <b>x</b>", recipe);
    const QStringList withUser = items();
    EXPECT_TRUE(withUser.contains(QStringLiteral("[Your Presets]")));
    EXPECT_TRUE(withUser.contains(QStringLiteral("R&&D <b>x</b>"))) << "the ampersand is doubled, never a shortcut";
    screenshot(*menu_, "presets-menu-button");
    // The arrow has room of its own after the star and the title, inside the button.
    menu_->resize(menu_->sizeHint());
    const int title = menu_->iconSize().width() + menu_->fontMetrics().horizontalAdvance(menu_->text());
    EXPECT_GE(menu_->arrowRect().left(), title + 8);
    EXPECT_TRUE(menu_->rect().contains(menu_->arrowRect()));
    // popup returns at once, where exec would wait for the menu to close and hold up the checks
    // below.
    menu_->menu()->popup(QPoint(0, 0));
    screenshot(*menu_->menu(), "presets-menu-open");
    // "Built In" keeps off the menu's top edge.
    EXPECT_GE(menu_->menu()->actionGeometry(menu_->menu()->actions().front()).top(), 4);
    menu_->menu()->hide();

    item(QStringLiteral("Manage Presets…"))->trigger();
    EXPECT_EQ(manages_, 1);
}

TEST_F(PresetsMenuTest, SaveNeedsSomethingAPresetKeepsAndTheSheetOpensEmptyEachTime) {
    EXPECT_FALSE(item(QStringLiteral("Save Current Settings as Preset…"))->isEnabled());
    Recipe rotated;
    // A preset does not keep the rotation, so a recipe with nothing else set leaves the item
    // disabled; a format enables it.
    rotated.rotation = Recipe::Rotation::clockwise90;
    workbench_->bar().applyRecipe(rotated);
    EXPECT_FALSE(item(QStringLiteral("Save Current Settings as Preset…"))->isEnabled());
    Recipe formatted;
    formatted.format = FileFormat::webp;
    workbench_->bar().applyRecipe(formatted);
    EXPECT_TRUE(item(QStringLiteral("Save Current Settings as Preset…"))->isEnabled());

    // Takes the name in small letters ahead of the second round, where "Passport" clashes despite
    // its capital and is stored as "Passport 2".
    presets_.add("passport", formatted);
    // Round 0 types a name and drops it with Escape; round 1 must find the field empty again
    // before it saves with Return.
    for (int round = 0; round < 2; ++round) {
        item(QStringLiteral("Save Current Settings as Preset…"))->trigger();
        NameSheet* sheet = testing::namedChild<NameSheet>(*menu_->window(), "saveAsPresetSheet");
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(testing::namedChild<QLineEdit>(*sheet, "nameField")->text().isEmpty()) << "round " << round;
        EXPECT_EQ(sheet->width(), 360);
        EXPECT_FALSE(testing::namedChild<QPushButton>(*sheet, "confirm")->isEnabled());
        if (round == 0) {
            QTest::keyClicks(testing::namedChild<QLineEdit>(*sheet, "nameField"), QStringLiteral("Throwaway"));
            screenshot(*sheet, "presets-menu-name-sheet");
            QTest::keyClick(sheet, Qt::Key_Escape);
            processEvents();
            EXPECT_EQ(menu_->window()->findChild<NameSheet*>("saveAsPresetSheet"), nullptr);
            continue;
        }
        QTest::keyClicks(testing::namedChild<QLineEdit>(*sheet, "nameField"), QStringLiteral("Passport"));
        QTest::keyClick(testing::namedChild<QLineEdit>(*sheet, "nameField"), Qt::Key_Return);
        processEvents();
        EXPECT_EQ(menu_->window()->findChild<NameSheet*>("saveAsPresetSheet"), nullptr);
    }
    // The two are the preset added above and the one saved in round 1; "Throwaway" was not kept.
    // The assertion ends the test before index 1 is read from a shorter list.
    ASSERT_EQ(presets_.user().size(), 2u);
    EXPECT_EQ(presets_.user()[1].name, "Passport 2");
    EXPECT_EQ(presets_.user()[1].settings.format, FileFormat::webp);
}

TEST_F(PresetsMenuTest, ApplyingClearsTheNoticeAndSetsThePresetsRecipe) {
    workbench_->setNotice(std::string("That result expired, so Vandrel is making it again."));
    const Preset& web = PresetLibrary::builtIns()[0];
    item(QString::fromStdString(web.name))->trigger();
    EXPECT_FALSE(workbench_->notice().has_value());
    EXPECT_EQ(PresetSettings(workbench_->bar().recipe()), web.settings);
    // On this second pass the recipe no longer changes, so a notice cleared merely as a side
    // effect of a recipe change would still be there.
    workbench_->setNotice(std::string("again"));
    item(QString::fromStdString(web.name))->trigger();
    EXPECT_FALSE(workbench_->notice().has_value()) << "even when the recipe is already the preset's";
}

}  // namespace
}  // namespace vandrel
