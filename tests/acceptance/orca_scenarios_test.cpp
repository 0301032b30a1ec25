// The real program with the real screen reader beside it: Orca runs on the private desktop, keys
// are pressed as a person presses them, and every step is checked by what Orca said, read from its
// own speech output. The tree checks of the other scenarios stay; these are what a person who
// listens hears.

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <csignal>
#include <thread>
#include <iostream>
#include <sstream>
#include <nlohmann/json.hpp>

#include "engines/picture/picture_libraries.h"
#include "tests/acceptance/app_driver.h"
#include "tests/acceptance/screen_reader.h"
#include "tests/other_dialogs/live/live_desktop.h"
#include "tests/support/file_io.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/wait_until.h"

namespace vandrel::testing {
namespace {

using namespace std::chrono_literals;

// The lines of a log that hold `words`.
std::vector<std::string> logLines(const std::string& log, std::string_view words) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(words) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

class OrcaScenarios : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        driver_ = new AppDriver();
        if (driver_->unavailable().empty() && ScreenReader::missing().empty())
            orca_ = new ScreenReader(driver_->desktopEnvironment(), driver_->screenshotFolder() / "orca");
    }
    static void TearDownTestSuite() {
        delete orca_;
        orca_ = nullptr;
        delete driver_;
        driver_ = nullptr;
    }

    void SetUp() override {
        for (const std::string& unavailable : {driver_->unavailable(), ScreenReader::missing()}) {
            if (unavailable.starts_with("missing program")) GTEST_SKIP() << unavailable;
            ASSERT_EQ(unavailable, "");
        }
        ASSERT_EQ(orca_->error(), "");
        driver_->freshHome();
        excusedInvalid_ = 0;
    }
    void TearDown() override {
        if (driver_->running()) {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            const std::string log = driver_->programLog();
            std::ofstream(driver_->screenshotFolder() / "orca" / (name + "-program.log")) << log;
            // What the bridge logs when the screen reader asked for objects after they were gone.
            const std::vector<std::string> lines = logLines(log, "Accessible invalid");
            EXPECT_EQ(lines.size(), excusedInvalid_)
                << "the program's log holds lines of Accessible invalid, the last: " << lines.back();
            driver_->stop();
        }
    }

    AppDriver& app() { return *driver_; }
    ScreenReader& orca() { return *orca_; }

    // Qt's own file dialog leaves cells of its file view behind in the bridge while a path is typed
    // quickly, and the screen reader asks for them: the lines logged up to now are its, not ours.
    void excuseTheChoosersInvalidObjects() {
        excusedInvalid_ = logLines(app().programLog(), "Accessible invalid").size();
    }
    std::size_t excusedInvalid_ = 0;

    // Presses `keys` and returns what Orca said for them, once it has finished. On a busy machine
    // Orca can echo the key well before it reads where the focus went, and the next key would cut
    // that reading off: it waits for more than the echo (which ends in a space) a while first.
    std::vector<std::string> press(std::string_view keys) {
        const ScreenReader::Mark from = orca().mark();
        app().key(keys);
        AppDriver::waitUntil(
            [&] {
                const std::vector<std::string> heard = orca().heardSince(from);
                return std::any_of(heard.begin(), heard.end(),
                                   [](const std::string& one) { return !one.empty() && !one.ends_with(' '); });
            },
            5s);
        orca().waitForSilence();
        const std::vector<std::string> heard = orca().heardSince(from);
        std::cout << "[" << keys << "]" << quoted(heard) << "\n";
        return heard;
    }

    // Presses `keys` and waits until Orca says `words`; fails with what it said instead.
    std::string pressAndHear(std::string_view keys, std::string_view words, AppDriver::Millis timeout = 15s) {
        const ScreenReader::Mark from = orca().mark();
        app().key(keys);
        const std::string heard = orca().waitToHear(from, words, timeout);
        orca().waitForSilence();
        std::cout << "[" << keys << "]" << quoted(orca().heardSince(from)) << "\n";
        EXPECT_FALSE(heard.empty()) << "after " << keys << " Orca never said \"" << words
                                    << "\"; it said:" << quoted(orca().heardSince(from));
        return heard;
    }

private:
    static AppDriver* driver_;
    static ScreenReader* orca_;
};

AppDriver* OrcaScenarios::driver_ = nullptr;
ScreenReader* OrcaScenarios::orca_ = nullptr;

bool anyHas(const std::vector<std::string>& heard, std::string_view words) {
    return std::any_of(heard.begin(), heard.end(), [&](const std::string& one) { return utteranceHas(one, words); });
}

// The ids of the apps to leave alone the settings file keeps, as the program has last written it.
std::vector<std::string> storedExclusions(AppDriver& app) {
    std::vector<std::string> ids;
    try {
        const nlohmann::json written = nlohmann::json::parse(readFile(app.settingsFile()));
        for (const auto& id : written.value("excludedApps", nlohmann::json::array())) ids.push_back(id);
    } catch (const nlohmann::json::exception&) {
    }
    return ids;
}

TEST_F(OrcaScenarios, FixFilesThroughTheRealChooserThenATabWalk) {
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path photo = app().home() / "Pictures" / "beach.jpg";
    writeFile(photo, withLocation(saveAs(noisyPhoto(640, 480, 20.0), "jpegsave")));
    const ScreenReader::Mark start = orca().mark();
    app().start();
    EXPECT_FALSE(orca().waitToHear(start, "Fix files \u2014 Vandrel frame").empty())
        << quoted(orca().heardSince(start));
    orca().waitForSilence();
    std::cout << "[the program starts]" << quoted(orca().heardSince(start)) << "\n";

    pressAndHear("ctrl+o", "Choose images or PDFs dialog");
    // The whole path, typed quickly: the chooser's list of completions is still up at Return.
    app().type(photo.string());
    // Orca echoes every typed key, and Qt's bridge waits on it for each: a slow build is still
    // echoing the path long after the last key went in.
    orca().waitForSilence(AppDriver::Millis(1200), AppDriver::Millis(90000));
    // Back in the window, which is active again on the accessibility bus: Orca reads it and the
    // control the focus went back to.
    pressAndHear("Return", "Fix files \u2014 Vandrel frame", 45s);
    app().find("push button", "Save file", 20s);
    excuseTheChoosersInvalidObjects();
    const AXElement window = app().window(mainWindowTitle("Fix files"));
    EXPECT_TRUE(window.hasState(ElementState::active)) << "the window is active on the accessibility bus";

    // Every Tab is heard, round the window and back to where it started.
    std::vector<std::string> walk;
    for (int stop = 1; stop <= 14; ++stop) {
        const std::vector<std::string> heard = press("Tab");
        EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const std::string& one) { return one != "tab "; }))
            << "Tab " << stop << " after the chooser closed said nothing but its key";
        walk.insert(walk.end(), heard.begin(), heard.end());
    }
    // The page is named as the focus enters it; the file card says what the file becomes, then the
    // verdict; a chip's state is said once, by its check box; the file is an item of the named list.
    for (const char* words : {"Presets push button", "Add files push button", "Fix files",
                              "beach.jpg, JPG*has location, becomes beach.jpg, JPG*no location panel.",
                              "Ready to save.", "Remove location check box checked", "Files.", "List with 1 item.",
                              "beach.jpg.", "Convert to PNG check box not checked", "More actions push button",
                              "Copy files push button", "Save file push button", "Sidebar."}) {
        EXPECT_TRUE(anyHas(walk, words)) << "the Tab walk never said " << words << "; it said:" << quoted(walk);
    }
    EXPECT_FALSE(anyHas(walk, "*layered pane*") || anyHas(walk, "*pane."))
        << "an unnamed pane was read:" << quoted(walk);

    // A chip toggled by Space says its new state.
    app().tabTo("check box", "Convert to PNG");
    pressAndHear("space", "checked");
    EXPECT_TRUE(app().find("check box", "Convert to PNG").hasState(ElementState::checked));

    // More actions opens with its title and subtitle said, the focus on its first control; each
    // menu is said by its title and its row; Escape goes back to the button.
    app().tabTo("push button", "More actions*");
    const ScreenReader::Mark opening = orca().mark();
    pressAndHear("space", "Image actions dialog Switch on as many as you need.");
    // On a busy machine Orca can pause between sentences for longer than the quiet that ends a key.
    EXPECT_FALSE(orca().waitToHear(opening, " They're applied together.").empty())
        << quoted(orca().heardSince(opening));
    EXPECT_FALSE(orca().waitToHear(opening, "Original.").empty())
        << "the first control is read:" << quoted(orca().heardSince(opening));
    orca().waitForSilence();
    const std::vector<std::string> opened = orca().heardSince(opening);
    EXPECT_FALSE(anyHas(opened, "Reset to suggested*")) << quoted(opened);
    // The window under the panel keeps still: the focus is in the panel.
    EXPECT_FALSE(anyHas(opened, "*Vandrel frame*")) << quoted(opened);
    std::vector<std::string> walked;
    const ScreenReader::Mark walking = orca().mark();
    for (int stop = 1; stop <= 14 && !anyHas(walked, "Fit under, * combo box*"); ++stop) {
        const std::vector<std::string> heard = press("Tab");
        walked.insert(walked.end(), heard.begin(), heard.end());
    }
    EXPECT_TRUE(anyHas(walked, "Fit under, * combo box*")) << "the menu's title and choice:" << quoted(walked);
    EXPECT_FALSE(orca().waitToHear(walking, "Fit under, Lowers quality first, then pixels*").empty())
        << quoted(orca().heardSince(walking));
    orca().waitForSilence();
    pressAndHear("Escape", "More actions*push button*");
}

// Whether the utterances, one after the other, say `words`: the speech server splits a reading at
// its sentences.
bool saidTogether(const std::vector<std::string>& heard, std::string_view words) {
    std::string all;
    for (const std::string& one : heard) all += (all.empty() || one.starts_with(' ') ? "" : " ") + one;
    return all.find(words) != std::string::npos;
}

// The speech server says a title's sentences one by one: its first, or the whole title.
std::string firstSentence(const std::string& title) {
    const std::size_t end = title.find(". ");
    return end == std::string::npos ? title : title.substr(0, end + 1);
}

// The first start by keyboard: each step and each page of How it works, entered with Return, is heard
// by its title and its place in the steps. With the screen reader running the desktop's accessibility is on, so the step that
// asks for it is passed over.
TEST_F(OrcaScenarios, TheWelcomeStepsAreHeardByTitleAndPlace) {
    app().setDesktopAccessibility(true);
    const ScreenReader::Mark start = orca().mark();
    app().start();
    EXPECT_FALSE(orca().waitToHear(start, "Welcome to Vandrel frame").empty()) << quoted(orca().heardSince(start));
    // On a busy machine the title, focused as the window shows, and each of its sentences can come
    // after a pause in speech: the place in the steps ends what is read.
    orca().waitToHear(start, "Step 1 of 6");
    orca().waitForSilence();
    const std::vector<std::string> first = orca().heardSince(start);
    std::cout << "[the program starts]" << quoted(first) << "\n";
    EXPECT_TRUE(saidTogether(first, "You're in. Let's set up Vandrel. heading. Step 1 of 6.")) << quoted(first);

    // Each Return is heard by the title it brings and its place: the pages of How it works as well
    // as the steps. The step that asks for the desktop's accessibility is passed over.
    const std::vector<std::pair<std::string, int>> turns{{"Click an upload field. The bar appears.", 2},
                                                         {"See the result before anything changes. Then upload.", 2},
                                                         {"Vandrel is always ready.", 2},
                                                         {"Add Vandrel to your browser", 3},
                                                         {"Try it now", 5}};
    for (const auto& [title, step] : turns) {
        const std::string place = "Step " + std::to_string(step) + " of 6";
        const ScreenReader::Mark from = orca().mark();
        app().key("Return");
        orca().waitToHear(from, place);
        orca().waitForSilence();
        const std::vector<std::string> heard = orca().heardSince(from);
        std::cout << "[into " << title << "]" << quoted(heard) << "\n";
        EXPECT_TRUE(saidTogether(heard, title + " heading. " + place + "."))
            << "Return into \"" << title << "\" said:" << quoted(heard);
    }
    EXPECT_TRUE(AppDriver::waitUntil([&] { return welcomeStep(app()) == 5; })) << app().tree();

    // The practice: Try It opens the practice panel once the sample photo is made, which can take
    // many seconds on a busy machine.
    const ScreenReader::Mark tryIt = orca().mark();
    app().key("Return");
    app().find("dialog", "", 120s);
    orca().waitForSilence();
    std::cout << "[Try It]" << quoted(orca().heardSince(tryIt)) << "\n";
    // The sample picked in the panel's file list, reached back from its location field: Down
    // selects the only file, and the bar fixes it; Upload can be pressed once the fixed copy is ready.
    std::vector<std::string> picked;
    for (int stop = 0; stop < 6 && app().focusedSeen().role != "tree"; ++stop) {
        const std::vector<std::string> heard = press("shift+Tab");
        picked.insert(picked.end(), heard.begin(), heard.end());
    }
    ASSERT_EQ(app().focusedSeen().role, "tree") << quoted(picked);
    // Down selects the only file and reads its name, after the bar's work on it on a busy machine.
    const ScreenReader::Mark selecting = orca().mark();
    pressAndHear("Down", "*sample-photo.heic*");
    const std::vector<std::string> down = orca().heardSince(selecting);
    picked.insert(picked.end(), down.begin(), down.end());
    // Upload names what it does to the file once the bar has fixed it ("Convert & Upload").
    const AXElement upload = app().find("push button", "* & Upload", 60s);
    EXPECT_TRUE(AppDriver::waitUntil([&] { return upload.hasState(ElementState::sensitive); }, 60s)) << app().tree();
    orca().waitForSilence();
    std::cout << "[the sample picked]" << quoted(picked) << "\n";
    // Return uploads; the panel closes and the focus goes to the form's field, read with the outcome.
    const ScreenReader::Mark uploaded = orca().mark();
    pressAndHear("Return", "Accepted.", 60s);
    const std::vector<std::string> outcome = orca().heardSince(uploaded);
    EXPECT_TRUE(saidTogether(outcome, "Passport photo: JPG, under 50 KB. Accepted. The form got sample-photo.jpg"))
        << quoted(outcome);

    // Continue goes on to the last step.
    app().find("push button", "Continue");
    const ScreenReader::Mark last = orca().mark();
    app().key("Return");
    orca().waitToHear(last, "Step 6 of 6");
    orca().waitForSilence();
    const std::vector<std::string> done = orca().heardSince(last);
    std::cout << "[into step 6]" << quoted(done) << "\n";
    EXPECT_TRUE(saidTogether(done, "Vandrel is ready heading. Step 6 of 6.")) << quoted(done);
}

// The same steps moved through with the buttons under them, reached by Tab and pressed with Space:
// each step and page is heard by its title and place as well, and the last step's buttons by
// their names.
TEST_F(OrcaScenarios, TheWelcomeStepsAreHeardWhenTheButtonsUnderThemArePressed) {
    app().setDesktopAccessibility(true);
    const ScreenReader::Mark start = orca().mark();
    app().start();
    EXPECT_FALSE(orca().waitToHear(start, "Welcome to Vandrel frame").empty()) << quoted(orca().heardSince(start));
    orca().waitForSilence();

    struct Turn {
        std::string button;
        std::string title;
        int step;
    };
    const std::vector<Turn> turns{{"Continue", "Click an upload field. The bar appears.", 2},
                                  {"Continue", "See the result before anything changes. Then upload.", 2},
                                  {"Continue", "Vandrel is always ready.", 2},
                                  {"Continue", "Add Vandrel to your browser", 3},
                                  {"Continue", "Try it now", 5},
                                  {"Skip for now", "Vandrel is ready", 6}};
    for (const Turn& turn : turns) {
        app().tabTo("push button", turn.button);
        orca().waitForSilence();
        const std::string place = "Step " + std::to_string(turn.step) + " of 6";
        const ScreenReader::Mark from = orca().mark();
        app().key("space");
        orca().waitToHear(from, firstSentence(turn.title));
        orca().waitForSilence();
        const std::vector<std::string> heard = orca().heardSince(from);
        std::cout << "[" << turn.button << " into " << turn.title << "]" << quoted(heard) << "\n";
        EXPECT_TRUE(saidTogether(heard, turn.title + " heading. " + place + "."))
            << "Space on " << turn.button << " into \"" << turn.title << "\" said:" << quoted(heard);
    }
    EXPECT_TRUE(AppDriver::waitUntil([&] { return welcomeStep(app()) == 6; })) << app().tree();

    // The last step's buttons are heard by their names as the focus reaches them.
    std::vector<std::string> walk;
    for (int stop = 0; stop < 4 && !anyHas(walk, "Done push button"); ++stop) {
        const std::vector<std::string> heard = press("Tab");
        walk.insert(walk.end(), heard.begin(), heard.end());
    }
    EXPECT_TRUE(anyHas(walk, "Open Vandrel push button")) << quoted(walk);
    EXPECT_TRUE(anyHas(walk, "Done push button")) << quoted(walk);
}

TEST_F(OrcaScenarios, AToolsBatchRunIsHeardAtItsEnd) {
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path photo = app().home() / "Pictures" / "chart.png";
    writeFile(photo, saveAs(gradient(320, 200, true), "pngsave"));
    app().start();
    openSection(app(), "Convert");
    app().find("frame", mainWindowTitle("Convert"));
    app().tabTo("push button", "Add files");
    // The chooser opening is heard in the other scenarios. Here it follows the page's first showing:
    // on a busy machine Orca falls seconds behind that flood of events, and past 50 waiting it skips
    // names and focus changes, so it can pass over the dialog. The keys wait until it has read the
    // dialog or had the time to catch up, else their echoes and the chooser's closing keep Orca
    // flooded when the run's end is announced, and it skips that too.
    const ScreenReader::Mark choosing = orca().mark();
    app().key("space");
    app().find("text", "File name:");
    orca().waitToHear(choosing, "*dialog*");
    orca().waitForSilence();
    app().type("~/Pictures/chart.png", 150ms);
    orca().waitForSilence();
    // The run starts as the file comes in; its end is announced.
    pressAndHear("Return", "notification 1 file ready", 60s);
    excuseTheChoosersInvalidObjects();
}

// A tool page's menu is heard by its title with its choice, not by the choice alone.
TEST_F(OrcaScenarios, ACompressMenuIsHeardByItsTitle) {
    app().welcomed();
    app().start();
    openSection(app(), "Compress");
    app().find("frame", mainWindowTitle("Compress"));
    app().tabTo("text", "Size limit");
    orca().waitForSilence();
    pressAndHear("Tab", "Unit, MB combo box");
}

// Save in Fix files by its key, from where the focus was when the file came in: the save panel is
// heard by its title and its name field with the name it proposes (the original's name is taken in
// its folder); Return saves there, and the window is heard again with the control the focus is on.
// Then the Presets menu, opened by Space, is read from its first item at once.
TEST_F(OrcaScenarios, SaveAndPresetsInFixFilesAreHeard) {
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path photo = app().home() / "Pictures" / "beach.jpg";
    writeFile(photo, withLocation(saveAs(noisyPhoto(640, 480, 20.0), "jpegsave")));
    const std::uintmax_t originalSize = std::filesystem::file_size(photo);
    const ScreenReader::Mark start = orca().mark();
    app().start();
    orca().waitToHear(start, "Fix files \u2014 Vandrel frame");
    orca().waitForSilence();
    pressAndHear("ctrl+o", "Choose images or PDFs dialog");
    app().type("~/Pictures/beach.jpg", 150ms);
    orca().waitForSilence();
    pressAndHear("Return", "Fix files \u2014 Vandrel frame", 45s);
    const AXElement save = app().find("push button", "Save file", 20s);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return save.hasState(ElementState::sensitive); }, 30s)) << app().tree();
    excuseTheChoosersInvalidObjects();
    orca().waitForSilence();

    const ScreenReader::Mark saving = orca().mark();
    pressAndHear("ctrl+s", "Save As dialog*");
    app().find("text", "File name:");
    orca().waitToHear(saving, "File name: text*");
    orca().waitForSilence();
    const std::vector<std::string> panel = orca().heardSince(saving);
    EXPECT_TRUE(anyHas(panel, "File name: text*")) << quoted(panel);
    // The panel's labels are read with their menus, not as stray words after its title.
    EXPECT_FALSE(anyHas(panel, "*dialog Files of type*")) << quoted(panel);
    // The proposed name, whole, selected to be typed over.
    EXPECT_TRUE(anyHas(panel, "beach 2.jpg selected.")) << quoted(panel);
    EXPECT_FALSE(anyHas(panel, "beach 2.jp selected*")) << quoted(panel);

    const ScreenReader::Mark saved = orca().mark();
    pressAndHear("Return", "Fix files \u2014 Vandrel frame");
    const std::vector<std::string> back = orca().heardSince(saved);
    // The keyboard is back where it was before Ctrl+S.
    EXPECT_TRUE(anyHas(back, "Sidebar.")) << quoted(back);
    EXPECT_FALSE(anyHas(back, "*Save As*")) << quoted(back);
    const std::filesystem::path copy = app().home() / "Pictures" / "beach 2.jpg";
    EXPECT_TRUE(AppDriver::waitUntil([&] { return std::filesystem::exists(copy); }, 10s))
        << "nothing saved at " << copy;
    EXPECT_EQ(std::filesystem::file_size(photo), originalSize) << "the original is untouched";

    // The Presets menu, opened by a key, is read from its first item at once.
    app().tabTo("button menu", "Presets");
    orca().waitForSilence();
    const ScreenReader::Mark opening = orca().mark();
    pressAndHear("space", "*ID photo*");
    // The window under the menu is not read again over it.
    EXPECT_FALSE(anyHas(orca().heardSince(opening), "*Vandrel frame*")) << quoted(orca().heardSince(opening));
    app().key("Escape");
}

TEST_F(OrcaScenarios, CopyDiagnosticsIsHeardOnceCopied) {
    app().welcomed();
    app().start();
    openSection(app(), "About");
    app().find("frame", mainWindowTitle("About"));
    app().tabTo("push button", "Copy Diagnostics");
    // The button's press is heard, then what it did.
    const std::string heard = pressAndHear("space", "*Diagnostics copied*");
    std::cout << "[Copy Diagnostics]" << quoted({heard}) << "\n";
}

// The apps to leave alone, as a person who listens goes through them. Tab reaches each row's remove
// button, read "Remove" and the app's name, and the bus offers its Press; Space, Return and Delete
// remove the app, the removal is said and the keyboard goes on to the next row's button, and from
// the last to "Add App…". A double click with the mouse removes one app, not the one that slid
// under the pointer after it.
TEST_F(OrcaScenarios, TheAppsToLeaveAloneAreRemovedByTheirButtonsAndEachRemovalIsHeard) {
    const std::vector<std::pair<std::string, std::string>> apps = {
        {"org.example.Wallet", "Example Wallet"}, {"org.example.Notes", "Notes"}, {"org.example.Mail", "Mail"},
        {"org.example.Photos", "Photos"},         {"org.example.Music", "Music"}, {"org.example.Maps", "Maps"}};
    nlohmann::json settings = {{"didFinishOnboarding", true}, {"excludedApps", nlohmann::json::array()}};
    for (const auto& [id, name] : apps) {
        settings["excludedApps"].push_back(id);
        writeFile(app().home() / "data" / "applications" / (id + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n");
    }
    writeFile(app().settingsFile(), settings.dump());
    const auto stored = [&] { return storedExclusions(app()); };
    const auto storedBecomes = [&](const std::vector<std::string>& ids) {
        EXPECT_TRUE(AppDriver::waitUntil([&] { return stored() == ids; }))
            << "the settings file holds " << ::testing::PrintToString(stored());
    };

    app().start();
    openSection(app(), "Apps");
    app().find("frame", mainWindowTitle("Apps"));
    const AXElement maps = app().find("push button", "Remove Maps");
    const std::vector<std::string> offered = app().actions(maps);
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Press"), offered.end()) << ::testing::PrintToString(offered);
    app().tabTo("check box", "Show the bar in other apps");
    orca().waitForSilence();

    const std::string entering = pressAndHear("Tab", "Remove Example Wallet push button");
    EXPECT_FALSE(utteranceHas(entering, "List with")) << entering;
    app().screenshot("apps-remove-buttons");
    const ScreenReader::Mark first = orca().mark();
    pressAndHear("space", "*Example Wallet removed*");
    EXPECT_TRUE(anyHas(orca().heardSince(first), "Remove Notes push button")) << quoted(orca().heardSince(first));
    storedBecomes(
        {"org.example.Notes", "org.example.Mail", "org.example.Photos", "org.example.Music", "org.example.Maps"});
    const ScreenReader::Mark second = orca().mark();
    pressAndHear("Return", "*Notes removed*");
    EXPECT_TRUE(anyHas(orca().heardSince(second), "Remove Mail push button")) << quoted(orca().heardSince(second));
    storedBecomes({"org.example.Mail", "org.example.Photos", "org.example.Music", "org.example.Maps"});

    // Both clicks of a double click on Mail's button: Photos' button slides under the pointer.
    const ScreenReader::Mark clicking = orca().mark();
    app().click(app().find("push button", "Remove Mail"), 2);
    EXPECT_FALSE(orca().waitToHear(clicking, "*Mail removed*").empty()) << quoted(orca().heardSince(clicking));
    orca().waitForSilence();
    EXPECT_FALSE(anyHas(orca().heardSince(clicking), "*Photos removed*")) << quoted(orca().heardSince(clicking));
    storedBecomes({"org.example.Photos", "org.example.Music", "org.example.Maps"});
    app().find("push button", "Remove Photos");

    // The bus's Press removes a row the keyboard is not on; the keyboard stays where it is.
    const ScreenReader::Mark pressing = orca().mark();
    app().act(app().find("push button", "Remove Maps"), "Press");
    EXPECT_FALSE(orca().waitToHear(pressing, "*Maps removed*").empty()) << quoted(orca().heardSince(pressing));
    storedBecomes({"org.example.Photos", "org.example.Music"});
    orca().waitForSilence();
    EXPECT_EQ(app().focusedSeen().name, "Remove Photos");

    const ScreenReader::Mark third = orca().mark();
    pressAndHear("Delete", "*Photos removed*");
    EXPECT_TRUE(anyHas(orca().heardSince(third), "Remove Music push button")) << quoted(orca().heardSince(third));
    const ScreenReader::Mark last = orca().mark();
    pressAndHear("space", "*Music removed*");
    // The speech server reads the ellipsis as three dots, and the role after a pause.
    EXPECT_TRUE(saidTogether(orca().heardSince(last), "Add App... push button")) << quoted(orca().heardSince(last));
    storedBecomes({});
}

// A key held on a remove button removes one app however long it is held. The screen reader's bridge
// hands each key back to the program once the screen reader has seen it, late, without its moment,
// and all at once after a time-out on a busy machine; the keyboard has gone on to the next row by
// then, and the repeats that come there remove nothing. Held on the only app, the key removes it,
// and its repeats do not press "Add App…", where the keyboard then is.
TEST_F(OrcaScenarios, AKeyHeldOnARemoveButtonRemovesOneApp) {
    const auto startWith = [&](const std::vector<std::string>& ids) {
        writeFile(app().settingsFile(), nlohmann::json{{"didFinishOnboarding", true}, {"excludedApps", ids}}.dump());
        app().start();
        openSection(app(), "Apps");
        app().find("frame", mainWindowTitle("Apps"));
        app().tabTo("check box", "Show the bar in other apps");
        orca().waitForSilence();
        pressAndHear("Tab", "Remove " + ids.front() + " push button");
    };
    // Holds the key while the window system repeats it, then waits until the program has removed
    // the app and the screen reader has nothing more to say: what Orca heard of it. Orca echoes each
    // repeat, which can cut short the word of the removal and the reading of the next button.
    const auto hold = [&](const char* key, const std::string& removed) {
        const ScreenReader::Mark from = orca().mark();
        app().holdKey(key, 2s);
        const auto gone = [&] {
            const std::vector<std::string> left = storedExclusions(app());
            return std::find(left.begin(), left.end(), removed) == left.end();
        };
        EXPECT_TRUE(AppDriver::waitUntil(gone)) << removed << " stays";
        orca().waitForSilence();
        std::cout << "[held " << key << "]" << quoted(orca().heardSince(from)) << "\n";
        return orca().heardSince(from);
    };

    std::vector<std::string> ids;
    for (int i = 0; i < 30; ++i) ids.push_back("org.example.App" + std::to_string(i));
    startWith(ids);
    for (const char* key : {"space", "Return", "Delete"}) {
        SCOPED_TRACE(key);
        const std::string removed = ids.front();
        const std::vector<std::string> heard = hold(key, removed);
        ids.erase(ids.begin());
        EXPECT_EQ(storedExclusions(app()), ids);
        EXPECT_EQ(app().focusedSeen().name, "Remove " + ids.front());
        const bool anotherRemovalHeard = std::any_of(heard.begin(), heard.end(), [&](const std::string& one) {
            return utteranceHas(one, "*removed*") && !utteranceHas(one, "*" + removed + " removed*");
        });
        EXPECT_FALSE(anotherRemovalHeard) << quoted(heard);
    }
    app().stop();

    for (const char* key : {"space", "Return"}) {
        SCOPED_TRACE(key);
        startWith({"org.example.Only"});
        const std::vector<std::string> heard = hold(key, "org.example.Only");
        EXPECT_EQ(storedExclusions(app()), std::vector<std::string>{});
        EXPECT_EQ(app().focusedSeen().name, "Add App…");
        EXPECT_FALSE(anyHas(heard, "*Choose an app*")) << quoted(heard);
        EXPECT_FALSE(app().topLevel("Choose an app")) << app().tree();
        app().stop();
    }
}

// In a list of apps longer than it shows, End and Home take the keyboard to the last and the first
// app, and each move is heard, however far the list scrolls; Shift+Tab from "Add App…" comes back
// in at the last app, wherever the list was scrolled, and that is heard too.
TEST_F(OrcaScenarios, MovesAcrossALongListOfAppsToLeaveAloneAreHeard) {
    nlohmann::json settings = {{"didFinishOnboarding", true}, {"excludedApps", nlohmann::json::array()}};
    for (int i = 0; i < 40; ++i) settings["excludedApps"].push_back("org.example.App" + std::to_string(i));
    writeFile(app().settingsFile(), settings.dump());
    app().start();
    openSection(app(), "Apps");
    app().find("frame", mainWindowTitle("Apps"));
    app().tabTo("check box", "Show the bar in other apps");
    orca().waitForSilence();

    pressAndHear("Tab", "Remove org.example.App0 push button");
    pressAndHear("End", "Remove org.example.App39 push button");
    pressAndHear("Home", "Remove org.example.App0 push button");
    pressAndHear("End", "Remove org.example.App39 push button");
    pressAndHear("Home", "Remove org.example.App0 push button");
    pressAndHear("ctrl+Tab", "*Add App*");
    pressAndHear("shift+Tab", "Remove org.example.App39 push button");
    EXPECT_EQ(app().focusedSeen().name, "Remove org.example.App39");
}

// zenity's Open dialog with the bar below it: F12 takes Orca into the bar, which it reads with the
// focused chip; Space toggles the chip, and Escape takes Orca back to the dialog.
TEST_F(OrcaScenarios, TheBarBesideAnotherProgramsOpenDialogIsReachedByItsKey) {
    if (::access("/usr/bin/zenity", X_OK) != 0) GTEST_SKIP() << "missing program /usr/bin/zenity";
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path photo = app().home() / "Pictures" / "beach.jpg";
    writeFile(photo, withLocation(saveAs(noisyPhoto(640, 480, 20.0), "jpegsave")));
    app().setDesktopAccessibility(true);
    app().start();
    orca().waitForSilence();

    const ScreenReader::Mark opened = orca().mark();
    Child zenity({"/usr/bin/zenity", "--file-selection", "--filename=" + photo.string()}, app().desktopEnvironment());
    const AXElement confirm = app().find("push button", "Apply & Use", 30s);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return confirm.hasState(ElementState::sensitive); }, 30s))
        << "the bar offers nothing to use";
    orca().waitForSilence();
    std::cout << "[zenity's dialog opens]" << quoted(orca().heardSince(opened)) << "\n";

    // Into the bar.
    const std::vector<std::string> entered = press("F12");
    // Its window, its verdict, the keys, and the control the focus is on.
    for (const char* words : {"Vandrel", "Ready to use",
                              "Press F12 in the dialog to move into this bar, and Escape to go back to the dialog",
                              "Remove location check box checked"}) {
        EXPECT_TRUE(anyHas(entered, words)) << "F12 never said " << words << "; it said:" << quoted(entered);
    }
    pressAndHear("space", "not checked");
    pressAndHear("space", "checked");

    // Back in the dialog, which is read again.
    const std::vector<std::string> left = press("Escape");
    EXPECT_TRUE(anyHas(left, "file chooser")) << quoted(left);
    EXPECT_FALSE(anyHas(left, "Vandrel")) << quoted(left);
    EXPECT_TRUE(zenity.running()) << "the dialog is still open: Escape left the bar, not the dialog";

    // Into the bar again, and its confirm: Orca is back in the dialog, which takes the fixed copy and
    // opens it.
    press("F12");
    app().tabTo("push button", "Apply & Use");
    orca().waitForSilence();
    const ScreenReader::Mark confirmed = orca().mark();
    app().key("Return");
    const std::optional<int> status = zenity.wait(60s);
    ASSERT_TRUE(status) << "the dialog never took the fixed copy\n" << app().programLog();
    // The dialog has the keyboard again: Orca reads it by its name as it becomes active, and its
    // location field as the copy's path goes in. Orca reads on its own time: on a busy machine it is
    // still reading the dialog when the dialog has taken the copy and ended, and the window manager
    // has given the keyboard to the window that had it before the dialog (ours); it then drops what
    // the dialog did since, the path included, as from a program that is gone.
    const auto dialogRead = [](const std::vector<std::string>& heard) {
        return std::find_if(heard.begin(), heard.end(),
                            [](const std::string& one) {
                                return utteranceHas(one, "file chooser") || utteranceHas(one, "*/Ready/*beach.jpg*");
                            }) -
               heard.begin();
    };
    const auto dialogHeard = [&] {
        const std::vector<std::string> heard = orca().heardSince(confirmed);
        return dialogRead(heard) < std::ssize(heard);
    };
    EXPECT_TRUE(waitUntil(dialogHeard, 60s, 50ms))
        << "after Return Orca never read the dialog; it said:" << quoted(orca().heardSince(confirmed));
    orca().waitForSilence();
    const std::vector<std::string> heard = orca().heardSince(confirmed);
    std::cout << "[Return]" << quoted(heard) << "\n";
    // Ours only once the dialog has had the keyboard.
    const auto ours = std::find_if(heard.begin(), heard.end(),
                                   [](const std::string& one) { return utteranceHas(one, "Vandrel frame"); });
    EXPECT_LE(dialogRead(heard), ours - heard.begin()) << quoted(heard);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "zenity ends as opened";
    EXPECT_NE(app().programLog().find("handoff opened"), std::string::npos) << app().programLog();
}

// Whether Orca has said `words` since `from`, however it cut them into utterances; waits a while.
bool hearsTogether(ScreenReader& orca, ScreenReader::Mark from, std::string_view words,
                   std::chrono::milliseconds timeout = 60s) {
    return waitUntil([&] { return saidTogether(orca.heardSince(from), words); }, timeout, 100ms);
}

// The bar's push button of that name, once it takes presses.
// Two located photos in `folder`; the first, which a dialog is opened on.
std::filesystem::path writeTwoLocatedPhotos(const std::filesystem::path& folder) {
    const std::filesystem::path first = folder / "beach.jpg";
    writeFile(first, withLocation(saveAs(noisyPhoto(640, 480, 20.0), "jpegsave")));
    writeFile(folder / "dunes.jpg", withLocation(saveAs(noisyPhoto(480, 640, 20.0), "jpegsave")));
    return first;
}

AXElement pressableButton(AppDriver& app, std::string_view name) {
    const AXElement button = app.find("push button", name, 60s);
    EXPECT_TRUE(AppDriver::waitUntil([&] { return button.hasState(ElementState::sensitive); }, 60s))
        << name << " never took presses";
    return button;
}

// zenity's Open dialog for several files keeps the keyboard while two photos are chosen in it
// (Ctrl+A): the bar beside it says, without a key pressed in the bar, that Vandrel can hand zenity one
// file (zenity would take both), with the merge and the ZIP that make one of them, and offers no
// Apply & Use.
TEST_F(OrcaScenarios, SeveralPhotosChosenBesideAnotherProgramsDialogAreHeardToBeMoreThanItTakes) {
    if (::access("/usr/bin/zenity", X_OK) != 0) GTEST_SKIP() << "missing program /usr/bin/zenity";
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path first = writeTwoLocatedPhotos(app().home() / "Pictures" / "trip");
    app().setDesktopAccessibility(true);
    app().start();
    orca().waitForSilence();

    Child zenity({"/usr/bin/zenity", "--file-selection", "--multiple", "--filename=" + first.string()},
                 app().desktopEnvironment());
    pressableButton(app(), "Apply & Use");
    orca().waitForSilence();

    const ScreenReader::Mark chosen = orca().mark();
    app().key("ctrl+a");
    const std::string message =
        "Vandrel can hand one file to zenity. Switch on Merge into PDF or Make one ZIP, or pick one file.";
    EXPECT_TRUE(hearsTogether(orca(), chosen, message))
        << "Orca never said why nothing is offered; it said:" << quoted(orca().heardSince(chosen));
    orca().waitForSilence();
    std::cout << "[ctrl+a]" << quoted(orca().heardSince(chosen)) << "\n";
    EXPECT_TRUE(app().lookup("*", "Vandrel can hand one file to zenity*")) << app().tree();
    const std::optional<AXElement> apply = app().lookup("push button", "Apply & Use");
    EXPECT_TRUE(apply && !apply->hasState(ElementState::sensitive)) << "Apply & Use offered for one of them";
    app().screenshot("orca_several_photos_beside_zenity");
    zenity.kill(SIGTERM);
}

// What the bar said beside one dialog is said for that dialog only: the next dialog opens, with its
// own photo, and Orca hears nothing of the photos chosen in the one before.
TEST_F(OrcaScenarios, TheNextDialogDoesNotHearWhatTheBarSaidBesideTheOneBefore) {
    if (::access("/usr/bin/zenity", X_OK) != 0) GTEST_SKIP() << "missing program /usr/bin/zenity";
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path first = writeTwoLocatedPhotos(app().home() / "Pictures" / "trip");
    const std::filesystem::path other = app().home() / "Pictures" / "garden.jpg";
    writeFile(other, withLocation(saveAs(noisyPhoto(320, 240, 20.0), "jpegsave")));
    app().setDesktopAccessibility(true);
    app().start();
    orca().waitForSilence();

    const std::string said = "Switch on Merge into PDF or Make one ZIP, or pick one file.";
    {
        Child zenity({"/usr/bin/zenity", "--file-selection", "--multiple", "--filename=" + first.string()},
                     app().desktopEnvironment());
        pressableButton(app(), "Apply & Use");
        orca().waitForSilence();
        const ScreenReader::Mark chosen = orca().mark();
        app().key("ctrl+a");
        ASSERT_TRUE(hearsTogether(orca(), chosen, said))
            << "Orca never said why nothing is offered; it said:" << quoted(orca().heardSince(chosen));
        orca().waitForSilence();
        zenity.kill(SIGTERM);
        ASSERT_TRUE(zenity.wait(30s));
    }
    app().waitGone("push button", "Apply & Use");

    const ScreenReader::Mark opened = orca().mark();
    Child zenity({"/usr/bin/zenity", "--file-selection", "--filename=" + other.string()}, app().desktopEnvironment());
    pressableButton(app(), "Apply & Use");
    // What the bar shows beside the new dialog has been said, if anything, once Orca has read the
    // dialog and its bar and then fallen silent.
    orca().waitForSilence(3s, 30s);
    const std::vector<std::string> heard = orca().heardSince(opened);
    std::cout << "[the next dialog opens]" << quoted(heard) << "\n";
    EXPECT_FALSE(saidTogether(heard, said))
        << "the bar's sentence of the dialog before was heard again:" << quoted(heard);
    zenity.kill(SIGTERM);
}

// The photo zenity's dialog shows changes while the keyboard stays in the dialog, and the bar says
// so without a key pressed in it: another program writes it slowly (its writing is heard as it
// begins, and what the bar found once it is written); then it is replaced again and again while
// Apply & Use hands its copy over, and the refusal is heard. The copy's path taken out of the dialog
// again, the dialog selects the person's photo again, and the bar follows it.
TEST_F(OrcaScenarios, APhotoChangingBesideAnotherProgramsDialogIsHeardWithoutAKeyInTheBar) {
    if (::access("/usr/bin/zenity", X_OK) != 0) GTEST_SKIP() << "missing program /usr/bin/zenity";
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path photo = app().home() / "Pictures" / "shot.jpg";
    writeFile(photo, withLocation(saveAs(noisyPhoto(640, 480, 20.0), "jpegsave")));
    const Bytes written = withLocation(saveAs(noisyPhoto(800, 600, 20.0), "jpegsave"));
    const std::vector<Bytes> versions = {withLocation(saveAs(noisyPhoto(320, 240, 20.0), "jpegsave")),
                                         saveAs(noisyPhoto(360, 270, 20.0), "jpegsave")};
    const Bytes last = withLocation(saveAs(noisyPhoto(1024, 768, 20.0), "jpegsave"));
    app().setDesktopAccessibility(true);
    app().start();
    orca().waitForSilence();

    Child zenity({"/usr/bin/zenity", "--file-selection", "--filename=" + photo.string()}, app().desktopEnvironment());
    pressableButton(app(), "Apply & Use");
    orca().waitForSilence();

    // Written slowly, in chunks, as a download or a slow copy writes it.
    const ScreenReader::Mark writing = orca().mark();
    std::thread writer([&] {
        std::ofstream out(photo, std::ios::binary | std::ios::trunc);
        const std::size_t chunk = written.size() / 12 + 1;
        for (std::size_t at = 0; at < written.size(); at += chunk) {
            out.write(reinterpret_cast<const char*>(written.data() + at),
                      static_cast<std::streamsize>(std::min(chunk, written.size() - at)));
            out.flush();
            std::this_thread::sleep_for(250ms);
        }
    });
    const bool heardWriting = hearsTogether(orca(), writing,
                                            "shot.jpg is being written. Vandrel checks it once it's written.");
    writer.join();
    EXPECT_TRUE(heardWriting) << "Orca never said the photo is being written; it said:"
                              << quoted(orca().heardSince(writing));
    EXPECT_TRUE(hearsTogether(orca(), writing, "Checked again: shot.jpg, JPG"))
        << "Orca never said what the bar found; it said:" << quoted(orca().heardSince(writing));
    EXPECT_TRUE(hearsTogether(orca(), writing, "800")) << quoted(orca().heardSince(writing));
    EXPECT_TRUE(hearsTogether(orca(), writing, "no location. Ready to use.")) << quoted(orca().heardSince(writing));
    orca().waitForSilence();
    std::cout << "[written slowly]" << quoted(orca().heardSince(writing)) << "\n";

    // Apply & Use, pressed through the bus: the keyboard stays in the dialog. Once the copy is on its
    // way in, the photo is replaced until the hand-off has ended.
    const auto logSays = [&](std::string_view words) { return app().programLog().find(words) != std::string::npos; };
    const ScreenReader::Mark confirmed = orca().mark();
    app().act(pressableButton(app(), "Apply & Use"), "Press");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return logSays("handoff file ready"); }, 60s)) << app().programLog();
    const std::filesystem::path beside = photo.parent_path() / ".shot.jpg.saving";
    for (int replaced = 0; !logSays("handoff refused") && !logSays("handoff opened") && replaced < 3000; ++replaced) {
        writeFile(beside, versions[static_cast<std::size_t>(replaced % 2)]);
        std::filesystem::rename(beside, photo);
        std::this_thread::sleep_for(20ms);
    }
    writeFile(beside, last);
    std::filesystem::rename(beside, photo);
    ASSERT_TRUE(logSays("handoff refused")) << app().programLog();
    EXPECT_TRUE(hearsTogether(orca(), confirmed,
                              "The file changed after Vandrel checked it. Nothing was handed over. Look at what the "
                              "bar shows now, then try again."))
        << "Orca never said the hand-off was refused; it said:" << quoted(orca().heardSince(confirmed));
    orca().waitForSilence();
    std::cout << "[Apply & Use while the photo is replaced]" << quoted(orca().heardSince(confirmed)) << "\n";
    app().screenshot("orca_refused_beside_zenity");
    zenity.kill(SIGTERM);
}

// Orca in the bar beside zenity's Open dialog, on Apply & Use (F12, then Tab), when another program
// writes over the photo, slowly: the bar checks it again once it is whole, and Apply & Use is out of
// reach for the while. Orca never says Close Vandrel, where a Space or Return meant for Apply & Use
// would hide the bar; once the new version is checked the keyboard is on Apply & Use again, and
// Return hands its copy over.
TEST_F(OrcaScenarios, TheKeyboardOnApplyAndUseIsKeptWhileAReplacedPhotoIsCheckedAgain) {
    if (::access("/usr/bin/zenity", X_OK) != 0) GTEST_SKIP() << "missing program /usr/bin/zenity";
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path photo = app().home() / "Pictures" / "beach.jpg";
    writeFile(photo, withLocation(saveAs(noisyPhoto(640, 480, 20.0), "jpegsave")));
    const Bytes replacement = withLocation(saveAs(noisyPhoto(800, 600, 20.0), "jpegsave"));
    app().setDesktopAccessibility(true);
    app().start();
    orca().waitForSilence();

    Child zenity({"/usr/bin/zenity", "--file-selection", "--filename=" + photo.string()}, app().desktopEnvironment());
    pressableButton(app(), "Apply & Use");
    orca().waitForSilence();
    press("F12");
    app().tabTo("push button", "Apply & Use");
    orca().waitForSilence();

    // Written over slowly, in chunks, as a download or a slow copy writes it: the bar waits until it
    // is whole, Apply & Use out of reach meanwhile.
    const ScreenReader::Mark replaced = orca().mark();
    {
        std::ofstream out(photo, std::ios::binary | std::ios::trunc);
        const std::size_t chunk = replacement.size() / 8 + 1;
        for (std::size_t at = 0; at < replacement.size(); at += chunk) {
            out.write(reinterpret_cast<const char*>(replacement.data() + at),
                      static_cast<std::streamsize>(std::min(chunk, replacement.size() - at)));
            out.flush();
            std::this_thread::sleep_for(250ms);
        }
    }
    const auto checkedOnApplyAndUse = [&] {
        const std::optional<AXElement> focus = app().focused(1s);
        return focus && focus->name() == "Apply & Use" && focus->hasState(ElementState::sensitive) &&
               app().lookup("*", "*800\u00D7600*");
    };
    const bool back = AppDriver::waitUntil(checkedOnApplyAndUse, 60s);
    // The keyboard's return cuts off nothing the bar says of the check.
    EXPECT_TRUE(hearsTogether(orca(), replaced, "Checked again"))
        << "Orca never said what the check found; it said:" << quoted(orca().heardSince(replaced));
    orca().waitForSilence();
    const std::vector<std::string> heard = orca().heardSince(replaced);
    std::cout << "[the photo replaced]" << quoted(heard) << "\n";
    app().screenshot("orca_keyboard_kept_through_a_check");
    EXPECT_FALSE(anyHas(heard, "Close Vandrel")) << "the keyboard went to Close Vandrel; Orca said:" << quoted(heard);
    ASSERT_TRUE(back) << "the keyboard is not on Apply & Use after the check; Orca said:" << quoted(heard);
    EXPECT_TRUE(anyHas(heard, "Apply & Use push button")) << quoted(heard);

    app().key("Return");
    const std::optional<int> status = zenity.wait(60s);
    ASSERT_TRUE(status) << "Return on Apply & Use handed nothing over\n" << app().programLog();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "zenity ends as opened";
    EXPECT_NE(app().programLog().find("handoff opened"), std::string::npos) << app().programLog();
}

// A person who uses Orca runs the tests. Orca starts once per user, so no Orca of the scenarios can
// start: they say whose runs, and leave it running. A copy of sleep named orca stands in for the
// person's, while this holds the lock without which no scenario on the machine starts an Orca.
TEST(ScreenReaderBesideAnotherOrca, SaysWhichRunsAndLeavesItRunning) {
    if (const std::string missing = ScreenReader::missing(); !missing.empty()) GTEST_SKIP() << missing;
    TempFolder folder;
    ScreenReader::MachineLock lock;
    ASSERT_TRUE(lock.held());
    const std::filesystem::path standIn = folder.path() / "orca";
    std::filesystem::copy_file("/usr/bin/sleep", standIn);
    Child personsOrca({standIn.string(), "600"}, {});
    const std::filesystem::path process = "/proc/" + std::to_string(personsOrca.pid());
    ASSERT_TRUE(waitUntil([&] { return readFile(process / "comm") == "orca\n"; }, 5s, 20ms));

    ScreenReader reader({}, folder.path() / "reader");
    EXPECT_TRUE(reader.error().starts_with(ScreenReader::anotherOrca)) << reader.error();
    EXPECT_NE(reader.error().find("pid " + std::to_string(personsOrca.pid()) + ": " + standIn.string() + " 600"),
              std::string::npos)
        << reader.error();
    EXPECT_TRUE(personsOrca.running());
}

// An Orca of another run that has just ended and that its parent has not reaped yet, as after a
// run that stopped a moment ago: Orca would refuse to start beside it, so the scenarios wait for it
// to go, rather than take it for a running one, and start their own.
TEST(ScreenReaderBesideAnEndingOrca, WaitsForItToGoAndStartsItsOwn) {
    if (const std::string missing = ScreenReader::missing(); !missing.empty()) GTEST_SKIP() << missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    TempFolder folder;
    ScreenReader::MachineLock lock;
    ASSERT_TRUE(lock.held());
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::prctl(PR_SET_NAME, "orca");
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    ASSERT_TRUE(waitUntil(
        [&] { return readFile("/proc/" + std::to_string(ended) + "/stat").find("(orca) Z") != std::string::npos; }, 5s,
        20ms));
    // Its parent is slow to reap it, a moment after the scenarios looked.
    std::thread parent([ended] {
        std::this_thread::sleep_for(1s);
        ::waitpid(ended, nullptr, 0);
    });
    ScreenReader reader(desktop.environment(), folder.path() / "reader");
    parent.join();
    EXPECT_EQ(reader.error(), "");
}

}  // namespace
}  // namespace vandrel::testing
