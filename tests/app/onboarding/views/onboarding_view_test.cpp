/*
 * Drives the onboarding window as a user would, by buttons, keys and focus, and checks what it
 * then shows, says to a screen reader and reports back. The fixture wires a real model, browser
 * status and practice controller to fakes: a manual executor for time, a temporary folder for the
 * desktop's files, and lists and counters that record outward calls. Tests set that state first,
 * call open() to build the view, act, and let settle() run the work this causes before they look.
 * Time passes for the model only when a test advances the executor. Smaller tests at the end check
 * the header and the example picture without the fixture, and the fading between steps with it.
 */
#include "app/onboarding/views/onboarding_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/onboarding/onboarding_view_model.h"
#include "app/onboarding/views/browser_step_views.h"
#include "app/onboarding/views/fix_preview.h"
#include "app/onboarding/views/how_it_works_step_view.h"
#include "app/onboarding/views/onboarding_step_header.h"
#include "app/onboarding/views/try_it_step_view.h"
#include "app/onboarding/views/welcome_step_views.h"
#include "app/state/accessibility_access.h"
#include "app/state/browser_status.h"
#include "app/state/preferences.h"
#include "design/display_preferences.h"
#include "design/tokens.h"
#include "design/type_scale.h"
#include "design/widgets/widget_support.h"
#include "platform/async/manual_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "platform/texts/texts.h"
#include "tests/support/dark_palette.h"
#include "tests/support/drawn_contrast.h"
#include "tests/support/looks.h"
#include "tests/support/cut_texts.h"
#include "tests/support/named_child.h"
#include "tests/support/shown_onboarding_step.h"
#include "tests/app/onboarding/fake_panel.h"
#include "tests/app/onboarding/views/onboarding_screenshot.h"
#include "tests/app/onboarding/string_sample.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Step = OnboardingFlow::Step;
using PracticeState = OnboardingViewModel::PracticeState;
using Outcome = PracticeDialogController::Outcome;

using testing::namedChild;
using testing::saveScreenshot;

// Asks whether anything between the widget and its window is hidden, so the answer does not depend
// on the window itself being on screen. A null widget counts as not shown.
bool shown(const QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

// The members form a chain of references, each built from those above it, so their order of
// declaration is also a rule: moving one above something it uses would hand it an object not yet
// built, and would destroy the two in the wrong order.
class OnboardingViewTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so connections already holds the helper's path; the
    // file is put there before any test opens a view.
    OnboardingViewTest() {
        fs::create_directories(helper.parent_path());
        std::ofstream(helper) << "helper";
    }
    // The view goes first, while the model and context it refers to are alive. Then a practice
    // still running is stopped, before the members it uses are destroyed.
    ~OnboardingViewTest() override {
        view.reset();
        practice.interrupt();
    }

    // Installs a program by writing its desktop entry into the first data folder. Exec names sh so
    // that the entry points to a program that exists. The profile folder is "chromium" whatever
    // the id, so a Firefox entry with withProfile makes one too. Call browsers.refresh()
    // afterwards.
    void install(const std::string& id, const std::string& name, bool withProfile) {
        const fs::path path = xdg.dataDirs[0] / "applications" / id;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=sh %U\n";
        if (withProfile) fs::create_directories(connections.configFolder / "chromium");
    }

    // Builds a new view on the same model, so it opens at whatever step the model is on. Assigning
    // to view constructs the new one before the old one is destroyed; a test that opens more than
    // once resets view first, so that two never share the model.
    OnboardingView& open(QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates)) {
        view = std::make_unique<OnboardingView>(context);
        view->setLocale(locale);
        // As the welcome window sizes it: 560 by 480 at the standard font, growing with its type.
        view->setFixedSize(typePixels(560), typePixels(480));
        // Locale and size are set before this, so the first layout already has them.
        view->show();
        settle();
        return *view;
    }
    // Executor tasks can queue Qt events and Qt events can queue tasks, so the two take turns.
    // Three rounds cover the chains met here; a longer one would need more. The clock stands
    // still, so delayed work waits for executor.advance().
    void settle() {
        for (int i = 0; i < 3; ++i) {
            executor.runPending();
            QApplication::processEvents();
        }
    }
    // QPushButton::click() also works on a hidden button, so being shown is checked first. A
    // failed ASSERT leaves only this function; the calling test carries on.
    void click(QPushButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(shown(button)) << button->text().toStdString();
        button->click();
        settle();
    }
    void pressMain() { click(footerButton("main")); }
    template <typename T>
    T* step() const {
        // Looked up afresh each time, because moving on changes the step on show. The tests take
        // null to mean that a step of another type is showing.
        return testing::shownOnboardingStep<T>(*view);
    }
    QWidget* dots() const { return namedChild<QWidget>(*view, "progressDots"); }
    QPushButton* footerButton(const char* name) const { return namedChild<QPushButton>(*view, name); }
    QLabel* remark() const { return namedChild<QLabel>(*view, "remark"); }
    static QWidget* note(const QWidget& step, const char* name) { return namedChild<QWidget>(step, name); }
    static QString noteText(const QWidget& step, const char* name) {
        // The search starts inside the named note, since the text label has the same name in every
        // note and a search from the step could find another note's.
        return namedChild<QLabel>(*note(step, name), "noteText")->text();
    }
    static QString message(const QWidget& step) { return namedChild<QLabel>(step, "message")->text(); }
    static QString heading(const QWidget& step) { return namedChild<QLabel>(step, "onboardingHeading")->text(); }

    // Declared first and so destroyed last, after everything that holds a path beneath it.
    testing::TempFolder temp;
    fs::path helper = temp / "bin" / "vandrel-browser-helper";
    // dataDirs holds the one folder that install() writes to; removing temp/system therefore
    // uninstalls everything.
    XdgFolders xdg{.dataHome = temp / "data", .dataDirs = {temp / "system"}, .configHome = temp / "config"};
    BrowserConnections connections{.configFolder = temp / "config",
                                   .helperPath = helper,
                                   .extensionIDs = ExtensionIDs::allowed()};
    InMemorySettingsStore store;
    Preferences preferences{store};
    // Counts calls of openAccessibilitySettings, while knowsSettings below decides whether the
    // view may offer that button.
    int settingsOpened = 0;
    bool knowsSettings = true;
    AccessibilityAccess accessibility{preferences, {}};
    // Programs the browser step asked to start. The callback below only notes the path and reports
    // success, so no browser starts during a test.
    std::vector<std::string> launched;
    BrowserStatus browsers{preferences, connections, DesktopApplications(xdg),
                           [this](const fs::path& program, const std::vector<std::string>&) {
                               launched.push_back(program.string());
                               return true;
                           }};
    ManualExecutor executor;
    // Remembered so that the model's date can be worked out from the time elapsed on the manual
    // clock.
    const TimePoint start = executor.clock().now();
    std::shared_ptr<testing::FakeRenderer> renderer = std::make_shared<testing::FakeRenderer>();
    BarViewModel bar{executor, renderer, SuggestionDefaults{}, 120ms, 1s, ProtectedFolders{}, "/home/user"};
    // Shared with each panel the factory makes, so the counts of presented and cancelled can still
    // be read when the panel itself is gone.
    std::shared_ptr<testing::FakePanel::Record> panel = std::make_shared<testing::FakePanel::Record>();
    PracticeDialogController practice{bar, [this] { return std::make_unique<testing::FakePanel>(panel); },
                                      std::make_shared<testing::StringSample>(), temp / "Practice", temp / "Ready"};
    // Before the model, which observes the one it is given.
    DesktopSession x11Session{SessionFacts{}, true};
    // Not const: one test gives this session a tray host while the done step is showing.
    DesktopSession waylandWithoutTray{SessionFacts{.waylandSession = true}, false};
    // A list, not a flag, so that a test can tell no write from a write of false, and one write
    // from two.
    std::vector<bool> autostartWrites;
    int accessRequests = 0;
    // One entry for each time onboarding ends: true when the main window is to open, false when it
    // is not.
    std::vector<bool> finished;
    bool trayShows = true;
    // The date begins 1000 hours after the zero date and follows the executor: after
    // advance(800ms) it is 1000 hours and 0.8 seconds. Services are lambdas that record into the
    // members above, and hasSupportedBrowsers asks browsers at the time of the call, so later
    // installs count after a refresh.
    OnboardingViewModel model{executor,
                              [this] { return OnboardingFlow::Date{} + 1000h + (executor.clock().now() - start); },
                              practice,
                              browsers,
                              accessibility,
                              preferences,
                              OnboardingViewModel::Services{
                                  .launchesAtLoginEnabled = [] { return false; },
                                  .setLaunchAtLogin = [this](bool on) { autostartWrites.push_back(on); },
                                  .requestAccessibility = [this] { ++accessRequests; },
                                  .accessibilityRouteRuns = [] { return true; },
                                  .hasSupportedBrowsers = [this] { return !browsers.rows().empty(); },
                                  .activate = [] {},
                                  .finish = [this](bool openMain) { finished.push_back(openMain); },
                              }};
    // The lambdas read trayShows, knowsSettings and the preferences when called, so a test can
    // change them after this is built. The empty members leave the view without a sample, tray
    // artwork or display callback.
    OnboardingContext context{
        .model = model,
        .executor = executor,
        .showsTrayIcon = [this] { return trayShows && preferences.showsTrayIcon(); },
        .canOpenAccessibilitySettings = [this] { return knowsSettings; },
        .openAccessibilitySettings = [this] { ++settingsOpened; },
        .prepareSample = {},
        .trayArtwork = {},
        .display = {},
    };
    // Last, because it refers to context and through it to nearly everything above.
    std::unique_ptr<OnboardingView> view;
};

// Every step in every look, saved to be looked at.
class OnboardingWalkTest : public OnboardingViewTest, public ::testing::WithParamInterface<testing::Look> {
protected:
    // The look's name ends the file name, so that the runs for different looks do not overwrite
    // each other's pictures.
    void shot(const QString& name) { saveScreenshot(*view, name + QLatin1Char('-') + QLatin1String(GetParam().name)); }
};

// One continuous walk: every part starts from the state the last one left, so a step cannot be
// moved or dropped without changing what follows. A pointer to a step is used only until the walk
// leaves that step.
TEST_P(OnboardingWalkTest, WalksEveryStepWithTheFooterButtons) {
    // Set before open(), so that the view is built under the look, and held to the end of the
    // test.
    const testing::LookScope look(GetParam());
    install("chromium.desktop", "Chromium", true);
    // browsers was built with the fixture, before this entry was written, so it has to read the
    // folders again.
    browsers.refresh();
    accessibility.setIsGranted(false);
    open();
    ASSERT_NE(step<WelcomeStepView>(), nullptr);
    EXPECT_EQ(dots()->accessibleName(), "Step 1 of 6");
    shot("step-1-welcome");
    // The dots of steps not reached, the box of the toggle and the main button read.
    const QRect lastDot(dots()->width() - dots()->height(), 0, dots()->height(), dots()->height());
    // Dots are as wide as the row is high, so the last one is the square at the right end: in a
    // row 108 wide and 8 high it starts at x = 100.
    EXPECT_GE(testing::drawnMarkContrast(*dots(), lastDot), markContrast);
    QCheckBox* toggle = namedChild<QCheckBox>(*step<WelcomeStepView>(), "loginToggle");
    EXPECT_GE(testing::drawnMarkContrast(*toggle, testing::checkBoxIndicator(*toggle)), markContrast);
    QPushButton* main = footerButton("main");
    EXPECT_GE(testing::drawnContrast(*main, testing::insideFrame(*main)), textContrast);

    // The toggle only records the choice; leaving with the main button writes the entry.
    toggle->click();
    // The second click brings the toggle back to where it began. Since true is written on leaving,
    // it begins switched on, although launchesAtLoginEnabled answers false.
    toggle->click();
    EXPECT_TRUE(autostartWrites.empty());
    pressMain();
    EXPECT_EQ(autostartWrites, std::vector<bool>{true});
    ASSERT_NE(step<HowItWorksStepView>(), nullptr);
    EXPECT_EQ(dots()->accessibleName(), "Step 2 of 6");
    const char* const pageHeadings[] = {"Click an upload field. The bar appears.",
                                        "See the result before anything changes. Then upload.",
                                        "Vandrel lives in your system tray."};
    // Pages count from 0. The main button turns the page after 0 and 1, and on page 2 it leaves
    // the step, so the browser step is on show after the loop. The footnote belongs to page 1
    // alone.
    for (int page = 0; page < 3; ++page) {
        ASSERT_NE(step<HowItWorksStepView>(), nullptr);
        EXPECT_EQ(heading(*step<HowItWorksStepView>()), pageHeadings[page]);
        EXPECT_EQ(namedChild<QLabel>(*step<HowItWorksStepView>(), "footnote")->isVisibleTo(view.get()), page == 1);
        shot(QStringLiteral("step-2-how-it-works-page-%1").arg(page));
        pressMain();
    }

    ASSERT_NE(step<BrowserStepView>(), nullptr);
    // Showing the step reads the installed browsers once, not again for every redraw of the list.
    EXPECT_EQ(step<BrowserStepView>()->refreshCount(), 1);
    EXPECT_EQ(namedChild<QWidget>(*step<BrowserStepView>(), "browserList")->findChildren<QPushButton*>("addTo").size(),
              1);
    shot("step-3-browser");
    // The extension says hello: the row reads "Connected" and the step moves on by itself.
    browsers.setConnected({BrowserKind::chromium}, true);
    settle();
    EXPECT_EQ(namedChild<QWidget>(*step<BrowserStepView>(), "browserList")->findChildren<QWidget*>("connected").size(),
              1);
    shot("step-3-browser-connected");
    // The step stays for 800 ms after the link so that "Connected" can be read. 799 ms must not
    // move it and one more must, which pins the delay from both sides.
    executor.advance(799ms);
    settle();
    ASSERT_NE(step<BrowserStepView>(), nullptr);
    executor.advance(1ms);
    settle();

    auto* otherApps = step<OtherAppsStepView>();
    ASSERT_NE(otherApps, nullptr);
    shot("step-4-other-apps-heading");
    auto* scope = namedChild<QLabel>(*otherApps, "turnOnScope");
    EXPECT_TRUE(shown(scope));
    EXPECT_EQ(scope->text(),
              "Turn On switches on your desktop's accessibility service for every app, not only for Vandrel.");
    EXPECT_FALSE(shown(namedChild<QWidget>(*otherApps, "instructions")));
    EXPECT_FALSE(shown(namedChild<QWidget>(*otherApps, "accessibilityOn")));
    EXPECT_EQ(footerButton("main")->text(), "Turn On");
    EXPECT_TRUE(shown(remark()));
    pressMain();
    EXPECT_EQ(accessRequests, 1);
    // The warning about every app has to be read before the choice; afterwards the instructions
    // take over.
    EXPECT_FALSE(shown(scope)) << "said before Turn On is pressed";
    EXPECT_TRUE(shown(namedChild<QWidget>(*otherApps, "instructions")));
    EXPECT_TRUE(shown(namedChild<QPushButton>(*otherApps, "openSettings")));
    EXPECT_FALSE(shown(namedChild<QLabel>(*otherApps, "hint")));
    click(namedChild<QPushButton>(*otherApps, "openSettings"));
    EXPECT_EQ(settingsOpened, 1);
    shot("step-4-other-apps-instructions");
    // The hint is for someone still waiting: it is hidden when the instructions appear and shown
    // once ten seconds have passed without the permission.
    executor.advance(10s);
    settle();
    EXPECT_TRUE(shown(namedChild<QLabel>(*otherApps, "hint")));
    shot("step-4-other-apps-hint");
    // Granted after Turn On, the step first confirms it and moves on 800 ms later. Granted before
    // Turn On it moves at once, as OpeningReportsTheCurrentLinkAndPermission checks.
    accessibility.setIsGranted(true);
    settle();
    EXPECT_TRUE(shown(namedChild<QWidget>(*otherApps, "accessibilityOn")));
    EXPECT_FALSE(shown(namedChild<QWidget>(*otherApps, "instructions")));
    shot("step-4-other-apps-on");
    executor.advance(800ms);
    settle();

    auto* tryIt = step<TryItStepView>();
    ASSERT_NE(tryIt, nullptr);
    EXPECT_NE(practice.panel(), nullptr) << "the panel is made when the step shows";
    EXPECT_EQ(footerButton("main")->text(), "Try It");
    shot("step-5-try-it-ready");
    pressMain();
    EXPECT_EQ(panel->presented, 1);
    EXPECT_EQ(namedChild<QLabel>(*tryIt, "practiceTitle")->text(), "Waiting for a file\u2026");
    shot("step-5-try-it-open");
    // The outcome is read through the focus: it goes to the field that shows it.
    auto* field = namedChild<QWidget>(*tryIt, "practiceField");
    // The outcome is handed straight to the model, so the text is tested without the panel having
    // to deliver a file.
    model.practiceEnded(Outcome::notAccepted("The form wants a JPG, and this is a HEIC."));
    settle();
    EXPECT_EQ(footerButton("main")->text(), "Try Again");
    // focusWidget() names the child that holds the focus within this window, so the check does not
    // need the window to be active.
    EXPECT_EQ(view->focusWidget(), field);
    EXPECT_EQ(field->accessibleDescription().toStdString(),
              "Not accepted. The form wants a JPG, and this is a HEIC. Try again, and leave Vandrel's suggestions on.");
    // Moves the focus off the field, so that the same check after the accepted outcome proves the
    // focus was brought back and not merely left there.
    namedChild<QWidget>(*tryIt, "onboardingHeading")->setFocus();
    shot("step-5-try-it-not-accepted");
    // Sizes count in thousands: 48,211 bytes are 48.2 KB, where dividing by 1024 would give 47.1.
    model.practiceEnded(Outcome::accepted("sample-photo.jpg", 48'211));
    settle();
    EXPECT_FALSE(shown(footerButton("skip"))) << "no skip once accepted";
    EXPECT_EQ(footerButton("main")->text(), "Continue");
    EXPECT_EQ(view->focusWidget(), field);
    EXPECT_EQ(field->accessibleDescription().toStdString(),
              "Accepted. The form got sample-photo.jpg, 48.2 KB. That's how Vandrel works on any site.");
    shot("step-5-try-it-accepted");
    pressMain();

    ASSERT_NE(step<DoneStepView>(), nullptr);
    EXPECT_EQ(dots()->accessibleName(), "Step 6 of 6");
    EXPECT_EQ(footerButton("main")->text(), "Done");
    EXPECT_TRUE(shown(footerButton("openVandrel")));
    EXPECT_FALSE(shown(footerButton("skip")));
    EXPECT_FALSE(shown(note(*step<DoneStepView>(), "finishNote"))) << "browser linked and accessibility on";
    shot("step-6-done");
    // The key goes to the window, not to a button, and still has to act as Done: false means that
    // onboarding ended without opening the main window.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(finished, std::vector<bool>{false});
}

// At a 14 pt desktop font the window grows with its type: every page of the first steps fits it
// without scrolling, the footer's buttons inside, no word cut, and the scenes grow alike.
TEST_F(OnboardingViewTest, ALargerFontGrowsTheWindowAndEveryPageFitsIt) {
    const testing::LookScope look(testing::largeFontLook);
    open();
    // Proves that the look really enlarged the type; at the standard size the checks below would
    // say nothing about growth.
    ASSERT_GT(view->width(), 560);
    ASSERT_GT(view->height(), 480);
    // The window's size is fixed, so a page that needs more room shows up as a minimum size hint
    // above it. cutTexts must come back empty, which finds labels that lose words although the
    // layout fits.
    auto fitsWhole = [&](const char* page) {
        SCOPED_TRACE(page);
        const QSize needed = view->minimumSizeHint();
        EXPECT_LE(needed.width(), view->width());
        EXPECT_LE(needed.height(), view->height());
        EXPECT_EQ(testing::cutTexts(*view), std::vector<std::string>());
        for (const char* name : {"main", "skip"}) {
            QPushButton* button = footerButton(name);
            // Welcome has no Skip button to measure, and a hidden button's position means nothing.
            if (!shown(button)) continue;
            // A button's own position is relative to its parent, so its corner is mapped to the
            // view before the two rectangles are compared.
            EXPECT_TRUE(view->rect().contains(QRect(button->mapTo(view.get(), QPoint(0, 0)), button->size()))) << name;
        }
    };
    fitsWhole("welcome");
    pressMain();
    EXPECT_TRUE(shown(footerButton("skip")));
    for (int page = 0; page < 3; ++page) {
        auto* illustration = namedChild<QWidget>(*step<HowItWorksStepView>(), "illustration");
        ASSERT_NE(illustration, nullptr);
        EXPECT_EQ(illustration->size(), QSize(typePixels(470), typePixels(220)));
        fitsWhole(page == 2 ? "how it works, last page" : "how it works");
        pressMain();
    }
}

// Without this the parameterised walk would not run. It makes one test for each entry of allLooks,
// named by lookTestName.
INSTANTIATE_TEST_SUITE_P(Looks, OnboardingWalkTest, ::testing::ValuesIn(testing::allLooks), testing::lookTestName);

// A dark palette whose highlight is too dim on its window: the dots of the steps done and of the
// current one still stand out from the window as every mark must, as the steps to come do.
TEST_F(OnboardingViewTest, WithADimHighlightTheReachedDotsStillStandOut) {
    const testing::LookScope look(testing::dimHighlightDarkPalette());
    open();
    pressMain();
    ASSERT_EQ(dots()->accessibleName(), "Step 2 of 6");
    saveScreenshot(*view, QStringLiteral("step-2-dim-highlight"));
    const int side = dots()->height();
    // Six dots leave five equal gaps between their left edges: in a row 108 wide with dots of 8
    // the pitch is (108 - 8) / 5 = 20, and dot 5 starts at 100.
    const int pitch = (dots()->width() - side) / 5;
    // On step 2, dot 0 is done, dot 1 is current and dot 5 is still to come: one of each kind.
    for (int dot : {0, 1, 5}) {
        SCOPED_TRACE(dot);
        EXPECT_GE(testing::drawnMarkContrast(*dots(), QRect(dot * pitch, 0, side, side)), markContrast);
    }
}

// Jumps from step to step through the model, so the footer is tested apart from the buttons that
// normally lead there. The last row leaves the done step on show, which the click after the loop
// relies on.
TEST_F(OnboardingViewTest, FooterShowsWhatEachStepOffers) {
    struct Case {
        Step step;
        bool remark, skip, open;
        const char* main;
        const char* dots;
    };
    const Case cases[] = {
        {Step::welcome, false, false, false, "Continue", "Step 1 of 6"},
        {Step::howItWorks, false, true, false, "Continue", "Step 2 of 6"},
        {Step::browser, false, true, false, "Continue", "Step 3 of 6"},
        {Step::otherApps, true, true, false, "Turn On", "Step 4 of 6"},
        {Step::tryIt, false, true, false, "Try It", "Step 5 of 6"},
        {Step::done, false, false, true, "Done", "Step 6 of 6"},
    };
    open();
    for (const auto& c : cases) {
        model.go(c.step);
        settle();
        EXPECT_EQ(shown(remark()), c.remark) << static_cast<int>(c.step);
        EXPECT_EQ(shown(footerButton("skip")), c.skip) << static_cast<int>(c.step);
        EXPECT_EQ(shown(footerButton("openVandrel")), c.open) << static_cast<int>(c.step);
        EXPECT_EQ(footerButton("main")->text().toStdString(), c.main);
        EXPECT_EQ(dots()->accessibleName().toStdString(), c.dots);
    }
    click(footerButton("openVandrel"));
    EXPECT_EQ(finished, std::vector<bool>{true});
}

// Return presses the focused footer button, as on this desktop; from a control that takes no Return
// (the step's title, a check box) it presses the main button.
TEST_F(OnboardingViewTest, ReturnPressesTheFocusedButtonElseTheMainOne) {
    pressButtonsOnReturn();
    open();
    // hasFocus() is true only in the active window, unlike focusWidget(), and the lambda below
    // asserts it before pressing the key.
    QApplication::setActiveWindow(view.get());
    const auto returnOn = [&](QWidget* control) {
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus()) << control->objectName().toStdString();
        QTest::keyClick(control, Qt::Key_Return);
        settle();
    };
    returnOn(namedChild<QCheckBox>(*step<WelcomeStepView>(), "loginToggle"));
    EXPECT_EQ(model.flow().step, Step::howItWorks) << "Continue";
    returnOn(OnboardingStepHeader::titleOf(step<HowItWorksStepView>()));
    // Pages count from 0, so 1 is the second page: Return on a title acted as the main button and
    // stayed within the step.
    EXPECT_EQ(model.flow().howItWorksPage, 1) << "Continue turns the page";

    model.go(Step::tryIt);
    settle();
    // The main button here is Try It, which would start a practice and stay on the step. Reaching
    // done shows that the focused button took the key.
    returnOn(footerButton("skip"));
    EXPECT_EQ(model.flow().step, Step::done) << "Skip for now skips the practice";
    EXPECT_TRUE(finished.empty());
    returnOn(footerButton("openVandrel"));
    EXPECT_EQ(finished, std::vector<bool>{true}) << "Open Vandrel opens the main window";
}

// A screen reader reads where the focus goes: each step, as it shows, takes the focus to its title,
// which carries the step's place as the dots say it.
TEST_F(OnboardingViewTest, EachStepPutsTheFocusOnItsTitleWithItsPlace) {
    // Gives "title / place" for a focused step title and "not a title" for anything else, so one
    // comparison covers where the focus is, what is read out and the place. The cast relies on the
    // name onboardingHeading being kept for labels.
    const auto focusedTitle = [&] {
        const QWidget* focus = view->focusWidget();
        if (!focus || focus->objectName() != "onboardingHeading") return std::string("not a title");
        return static_cast<const QLabel*>(focus)->text().toStdString() + " / " +
               focus->accessibleDescription().toStdString();
    };
    open();
    EXPECT_EQ(focusedTitle(), "You're in. Let's set up Vandrel. / Step 1 of 6") << "as the window opens";
    pressMain();
    EXPECT_EQ(focusedTitle(), heading(*step<HowItWorksStepView>()).toStdString() + " / Step 2 of 6")
        << "Continue goes on to the next step";
    // Each page of How it works has a title of its own, which takes the focus as the page turns:
    // a screen reader reads a new focus, not a new name of the old one.
    for (const char* title :
         {"See the result before anything changes. Then upload.", "Vandrel lives in your system tray."}) {
        // QPointer turns null when its object is destroyed, so it tells a new title from an old
        // one that was only given new text.
        const QPointer<QWidget> before = view->focusWidget();
        pressMain();
        EXPECT_EQ(focusedTitle(), std::string(title) + " / Step 2 of 6");
        EXPECT_TRUE(before.isNull()) << "the old page's title is gone: " << title;
    }
    pressMain();
    EXPECT_EQ(focusedTitle(), heading(*step<BrowserStepView>()).toStdString() + " / Step 3 of 6");
    for (const auto& [next, place] :
         {std::pair{Step::browser, "Step 3 of 6"}, std::pair{Step::otherApps, "Step 4 of 6"},
          std::pair{Step::tryIt, "Step 5 of 6"}, std::pair{Step::done, "Step 6 of 6"}}) {
        // The first target is the step already on show: asking for it again must leave its title
        // focused.
        model.go(next);
        settle();
        // A step's object name ends in the number of its enum value, so browser, the third step,
        // is "step2" and its place reads one higher.
        const QWidget* shownStep = view->findChild<QWidget*>(QString::fromLatin1("step%1").arg(static_cast<int>(next)));
        ASSERT_NE(shownStep, nullptr) << place;
        EXPECT_EQ(focusedTitle(), heading(*shownStep).toStdString() + " / " + place);
    }
    // Tab leaves the title for the step's controls, and never comes back to it.
    QTest::keyClick(view->focusWidget(), Qt::Key_Tab);
    EXPECT_NE(view->focusWidget()->objectName(), "onboardingHeading");
    // Names a control that Tab can really reach; a title focused by code alone would not pass.
    EXPECT_EQ(view->focusWidget()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

// The same when a button under the step, focused by Tab, is pressed with Space: the step or page
// does not change around the button in silence, the focus goes to the new title.
TEST_F(OnboardingViewTest, AFocusedButtonThatChangesTheStepSendsTheFocusToTheNewTitle) {
    const auto focusedTitle = [&] {
        const QWidget* focus = view->focusWidget();
        if (!focus || focus->objectName() != "onboardingHeading") return std::string("not a title");
        return static_cast<const QLabel*>(focus)->text().toStdString() + " / " +
               focus->accessibleDescription().toStdString();
    };
    // Space presses whichever button has the focus, so that is asserted first. Otherwise the key
    // could go elsewhere and the failure would appear only later, as a wrong title.
    const auto pressWithSpace = [&](const char* name) {
        QPushButton* button = footerButton(name);
        ASSERT_TRUE(button && shown(button)) << name;
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(view->focusWidget(), button) << name;
        QTest::keyClick(button, Qt::Key_Space);
        settle();
    };
    open();
    // The button pressed, then the step shown and its place: the pages of How it works as well.
    const std::vector<std::tuple<const char*, int, const char*>> turns{
        {"main", 1, "Step 2 of 6"}, {"main", 1, "Step 2 of 6"}, {"main", 1, "Step 2 of 6"}, {"skip", 2, "Step 3 of 6"},
        {"skip", 3, "Step 4 of 6"}, {"skip", 4, "Step 5 of 6"}, {"skip", 5, "Step 6 of 6"},
    };
    std::string before = focusedTitle();
    // From welcome, main is pressed three times: into How it works, then to its second and third
    // pages, all "step1". Skip then leaves for "step2" and goes on to done. Inside this loop shown
    // is the step's number and hides the function of that name.
    for (const auto& [button, shown, place] : turns) {
        pressWithSpace(button);
        const QWidget* shownStep = view->findChild<QWidget*>(QString::fromLatin1("step%1").arg(shown));
        ASSERT_NE(shownStep, nullptr) << place;
        EXPECT_EQ(focusedTitle(), heading(*shownStep).toStdString() + " / " + place) << button << " into " << place;
        // Needed because the three pages share one place, "Step 2 of 6"; only the title tells that
        // the page turned.
        EXPECT_NE(focusedTitle(), before) << "a new title";
        before = focusedTitle();
    }
}

TEST_F(OnboardingViewTest, OpeningReportsTheCurrentLinkAndPermission) {
    accessibility.setIsGranted(false);
    // The model is moved before the view exists, so opening has to pick up both the step and the
    // present permission.
    model.go(Step::otherApps);
    open();
    // The optional holds false, not nothing: opening has passed on an answer, even though the
    // answer is no.
    EXPECT_EQ(model.flow().accessibilityGranted, std::optional<bool>(false));
    accessibility.setIsGranted(true);
    // There is no settle() or advance() before this, so the move has to happen within setIsGranted
    // itself.
    EXPECT_EQ(model.flow().step, Step::tryIt) << "granted before Turn On moves on at once";
}

TEST_F(OnboardingViewTest, ClosingStopsAPracticeAndEmptiesAWaitingField) {
    model.go(Step::tryIt);
    open();
    pressMain();
    ASSERT_TRUE(practice.isRunning());
    // Hiding stands for closing: the view object stays, its practice is cancelled, and the
    // practice state goes back to a default one, which is the empty field.
    view->hide();
    EXPECT_FALSE(practice.isRunning());
    EXPECT_EQ(panel->cancelled, 1);
    EXPECT_EQ(model.practice(), PracticeState{});
    view->show();
    settle();
    EXPECT_NE(step<TryItStepView>(), nullptr) << "a reopened window resumes where it was left";
    EXPECT_EQ(dots()->accessibleName(), "Step 5 of 6");
}

TEST_F(OnboardingViewTest, BrowserStepListsWhatIsInstalled) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;  // desktop id, name
        bool connected;
        bool noBrowserLine;
        int addButtons;
        int connectedLabels;
    };
    const Case cases[] = {
        {"none", {}, false, true, 0, 0},
        {"firefox-only", {{"firefox-esr.desktop", "Firefox ESR"}}, false, true, 0, 0},
        {"chromium", {{"chromium.desktop", "Chromium"}, {"firefox-esr.desktop", "Firefox ESR"}}, false, false, 1, 0},
        {"chromium-connected", {{"chromium.desktop", "Chromium"}}, true, false, 0, 1},
    };
    for (const auto& c : cases) {
        // Each case starts with nothing installed. The chromium profile folder lies under
        // temp/config and stays, and install() makes it for Firefox too, so "firefox-only" also
        // shows that a profile without its browser offers no button.
        fs::remove_all(temp / "system");
        for (const auto& [id, name] : c.entries) install(id, name, true);
        browsers.refresh();
        browsers.setConnected(c.connected ? std::set<BrowserKind>{BrowserKind::chromium} : std::set<BrowserKind>{},
                              c.connected);
        model.go(Step::browser);
        open();
        auto* browserStep = step<BrowserStepView>();
        ASSERT_NE(browserStep, nullptr);
        // The count is one in every case because each has a new view, and so a new step.
        EXPECT_EQ(browserStep->refreshCount(), 1) << c.name;
        const auto* list = namedChild<QWidget>(*browserStep, "browserList");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->findChild<QLabel*>("noBrowser") != nullptr, c.noBrowserLine) << c.name;
        EXPECT_EQ(list->findChildren<QPushButton*>("addTo").size(), c.addButtons) << c.name;
        EXPECT_EQ(list->findChildren<QWidget*>("connected").size(), c.connectedLabels) << c.name;
        saveScreenshot(*view, QStringLiteral("browser-step-") + QString::fromUtf8(c.name));
        if (c.addButtons > 0) {
            // Only the "chromium" case has an Add button, so launched is still empty until this
            // click.
            list->findChild<QPushButton*>("addTo")->click();
            EXPECT_FALSE(launched.empty());
        }
        // Closed before the model goes back to welcome, so that the old view does not follow it
        // there. The next case then enters the browser step anew.
        view.reset();
        model.go(Step::welcome);
    }
}

TEST_F(OnboardingViewTest, DoneStepFollowsTheTrayAndTheNote) {
    struct Case {
        const char* name;
        bool trayShows;
        bool granted;
        const char* message;
        bool note;
    };
    const Case cases[] = {
        {"tray-note", true, false, "It'll appear whenever you pick a file. Find it in your system tray.", true},
        {"no-tray", false, true, "It'll appear whenever you pick a file.", false},
    };
    for (const auto& c : cases) {
        trayShows = c.trayShows;
        // No browser is installed in this test, so there is no missing link to finish: with the
        // permission granted the note has nothing left to say.
        accessibility.setIsGranted(c.granted);
        model.go(Step::done);
        open();
        auto* done = step<DoneStepView>();
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(message(*done).toStdString(), c.message) << c.name;
        EXPECT_EQ(shown(note(*done, "finishNote")), c.note) << c.name;
        if (c.note) {
            EXPECT_EQ(noteText(*done, "finishNote"), "You can finish this any time in Settings.");
        }
        saveScreenshot(*view, QStringLiteral("done-") + QString::fromUtf8(c.name));
        view.reset();
    }
}

// No tray to find Vandrel in after Done: the message says how to come back. Where the route cannot
// run, one line says why Vandrel stays out of other apps.
TEST_F(OnboardingViewTest, DoneStepSaysHowToComeBackWithoutATrayAndWhyOtherAppsAreOut) {
    trayShows = false;
    accessibility.setIsGranted(false);
    // This session has neither a tray host nor a way into other apps, which gives the done step
    // its longer message and the extra line.
    model.setSession(waylandWithoutTray);
    model.go(Step::done);
    for (bool dark : {false, true}) {
        // The palette belongs to the whole application, so it is kept and put back after the dark
        // round. It is changed before open(), so that the view is built with it.
        const QPalette light = QApplication::palette();
        if (dark) QApplication::setPalette(testing::darkPalette());
        open();
        auto* done = step<DoneStepView>();
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(message(*done).toStdString(), texts::platformText(texts::PlatformText::doneNoTrayMessage));
        EXPECT_TRUE(shown(note(*done, "routeUnavailable")));
        EXPECT_EQ(noteText(*done, "routeUnavailable").toStdString(),
                  texts::platformText(texts::PlatformText::routeBlockedWayland));
        saveScreenshot(*view,
                       dark ? QStringLiteral("done-no-tray-wayland-dark") : QStringLiteral("done-no-tray-wayland"));
        view.reset();
        if (dark) QApplication::setPalette(light);
    }

    // A tray host appears while the step shows: the message follows.
    open();
    // trayShows is still false, so the icon is not promised. The host alone is enough to replace
    // the message on how to come back with the short one.
    waylandWithoutTray.setHasTrayHost(true);
    settle();
    EXPECT_EQ(message(*step<DoneStepView>()).toStdString(), "It'll appear whenever you pick a file.");
    view.reset();

    // The model is still on done and now observes the other session, so the next view must open
    // without the line on other apps.
    model.setSession(x11Session);
    open();
    EXPECT_FALSE(shown(note(*step<DoneStepView>(), "routeUnavailable")));
}

TEST_F(OnboardingViewTest, OtherAppsHidesTheSettingsButtonWithoutASettingsProgram) {
    // Read through the context when the step asks, so setting it before open() is enough. The
    // instructions still appear; only the button that would have nothing to open is left out.
    knowsSettings = false;
    model.go(Step::otherApps);
    open();
    pressMain();
    EXPECT_TRUE(shown(namedChild<QWidget>(*step<OtherAppsStepView>(), "instructions")));
    EXPECT_FALSE(shown(namedChild<QPushButton>(*step<OtherAppsStepView>(), "openSettings")));
}

TEST_F(OnboardingViewTest, PracticeSizeFollowsTheGermanLocale) {
    // Sets the default locale as well as the view's. Only the number changes, 48.2 to 48,2, while
    // the sentence stays English. The default holds for the whole process, so it is set back at
    // the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    model.go(Step::tryIt);
    open(QLocale(QLocale::German, QLocale::Germany));
    model.practiceEnded(Outcome::accepted("sample-photo.jpg", 48'211));
    settle();
    EXPECT_EQ(namedChild<QLabel>(*step<TryItStepView>(), "practiceDetail")->text(),
              "The form got sample-photo.jpg, 48,2 KB. That's how Vandrel works on any site.");
    saveScreenshot(*view, "step-5-try-it-accepted-de");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(OnboardingViewTest, NotesShowUnderTheEmptyField) {
    model.go(Step::tryIt);
    open();
    // Busy is not a verdict on a file: it shows as a note, and the field keeps its empty title
    // instead of an outcome.
    model.practiceEnded(Outcome::of(Outcome::Kind::busy));
    settle();
    auto* tryIt = step<TryItStepView>();
    ASSERT_NE(tryIt, nullptr);
    EXPECT_TRUE(shown(note(*tryIt, "practiceNote")));
    EXPECT_EQ(noteText(*tryIt, "practiceNote"), "Finish the upload that's open in your browser first.");
    EXPECT_EQ(namedChild<QLabel>(*tryIt, "practiceTitle")->text(), "No file chosen");
    saveScreenshot(*view, "step-5-try-it-note");
}

TEST(OnboardingPiecesTest, HeaderWrapsLongMessagesAndShowsMarkupLiterally) {
    // The title has markup and an ampersand, which must appear as typed. The message starts with
    // 40 letters without a break and goes on for 280 characters in all.
    OnboardingStepHeader header(QStringLiteral("<b>R&D<i>"),
                                QString(40, QLatin1Char('w')) + QStringLiteral(" and a long message ").repeated(12));
    header.setFixedWidth(480);
    header.show();
    QApplication::processEvents();
    auto* title = header.findChild<QLabel*>("onboardingHeading");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), "<b>R&D<i>");
    // Height for the given width grows with the number of lines, so more than three line heights
    // at 480 shows that the message wraps and is not one long line.
    EXPECT_GT(header.findChild<QLabel*>("message")->heightForWidth(480), 3 * header.fontMetrics().height());
    saveScreenshot(header, "header-long-message");
}

// The rows of `area` at the top of `image` in which something stands out from the area's ground
// (its most common colour), up to the first row with nothing: the first line drawn there.
int firstInkBand(const QImage& image, const QRect& area) {
    int rows = 0;
    bool started = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // A strip one pixel high, so each row is judged alone: one that differs from the ground by
        // 1.3 or less counts as plain, which ends the band.
        const bool ink = testing::drawnContrast(image, QRect(area.left(), y, area.width(), 1),
                                                image.pixelColor(area.topLeft())) > 1.3;
        if (ink) {
            started = true;
            ++rows;
        } else if (started) {
            break;
        }
    }
    return rows;
}

// At a 14 pt desktop font the example's file names are drawn whole, their descenders ("p", "j") too.
TEST(OnboardingPiecesTest, FixPreviewNamesKeepTheirDescendersAtALargerFont) {
    const testing::LookScope look(testing::largeFontLook);
    FixPreview preview;
    preview.resize(typePixels(480), preview.sizeHint().height());
    preview.show();
    QApplication::processEvents();
    saveScreenshot(preview, "fix-preview-light-large");
    const QImage image = preview.grab().toImage();
    const QFont nameFont = uiFont(TypeSize::body);
    // The first card's name, right of its symbol: from its top edge down to its tag.
    const int cardWidth = image.width() / 2 - 24;
    const QRect names(cardWidth / 8, 1, cardWidth * 3 / 4, image.height() / 2);
    const QString name = QString::fromStdString(FixPreview::before().name);
    // The height of the letters' ink, not of the line, from the top of the tallest to the foot of
    // the "p". A name cut at the bottom gives a shorter band.
    const int inkHeight = QFontMetrics(nameFont).tightBoundingRect(name).height();
    // One row is allowed for rounding: if the ink should be 16 high, a band of 15 passes and one
    // of 13 fails.
    EXPECT_GE(firstInkBand(image, names), inkHeight - 1) << "the name is cut";
}

TEST(OnboardingPiecesTest, FixPreviewIsOneElementWithItsSentence) {
    FixPreview preview;
    preview.resize(480, preview.sizeHint().height());
    preview.show();
    EXPECT_EQ(preview.accessibleName(),
              "An example: report.heic, 3.1 MB, is too large. After the fix, report.jpg, 48 KB, is ready to upload.");
    // With no child widgets, a screen reader meets one element with one sentence, not loose names,
    // sizes and tags.
    EXPECT_TRUE(preview.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(FixPreview::before().tag, "Too large");
    EXPECT_EQ(FixPreview::after().tone, FixPreviewFile::Tone::success);
    saveScreenshot(preview, "fix-preview");
}

// The widget drawn above all others in `parent`.
const QWidget* topChild(const QWidget& parent) {
    const QObjectList& children = parent.children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if ((*child)->isWidgetType()) return static_cast<const QWidget*>(*child);
    }
    return nullptr;
}

TEST_F(OnboardingViewTest, TheOldLookFadesAboveTheNewStepAndPage) {
    // Switches animations on for this test alone. The destructor switches them off even when an
    // ASSERT returns early, so the next test does not inherit them.
    struct AnimationsOn {
        AnimationsOn() { setAnimationsEnabled(true); }
        ~AnimationsOn() { setAnimationsEnabled(false); }
    } animations;
    open();
    pressMain();
    // On a change of step the picture of the old look lies on the stage, which holds the steps. On
    // a change of page it lies inside the step, so the second half looks there.
    const auto* stage = view->findChild<QWidget*>("stepStage");
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(topChild(*stage), nullptr);
    // Checked right after the press, while the fade is still under way and its picture is the
    // topmost widget.
    EXPECT_EQ(topChild(*stage)->objectName(), "fadingPicture");

    pressMain();
    const HowItWorksStepView* howItWorks = step<HowItWorksStepView>();
    ASSERT_NE(howItWorks, nullptr);
    EXPECT_EQ(heading(*howItWorks), "See the result before anything changes. Then upload.");
    ASSERT_NE(topChild(*howItWorks), nullptr);
    EXPECT_EQ(topChild(*howItWorks)->objectName(), "fadingPicture");
}

}  // namespace
}  // namespace vandrel
