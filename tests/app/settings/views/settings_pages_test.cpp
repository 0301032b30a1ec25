#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QAccessible>

#include "other_dialogs/app_exclusions.h"
#include "tests/support/dark_palette.h"
#include "app/settings/views/apps_settings_view.h"
#include "app/settings/views/excluded_apps_list.h"
#include "app/settings/views/browsers_settings_view.h"
#include "app/settings/views/presets_settings_view.h"
#include "design/widgets/status_label.h"
#include "platform/settings/json_settings_store.h"
#include "settings_pages_fixture.h"
#include "tests/support/dark_palette.h"
#include "tests/support/file_io.h"
#include "tests/support/named_child.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// Our widgets carry no meta-object of their own, so findChildren cannot tell them apart.
template <typename T>
QList<T*> childrenOf(const QWidget& root) {
    QList<T*> found;
    for (auto* widget : root.findChildren<QWidget*>()) {
        if (auto* typed = dynamic_cast<T*>(widget)) found << typed;
    }
    return found;
}

QStringList statusTexts(const QWidget& root) {
    QStringList texts;
    for (auto* label : childrenOf<StatusLabel>(root)) {
        if (label->isVisibleTo(&root)) texts << label->text();
    }
    return texts;
}

QPushButton* buttonNamed(const QWidget& root, const QString& text) {
    for (auto* button : root.findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

using testing::namedChild;

StatusLabel* statusNamed(const QWidget& root, const char* name) {
    return dynamic_cast<StatusLabel*>(namedChild<QWidget>(root, name));
}

ExcludedAppsList* appList(const QWidget& view) {
    return dynamic_cast<ExcludedAppsList*>(namedChild<QListView>(view, "excludedApps"));
}

// Shows `window` and makes it the active one, as a click into it does.
[[nodiscard]] bool showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The apps the page lists, in list order; none while the list is hidden.
QStringList listedApps(const QWidget& view) {
    QStringList names;
    const ExcludedAppsList* list = appList(view);
    if (!list->isVisibleTo(&view)) return names;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        names << list->model()->index(row, 0).data().toString();
    }
    return names;
}

// Clicks the remove button of a row in sight, as a person does.
void clickRemove(QWidget& view, int row) {
    ExcludedAppsList* list = appList(view);
    const QRect button = list->removeButtonRect(row);
    ASSERT_FALSE(button.isEmpty()) << "row " << row << " is in sight";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
}

// What a tooltip over a point of the list's viewport says.
QString tooltipAt(ExcludedAppsList& list, QPoint point) {
    QHelpEvent help(QEvent::ToolTip, point, list.viewport()->mapToGlobal(point));
    QApplication::sendEvent(list.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// ---- Browsers ----

class BrowsersPageTest : public testing::SettingsPagesFixture {
protected:
    std::unique_ptr<BrowsersSettingsView> makeView() {
        auto view = std::make_unique<BrowsersSettingsView>(*model_, [this] { ++refreshes_; });
        view->resize(600, 360);
        view->show();
        processEvents();
        return view;
    }
};

TEST_F(BrowsersPageTest, OnlyUnsupportedBrowsersWorkThroughOtherAppsWithoutInstall) {
    installBrowser("firefox-esr.desktop");
    browsers_.refresh();
    ASSERT_TRUE(browsers_.rows().empty());
    ASSERT_FALSE(browsers_.others().empty());
    auto view = makeView();
    EXPECT_EQ(
        statusTexts(*namedChild<QWidget>(*view, "browserSection")).count(QStringLiteral("Works through other apps")),
        static_cast<qsizetype>(browsers_.others().size()));
    EXPECT_TRUE(view->findChildren<QPushButton*>(QStringLiteral("install")).isEmpty());
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("noBrowsers")), nullptr);
}

TEST_F(BrowsersPageTest, AStoppedBridgeShowsRepairEvenWhenEveryRowIsConnected) {
    installBrowser("google-chrome.desktop");
    fs::create_directories(folder_ / "config" / "google-chrome");
    (void)browsers_.connections().installAll();
    browsers_.refresh();
    ASSERT_EQ(browsers_.rows().size(), 1u);
    ASSERT_FALSE(browsers_.needsRepair());
    browsers_.setConnected({browsers_.rows()[0].kind}, true);
    auto view = makeView();
    EXPECT_FALSE(namedChild<QWidget>(*view, "repairSection")->isVisible());
    EXPECT_EQ(statusTexts(*namedChild<QWidget>(*view, "browserSection")), QStringList{QStringLiteral("Connected")});

    browsers_.setBridgeRunning(false);
    processEvents();
    EXPECT_TRUE(namedChild<QWidget>(*view, "repairSection")->isVisible());
    EXPECT_EQ(statusTexts(*namedChild<QWidget>(*view, "browserSection")), QStringList{QStringLiteral("Connected")});
    screenshot(*view, "browsers-repair");
    QTest::mouseClick(namedChild<QPushButton>(*view, "repair"), Qt::LeftButton);
    EXPECT_EQ(repairs_, 1);

    // The connection closes: the row offers Install, named for its browser.
    browsers_.setConnected({}, false);
    processEvents();
    EXPECT_EQ(statusTexts(*namedChild<QWidget>(*view, "browserSection")),
              QStringList{QStringLiteral("Extension not connected")});
    const auto installs = view->findChildren<QPushButton*>(QStringLiteral("install"));
    ASSERT_EQ(installs.size(), 1);
    EXPECT_EQ(installs[0]->accessibleName(),
              QStringLiteral("Install the extension in ") + QString::fromStdString(browsers_.rows()[0].name));
}

TEST_F(BrowsersPageTest, NoBrowsersAtAllSaysSo) {
    browsers_.refresh();
    auto view = makeView();
    QWidget* empty = view->findChild<QWidget*>(QStringLiteral("noBrowsers"));
    ASSERT_NE(empty, nullptr);
    QStringList texts;
    for (auto* label : empty->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No browsers found")));
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Install Chrome, Edge, Brave, Vivaldi or Chromium to use the Vandrel extension.")));
}

TEST_F(BrowsersPageTest, ShowingThePageTwiceStartsTwoRefreshes) {
    auto view = makeView();
    EXPECT_EQ(refreshes_, 1);
    view->hide();
    view->show();
    EXPECT_EQ(refreshes_, 2);
}

// ---- Apps ----

class AppsPageTest : public testing::SettingsPagesFixture {
protected:
    // The model observes the last session it was given: it goes first.
    void TearDown() override { model_.reset(); }
    DesktopSession& session(SessionFacts facts) {
        DesktopSession& made = sessions_.emplace_back(facts);
        model_->setSession(made);
        return made;
    }
    std::deque<DesktopSession> sessions_;

    std::unique_ptr<AppsSettingsView> makeView() {
        auto view = std::make_unique<AppsSettingsView>(*model_, [this] { catalogue_.reindex(); });
        view->resize(600, 420);
        view->show();
        processEvents();
        return view;
    }
};

TEST_F(AppsPageTest, ThePermissionReadsCheckingThenOffWithTurnOnThenOn) {
    auto view = makeView();
    EXPECT_TRUE(namedChild<QLabel>(*view, "accessibilityChecking")->isVisible());
    EXPECT_EQ(namedChild<QLabel>(*view, "accessibilityChecking")->text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(namedChild<QLabel>(*view, "accessibilityHint")->isVisible());
    EXPECT_FALSE(namedChild<QPushButton>(*view, "turnOnAccessibility")->isVisible());

    access_.setIsGranted(false);
    processEvents();
    EXPECT_FALSE(namedChild<QLabel>(*view, "accessibilityChecking")->isVisible());
    EXPECT_EQ(statusNamed(*view, "accessibilityStatus")->text(), QStringLiteral("Off"));
    EXPECT_EQ(statusNamed(*view, "accessibilityStatus")->tone(), StatusLabel::Tone::warning);
    EXPECT_TRUE(namedChild<QPushButton>(*view, "turnOnAccessibility")->isVisible());
    EXPECT_TRUE(namedChild<QLabel>(*view, "accessibilityHint")->isVisible());

    access_.setIsGranted(true);
    processEvents();
    EXPECT_EQ(statusNamed(*view, "accessibilityStatus")->text(), QStringLiteral("On"));
    EXPECT_EQ(statusNamed(*view, "accessibilityStatus")->tone(), StatusLabel::Tone::good);
    EXPECT_FALSE(namedChild<QPushButton>(*view, "turnOnAccessibility")->isVisible());
    EXPECT_FALSE(namedChild<QLabel>(*view, "accessibilityHint")->isVisible());
}

// Turning accessibility on reaches every program on the desktop: the page says so beside the button.
TEST_F(AppsPageTest, TurnOnSaysItSwitchesTheWholeDesktopBeforeItDoes) {
    session(SessionFacts{});
    auto view = makeView();
    access_.setIsGranted(false);
    processEvents();
    EXPECT_TRUE(namedChild<QPushButton>(*view, "turnOnAccessibility")->isVisible());
    EXPECT_TRUE(namedChild<QLabel>(*view, "accessibilityScope")->isVisible());
    EXPECT_TRUE(namedChild<QLabel>(*view, "accessibilityScope")->text().contains(QStringLiteral("every app")));
    EXPECT_FALSE(namedChild<QLabel>(*view, "routeUnavailable")->isVisible());
    testing::saveScreenshot(*view, "apps-turn-on");
    access_.setIsGranted(true);
    processEvents();
    EXPECT_FALSE(namedChild<QLabel>(*view, "accessibilityScope")->isVisible());
}

// Where the route cannot run, nothing offers to turn accessibility on; one line says why. Where the
// session keeps the desktop's accessibility from Vandrel (Wayland, no X11) the page does not call it
// off, since it may well be on; without the accessibility service it is off, and the page says so.
TEST_F(AppsPageTest, WhereTheRouteCannotRunThePageSaysWhyAndOffersNothing) {
    const struct {
        SessionFacts facts;
        const char* screenshot;
        bool saysOff;
    } cases[] = {
        {{.waylandSession = true}, "apps-wayland", false},
        {{.hasX11 = false}, "apps-no-x11", false},
        {{.hasAccessibilityBus = false}, "apps-no-accessibility-bus", true},
    };
    access_.setIsGranted(false);
    for (const auto& c : cases) {
        const DesktopSession& blocked = session(c.facts);
        for (bool dark : {false, true}) {
            const QPalette light = QApplication::palette();
            if (dark) QApplication::setPalette(testing::darkPalette());
            auto view = makeView();
            EXPECT_EQ(statusNamed(*view, "accessibilityStatus")->isVisible(), c.saysOff) << c.screenshot;
            EXPECT_FALSE(namedChild<QLabel>(*view, "accessibilityChecking")->isVisible()) << c.screenshot;
            if (c.saysOff) {
                EXPECT_EQ(statusNamed(*view, "accessibilityStatus")->text(), QStringLiteral("Off"));
            }
            EXPECT_FALSE(namedChild<QPushButton>(*view, "turnOnAccessibility")->isVisible()) << c.screenshot;
            EXPECT_FALSE(namedChild<QLabel>(*view, "accessibilityHint")->isVisible()) << c.screenshot;
            EXPECT_FALSE(namedChild<QLabel>(*view, "accessibilityScope")->isVisible()) << c.screenshot;
            EXPECT_TRUE(namedChild<QLabel>(*view, "routeUnavailable")->isVisible()) << c.screenshot;
            EXPECT_EQ(namedChild<QLabel>(*view, "routeUnavailable")->text().toStdString(),
                      std::string(*dialogRouteBlockReason(blocked.routeBlock())));
            // The switch cannot bring the bar there either: dimmed, with the same line as its reason.
            const auto* routeSwitch = namedChild<QCheckBox>(*view, "routeSwitch");
            EXPECT_FALSE(routeSwitch->isEnabled()) << c.screenshot;
            EXPECT_EQ(routeSwitch->toolTip().toStdString(), std::string(*dialogRouteBlockReason(blocked.routeBlock())));
            EXPECT_EQ(routeSwitch->accessibleDescription(), routeSwitch->toolTip());
            testing::saveScreenshot(*view, std::string(c.screenshot) + (dark ? "-dark" : ""));
            view.reset();
            if (dark) QApplication::setPalette(light);
        }
    }
}

TEST_F(AppsPageTest, TheSwitchStoresTheRouteAndReappliesIt) {
    auto view = makeView();
    EXPECT_TRUE(namedChild<QCheckBox>(*view, "routeSwitch")->isChecked());
    namedChild<QCheckBox>(*view, "routeSwitch")->click();
    EXPECT_FALSE(preferences_.otherAppsRouteOn());
    EXPECT_EQ(routeChanges_, 1);
    preferences_.setOtherAppsRouteOn(true);
    processEvents();
    EXPECT_TRUE(namedChild<QCheckBox>(*view, "routeSwitch")->isChecked());
}

TEST_F(AppsPageTest, TheCountSentenceNamesTheStandardSetsSize) {
    auto view = makeView();
    EXPECT_EQ(namedChild<QLabel>(*view, "standardExclusions")->text(),
              QStringLiteral("Vandrel never appears in %1 password and money apps.")
                  .arg(AppExclusions::standard().bundleIDs.size()));
    EXPECT_TRUE(listedApps(*view).isEmpty());
    EXPECT_FALSE(appList(*view)->isVisible());
}

TEST_F(AppsPageTest, RowsShowTheEntrysNameAndRemoveButtonsReadRemoveAndTheName) {
    installApp("org.example.Wallet.desktop", "Example Wallet", "wallet %U", "wallet");
    const fs::path keepass = installApp("org.keepassxc.KeePassXC.desktop", "KeePassXC", "/usr/bin/keepassxc");
    preferences_.changeExcludedApps([](std::vector<std::string>& apps) {
        apps = {"org.example.Wallet", "org.example.Gone"};
    });
    auto view = makeView();
    EXPECT_EQ(listedApps(*view), (QStringList{"Example Wallet", "org.example.Gone"}))
        << "an app without an entry is listed by its id";
    ExcludedAppsList& list = *appList(*view);
    for (int row = 0; row < 2; ++row) {
        EXPECT_FALSE(list.model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().isNull())
            << "every row shows a picture, a placeholder where the app has none";
    }
    EXPECT_EQ(tooltipAt(list, list.removeButtonRect(0).center()), QStringLiteral("Remove Example Wallet"));
    EXPECT_EQ(tooltipAt(list, list.removeButtonRect(1).center()), QStringLiteral("Remove org.example.Gone"));
    // A screen reader reads a row by the app's name, and how to remove it.
    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->text(QAccessible::Name), QStringLiteral("Apps to leave alone"));
    ASSERT_GE(reading->childCount(), 2);
    EXPECT_EQ(reading->child(0)->text(QAccessible::Name), QStringLiteral("Example Wallet"));
    EXPECT_EQ(reading->child(0)->text(QAccessible::Description), QStringLiteral("Delete removes it from the list"));
    testing::SettingsPagesFixture::screenshot(*view, "apps-rows");

    // Choosing an app Vandrel skips anyway adds no row and says so under the button.
    chosenApp_ = keepass;
    QTest::mouseClick(namedChild<QPushButton>(*view, "addApp"), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(listedApps(*view).size(), 2);
    EXPECT_TRUE(namedChild<QLabel>(*view, "exclusionNotice")->isVisible());
    EXPECT_EQ(namedChild<QLabel>(*view, "exclusionNotice")->text(), QStringLiteral("Vandrel already skips that app."));
    screenshot(*view, "apps-notice");

    clickRemove(*view, 1);
    processEvents();
    EXPECT_EQ(preferences_.excludedApps(), std::vector<std::string>{"org.example.Wallet"});
    EXPECT_FALSE(namedChild<QLabel>(*view, "exclusionNotice")->isVisible()) << "a removal clears the notice";
    EXPECT_EQ(listedApps(*view), QStringList{"Example Wallet"});

    // The keyboard removes the row it is on, and stays in the list.
    preferences_.changeExcludedApps([](std::vector<std::string>& apps) { apps = {"a", "b", "c"}; });
    processEvents();
    ASSERT_TRUE(showActive(*view));
    list.setFocus(Qt::TabFocusReason);
    list.setCurrentIndex(list.model()->index(1, 0));
    QTest::keyClick(&list, Qt::Key_Delete);
    processEvents();
    EXPECT_EQ(preferences_.excludedApps(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(list.currentIndex().row(), 1);
    QTest::keyClick(&list, Qt::Key_Backspace);
    processEvents();
    EXPECT_EQ(preferences_.excludedApps(), std::vector<std::string>{"a"});
}

// Thousands of excluded apps (a settings file filled by a script, or synced from
// elsewhere): the page is made, shown and made again with every app in its row. The
// time it took is printed as a figure (3,001 apps took minutes while rows were added
// to the shown page one by one), not held to a bound that a loaded or sanitizer
// build would miss; bench/apps-page measures the page against a short list.
TEST_F(AppsPageTest, ThousandsOfExcludedAppsShowQuickly) {
    installApp("org.example.Wallet.desktop", "Example Wallet", "wallet %U", "wallet");
    std::vector<std::string> many{"org.example.Wallet"};
    for (int i = 0; i < 3000; ++i) many.push_back("org.example.App" + std::to_string(i));
    const auto started = std::chrono::steady_clock::now();
    preferences_.changeExcludedApps([&](std::vector<std::string>& apps) { apps = many; });
    auto view = makeView();
    ASSERT_EQ(listedApps(*view).size(), static_cast<qsizetype>(many.size()));
    preferences_.changeExcludedApps([](std::vector<std::string>& apps) { apps.pop_back(); });
    processEvents();
    EXPECT_EQ(listedApps(*view).size(), static_cast<qsizetype>(many.size() - 1));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("[ figures  ] %zu excluded apps shown twice in %lld ms\n", many.size(),
                static_cast<long long>(took.count()));
    EXPECT_EQ(listedApps(*view).front(), QStringLiteral("Example Wallet"));
    EXPECT_EQ(listedApps(*view).back(), QStringLiteral("org.example.App2998"));
}

// A settings file holding 20,000 excluded apps (damaged, or written by a hostile program): the page
// lists every one, in a list that scrolls, so "Add App…" stays in reach below a few rows; a removal
// through the page writes every other stored app back to the file, in order.
TEST_F(AppsPageTest, TwentyThousandStoredAppsAllListAndAllStayInTheFile) {
    const fs::path file = folder_ / "config" / "Vandrel" / "settings.json";
    std::vector<std::string> stored;
    for (int i = 0; i < 20000; ++i) stored.push_back("org.example.App" + std::to_string(i));
    {
        JsonSettingsStore writing(file);
        writing.releaseWrites();
        writing.set("excludedApps", stored);
        writing.flush();
    }
    JsonSettingsStore settings(file);
    settings.releaseWrites();
    Preferences preferences(settings);
    ASSERT_EQ(preferences.excludedApps().size(), stored.size());
    SettingsViewModel model(executor_, preferences, browsers_, updates_, access_, ports_);
    AppsSettingsView view(model, [this] { catalogue_.reindex(); });
    view.resize(600, 420);
    ASSERT_TRUE(showActive(view));
    processEvents();

    ASSERT_EQ(listedApps(view).size(), 20000);
    EXPECT_EQ(listedApps(view).front(), QStringLiteral("org.example.App0"));
    EXPECT_EQ(listedApps(view).back(), QStringLiteral("org.example.App19999"));
    const QWidget* add = namedChild<QPushButton>(view, "addApp");
    EXPECT_LT(add->mapTo(&view, QPoint(0, 0)).y(), 1000) << "Add App… is in reach below the list";
    screenshot(view, "apps-many");

    // The last row, scrolled to, goes with its remove button; every other row stays, on disk too.
    ExcludedAppsList& list = *appList(view);
    list.scrollToBottom();
    processEvents();
    clickRemove(view, 19999);
    processEvents();
    settings.flush();
    stored.pop_back();
    EXPECT_EQ(preferences.excludedApps(), stored);
    EXPECT_EQ(JsonSettingsStore(file).stringArray("excludedApps").value_or(std::vector<std::string>{}), stored);
    EXPECT_EQ(listedApps(view).size(), 19999);
}

// ---- Presets ----

class PresetsPageTest : public testing::SettingsPagesFixture {
protected:
    std::unique_ptr<PresetsSettingsView> makeView() {
        auto view = std::make_unique<PresetsSettingsView>(presets_);
        view->resize(620, 640);
        view->show();
        processEvents();
        return view;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& preset : presets_.user()) result.push_back(preset.name);
        return result;
    }
    // The names in the presets file on disk.
    std::vector<std::string> namesOnDisk() const {
        PresetStore store(folder_ / "app" / "presets.json");
        std::vector<std::string> result;
        for (const auto& preset : store.load()) result.push_back(preset.name);
        return result;
    }
    void renameTo(PresetsSettingsView& view, std::size_t index, const QString& name) {
        auto buttons = testing::namedChild<QWidget>(view, "userPresets")
                           ->findChildren<QPushButton*>(QStringLiteral("rename"));
        ASSERT_GT(buttons.size(), static_cast<qsizetype>(index));
        QTest::mouseClick(buttons[static_cast<qsizetype>(index)], Qt::LeftButton);
        NameSheet* sheet = view.window()->findChild<NameSheet*>(QStringLiteral("renameSheet"));
        ASSERT_NE(sheet, nullptr);
        testing::namedChild<QLineEdit>(*sheet, "nameField")->setText(name);
        QTest::keyClick(testing::namedChild<QLineEdit>(*sheet, "nameField"), Qt::Key_Return);
        processEvents();
        EXPECT_EQ(view.window()->findChild<NameSheet*>(QStringLiteral("renameSheet")), nullptr);
    }
};

TEST_F(PresetsPageTest, BuiltInRowsHaveNoActionsAndTheEmptyTextShowsWithoutUserPresets) {
    auto view = makeView();
    EXPECT_TRUE(testing::namedChild<QWidget>(*view, "builtInPresets")->findChildren<QPushButton*>().isEmpty());
    EXPECT_EQ(childrenOf<PresetRow>(*testing::namedChild<QWidget>(*view, "builtInPresets")).size(),
              static_cast<qsizetype>(PresetLibrary::builtIns().size()));
    EXPECT_TRUE(testing::namedChild<QLabel>(*view, "noPresetsYet")->isVisible());
    EXPECT_EQ(testing::namedChild<QLabel>(*view, "noPresetsYet")->text(),
              QStringLiteral("Save a preset from Fix files with Presets › Save Current Settings as Preset…"));
    EXPECT_FALSE(statusNamed(*view, "presetsError")->isVisible());
}

TEST_F(PresetsPageTest, RenameAndDeleteReachThePresetsFile) {
    Recipe recipe;
    recipe.format = FileFormat::png;
    presets_.add("Mine", recipe);
    presets_.add("Other", recipe);
    auto view = makeView();
    EXPECT_FALSE(testing::namedChild<QLabel>(*view, "noPresetsYet")->isVisible());

    // The sheet starts with the preset's name.
    QTest::mouseClick(
        testing::namedChild<QWidget>(*view, "userPresets")->findChildren<QPushButton*>(QStringLiteral("rename"))[0],
        Qt::LeftButton);
    ASSERT_NE(view->window()->findChild<NameSheet*>(QStringLiteral("renameSheet")), nullptr);
    EXPECT_EQ(testing::namedChild<QLineEdit>(*view->window()->findChild<NameSheet*>(QStringLiteral("renameSheet")),
                                             "nameField")
                  ->text(),
              QStringLiteral("Mine"));
    EXPECT_EQ(view->window()->findChild<NameSheet*>(QStringLiteral("renameSheet"))->width(), 340);
    testing::namedChild<QLineEdit>(*view->window()->findChild<NameSheet*>(QStringLiteral("renameSheet")), "nameField")
        ->setText(QStringLiteral("   "));
    EXPECT_FALSE(testing::namedChild<QPushButton>(*view->window()->findChild<NameSheet*>(QStringLiteral("renameSheet")),
                                                  "confirm")
                     ->isEnabled());
    QTest::keyClick(testing::namedChild<QLineEdit>(
                        *view->window()->findChild<NameSheet*>(QStringLiteral("renameSheet")), "nameField"),
                    Qt::Key_Return);
    EXPECT_NE(view->window()->findChild<NameSheet*>(QStringLiteral("renameSheet")), nullptr)
        << "Return does nothing while the name is blank";
    QTest::keyClick(view->window()->findChild<NameSheet*>(QStringLiteral("renameSheet")), Qt::Key_Escape);
    processEvents();
    EXPECT_EQ(view->window()->findChild<NameSheet*>(QStringLiteral("renameSheet")), nullptr);
    EXPECT_FALSE(view->renaming().has_value());
    EXPECT_EQ(names(), (std::vector<std::string>{"Mine", "Other"}));

    // A built-in name in other capitals gets " 2"; its own name in other capitals stays as typed.
    const std::string builtIn = PresetLibrary::builtIns()[0].name;
    renameTo(*view, 0, QString::fromStdString(builtIn).toUpper());
    EXPECT_EQ(names()[0], QString::fromStdString(builtIn).toUpper().toStdString() + " 2");
    renameTo(*view, 1, QStringLiteral("  oTHER  "));
    EXPECT_EQ(names()[1], "oTHER");
    EXPECT_EQ(namesOnDisk(), names());

    // Cancel in the alert keeps the preset; Delete removes it; the last one brings the empty text back.
    for (int i = 0; i < 2; ++i) {
        auto deletes = testing::namedChild<QWidget>(*view, "userPresets")
                           ->findChildren<QPushButton*>(QStringLiteral("delete"));
        QTest::mouseClick(deletes[0], Qt::LeftButton);
        QMessageBox* alert = view->window()->findChild<QMessageBox*>(QStringLiteral("deleteAlert"));
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->informativeText(), QStringLiteral("This can't be undone."));
        if (i == 0) {
            QTest::mouseClick(buttonNamed(*alert, QStringLiteral("Cancel")), Qt::LeftButton);
            processEvents();
            EXPECT_FALSE(view->deleting().has_value());
            EXPECT_EQ(presets_.user().size(), 2u);
        }
        QTest::mouseClick(
            testing::namedChild<QWidget>(*view, "userPresets")->findChildren<QPushButton*>(QStringLiteral("delete"))[0],
            Qt::LeftButton);
        QTest::mouseClick(buttonNamed(*view->window()->findChild<QMessageBox*>(QStringLiteral("deleteAlert")),
                                      QStringLiteral("Delete")),
                          Qt::LeftButton);
        processEvents();
    }
    EXPECT_TRUE(presets_.user().empty());
    EXPECT_TRUE(namesOnDisk().empty());
    EXPECT_TRUE(testing::namedChild<QLabel>(*view, "noPresetsYet")->isVisible());
}

TEST_F(PresetsPageTest, TheLibrarysLastErrorShowsAsAWarning) {
    auto view = makeView();
    presets_.setLastError(std::string(PresetLibrary::saveFailure));
    processEvents();
    EXPECT_TRUE(statusNamed(*view, "presetsError")->isVisible());
    EXPECT_EQ(statusNamed(*view, "presetsError")->text().toStdString(), PresetLibrary::saveFailure);
    EXPECT_EQ(statusNamed(*view, "presetsError")->tone(), StatusLabel::Tone::warning);
    testing::SettingsPagesFixture::screenshot(*view, "presets-error");
    presets_.setLastError(std::nullopt);
    processEvents();
    EXPECT_FALSE(statusNamed(*view, "presetsError")->isVisible());
}

TEST_F(PresetsPageTest, ANameWithMarkupShowsLiterallyInItsRowAndTheDeleteAlert) {
    Recipe recipe;
    recipe.format = FileFormat::jpeg;
    presets_.add("R&D <b>x</b>", recipe);
    auto view = makeView();
    const auto rows = childrenOf<PresetRow>(*testing::namedChild<QWidget>(*view, "userPresets"));
    ASSERT_EQ(rows.size(), 1);
    PresetRow* row = rows[0];
    auto* name = row->findChild<QLabel*>(QStringLiteral("name"));
    EXPECT_EQ(name->text(), QStringLiteral("R&D <b>x</b>"));
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(testing::namedChild<QWidget>(*row, "presetLabel")->accessibleName(), QStringLiteral("R&D <b>x</b>"));
    EXPECT_EQ(testing::namedChild<QWidget>(*row, "presetLabel")->accessibleDescription(), QStringLiteral("JPG"));
    EXPECT_EQ(row->findChild<QPushButton*>(QStringLiteral("rename"))->accessibleName(),
              QStringLiteral("Rename R&D <b>x</b>"));
    view->askDelete(presets_.user()[0]);
    ASSERT_NE(view->window()->findChild<QMessageBox*>(QStringLiteral("deleteAlert")), nullptr);
    EXPECT_EQ(view->window()->findChild<QMessageBox*>(QStringLiteral("deleteAlert"))->text(),
              QStringLiteral("Delete \u201CR&D <b>x</b>\u201D?"));
    EXPECT_EQ(view->window()->findChild<QMessageBox*>(QStringLiteral("deleteAlert"))->textFormat(), Qt::PlainText);
    testing::SettingsPagesFixture::screenshot(*view->window()->findChild<QMessageBox*>(QStringLiteral("deleteAlert")),
                                              "presets-delete-alert");
    // Wide enough for the title bar to show the title whole beside the frame's icon and buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics titleFont(bold);
    EXPECT_GE(view->window()->findChild<QMessageBox*>(QStringLiteral("deleteAlert"))->width(),
              titleFont.horizontalAdvance(
                  view->window()->findChild<QMessageBox*>(QStringLiteral("deleteAlert"))->windowTitle()) +
                  4 * titleFont.height());
    QTest::keyClick(view->window()->findChild<QMessageBox*>(QStringLiteral("deleteAlert")), Qt::Key_Escape);
    processEvents();
    EXPECT_EQ(presets_.user().size(), 1u);
}

}  // namespace
}  // namespace vandrel
