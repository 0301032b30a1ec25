#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QAccessible>
#include <QAbstractEventDispatcher>
#include <xcb/xcb.h>

#include "other_dialogs/app_exclusions.h"
#include "tests/support/dark_palette.h"
#include "app/settings/views/apps_settings_view.h"
#include "app/settings/views/excluded_apps_list.h"
#include "app/settings/views/browsers_settings_view.h"
#include "app/settings/views/presets_settings_view.h"
#include "design/widgets/status_label.h"
#include "design/widgets/widget_support.h"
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
    return dynamic_cast<ExcludedAppsList*>(namedChild<QWidget>(view, "excludedApps"));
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
    for (const auto& app : list->apps()) names << QString::fromStdString(app.name);
    return names;
}

// The names the list shows in sight, top to bottom, as a screen reader reads them.
QStringList namesInSight(const ExcludedAppsList& list) {
    std::vector<std::pair<int, QString>> shown;
    for (const QLabel* name : list.viewport()->findChildren<QLabel*>(QStringLiteral("appName"))) {
        const QRect place(name->mapTo(list.viewport(), QPoint(0, 0)), name->size());
        if (name->isVisibleTo(&list) && list.viewport()->rect().intersects(place))
            shown.emplace_back(place.top(), name->accessibleName());
    }
    std::sort(shown.begin(), shown.end());
    QStringList names;
    for (const auto& [top, name] : shown) names << name;
    return names;
}

// What a screen reader names the widget that has the keyboard: its accessible name, else its text.
std::string focusName() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return {};
    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(focus);
    return reading ? reading->text(QAccessible::Name).toStdString() : std::string();
}

// Clicks the remove button of a row in sight, as a person does.
void clickRemove(QWidget& view, int row) {
    QAbstractButton* button = appList(view)->removeButton(row);
    ASSERT_NE(button, nullptr) << "row " << row << " is in sight";
    ASSERT_TRUE(button->isVisible()) << "row " << row << " is in sight";
    QTest::mouseClick(button, Qt::LeftButton);
}

// What a tooltip over a widget says.
QString tooltipOf(QWidget& widget) {
    const QPoint point = widget.rect().center();
    QHelpEvent help(QEvent::ToolTip, point, widget.mapToGlobal(point));
    QApplication::sendEvent(&widget, &help);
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

// Every row shows its app's name (the bare id of an app without an entry) and a picture, and ends
// in a remove button that a screen reader reads "Remove" and the name, whose tooltip says the same.
// Names are shown and read as they are, never as markup.
TEST_F(AppsPageTest, EachRowShowsItsAppAndAButtonReadRemoveAndItsName) {
    installApp("org.example.Wallet.desktop", "Example Wallet", "wallet %U", "wallet");
    installApp("org.example.Markup.desktop", "<b>R&D</b> 100%1", "markup");
    preferences_.changeExcludedApps([](std::vector<std::string>& apps) {
        apps = {"org.example.Wallet", "org.example.Gone", "org.example.Markup"};
    });
    auto view = makeView();
    const QStringList names{"Example Wallet", "org.example.Gone", "<b>R&D</b> 100%1"};
    EXPECT_EQ(listedApps(*view), names) << "an app without an entry is listed by its id";
    ExcludedAppsList& list = *appList(*view);
    EXPECT_EQ(namesInSight(list), names);
    for (const QLabel* label : list.viewport()->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&list)) continue;
        if (label->objectName() == QStringLiteral("appName")) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        } else {
            EXPECT_FALSE(label->pixmap().isNull()) << "a placeholder without a picture";
        }
    }
    for (int row = 0; row < names.size(); ++row) {
        QAbstractButton* button = list.removeButton(row);
        ASSERT_NE(button, nullptr);
        const QString removeName = QStringLiteral("Remove ") + names[row];
        EXPECT_EQ(button->accessibleName(), removeName);
        EXPECT_EQ(tooltipOf(*button), plainToolTip(removeName));
        EXPECT_TRUE(button->text().isEmpty()) << "the button shows its symbol alone";
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(reading, nullptr);
        EXPECT_EQ(reading->role(), QAccessible::Button);
        EXPECT_EQ(reading->text(QAccessible::Name), removeName);
        ASSERT_NE(reading->actionInterface(), nullptr);
        EXPECT_TRUE(reading->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Apps to leave alone"));
    screenshot(*view, "apps-rows");

    // A name longer than its row is cut in the middle; the whole of it is read and shown as a tooltip.
    const std::string longName = "Example " + std::string(120, 'x') + " Wallet";
    installApp("org.example.Long.desktop", longName, "long");
    catalogue_.reindex();
    preferences_.changeExcludedApps([](std::vector<std::string>& apps) { apps.push_back("org.example.Long"); });
    processEvents();
    QLabel* cut = nullptr;
    for (QLabel* label : list.viewport()->findChildren<QLabel*>(QStringLiteral("appName"))) {
        if (label->isVisibleTo(&list) && label->accessibleName() == QString::fromStdString(longName)) cut = label;
    }
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->text().startsWith(QStringLiteral("Example x")) && cut->text().endsWith(QStringLiteral("x Wallet")))
        << cut->text().toStdString();
    EXPECT_LT(cut->text().size(), static_cast<qsizetype>(longName.size()));
    EXPECT_LE(cut->fontMetrics().horizontalAdvance(cut->text()), cut->width());
    EXPECT_EQ(tooltipOf(*cut), QString::fromStdString(longName));
    screenshot(*view, "apps-rows-long-name");

    // The press action of the bus is the button's click.
    QAccessible::queryAccessibleInterface(list.removeButton(1))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return preferences_.excludedApps().size() == 3; }));
    EXPECT_EQ(preferences_.excludedApps(),
              (std::vector<std::string>{"org.example.Wallet", "org.example.Markup", "org.example.Long"}));
}

// Choosing an app Vandrel skips anyway adds no row and says so under the button; a removal clears it.
TEST_F(AppsPageTest, ASkippedAppChosenAddsNoRowAndARemovalClearsTheNotice) {
    installApp("org.example.Wallet.desktop", "Example Wallet", "wallet %U", "wallet");
    const fs::path keepass = installApp("org.keepassxc.KeePassXC.desktop", "KeePassXC", "/usr/bin/keepassxc");
    preferences_.changeExcludedApps([](std::vector<std::string>& apps) {
        apps = {"org.example.Wallet", "org.example.Gone"};
    });
    auto view = makeView();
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
}

// The remove buttons are Tab stops in reading order, between the switch and "Add App…". Space,
// Return, Delete and Backspace remove the app whose button the keyboard is on, one app a press
// however long the key is held; the keyboard goes on to the row that took its place, to the one
// above once the last went, and to "Add App…" once none is left.
TEST_F(AppsPageTest, RemoveButtonsAreTabStopsAndTheKeyboardGoesOnAfterARemoval) {
    pressButtonsOnReturn();
    preferences_.changeExcludedApps([](std::vector<std::string>& apps) { apps = {"a", "b", "c", "d", "e", "f"}; });
    auto view = makeView();
    ASSERT_TRUE(showActive(*view));
    namedChild<QCheckBox>(*view, "routeSwitch")->setFocus(Qt::TabFocusReason);
    std::vector<std::string> walk;
    for (int stop = 0; stop < 7; ++stop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walk.push_back(focusName());
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"Remove a", "Remove b", "Remove c", "Remove d", "Remove e", "Remove f",
                                              "Add App…"}));
    walk.clear();
    for (int stop = 0; stop < 7; ++stop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        walk.push_back(focusName());
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"Remove f", "Remove e", "Remove d", "Remove c", "Remove b", "Remove a",
                                              "Show the bar in other apps"}));

    ExcludedAppsList& list = *appList(*view);
    list.focusRow(1, Qt::TabFocusReason);
    screenshot(*view, "apps-rows-focused");
    const struct {
        Qt::Key key;
        std::vector<std::string> left;
        const char* focus;
    } presses[] = {
        {Qt::Key_Space, {"a", "c", "d", "e", "f"}, "Remove c"},
        {Qt::Key_Return, {"a", "d", "e", "f"}, "Remove d"},
        {Qt::Key_Delete, {"a", "e", "f"}, "Remove e"},
        {Qt::Key_Backspace, {"a", "f"}, "Remove f"},
        {Qt::Key_Space, {"a"}, "Remove a"},
        {Qt::Key_Return, {}, "Add App…"},
    };
    // A key as the window system gives it, at its own moment, to the widget with the keyboard.
    std::uint64_t moment = 1000;
    const auto send = [&](QEvent::Type type, Qt::Key key, std::uint64_t time, bool autoRepeat) {
        QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), autoRepeat);
        event.setTimestamp(time);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
        processEvents();
    };
    for (const auto& press : presses) {
        send(QEvent::KeyPress, press.key, moment += 500, false);
        // A held key repeats as a release and a press of one moment, each time to the button the
        // keyboard has gone on to: told for a repeat, or (the pair come apart) not. It removes no
        // more.
        for (int repeat = 0; repeat < 6; ++repeat) {
            moment += 40;
            send(QEvent::KeyRelease, press.key, moment, repeat % 2 == 0);
            send(QEvent::KeyPress, press.key, moment, repeat % 2 == 0);
        }
        send(QEvent::KeyRelease, press.key, moment += 40, false);
        EXPECT_EQ(preferences_.excludedApps(), press.left) << QTest::toString(press.key);
        EXPECT_EQ(focusName(), press.focus) << QTest::toString(press.key);
    }
    EXPECT_FALSE(list.isVisible());
}

// A screen reader's bridge hands keys back to the program once the screen reader has seen them:
// late, all at once after a time-out, without their moments, and with a held key's repeats unmarked
// where the toolkit could not tell them. The window system's own key events, read as they come,
// still tell a press from a repeat: a held key removes one app, the repeats the keyboard takes on
// to the next row remove nothing, the next press removes the next app, and the repeats that reach
// "Add App…" once the list is empty do not press it.
TEST_F(AppsPageTest, KeysHandedBackLateWithoutTheirMomentsRemoveOneAppAPress) {
    pressButtonsOnReturn();
    preferences_.changeExcludedApps([](std::vector<std::string>& apps) { apps = {"a", "b", "c"}; });
    auto view = makeView();
    ASSERT_TRUE(showActive(*view));
    int addClicks = 0;
    QObject::connect(namedChild<QPushButton>(*view, "addApp"), &QPushButton::clicked, [&] { ++addClicks; });
    appList(*view)->focusRow(0, Qt::TabFocusReason);

    struct Key {
        Qt::Key key;
        std::uint8_t code;  // X11's key code
        const char* text;
    };
    const Key space{Qt::Key_Space, 65, " "}, enter{Qt::Key_Return, 36, "\r"};
    // What the X server sent, read before the toolkit has it.
    std::uint32_t moment = 5000;
    const auto server = [&](const Key& key, bool press) {
        xcb_key_press_event_t event{};
        event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        event.detail = key.code;
        event.time = moment;
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
    };
    // The key held: it goes down, repeats as a release and a press of one moment, and comes up.
    const auto hold = [&](const Key& key) {
        server(key, true);
        for (int repeat = 0; repeat < 5; ++repeat) {
            moment += 40;
            server(key, false);
            server(key, true);
        }
        server(key, false);
        moment += 500;
    };
    // What the bridge hands back, each to the widget the keyboard is on by then.
    const auto handBack = [&](const Key& key) {
        for (int event = 0; event < 12; ++event) {
            const QEvent::Type type = event % 2 == 0 ? QEvent::KeyPress : QEvent::KeyRelease;
            QKeyEvent copy(type, key.key, Qt::NoModifier, key.code, 0, 0, QString::fromLatin1(key.text));
            QApplication::sendEvent(QApplication::focusWidget(), &copy);
            processEvents();
        }
    };

    hold(space);
    hold(enter);
    handBack(space);
    EXPECT_EQ(preferences_.excludedApps(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(focusName(), "Remove b");
    handBack(enter);
    EXPECT_EQ(preferences_.excludedApps(), std::vector<std::string>{"c"});
    EXPECT_EQ(focusName(), "Remove c");
    for (const Key& key : {space, enter}) {
        SCOPED_TRACE(key.text);
        preferences_.changeExcludedApps([](std::vector<std::string>& apps) { apps = {"last"}; });
        processEvents();
        appList(*view)->focusRow(0, Qt::TabFocusReason);
        hold(key);
        handBack(key);
        EXPECT_EQ(preferences_.excludedApps(), std::vector<std::string>{});
        EXPECT_EQ(focusName(), "Add App…");
    }
    EXPECT_EQ(addClicks, 0);
}

// A double click on a remove button removes one app: the row under it slides up between the two
// clicks, and the second click (or a third as quick) must not take it too. A click once the
// pointer has rested as long as a double click takes removes the next one. The clicks go through
// the window as the window system gives them, with their own times.
TEST_F(AppsPageTest, ADoubleClickOnARemoveButtonRemovesOneApp) {
    preferences_.changeExcludedApps([](std::vector<std::string>& apps) { apps = {"a", "b", "c", "d"}; });
    auto view = makeView();
    ASSERT_TRUE(showActive(*view));
    ExcludedAppsList& list = *appList(*view);
    QAbstractButton* button = list.removeButton(1);
    ASSERT_NE(button, nullptr);
    QWindow* window = view->windowHandle();
    const QPoint spot = button->mapTo(view.get(), button->rect().center());
    const QPointF global = window->mapToGlobal(QPointF(spot));
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int start = QTest::lastMouseTimestamp + 10 * interval;
    auto clickAt = [&](int time) {
        qt_handleMouseEvent(window, spot, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, time);
        qt_handleMouseEvent(window, spot, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {},
                            time + 30);
        // The page settles (the list and the group around it shrink in turn) long before a second
        // click can come.
        for (int turn = 0; turn < 10; ++turn) processEvents();
        QTest::lastMouseTimestamp = time + 10 * interval;
    };
    clickAt(start);
    EXPECT_EQ(preferences_.excludedApps(), (std::vector<std::string>{"a", "c", "d"}));
    ASSERT_NE(list.removeButton(1), nullptr);
    EXPECT_EQ(list.removeButton(1)->mapTo(view.get(), list.removeButton(1)->rect().center()), spot)
        << "c's button slid under the pointer";
    clickAt(start + interval / 3);
    EXPECT_EQ(preferences_.excludedApps(), (std::vector<std::string>{"a", "c", "d"})) << "the second click";
    clickAt(start + interval / 3 * 2);
    EXPECT_EQ(preferences_.excludedApps(), (std::vector<std::string>{"a", "c", "d"})) << "a third as quick";
    clickAt(start + interval / 3 * 2 + interval + 50);
    EXPECT_EQ(preferences_.excludedApps(), (std::vector<std::string>{"a", "d"})) << "a click after a rest";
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
// lists every one, in a list that scrolls, so "Add App…" stays in reach below a few rows; only the
// rows in sight have widgets; a removal through the page writes every other stored app back to the
// file, in order.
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
    ExcludedAppsList& list = *appList(view);
    EXPECT_EQ(namesInSight(list).size(), ExcludedAppsList::shownRows);
    EXPECT_EQ(namesInSight(list).front(), QStringLiteral("org.example.App0"));
    EXPECT_LE(list.viewport()->findChildren<QAbstractButton*>().size(), ExcludedAppsList::shownRows + 2)
        << "a button for each row in sight, not for every row";
    const QWidget* add = namedChild<QPushButton>(view, "addApp");
    EXPECT_LT(add->mapTo(&view, QPoint(0, 0)).y(), 1000) << "Add App… is in reach below the list";
    screenshot(view, "apps-many");

    // The last row, scrolled to, goes with its remove button; every other row stays, on disk too.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    processEvents();
    EXPECT_EQ(namesInSight(list).back(), QStringLiteral("org.example.App19999"));
    clickRemove(view, 19999);
    processEvents();
    settings.flush();
    stored.pop_back();
    EXPECT_EQ(preferences.excludedApps(), stored);
    EXPECT_EQ(JsonSettingsStore(file).stringArray("excludedApps").value_or(std::vector<std::string>{}), stored);
    EXPECT_EQ(listedApps(view).size(), 19999);
    EXPECT_EQ(namesInSight(list).back(), QStringLiteral("org.example.App19998"));
}

// In a list of thousands the keyboard is never held in it: the arrows go from row to row, Page Up
// and Down a list's height, Home and End to its ends, Tab from the last row goes on to "Add App…",
// and Ctrl+Tab leaves from any row, forward or back. Whichever way the keyboard comes to a row, the
// row comes into sight, even after the list was scrolled away from it.
TEST_F(AppsPageTest, AListOfThousandsIsCrossedAndLeftByKeys) {
    std::vector<std::string> many;
    for (int i = 0; i < 20000; ++i) many.push_back("App" + std::to_string(i));
    preferences_.changeExcludedApps([&](std::vector<std::string>& apps) { apps = many; });
    auto view = makeView();
    ASSERT_TRUE(showActive(*view));
    ExcludedAppsList& list = *appList(*view);
    const int page = ExcludedAppsList::shownRows - 1;
    namedChild<QCheckBox>(*view, "routeSwitch")->setFocus(Qt::TabFocusReason);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string focus;
    } keys[] = {
        {Qt::Key_Tab, {}, "Remove App0"},
        {Qt::Key_Up, {}, "Remove App0"},
        {Qt::Key_Down, {}, "Remove App1"},
        {Qt::Key_PageDown, {}, "Remove App" + std::to_string(1 + page)},
        {Qt::Key_Tab, {}, "Remove App" + std::to_string(2 + page)},
        {Qt::Key_PageUp, {}, "Remove App2"},
        {Qt::Key_End, {}, "Remove App19999"},
        {Qt::Key_Down, {}, "Remove App19999"},
        {Qt::Key_Tab, {}, "Add App…"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Remove App19999"},
        {Qt::Key_Home, {}, "Remove App0"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Show the bar in other apps"},
        {Qt::Key_Tab, {}, "Remove App0"},
        {Qt::Key_Down, {}, "Remove App1"},
        {Qt::Key_Tab, Qt::ControlModifier, "Add App…"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Remove App19999"},
        {Qt::Key_Home, {}, "Remove App0"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "Show the bar in other apps"},
    };
    for (const auto& press : keys) {
        const std::string before = focusName();
        QTest::keyClick(QApplication::focusWidget(), press.key, press.modifiers);
        processEvents();
        EXPECT_EQ(focusName(), press.focus) << QTest::toString(press.key) << " from " << before;
        if (press.focus.starts_with("Remove ")) {
            EXPECT_TRUE(namesInSight(list).contains(QString::fromStdString(press.focus.substr(7))))
                << press.focus << " in sight";
        }
    }
    // Scrolled away from the row the keyboard is on, the keyboard stays there; Tab goes on from it.
    list.focusRow(3, Qt::TabFocusReason);
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    processEvents();
    EXPECT_EQ(focusName(), "Remove App3");
    EXPECT_FALSE(namesInSight(list).contains(QStringLiteral("App3")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusName(), "Remove App4");
    EXPECT_TRUE(namesInSight(list).contains(QStringLiteral("App4")));
    EXPECT_LE(list.viewport()->findChildren<QAbstractButton*>().size(), ExcludedAppsList::shownRows + 2);
}

// A screen reader follows the keyboard by the focus the window system reports, which moves only from
// one widget to another: every move in the list, Home and End too, takes the keyboard to another
// button, named for its app, never leaving it on its widget re-named for another app, which a screen
// reader would not hear. Widgets waiting out of sight read as no app's button.
TEST_F(AppsPageTest, EveryMoveInTheListGoesToAnotherButtonAndNoWaitingRowKeepsAName) {
    std::vector<std::string> many;
    for (int i = 0; i < 2000; ++i) many.push_back("App" + std::to_string(i));
    preferences_.changeExcludedApps([&](std::vector<std::string>& apps) { apps = many; });
    auto view = makeView();
    ASSERT_TRUE(showActive(*view));
    ExcludedAppsList& list = *appList(*view);
    list.focusRow(1, Qt::TabFocusReason);
    processEvents();
    const struct {
        Qt::Key key;
        std::string focus;
    } moves[] = {
        {Qt::Key_End, "Remove App1999"},    {Qt::Key_Home, "Remove App0"},     {Qt::Key_Down, "Remove App1"},
        {Qt::Key_PageDown, "Remove App10"}, {Qt::Key_End, "Remove App1999"},   {Qt::Key_Up, "Remove App1998"},
        {Qt::Key_Home, "Remove App0"},      {Qt::Key_PageDown, "Remove App9"}, {Qt::Key_End, "Remove App1999"},
    };
    for (const auto& move : moves) {
        const QWidget* before = QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), move.key);
        processEvents();
        EXPECT_EQ(focusName(), move.focus) << QTest::toString(move.key);
        EXPECT_NE(QApplication::focusWidget(), before)
            << QTest::toString(move.key) << " to " << move.focus << " left the keyboard on its widget";
        for (QAbstractButton* button : list.viewport()->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(&list)) {
                EXPECT_EQ(button->accessibleName(), QString()) << "a waiting row after " << QTest::toString(move.key);
            }
        }
    }
    EXPECT_LE(list.viewport()->findChildren<QAbstractButton*>().size(), ExcludedAppsList::shownRows + 3);

    // Fewer apps than rows in sight: the rows left waiting name no app of before.
    preferences_.changeExcludedApps([](std::vector<std::string>& apps) { apps = {"App0", "App1", "App2"}; });
    processEvents();
    EXPECT_EQ(namesInSight(list), (QStringList{"App0", "App1", "App2"}));
    int waiting = 0;
    for (QAbstractButton* button : list.viewport()->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&list)) continue;
        ++waiting;
        EXPECT_EQ(button->accessibleName(), QString()) << "a waiting row";
        EXPECT_EQ(button->toolTip(), QString()) << "a waiting row";
    }
    EXPECT_GT(waiting, 0);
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
