// The real program on a private desktop, used as a person with a keyboard and a screen reader
// uses it: every control is found by its role and accessible name in the accessibility tree, every
// step is a key or an accessibility action, and every result is read from the files on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <iostream>
#include <thread>
#include <tuple>
#include <nlohmann/json.hpp>

#include "engines/picture/picture_libraries.h"
#include "tests/acceptance/app_driver.h"
#include "tests/support/commands.h"
#include "tests/support/mounts.h"
#include "tests/support/pdf_bytes.h"
#include "tests/support/picture_fixtures.h"

namespace vandrel::testing {
namespace {

using namespace std::chrono_literals;

class AppScenarios : public ::testing::Test {
protected:
    static void SetUpTestSuite() { driver_ = new AppDriver(); }
    static void TearDownTestSuite() {
        delete driver_;
        driver_ = nullptr;
    }

    void SetUp() override {
        const std::string unavailable = driver_->unavailable();
        if (unavailable.starts_with("missing program")) GTEST_SKIP() << unavailable;
        ASSERT_EQ(unavailable, "");
        driver_->freshHome();
    }
    void TearDown() override {
        if (driver_->running()) driver_->stop();
    }

    AppDriver& app() { return *driver_; }

    // A folder as a person's Pictures folder may be: a photo that tells where it was taken, a
    // graphic, a phone's HEIC, a scanned form and a note.
    std::filesystem::path mixedFolder() {
        initializePictureLibraries();
        const std::filesystem::path folder = app().home() / "Pictures";
        writeFile(folder / "beach.jpg", withLocation(saveAs(noisyPhoto(640, 480, 20.0), "jpegsave")));
        writeFile(folder / "chart.png", saveAs(gradient(320, 200, true), "pngsave"));
        const std::optional<Bytes> heic = libheifHeic(HeicSpec{.width = 320, .height = 240});
        if (heic) writeFile(folder / "phone.heic", *heic);
        std::ofstream(folder / "form.pdf", std::ios::binary)
            << pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"});
        std::ofstream(folder / "notes.txt") << "Remember the passport photo.\n";
        return folder;
    }

private:
    static AppDriver* driver_;
};

AppDriver* AppScenarios::driver_ = nullptr;

// Fails naming every focus stop without a name.
void expectAllNamed(const std::vector<Seen>& stops, const std::string& where) {
    for (const Seen& stop : stops)
        EXPECT_FALSE(stop.name.empty()) << where << ": an unnamed focus stop: " << describe(stop);
}

std::string listed(const std::vector<Seen>& stops) {
    std::string text;
    for (const Seen& stop : stops) text += "\n  " + describe(stop);
    return text;
}

TEST_F(AppScenarios, FirstStartGoesThroughAllSixWelcomeStepsByKeyboard) {
    // A desktop where other programs' windows cannot be read yet: the welcome window asks for it.
    app().setDesktopAccessibility(false);
    struct Restore {
        AppDriver& app;
        ~Restore() { app.setDesktopAccessibility(true); }
    } restore{app()};
    app().start();
    const AXElement window = app().window("Welcome to Vandrel");
    // A read can time out while the busy program starts: the role is read again until it answers.
    EXPECT_TRUE(AppDriver::waitUntil([&] { return app().seen(window).role != "?"; }, 20s));
    EXPECT_EQ(app().seen(window).role, "frame") << "the welcome window is the program's frame";

    // While the desktop's accessibility is switched on the tree can read empty for a moment: the
    // window has gone only when it stays away a while.
    const auto welcomeShows = [&] {
        return AppDriver::waitUntil(
            [&] {
                const std::optional<AXElement> welcome = app().topLevel("Welcome to Vandrel");
                return welcome && welcome->hasState(ElementState::showing);
            },
            5s);
    };
    std::vector<int> stepsSeen;
    for (int turn = 0; turn < 20 && welcomeShows(); ++turn) {
        // Between two steps the window can read with no step's dots for a moment.
        int step = 0;
        AppDriver::waitUntil([&] { return (step = welcomeStep(app())) != 0; });
        const std::string shown = app().reading(*app().topLevel("Welcome to Vandrel"));
        if (stepsSeen.empty() || stepsSeen.back() != step) {
            stepsSeen.push_back(step);
            SCOPED_TRACE("step " + std::to_string(step));
            const Seen focus = app().focusedSeen();
            EXPECT_FALSE(focus.name.empty()) << "the focus is on an unnamed " << describe(focus);
            const std::vector<Seen> stops = app().tabRound();
            expectAllNamed(stops, "welcome step " + std::to_string(step));
            EXPECT_FALSE(stops.empty());
            app().screenshot("welcome-step-" + std::to_string(step));
        }
        if (step == 5) {
            // The practice: Try It opens the practice panel; Escape closes it and it leaves the tree.
            const std::size_t before = app().topLevels().size();
            // The panel shows once the sample photo is made, which the program starts as the window
            // opens; on a busy machine the encode can outlast the steps before. The Tab round left
            // the focus on a button, which Return presses: Try It is gone to first.
            app().tabTo("push button", "Try It");
            app().key("Return");
            app().find("dialog", "", 90s);
            app().key("Escape");
            AppDriver::waitUntil([&] { return !app().lookup("dialog", ""); });
            EXPECT_FALSE(app().lookup("dialog", "")) << "the practice panel closed";
            EXPECT_LE(app().topLevels().size(), before) << "the closed practice panel left the tree";
            app().tabTo("push button", "Skip for now");
            app().key("space");
        } else if (step == 4) {
            // Turn On switches the desktop's accessibility on, and the window moves on to the practice
            // by itself a moment later: a second Return could land on the practice's Try It.
            app().tabTo("push button", "Turn On");
            app().key("Return");
            EXPECT_TRUE(AppDriver::waitUntil([&] { return welcomeStep(app()) == 5; }))
                << "the window moves on to the practice once accessibility is on\n"
                << app().tree();
        } else {
            // Return presses the focused button: the Tab round left the focus on the step's first
            // control (a browser's "Add to", say), so the person Tabs on to the step's main button.
            app().tabTo("push button", step == 6 ? "Done" : "Continue");
            app().key("Return");
        }
        // A step, or a page of one, follows: the window reads differently.
        AppDriver::waitUntil([&] {
            const std::optional<AXElement> welcome = app().topLevel("Welcome to Vandrel");
            return !welcome || !welcome->hasState(ElementState::showing) || app().reading(*welcome) != shown;
        });
    }
    EXPECT_EQ(stepsSeen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(AppDriver::waitUntil([&] {
        std::ifstream in(app().settingsFile());
        const auto settings = nlohmann::json::parse(in, nullptr, false);
        return settings.is_object() && settings.value("didFinishOnboarding", false);
    })) << "the finished welcome is kept in the settings";
}

// A photo given at a later start while the welcome window shows waits for the welcome to end, and
// then opens in Fix files.
TEST_F(AppScenarios, AFileGivenDuringTheWelcomeOpensInFixFilesAsTheWelcomeEnds) {
    app().setDesktopAccessibility(true);
    initializePictureLibraries();
    const std::filesystem::path photo = app().home() / "Pictures" / "photo.jpg";
    writeFile(photo, withLocation(saveAs(noisyPhoto(640, 480, 20.0), "jpegsave")));
    app().start();
    const AXElement welcome = app().window("Welcome to Vandrel");
    app().find("push button", "Continue");
    EXPECT_EQ(app().startAgain({photo.string()}), 0) << "the later start hands its photo over and ends";
    const auto fixFilesShows = [&] {
        const std::optional<AXElement> main = app().topLevel(mainWindowTitle("Fix files"));
        return main && main->hasState(ElementState::showing);
    };
    EXPECT_TRUE(welcome.hasState(ElementState::showing)) << "the welcome goes on\n" << app().tree();
    EXPECT_FALSE(fixFilesShows()) << "nothing opens behind the welcome";

    // Through the steps by their buttons: Skip for now where a step offers it, Done at the end. The
    // window is looked up afresh: once it closes, it is gone from the tree.
    const auto welcomeShows = [&] {
        const std::optional<AXElement> window = app().topLevel("Welcome to Vandrel");
        return window && window->hasState(ElementState::showing);
    };
    std::optional<AXElement> button;
    const auto nextButton = [&] {
        for (const char* name : {"Done", "Skip for now", "Continue"}) {
            if ((button = app().lookup("push button", name))) return true;
        }
        return false;
    };
    for (int turn = 0; turn < 12 && welcomeShows(); ++turn) {
        const std::string reading = app().reading(welcome);
        // A step being replaced reads without its buttons for a moment.
        if (!AppDriver::waitUntil([&] { return !welcomeShows() || nextButton(); }))
            app().fail("no button to go on with on step " + std::to_string(welcomeStep(app())));
        if (!welcomeShows()) break;
        app().act(*button, "Press");
        AppDriver::waitUntil([&] { return !welcomeShows() || app().reading(welcome) != reading; });
    }
    EXPECT_TRUE(AppDriver::waitUntil(fixFilesShows)) << "Fix files opens as the welcome ends\n" << app().tree();
    app().find("list item", "photo.jpg", 30s);
}

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> originals(const std::filesystem::path& folder) {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        bytes[entry.path().filename()] = bytesOf(entry);
    return bytes;
}

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The position of the first stop that matches, or the number of stops when none does.
std::size_t stopIndex(const std::vector<Seen>& stops, std::string_view role, std::string_view name) {
    for (std::size_t i = 0; i < stops.size(); ++i) {
        if (stops[i].role == role && nameMatches(stops[i].name, name)) return i;
    }
    return stops.size();
}

// The names a file chooser lists now.
std::vector<std::string> listedFiles(AppDriver& app, const AXElement& chooser) {
    std::vector<std::string> names;
    for (const AXElement& element : app.showingDescendants(chooser)) {
        const Seen item = app.seen(element);
        if (item.role == "tree item" || item.role == "list item") names.push_back(item.name);
    }
    return names;
}

// In a file chooser that has the focus on its name field: opens `folder`, expects it to list
// `names` (and none of `hidden`), selects them with the keyboard and accepts them with Return.
// Should the chooser hide one, the names are typed instead, so the rest of the scenario still runs.
void chooseIn(AppDriver& app, const AXElement& chooser, const std::filesystem::path& folder,
              const std::vector<std::string>& names, const std::vector<std::string>& hidden, bool everyListed = true) {
    app.type(folder.string());
    app.key("Return");
    std::vector<std::string> listed;
    AppDriver::waitUntil(
        [&] {
            listed = listedFiles(app, chooser);
            return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
                return std::find(listed.begin(), listed.end(), name) != listed.end();
            });
        },
        3s);
    bool all = true;
    for (const std::string& name : names) {
        const bool shown = std::find(listed.begin(), listed.end(), name) != listed.end();
        EXPECT_TRUE(shown) << "the chooser lists " << name << "; it lists " << ::testing::PrintToString(listed);
        all = all && shown;
    }
    for (const std::string& name : hidden) {
        EXPECT_EQ(std::find(listed.begin(), listed.end(), name), listed.end()) << "the chooser offers " << name;
    }
    if (everyListed && all && names.size() + hidden.size() == filesIn(folder).size()) {
        app.tabTo("tree", "Files");
        app.key("ctrl+a");
        app.key("Return");
        return;
    }
    std::string typed;
    for (const std::string& name : names) typed += "\"" + name + "\" ";
    app.act(app.find("text", "File name:", AppDriver::patience, chooser), "SetFocus");
    app.key("ctrl+a");
    app.type(typed);
    app.key("Return");
}

// In a file chooser: types a whole path in its name field and accepts it.
void chooseTyped(AppDriver& app, const std::filesystem::path& path) {
    app.key("ctrl+a");
    app.type(path.string());
    app.key("Return");
}

TEST_F(AppScenarios, FixFilesByKeyboardThroughTheRealChooserAndSaveAll) {
    app().welcomed();
    const std::filesystem::path folder = mixedFolder();
    const auto before = originals(folder);
    app().start();
    app().window(mainWindowTitle("Fix files"));

    app().tabTo("push button", "Choose files");
    app().key("space");
    chooseIn(app(), app().find("dialog", "Choose images or PDFs"), folder,
             {"beach.jpg", "chart.png", "form.pdf", "phone.heic"}, {"notes.txt"});
    // Every picture and the PDF are listed and added; the note is not something to fix.
    for (const char* name : {"beach.jpg", "chart.png", "phone.heic", "form.pdf"}) {
        app().find("push button", std::string("Remove ") + name);
    }
    EXPECT_FALSE(app().lookup("push button", "Remove notes.txt"));
    app().find("push button", "Save all files", 20s);
    app().screenshot("fix-files");

    // Reading order: the card's chips and More actions, then the list, then Copy and Save.
    app().tabTo("push button", "Add files");
    const std::vector<Seen> stops = app().tabRound();
    expectAllNamed(stops, "Fix files");
    const std::size_t firstChip = stopIndex(stops, "check box", "");
    const std::size_t more = stopIndex(stops, "push button", "More actions*");
    const std::size_t firstRow = stopIndex(stops, "push button", "Remove *");
    const std::size_t copy = stopIndex(stops, "push button", "Copy files");
    const std::size_t save = stopIndex(stops, "push button", "Save all files");
    EXPECT_LT(firstChip, more) << listed(stops);
    EXPECT_LT(more, firstRow) << listed(stops);
    EXPECT_LT(firstRow, copy) << listed(stops);
    EXPECT_LT(copy, save) << listed(stops);

    // A chip switched by keyboard says so in its checked state; its name stays what it does.
    const AXElement chip = app().tabTo("check box", "");
    const Seen chipBefore = app().seen(chip);
    app().key("space");
    const bool wasOn = chipBefore.states.has(ElementState::checked);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return chip.hasState(ElementState::checked) != wasOn; }))
        << describe(app().seen(chip));
    EXPECT_EQ(app().seen(chip).name, chipBefore.name);
    app().key("space");  // back as suggested

    // More actions: the panel opens in the tree, titled by the files (a photo and a PDF here), with the
    // focus inside; a size is chosen by keyboard;
    // Escape gives the focus back to the button.
    app().tabTo("push button", "More actions*");
    app().key("space");
    const AXElement panel = app().find("dialog", "File actions");
    ASSERT_TRUE(AppDriver::waitUntil([&] {
        const std::optional<AXElement> focus = app().focused(0ms);
        if (!focus) return false;
        for (const AXElement& inside : app().showingDescendants(panel)) {
            if (inside == *focus) return true;
        }
        return false;
    })) << "the focus moved into the More-actions panel\n"
        << app().tree();
    app().screenshot("more-actions");
    const AXElement fitUnder = app().tabTo("check box", "Fit under");
    app().key("space");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return fitUnder.hasState(ElementState::checked); }))
        << describe(app().seen(fitUnder));
    // Its size menu sits just before the switch; a combo box reads as its current choice.
    const Seen size = app().moveFocus("shift+Tab");
    ASSERT_EQ(size.role, "combo box") << describe(size);
    app().key("Down");
    std::string chosenSize;
    ASSERT_TRUE(AppDriver::waitUntil([&] {
        chosenSize = app().focusedNameNow();
        return !chosenSize.empty() && chosenSize != size.name;
    })) << "the size stays "
        << size.name;
    app().key("Escape");
    app().waitGone("dialog", "File actions");
    EXPECT_TRUE(nameMatches(app().focusedSeen().name, "More actions*")) << describe(app().focusedSeen());

    // Save All… into a folder of the user's choice.
    const std::filesystem::path out = app().home() / "Fixed";
    std::filesystem::create_directories(out);
    app().tabTo("push button", "Save all files");
    app().key("space");
    app().find("dialog", "Choose where to save the files");
    chooseTyped(app(), out);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return filesIn(out).size() >= 4; }, 20s))
        << "saved: " << ::testing::PrintToString(filesIn(out));
    EXPECT_EQ(exiftoolTag(out / "beach.jpg", "GPSLatitude"), "")
        << "the saved photo no longer tells where it was taken";
    EXPECT_EQ(originals(folder), before) << "the originals are untouched";
}

// Another program on the person's desktop: `cp` writes over the file in place (the same file, cut
// and written again), `mv` puts another file in its place, as a program saving through a temporary
// does.
void writeInPlace(const std::filesystem::path& from, const std::filesystem::path& file) {
    const CommandResult copied = runCommand("cp " + quoted(from) + " " + quoted(file));
    ASSERT_EQ(copied.status, 0) << copied.output;
}

void replaceWith(const std::filesystem::path& from, const std::filesystem::path& file) {
    const std::filesystem::path beside = file.parent_path() / ".new";
    const CommandResult moved = runCommand("cp " + quoted(from) + " " + quoted(beside) + " && mv " + quoted(beside) +
                                           " " + quoted(file));
    ASSERT_EQ(moved.status, 0) << moved.output;
}

// Another program writing `file` anew from `from` as a large picture is written: cut to nothing,
// the first half written, then held there (the file stands still, half written) until `resume`
// exists, then the rest. Returns once the first half is written.
void startHalfWriting(const std::filesystem::path& from, const std::filesystem::path& file,
                      const std::filesystem::path& resume) {
    const std::filesystem::path script = resume.parent_path() / "half_writer.py";
    std::ofstream(script) << "import os, sys, time\n"
                             "source, target, resume = sys.argv[1:4]\n"
                             "data = open(source, 'rb').read()\n"
                             "with open(target, 'r+b') as out:\n"
                             "    out.truncate(0)\n"
                             "    out.write(data[:len(data) // 2])\n"
                             "    out.flush()\n"
                             "    open(resume + '.half', 'w').close()\n"
                             "    while not os.path.exists(resume):\n"
                             "        time.sleep(0.05)\n"
                             "    out.write(data[len(data) // 2:])\n"
                             "open(resume + '.done', 'w').close()\n";
    const CommandResult started = runCommand(python() + " " + quoted(script) + " " + quoted(from) + " " + quoted(file) +
                                             " " + quoted(resume) + " >/dev/null 2>&1 &");
    ASSERT_EQ(started.status, 0) << started.output;
    ASSERT_TRUE(AppDriver::waitUntil([&] { return std::filesystem::exists(resume.string() + ".half"); }))
        << "the other program never wrote its first half";
}

// The failure alert of a Save: its title, and what it says besides.
std::string saveAlertReading(AppDriver& app) {
    const AXElement alert = app.find("*", "Couldn't save the files");
    return app.reading(alert);
}

// Closes the failure alert with its OK button, by keyboard, once the alert has the keyboard: a
// key pressed while the window manager has yet to give it goes to the window the alert blocks.
void closeSaveAlert(AppDriver& app) {
    app.find("*", "Couldn't save the files");
    if (!AppDriver::waitUntil([&] { return app.focusedNameNow() == "OK"; }))
        throw DriveError("the alert's OK button never had the keyboard\n" + app.tree());
    app.key("Return");
    app.waitGone("*", "Couldn't save the files");
}

// Whether the Fix files page's card reads `words` now.
bool cardReads(AppDriver& app, const std::string& words) {
    const std::optional<AXElement> main = app.topLevel(mainWindowTitle("Fix files"));
    return main && app.reading(*main).find(words) != std::string::npos;
}

// Fix files checked a clean photo: "Unchanged", nothing to take out. Another program then writes a
// version that tells where it was taken: the page checks it again by itself. While a Save's panel
// is up another program writes it again: nothing is kept, the photo is checked again and the alert
// names it. The panel opens in the folder saved to last and proposes a name free there, never the
// result saved before, which Return would replace.
TEST_F(AppScenarios, APhotoChangedAfterItWasCheckedIsNeverSavedAsItIsNow) {
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path folder = app().home() / "Pictures";
    const std::filesystem::path photo = folder / "photo.jpg";
    const Bytes clean = saveAs(noisyPhoto(640, 480, 20.0), "jpegsave");
    writeFile(photo, clean);
    writeFile(app().home() / "Other" / "clean.jpg", clean);
    writeFile(app().home() / "Other" / "located.jpg", withLocation(clean));
    const std::filesystem::path out = app().home() / "Fixed";
    std::filesystem::create_directories(out);
    app().start({}, {photo.string()});
    app().window(mainWindowTitle("Fix files"));
    app().find("push button", "Save file", 30s);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "Unchanged"); })) << app().tree();

    // A first save into a folder of the person's own: the clean photo as it is.
    app().key("ctrl+s");
    app().find("dialog", "*");
    chooseTyped(app(), out / "photo.jpg");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return filesIn(out) == std::vector<std::string>{"photo.jpg"}; }));
    EXPECT_EQ(bytesOf(out / "photo.jpg"), bytesOf(photo));
    const std::string firstSave = bytesOf(out / "photo.jpg");

    // Before a Save: the photo is replaced by one with a location. Nobody presses anything: the
    // page checks it again, and the card tells of the location.
    replaceWith(app().home() / "Other" / "located.jpg", photo);
    EXPECT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "has location"); }))
        << "checked again, the card tells of the location\n"
        << app().tree();
    app().screenshot("changed-before-save");

    // The person leaves the location in: the photo goes as it is now.
    app().tabTo("check box", "*location*");
    app().key("space");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "Unchanged"); })) << app().tree();

    // While the Save panel is up, another program writes the photo over in place.
    app().key("ctrl+s");
    const AXElement panel = app().find("dialog", "*");
    EXPECT_EQ(app().text(app().find("text", "File name:", AppDriver::patience, panel)).value_or(""), "photo 2.jpg")
        << "the panel opens where photo.jpg was saved, on a name free there";
    writeInPlace(app().home() / "Other" / "clean.jpg", photo);
    app().key("Return");
    EXPECT_NE(saveAlertReading(app()).find("\u201Cphoto.jpg\u201D changed after Vandrel checked it"), std::string::npos)
        << app().tree();
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"photo.jpg"}) << "nothing kept of the changed photo";
    EXPECT_EQ(bytesOf(out / "photo.jpg"), firstSave);
    closeSaveAlert(app());
    EXPECT_TRUE(AppDriver::waitUntil([&] { return !cardReads(app(), "has location"); })) << app().tree();

    // Checked again, it is saved as it is now.
    app().find("push button", "Save file", 30s);
    app().key("ctrl+s");
    app().find("dialog", "*");
    app().key("Return");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return filesIn(out).size() == 2; }))
        << ::testing::PrintToString(filesIn(out));
    EXPECT_EQ(bytesOf(out / "photo 2.jpg"), bytesOf(app().home() / "Other" / "clean.jpg"));
    EXPECT_EQ(bytesOf(out / "photo.jpg"), firstSave);
}

// A photo in a folder seen through FUSE (bindfs, as a network share or a FUSE home), where the
// program that changes it writes to the folder beneath, which no inotify event tells of. While the
// Save panel is up it is replaced by a version that tells where it was taken: whether the page
// learns of it by a look of its own or not at all, a change found while the panel is up waits for
// its answer, and Save, meeting a photo that is no longer what it checked, keeps nothing and says
// so. Checked again, the photo is saved as it is now, its location taken out.
TEST_F(AppScenarios, ASaveMeetingAChangeNoEventToldIsRefusedAndSaysSo) {
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path beneath = app().home() / "Beneath";
    const std::filesystem::path folder = app().home() / "Shared";
    std::filesystem::create_directories(beneath);
    std::filesystem::create_directories(folder);
    testing::TestMount fuse = testing::TestMount::fuse(beneath, folder);
    if (!fuse.mounted()) GTEST_SKIP() << fuse.failure();
    const Bytes clean = saveAs(noisyPhoto(640, 480, 20.0), "jpegsave");
    writeFile(beneath / "photo.jpg", clean);
    writeFile(app().home() / "Other" / "located.jpg", withLocation(saveAs(noisyPhoto(320, 240, 30.0), "jpegsave")));
    const std::filesystem::path out = app().home() / "Fixed";
    std::filesystem::create_directories(out);
    app().start({}, {(folder / "photo.jpg").string()});
    app().window(mainWindowTitle("Fix files"));
    app().find("push button", "Save file", 30s);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "Unchanged"); })) << app().tree();

    app().key("ctrl+s");
    app().find("dialog", "*");
    replaceWith(app().home() / "Other" / "located.jpg", beneath / "photo.jpg");
    chooseTyped(app(), out / "photo.jpg");
    const std::string said = saveAlertReading(app());
    app().screenshot("changed-beneath-fuse-during-save");
    EXPECT_NE(said.find("\u201Cphoto.jpg\u201D changed after Vandrel checked it"), std::string::npos) << said;
    EXPECT_EQ(filesIn(out), std::vector<std::string>{}) << "nothing kept of the photo as it is now";
    closeSaveAlert(app());

    EXPECT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "has location"); })) << app().tree();
    app().find("push button", "Save file", 30s);
    app().key("ctrl+s");
    app().find("dialog", "*");
    chooseTyped(app(), out / "photo.jpg");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return filesIn(out) == std::vector<std::string>{"photo.jpg"}; }))
        << ::testing::PrintToString(filesIn(out));
    EXPECT_EQ(exiftoolTag(out / "photo.jpg", "GPSLatitude"), "") << "its location taken out";
    EXPECT_EQ(exiftoolTag(out / "photo.jpg", "ImageWidth"), "320") << "the photo as it is now";
}

// A file given to Fix files that can't be read (gone, a FIFO, a link to a device) says so on the
// card, with why, never a type made up from its name and a size of 0 B; Save opens no panel, and
// its alert names the file and why, never blaming a folder that was fine. Nothing waits on the FIFO.
// A photo deleted while it is shown reads the same.
TEST_F(AppScenarios, AFileThatCantBeReadIsSaidSoAndSaveBlamesNoFolder) {
    app().welcomed();
    const std::filesystem::path folder = app().home() / "Pictures";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", folder / "device.jpg");
    const std::pair<std::string, std::string> cases[] = {
        {"gone.jpg", "it's no longer there"},
        {"pipe.jpg", "it isn't a regular file"},
        {"device.jpg", "it isn't a regular file"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        app().start({}, {(folder / name).string()});
        app().window(mainWindowTitle("Fix files"));
        EXPECT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "Can't be read: " + why); })) << app().tree();
        EXPECT_TRUE(cardReads(app(), "Vandrel can't read this file")) << app().tree();
        EXPECT_FALSE(cardReads(app(), "0 B")) << app().tree();

        app().find("push button", "Save file", 30s);
        app().key("ctrl+s");
        const std::string said = saveAlertReading(app());
        app().screenshot("cant-be-read-" + std::filesystem::path(name).stem().string());
        EXPECT_NE(said.find("Vandrel can't read \u201C" + name + "\u201D: " + why + "."), std::string::npos) << said;
        EXPECT_EQ(said.find("Check that the folder"), std::string::npos) << said;
        EXPECT_EQ(app().lookup("dialog", "Save*"), std::nullopt) << "no save panel opened";
        closeSaveAlert(app());
        app().stop();
    }

    // A photo shown, then deleted: the card follows it, and says so as of a file never there.
    initializePictureLibraries();
    const std::filesystem::path photo = folder / "photo.jpg";
    writeFile(photo, saveAs(noisyPhoto(320, 240, 20.0), "jpegsave"));
    app().start({}, {photo.string()});
    app().window(mainWindowTitle("Fix files"));
    ASSERT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "Unchanged"); })) << app().tree();
    std::filesystem::remove(photo);
    EXPECT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "Can't be read: it's no longer there"); }))
        << app().tree();
    EXPECT_TRUE(cardReads(app(), "Vandrel can't read this file")) << app().tree();
    app().screenshot("cant-be-read-deleted");
}

// Save All of two clean pictures, which go as they are. While its panel is up, another program
// rewrites the second, a PNG, and holds it half written: the first is saved, the second is not,
// not even in part, and the alert says so. Then another program puts a photo with a location in
// the first one's place: the page checks it again by itself, and the next Save All saves both as
// they are now.
TEST_F(AppScenarios, SaveAllSavesNoPictureChangedAfterItWasChecked) {
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path folder = app().home() / "Pictures";
    const Bytes clean = saveAs(noisyPhoto(640, 480, 20.0), "jpegsave");
    writeFile(folder / "a.jpg", clean);
    writeFile(folder / "b.png", saveAs(noisyPhoto(1200, 900, 20.0), "pngsave"));
    writeFile(app().home() / "Other" / "located.jpg", withLocation(clean));
    writeFile(app().home() / "Other" / "b.png", saveAs(noisyPhoto(1200, 900, 30.0), "pngsave"));
    const std::filesystem::path out = app().home() / "Fixed";
    std::filesystem::create_directories(out);
    app().start({}, {(folder / "a.jpg").string(), (folder / "b.png").string()});
    app().window(mainWindowTitle("Fix files"));
    app().find("push button", "Save all files", 30s);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "Unchanged"); })) << app().tree();

    app().tabTo("push button", "Save all files");
    app().key("space");
    app().find("dialog", "Choose where to save the files");
    const std::filesystem::path resume = app().home() / "resume";
    startHalfWriting(app().home() / "Other" / "b.png", folder / "b.png", resume);
    chooseTyped(app(), out);
    const std::string alert = saveAlertReading(app());
    EXPECT_NE(alert.find("Saved 1 of 2 files."), std::string::npos) << alert;
    EXPECT_NE(alert.find("\u201Cb.png\u201D changed after Vandrel checked it"), std::string::npos) << alert;
    app().screenshot("changed-during-save-all");
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"a.jpg"}) << "nothing kept of the half-written picture";
    EXPECT_EQ(bytesOf(out / "a.jpg"), bytesOf(folder / "a.jpg"));
    closeSaveAlert(app());
    std::ofstream(resume).close();
    ASSERT_TRUE(AppDriver::waitUntil([&] { return std::filesystem::exists(resume.string() + ".done"); }));

    // Nobody presses anything: the page sees the new photo and checks it again.
    replaceWith(app().home() / "Other" / "located.jpg", folder / "a.jpg");
    EXPECT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "has location"); })) << app().tree();

    const std::filesystem::path again = app().home() / "Fixed again";
    std::filesystem::create_directories(again);
    app().find("push button", "Save all files", 30s);
    app().tabTo("push button", "Save all files");
    app().key("space");
    app().find("dialog", "Choose where to save the files");
    chooseTyped(app(), again);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return filesIn(again).size() == 2; }, 20s))
        << ::testing::PrintToString(filesIn(again));
    EXPECT_EQ(exiftoolTag(again / "a.jpg", "GPSLatitude"), "") << "a.jpg as checked again: its location taken out";
    EXPECT_GT(std::filesystem::file_size(again / "b.png"), std::filesystem::file_size(folder / "b.png") / 2);
}

// Fix files checked a clean photo: "Unchanged". Another program then puts a version that tells
// where it was taken in its place, and the person asks for a PNG of it: nothing is made of the
// photo as it was checked. The page checks it again, as soon as it sees the change or when the
// render finds it (saying so while it does), and the card tells of the location; no notice stays
// beside the new result; what is then saved is made from the photo as it was checked again, its
// location taken out.
TEST_F(AppScenarios, APhotoChangedAfterItWasCheckedIsNeverMadeIntoACopyAsItIsNow) {
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path folder = app().home() / "Pictures";
    const std::filesystem::path photo = folder / "photo.jpg";
    const Bytes clean = saveAs(noisyPhoto(640, 480, 20.0), "jpegsave");
    writeFile(photo, clean);
    writeFile(app().home() / "Other" / "located.jpg", withLocation(saveAs(noisyPhoto(320, 240, 30.0), "jpegsave")));
    app().start({}, {photo.string()});
    app().window(mainWindowTitle("Fix files"));
    app().find("push button", "Save file", 30s);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "Unchanged"); })) << app().tree();

    replaceWith(app().home() / "Other" / "located.jpg", photo);
    const AXElement toPNG = app().tabTo("check box", "Convert to PNG");
    app().key("space");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return toPNG.hasState(ElementState::checked); }))
        << describe(app().seen(toPNG));

    EXPECT_TRUE(AppDriver::waitUntil([&] { return cardReads(app(), "has location"); }))
        << "checked again, the card tells of the location\n"
        << app().tree();
    // The notice says the photo is checked again only while it is.
    EXPECT_TRUE(AppDriver::waitUntil([&] { return !cardReads(app(), "changed. Checking it again."); })) << app().tree();
    app().screenshot("changed-before-render");

    const std::filesystem::path out = app().home() / "Fixed";
    std::filesystem::create_directories(out);
    app().find("push button", "Save file", 30s);
    app().key("ctrl+s");
    app().find("dialog", "*");
    chooseTyped(app(), out / "photo.png");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return filesIn(out) == std::vector<std::string>{"photo.png"}; }, 20s))
        << ::testing::PrintToString(filesIn(out));
    EXPECT_EQ(exiftoolTag(out / "photo.png", "GPSLatitude"), "") << "its location taken out";
    EXPECT_EQ(exiftoolTag(out / "photo.png", "ImageWidth"), "320") << "made from the photo as it is now";
}

// The files another program finds on the desktop's clipboard, as a file manager pastes them: read
// through GTK by a program of its own on the program's desktop.
std::vector<std::filesystem::path> clipboardFiles(AppDriver& app) {
    const std::filesystem::path script = app.home() / "clipboard_files.py";
    if (!std::filesystem::exists(script)) {
        std::ofstream(script) << "import gi\n"
                                 "gi.require_version('Gtk', '3.0')\n"
                                 "from gi.repository import Gtk, Gdk\n"
                                 "from urllib.parse import unquote, urlparse\n"
                                 "uris = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_uris() or []\n"
                                 "for uri in uris:\n"
                                 "    print(unquote(urlparse(uri).path))\n";
    }
    std::string command = "env";
    for (const auto& [name, value] : app.desktopEnvironment())
        command += " " + name + "=" + quoted(std::filesystem::path(value));
    const CommandResult read = runCommand(command + " /usr/bin/python3 " + quoted(script));
    std::vector<std::filesystem::path> files;
    std::istringstream lines(read.status == 0 ? read.output : std::string());
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) files.emplace_back(line);
    }
    return files;
}

// The result folders in the program's ready folder that hold `name`.
std::vector<std::filesystem::path> readyCopies(AppDriver& app, const std::string& name) {
    std::vector<std::filesystem::path> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(app.home() / "cache/Vandrel/Ready", error)) {
        if (std::filesystem::is_regular_file(entry.path() / name, error)) copies.push_back(entry.path() / name);
    }
    return copies;
}

// Fix files made the photo's copy without its location, and Copy files put it on the clipboard. A
// photo manager then writes a tag into the photo: the page checks it again by itself and makes its
// copy anew, and the copy the clipboard names is still there, whole, for a paste.
TEST_F(AppScenarios, ACopyOnTheClipboardOutlivesTheCheckAfterAnotherProgramTagsThePhoto) {
    if (std::system("/usr/bin/python3 -c 'import gi; gi.require_version(\"Gtk\", \"3.0\")' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3 with GTK 3's bindings is missing (scripts/install-deps)";
    }
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path photo = app().home() / "Pictures" / "beach.jpg";
    writeFile(photo, withLocation(saveAs(noisyPhoto(640, 480, 20.0), "jpegsave")));
    app().start({}, {photo.string()});
    app().window(mainWindowTitle("Fix files"));
    app().find("push button", "Save file", 30s);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return readyCopies(app(), "beach.jpg").size() == 1; }, 30s))
        << app().programLog();

    app().tabTo("push button", "Copy files");
    app().key("Return");
    std::vector<std::filesystem::path> copied;
    ASSERT_TRUE(AppDriver::waitUntil([&] { return (copied = clipboardFiles(app())).size() == 1; }, 30s))
        << "nothing on the clipboard\n"
        << app().programLog();
    ASSERT_EQ(copied.front(), readyCopies(app(), "beach.jpg").front());
    const std::string copy = bytesOf(copied.front());

    const CommandResult tagged = runCommand("/usr/bin/exiftool -q -overwrite_original -XMP-dc:Subject=holiday " +
                                            quoted(photo));
    ASSERT_EQ(tagged.status, 0) << tagged.output;
    // The page checks the photo again and makes its copy anew, beside the one on the clipboard.
    ASSERT_TRUE(AppDriver::waitUntil(
        [&] {
            const std::vector<std::filesystem::path> copies = readyCopies(app(), "beach.jpg");
            return app().programLog().find("beach.jpg changed on disk: checked again") != std::string::npos &&
                   std::any_of(copies.begin(), copies.end(),
                               [&](const std::filesystem::path& made) { return made != copied.front(); });
        },
        30s))
        << "the photo was never checked again\n"
        << app().programLog();
    app().find("push button", "Save file", 30s);

    EXPECT_TRUE(std::filesystem::exists(copied.front())) << "the copy on the clipboard was deleted";
    EXPECT_TRUE(bytesOf(copied.front()) == copy) << "the copy on the clipboard is no longer whole";
    EXPECT_EQ(clipboardFiles(app()), copied);
}

struct ToolCase {
    std::string section;
    std::vector<std::string> files;
    std::string removed = {};  // one of the files, taken off the list again by its row's action
};

TEST_F(AppScenarios, EachToolOnceThroughItsRealChooserAndSave) {
    app().welcomed();
    const std::filesystem::path folder = mixedFolder();
    const auto before = originals(folder);
    app().start();
    const std::vector<ToolCase> tools = {
        {"Convert", {"beach.jpg"}},
        {"Compress", {"beach.jpg"}},
        {"Resize", {"chart.png", "beach.jpg"}, "beach.jpg"},
        {"PDF tools", {"form.pdf"}},
        {"ZIP", {"chart.png", "form.pdf"}},
    };
    for (const ToolCase& tool : tools) {
        SCOPED_TRACE(tool.section);
        openSection(app(), tool.section);
        app().find("frame", mainWindowTitle(tool.section));
        app().tabTo("push button", "Add files");
        app().key("space");
        const AXElement chooser = app().find("dialog", "*");
        std::vector<std::string> hidden;
        for (const std::string& name : filesIn(folder)) {
            if (std::find(tool.files.begin(), tool.files.end(), name) == tool.files.end()) hidden.push_back(name);
        }
        // Only the chosen files are picked: the chooser may list more.
        chooseIn(app(), chooser, folder, tool.files, {}, false);
        if (!tool.removed.empty()) {
            // A row is one element read as its file and state, whose action takes it off the list.
            const AXElement row = app().find("list item", tool.removed + ",*", 30s);
            app().act(row, "Remove from the list");
            app().waitGone("list item", tool.removed + ",*");
            for (const std::string& name : tool.files) {
                if (name != tool.removed) app().find("list item", name + ",*");
            }
        }
        const std::string saveName = app().seen(app().find("push button", "Save*", 30s)).name;
        if (tool.section == "Convert") {
            // A segmented picker reads as a named group of radio buttons, the chosen one checked.
            const AXElement jpg = app().find("radio button", "JPG");
            const std::optional<AXElement> group = jpg.parent();
            ASSERT_TRUE(group);
            EXPECT_EQ(app().seen(*group).role, "panel");
            EXPECT_EQ(app().seen(*group).name, "Format");
            EXPECT_TRUE(jpg.hasState(ElementState::checked));
            // The quality reads in percent, not as the slider's position.
            const AXElement quality = app().find("slider", "Quality");
            EXPECT_EQ(app().currentValue(quality), 85.0);
            if (const std::optional<std::string> text = app().valueText(quality)) {
                EXPECT_EQ(*text, "85 percent");
            }
        }
        const std::vector<Seen> stops = app().tabRound();
        expectAllNamed(stops, tool.section);
        app().screenshot("tool-" + tool.section);

        const std::filesystem::path out = app().home() / "Saved" / tool.section;
        std::filesystem::create_directories(out);
        app().tabTo("push button", saveName);
        app().key("space");
        app().find("dialog", "*");
        if (saveName == "Save all files") {
            chooseTyped(app(), out);
        } else {
            // The suggested name stays; only the folder is typed before it.
            const std::string suggested = app().text(app().find("text", "File name:")).value_or("");
            ASSERT_FALSE(suggested.empty()) << "a name is suggested";
            chooseTyped(app(), out / suggested);
        }
        EXPECT_TRUE(AppDriver::waitUntil([&] { return !filesIn(out).empty(); }, 20s)) << "nothing saved in " << out;
        for (const std::string& name : filesIn(out)) {
            EXPECT_GT(std::filesystem::file_size(out / name), 0u) << name;
            if (!tool.removed.empty()) {
                const std::string stem = std::filesystem::path(tool.removed).stem().string();
                EXPECT_FALSE(name.starts_with(stem)) << name << " was made from the file taken off the list";
            }
        }
    }
    EXPECT_EQ(originals(folder), before) << "the originals are untouched";
}

// How a file chooser shows `name` now: "tree item" in its detail view, "list item" in its list
// view, empty while it does not show it.
std::string shownAs(AppDriver& app, const AXElement& chooser, const std::string& name) {
    for (const AXElement& element : app.showingDescendants(chooser)) {
        const Seen item = app.seen(element);
        if (item.name == name && (item.role == "tree item" || item.role == "list item")) return item.role;
    }
    return "";
}

// Fix files' chooser, opened by its button: waits until it shows beach.jpg as `role`, then presses
// the chooser's `switchTo` button, waits for the other view and closes the chooser with Escape.
void switchChooserView(AppDriver& app, const std::string& role, const std::string& switchTo) {
    app.tabTo("push button", "Choose files");
    app.key("space");
    const AXElement chooser = app.find("dialog", "Choose images or PDFs");
    std::string shown;
    AppDriver::waitUntil([&] { return !(shown = shownAs(app, chooser, "beach.jpg")).empty(); });
    EXPECT_EQ(shown, role) << "the chooser opens in the view ours were last left in";
    app.act(app.find("push button", switchTo, AppDriver::patience, chooser), "Press");
    const std::string other = role == "tree item" ? "list item" : "tree item";
    EXPECT_TRUE(AppDriver::waitUntil([&] { return shownAs(app, chooser, "beach.jpg") == other; }))
        << "the chooser shows beach.jpg as " << shownAs(app, chooser, "beach.jpg");
    app.key("Escape");
    app.waitGone("dialog", "Choose images or PDFs");
}

// The file Qt programs share for their choosers' views (another program's in list view here) stays
// as that program left it; our chooser keeps its own view, also after a restart.
TEST_F(AppScenarios, TheChoosersViewIsOursAndLeavesOtherQtProgramsChoosersAsTheyWere) {
    app().welcomed();
    mixedFolder();
    const std::filesystem::path shared = app().home() / "config" / "QtProject.conf";
    const std::string theirs = "[FileDialog]\nlastVisited=file:///srv/drawings\nviewMode=List\n";
    std::ofstream(shared) << theirs;
    auto sharedNow = [&] {
        std::ifstream in(shared);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    app().start();
    app().window(mainWindowTitle("Fix files"));
    switchChooserView(app(), "tree item", "List View");
    EXPECT_EQ(sharedNow(), theirs);

    app().stop();
    app().start();
    app().window(mainWindowTitle("Fix files"));
    switchChooserView(app(), "list item", "Detail View");
    app().stop();
    EXPECT_EQ(sharedNow(), theirs);
}

// Each kind of file keeps its own folder: a picture picked for Resize does not send the PDF
// tools' chooser to the folder of pictures, where there is no PDF; it opens where the last PDF
// was picked.
TEST_F(AppScenarios, APicturePickedForResizeLeavesThePDFToolsChooserWhereThePDFsAre) {
    app().welcomed();
    initializePictureLibraries();
    const std::filesystem::path scans = app().home() / "Scans";
    const std::filesystem::path photos = app().home() / "Photos";
    writeFile(photos / "beach.jpg", saveAs(noisyPhoto(320, 240, 20.0), "jpegsave"));
    std::filesystem::create_directories(scans);
    std::ofstream(scans / "form.pdf", std::ios::binary)
        << pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"});
    app().start();
    app().window(mainWindowTitle("Fix files"));

    for (const auto& [section, folder, name] :
         {std::tuple{"PDF tools", scans, "form.pdf"}, std::tuple{"Resize", photos, "beach.jpg"}}) {
        SCOPED_TRACE(section);
        openSection(app(), section);
        app().find("frame", mainWindowTitle(section));
        app().tabTo("push button", "Add files");
        app().key("space");
        chooseIn(app(), app().find("dialog", "*"), folder, {name}, {}, false);
        app().find("list item", std::string(name) + ",*", 30s);
    }

    openSection(app(), "PDF tools");
    app().find("frame", mainWindowTitle("PDF tools"));
    app().tabTo("push button", "Add files");
    app().key("space");
    const AXElement chooser = app().find("dialog", "*");
    std::vector<std::string> listed;
    const auto lists = [&](const std::string& name) {
        return std::find(listed.begin(), listed.end(), name) != listed.end();
    };
    AppDriver::waitUntil([&] {
        listed = listedFiles(app(), chooser);
        return lists("form.pdf") || lists("beach.jpg");
    });
    EXPECT_TRUE(lists("form.pdf") && !lists("beach.jpg"))
        << "the chooser opened where the last PDF was picked; it lists " << ::testing::PrintToString(listed);
    app().screenshot("pdf-tools-chooser-after-resize");
    app().key("Escape");
    app().waitGone("dialog", "*");
}

// Return on a focused welcome button presses that button: Skip for now skips, Open Vandrel opens
// the main window. From the step's title it presses the main button.
TEST_F(AppScenarios, ReturnPressesTheFocusedWelcomeButton) {
    app().start();
    app().window("Welcome to Vandrel");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return welcomeStep(app()) == 1; }));
    app().key("Return");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return welcomeStep(app()) == 2; })) << "Continue from the title";
    for (int step = 2; step < 6; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        app().tabTo("push button", "Skip for now");
        app().key("Return");
        ASSERT_TRUE(AppDriver::waitUntil([&] { return welcomeStep(app()) > step; }))
            << "Skip for now skipped the step\n"
            << app().tree();
        step = welcomeStep(app()) - 1;
        EXPECT_FALSE(app().lookup("dialog", "")) << "no practice opened";
    }
    app().tabTo("push button", "Open Vandrel");
    app().key("Return");
    app().window(mainWindowTitle("Fix files"));
    ASSERT_TRUE(AppDriver::waitUntil([&] {
        const std::optional<AXElement> main = app().topLevel(mainWindowTitle("Fix files"));
        return main && main->hasState(ElementState::showing);
    })) << "Open Vandrel opened the main window\n"
        << app().tree();
}

// On Fix files Return presses the focused button (Copy, a chip, More actions) and opens no save
// chooser; in More actions Escape in an open menu closes the menu alone, the next one the panel,
// with the keyboard back on More actions.
TEST_F(AppScenarios, FixFilesReturnPressesTheFocusedButtonAndEscapeClosesTheInnermostThing) {
    app().welcomed();
    const std::filesystem::path folder = mixedFolder();
    app().start();
    app().window(mainWindowTitle("Fix files"));
    app().tabTo("push button", "Choose files");
    app().key("space");
    chooseIn(app(), app().find("dialog", "Choose images or PDFs"), folder, {"beach.jpg", "form.pdf"}, {}, false);
    app().find("push button", "Save all files", 20s);

    app().tabTo("push button", "Copy files");
    app().key("Return");
    const AXElement chip = app().tabTo("check box", "");
    const bool wasOn = chip.hasState(ElementState::checked);
    app().key("Return");
    EXPECT_TRUE(AppDriver::waitUntil([&] { return chip.hasState(ElementState::checked) != wasOn; }))
        << "Return switched the chip: " << describe(app().seen(chip));
    app().key("Return");
    EXPECT_TRUE(AppDriver::waitUntil([&] { return chip.hasState(ElementState::checked) == wasOn; }));
    app().tabTo("push button", "More actions*");
    app().key("Return");
    const AXElement panel = app().find("dialog", "File actions");
    EXPECT_EQ(app().lookup("dialog", "Choose where to save the files"), std::nullopt) << "no save chooser opened";

    app().tabTo("check box", "Fit under");
    const Seen size = app().moveFocus("shift+Tab");
    ASSERT_EQ(size.role, "combo box") << describe(size);
    const Seen item = app().moveFocus("alt+Down");
    EXPECT_NE(item.role, "combo box") << "the menu is open: " << describe(item);
    app().screenshot("fit-under-menu-open");
    const Seen back = app().moveFocus("Escape");
    EXPECT_EQ(back.role, "combo box") << "the menu closed, the keyboard on it: " << describe(back);
    EXPECT_TRUE(panel.hasState(ElementState::showing)) << "the panel stays\n" << app().tree();
    app().key("Escape");
    app().waitGone("dialog", "File actions");
    EXPECT_TRUE(nameMatches(app().focusedSeen().name, "More actions*")) << describe(app().focusedSeen());
}

// On a tool page the focus comes back to Save when its chooser closes, so the list's keys that
// follow (Ctrl+Shift+Up moves a file up) stay on the page; Return on Copy files copies.
TEST_F(AppScenarios, AToolPagesSaveGetsTheFocusBackFromItsChooser) {
    app().welcomed();
    const std::filesystem::path folder = mixedFolder();
    app().start();
    openSection(app(), "PDF tools");
    app().find("frame", mainWindowTitle("PDF tools"));
    app().tabTo("push button", "Add files");
    app().key("space");
    chooseIn(app(), app().find("dialog", "*"), folder, {"form.pdf"}, {}, false);
    const std::string saveName = app().seen(app().find("push button", "Save*", 30s)).name;
    app().tabTo("push button", "Copy files");
    app().key("Return");
    app().tabTo("push button", saveName);
    EXPECT_EQ(app().lookup("dialog", "*"), std::nullopt) << "Return on Copy files opened no chooser";

    const std::filesystem::path out = app().home() / "Saved";
    std::filesystem::create_directories(out);
    app().key("space");
    app().find("dialog", "*");
    const std::string suggested = app().text(app().find("text", "File name:")).value_or("");
    ASSERT_FALSE(suggested.empty()) << "a name is suggested";
    chooseTyped(app(), out / suggested);
    ASSERT_TRUE(AppDriver::waitUntil([&] { return !filesIn(out).empty(); }, 20s)) << "nothing saved in " << out;
    EXPECT_TRUE(AppDriver::waitUntil([&] { return app().focusedNameNow() == saveName; }))
        << "the focus is on " << describe(app().focusedSeen());
    // The keys are taken in turn: once the focus has moved on, the one before it has been taken.
    app().key("ctrl+shift+Up");
    app().moveFocus("shift+Tab");
    const std::optional<AXElement> page = app().topLevel(mainWindowTitle("PDF tools"));
    EXPECT_TRUE(page && page->hasState(ElementState::showing)) << "the page stays PDF tools\n" << app().tree();
}

// In an open menu: moves down its items by keyboard until the focus is on `item`, then takes it
// with Return. A screen reader reads each item as the focus reaches it.
// Moves down a shown menu from `now`, the focus there, to `item` and picks it.
void pickDownTo(AppDriver& app, Seen now, const std::string& item) {
    std::string passed;
    for (int step = 0; step < 24; ++step) {
        if (now.role == "menu item" && now.name == item) {
            app.key("Return");
            return;
        }
        passed += "\n  " + describe(now);
        now = app.moveFocus("Down");
    }
    app.fail("the menu never reached " + item + "; the focus went:" + passed);
}

// A menu opened by a key opens on its first item.
void pickFromMenu(AppDriver& app, const std::string& item) {
    std::optional<Seen> first;
    AppDriver::waitUntil([&] {
        const std::optional<AXElement> now = app.focused(AppDriver::Millis(0));
        if (now) first = app.seen(*now);
        return first && first->role == "menu item";
    });
    if (!first || first->role != "menu item") app.fail("the menu opened on no item");
    pickDownTo(app, *first, item);
}

// Opens the tray icon's menu with `button` and picks `item` by keyboard. A click that comes before
// the program listens on its icon is lost (the sanitizer build is slow to get there), so the icon
// is clicked again while no menu takes the focus.
void pickFromTrayMenu(AppDriver& app, int button, const std::string& item, const std::string& screenshot = {}) {
    for (int click = 1;; ++click) {
        app.clickTrayIcon(button);
        std::optional<Seen> first;
        try {
            first = app.moveFocus("Down");
        } catch (const DriveError&) {
            if (click == 5) throw;
            continue;
        }
        if (!screenshot.empty()) app.screenshot(screenshot);
        return pickDownTo(app, *first, item);
    }
}

// The names of the user's own presets, as the presets file keeps them.
std::vector<std::string> savedPresets(AppDriver& app) {
    std::ifstream in(app.home() / "data" / "Vandrel" / "presets.json");
    const auto presets = nlohmann::json::parse(in, nullptr, false);
    std::vector<std::string> names;
    const auto& list = presets.is_object() && presets.contains("presets") ? presets["presets"] : presets;
    if (!list.is_array()) return names;
    for (const auto& preset : list) {
        if (preset.is_object() && preset.contains("name") && preset["name"].is_string())
            names.push_back(preset["name"].get<std::string>());
    }
    return names;
}

TEST_F(AppScenarios, APresetIsSavedAppliedRenamedAndDeletedByKeyboard) {
    app().welcomed();
    const std::filesystem::path folder = mixedFolder();
    app().start();
    app().tabTo("push button", "Choose files");
    app().key("space");
    chooseIn(app(), app().find("dialog", "Choose images or PDFs"), folder, {"beach.jpg"}, {}, false);
    app().find("push button", "Save file", 20s);

    // Saved: the Presets menu, its save item, a name typed in the sheet.
    const AXElement chip = app().tabTo("check box", "");
    if (!app().seen(chip).states.has(ElementState::checked)) app().key("space");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return chip.hasState(ElementState::checked); }))
        << describe(app().seen(chip));
    const std::string chipName = app().seen(chip).name;
    app().tabTo("button menu", "Presets");
    app().key("space");
    pickFromMenu(app(), "Save Current Settings as Preset…");
    app().find("dialog", "Save as Preset");
    EXPECT_EQ(app().focusedSeen().name, "Name") << "the name field has the focus";
    app().type("Holiday photos");
    app().key("Return");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return savedPresets(app()) == std::vector<std::string>{"Holiday photos"}; }))
        << "the presets file keeps " << ::testing::PrintToString(savedPresets(app()));
    app().waitGone("dialog", "Save as Preset");

    // Applied: the chip turned off comes back on with the preset.
    const AXElement sameChip = app().tabTo("check box", chipName);
    app().key("space");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return !sameChip.hasState(ElementState::checked); }));
    app().tabTo("button menu", "Presets");
    app().key("space");
    app().screenshot("presets-menu");
    pickFromMenu(app(), "Holiday photos");
    EXPECT_TRUE(AppDriver::waitUntil([&] { return sameChip.hasState(ElementState::checked); }))
        << "the preset turned the chip back on: " << describe(app().seen(sameChip));
    EXPECT_EQ(app().seen(sameChip).name, chipName);

    // Renamed and deleted on the Presets page, which the menu's last item leads to.
    app().tabTo("button menu", "Presets");
    app().key("space");
    pickFromMenu(app(), "Manage Presets…");
    app().find("frame", mainWindowTitle("Presets"));
    app().tabTo("push button", "Rename Holiday photos");
    app().key("space");
    app().find("dialog", "Rename Preset");
    app().key("ctrl+a");
    app().type("Trip photos");
    app().key("Return");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return savedPresets(app()) == std::vector<std::string>{"Trip photos"}; }))
        << "the presets file keeps " << ::testing::PrintToString(savedPresets(app()));
    app().waitGone("dialog", "Rename Preset");

    app().tabTo("push button", "Delete Trip photos");
    app().key("space");
    const AXElement alert = app().find("*", "Delete “Trip photos”?");
    app().screenshot("presets-delete");
    app().tabTo("push button", "Delete");
    app().key("space");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return savedPresets(app()).empty(); }))
        << "the presets file keeps " << ::testing::PrintToString(savedPresets(app()));
    EXPECT_FALSE(alert.hasState(ElementState::showing));
}

// Quits as a person does from the menu bar: File, then Quit Vandrel.
void quitByMenu(AppDriver& app) {
    app.act(app.find("menu item", "File"), "ShowMenu");
    app.act(app.find("menu item", "Quit Vandrel"), "Press");
    if (!app.waitForExit()) app.fail("Quit Vandrel did not end the program");
}

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Ctrl+W closes the main window; with no tray to come back by it goes to the taskbar, and off the
// screen it leaves the screen reader's reach: no frame of the program shows, nor one without a name.
// Opening the program again brings it back, named and showing.
TEST_F(AppScenarios, AWindowClosedWithCtrlWLeavesTheAccessibilityTree) {
    app().welcomed();
    app().start();
    const AXElement window = app().window(mainWindowTitle("Fix files"));
    app().find("push button", "Add files");
    app().key("ctrl+w");
    EXPECT_TRUE(AppDriver::waitUntil([&] { return !window.hasState(ElementState::showing); })) << app().tree();
    for (const Seen& top : app().topLevels()) {
        EXPECT_FALSE(top.states.has(ElementState::showing)) << "still showing: " << describe(top);
        EXPECT_FALSE(top.name.empty()) << "a frame without a name: " << describe(top);
    }
    EXPECT_TRUE(app().running()) << "closing the last window leaves the program running";

    EXPECT_EQ(app().startAgain({}), 0);
    EXPECT_TRUE(AppDriver::waitUntil([&] { return window.hasState(ElementState::showing); }))
        << "opening the program again brings the window back\n"
        << app().tree();
    EXPECT_EQ(app().seen(window).name, mainWindowTitle("Fix files"));
}

// Without a tray (GNOME has none) a background start, the browser helper's or the autostart
// entry's, shows nothing and keeps running for the bar; starting the program again brings its
// window, here the welcome window. Closing that only minimises it, the next start brings it back,
// and Ctrl+Q quits from it as from the main window.
TEST_F(AppScenarios, WithoutATrayTheWelcomeWindowComesBackWhenStartedAgainAndQuitsByCtrlQ) {
    app().startInBackground();
    for (const Seen& top : app().topLevels()) EXPECT_FALSE(top.states.has(ElementState::showing)) << describe(top);

    const auto welcomeShowing = [&] {
        const std::optional<AXElement> window = app().topLevel("Welcome to Vandrel");
        return window && window->hasState(ElementState::showing) && window->hasState(ElementState::active);
    };
    EXPECT_EQ(app().startAgain({}), 0);
    ASSERT_TRUE(AppDriver::waitUntil(welcomeShowing)) << "starting it again shows its window\n" << app().tree();

    app().key("alt+F4");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return !welcomeShowing(); })) << app().tree();
    EXPECT_TRUE(app().running()) << "closing the only window leaves the program running";
    EXPECT_EQ(app().startAgain({}), 0);
    ASSERT_TRUE(AppDriver::waitUntil(welcomeShowing)) << "starting it again brings the window back\n" << app().tree();

    app().key("ctrl+q");
    EXPECT_TRUE(app().waitForExit()) << "Ctrl+Q in the welcome window ends the program";
}

TEST_F(AppScenarios, ASwitchTurnedInSettingsStaysTurnedAfterARestartAndQuitIsByTheMenu) {
    app().welcomed();
    app().start();
    openSection(app(), "General");
    app().find("frame", mainWindowTitle("General"));
    const std::vector<Seen> stops = app().tabRound();
    expectAllNamed(stops, "General settings");
    app().screenshot("settings-general");

    const std::string before = textOf(app().settingsFile());
    const AXElement taskbar = app().tabTo("check box", "Show in the taskbar when a window is open");
    const bool wasOn = taskbar.hasState(ElementState::checked);
    app().key("space");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return taskbar.hasState(ElementState::checked) != wasOn; }));
    ASSERT_TRUE(AppDriver::waitUntil([&] { return textOf(app().settingsFile()) != before; }))
        << "the switch is kept in the settings file";
    quitByMenu(app());

    app().start();
    openSection(app(), "General");
    EXPECT_EQ(app().find("check box", "Show in the taskbar when a window is open").hasState(ElementState::checked),
              !wasOn)
        << "the switch is as it was left";
    quitByMenu(app());
}

TEST_F(AppScenarios, TheTrayMenuUnderATrayHostBringsBackTheWindowOpensSettingsAndQuits) {
    const std::string host = app().startTrayHost();
    if (host.starts_with("missing program")) GTEST_SKIP() << host;
    struct StopHost {
        AppDriver& app;
        ~StopHost() { app.stopTrayHost(); }
    } stopHost{app()};
    ASSERT_EQ(host, "");
    app().welcomed();
    // With a tray to come back from, the program starts there, without a window.
    app().startInTray();
    const auto mainShowing = [&] {
        const std::optional<AXElement> window = app().topLevel(mainWindowTitle("Fix files"));
        return window && window->hasState(ElementState::showing);
    };

    // The icon's menu, by the right button as trays offer it, then by keyboard.
    pickFromTrayMenu(app(), 3, "Open Vandrel");
    ASSERT_TRUE(AppDriver::waitUntil(mainShowing)) << "Open Vandrel shows the window\n" << app().tree();

    // Closing the window leaves the program running in the tray.
    app().key("alt+F4");
    ASSERT_TRUE(AppDriver::waitUntil([&] { return !mainShowing(); })) << app().tree();
    EXPECT_TRUE(app().running());

    // A left click opens the same menu.
    pickFromTrayMenu(app(), 1, "Settings…", "tray-menu");
    app().find("frame", mainWindowTitle("General"));
    const std::optional<AXElement> general = app().lookup("list item", "General");
    ASSERT_TRUE(general) << app().tree();
    EXPECT_TRUE(general->hasState(ElementState::selected)) << "the sidebar shows the settings";

    pickFromTrayMenu(app(), 3, "Quit Vandrel");
    EXPECT_TRUE(app().waitForExit()) << "Quit Vandrel in the tray menu ends the program";
}

}  // namespace
}  // namespace vandrel::testing
