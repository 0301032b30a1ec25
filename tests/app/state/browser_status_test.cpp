/*
 * Builds a small XDG tree of .desktop files, a mimeapps.list and browser profile folders, and
 * checks the rows that BrowserStatus derives from it: their order, their link state and their
 * connection marks. The disk is read on refresh(), while setConnected and setBridgeRunning change
 * the state at hand without looking at it again. Installing the connections is asynchronous, so
 * those tests drive it with a manual executor until it is done. Programs are not started: the
 * launcher passed in only records what it was asked to run.
 */
#include "app/state/browser_status.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/async/manual_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using Kinds = std::vector<BrowserKind>;
using Strings = std::vector<std::string>;
using Link = BrowserConnections::Link;

class BrowserStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(helper_.parent_path());
        std::ofstream(helper_) << "helper";
    }

    // The default command is sh because a POSIX system has it on its path, so the entries work on
    // a machine with no browser installed.
    void install(const std::string& id, const std::string& exec = "sh %U") {
        const fs::path path = xdg_.dataDirs[0] / "applications" / id;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec << "\n";
    }
    // The handler of the https scheme is what makes a browser the default. Each call truncates the
    // list, so the last call wins.
    void setDefault(const std::string& id) {
        fs::create_directories(xdg_.configHome);
        std::ofstream(xdg_.configHome / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/https=" << id << "\n";
    }
    // Until a browser has this folder its link reads browserNotFound, even with its desktop entry
    // installed.
    void giveProfile(BrowserKind kind) { fs::create_directories(connections_.configFolder / dataFolder(kind)); }

    // The status comes back not yet refreshed, so a test can set up the disk first. The launcher
    // adds the program and then its arguments to one flat list, and it captures the fixture, so
    // the status must not outlive it.
    std::unique_ptr<BrowserStatus> makeStatus() {
        return std::make_unique<BrowserStatus>(preferences_, connections_, DesktopApplications(xdg_),
                                               [this](const fs::path& program, const Strings& arguments) {
                                                   launched_.push_back(program.string());
                                                   launched_.insert(launched_.end(), arguments.begin(),
                                                                    arguments.end());
                                                   return true;
                                               });
    }
    static Kinds kindsOf(const BrowserStatus& status) {
        Kinds kinds;
        for (const auto& row : status.rows()) kinds.push_back(row.kind);
        return kinds;
    }

    testing::TempFolder folder_;
    fs::path helper_ = folder_ / "bin" / "vandrel-browser-helper";
    XdgFolders xdg_{.dataHome = folder_ / "data", .dataDirs = {folder_ / "system"}, .configHome = folder_ / "config"};
    // configFolder is the same folder as configHome above, so profile folders and mimeapps.list
    // lie side by side.
    BrowserConnections connections_{.configFolder = folder_ / "config",
                                    .helperPath = helper_,
                                    .extensionIDs = ExtensionIDs::allowed()};
    InMemorySettingsStore store_;
    // Built on store_, so it has to be declared after it.
    Preferences preferences_{store_};
    Strings launched_;
};

TEST_F(BrowserStatusTest, TheDefaultBrowserComesFirstThenDeclarationOrder) {
    install("google-chrome.desktop");
    install("brave-browser.desktop");
    install("vivaldi-stable.desktop");
    auto status = makeStatus();
    status->refresh();
    EXPECT_EQ(kindsOf(*status), (Kinds{BrowserKind::chrome, BrowserKind::brave, BrowserKind::vivaldi}));

    setDefault("brave-browser.desktop");
    status->refresh();
    // Only the default browser moves: chrome, brave, vivaldi becomes brave, chrome, vivaldi, and
    // the other two keep their order.
    EXPECT_EQ(kindsOf(*status), (Kinds{BrowserKind::brave, BrowserKind::chrome, BrowserKind::vivaldi}));
    EXPECT_EQ(status->rows()[0].name, "Brave");
    // appURL is the path of the desktop entry, not of the program it starts.
    EXPECT_EQ(status->rows()[0].appURL, xdg_.dataDirs[0] / "applications" / "brave-browser.desktop");
    EXPECT_EQ(status->rows()[0].link, Link::browserNotFound) << "no profile folder yet";
}

TEST_F(BrowserStatusTest, OnlyFirefoxInstalledGivesNoRowsAndNothingToRepair) {
    install("firefox-esr.desktop");
    install("arc.desktop");  // no Linux build, never a row even with an entry
    setDefault("firefox-esr.desktop");
    auto status = makeStatus();
    status->refresh();
    EXPECT_TRUE(status->rows().empty());
    // Firefox is listed by name in others() even as the default browser, and gets no row whose
    // link could need repair.
    EXPECT_EQ(status->others(), Strings{"Firefox"});
    EXPECT_FALSE(status->needsRepair());
    // No refresh follows: a stopped bridge counts at once, and counts even with no rows at all.
    status->setBridgeRunning(false);
    EXPECT_TRUE(status->needsRepair()) << "a bridge that did not start needs repair with any rows";
}

TEST_F(BrowserStatusTest, AManifestWithOneExtraByteNeedsRepairUntilInstalledAgain) {
    install("google-chrome.desktop");
    install("chromium.desktop");
    giveProfile(BrowserKind::chrome);
    giveProfile(BrowserKind::chromium);
    auto status = makeStatus();
    ManualExecutor executor;
    auto installed = spawn(executor, status->installAndRefresh(connections_));
    // The installation moves on only while the executor is run, so the rows may be read only after
    // this returns.
    ASSERT_TRUE(executor.runUntil([&] { return installed.isDone(); }));
    EXPECT_EQ(status->rows()[0].link, Link::current);
    EXPECT_FALSE(status->needsRepair());

    // A trailing space leaves the meaning of a JSON manifest unchanged, so only a comparison of
    // the exact content can notice it. Chromium is the second row, and its one damaged manifest is
    // enough to make the whole status need repair while Chrome stays current.
    std::ofstream(connections_.manifestPath(BrowserKind::chromium), std::ios::app) << " ";
    status->refresh();
    EXPECT_EQ(status->rows()[0].link, Link::current);
    EXPECT_EQ(status->rows()[1].link, Link::needsRepair);
    EXPECT_TRUE(status->needsRepair());

    auto repaired = spawn(executor, status->installAndRefresh(connections_));
    ASSERT_TRUE(executor.runUntil([&] { return repaired.isDone(); }));
    EXPECT_FALSE(status->needsRepair());
}

TEST_F(BrowserStatusTest, AHelloMarksItsRowWithoutRebuildingAndARefreshKeepsIt) {
    install("google-chrome.desktop");
    install("microsoft-edge.desktop");
    auto status = makeStatus();
    status->refresh();
    std::vector<BrowserStatus::Property> heard;
    // The subscription is held in a variable because announcements stop once it is destroyed.
    const Subscription subscription = status->observe([&](auto property) { heard.push_back(property); });
    const fs::path chromeEntry = status->rows()[0].appURL;

    fs::remove(chromeEntry);  // not noticed until a refresh
    status->setConnected({BrowserKind::edge}, true);
    EXPECT_EQ(kindsOf(*status), (Kinds{BrowserKind::chrome, BrowserKind::edge}));
    EXPECT_FALSE(status->rows()[0].isConnected);
    EXPECT_TRUE(status->rows()[1].isConnected);
    EXPECT_TRUE(status->anyConnected());
    // The connection is also remembered in the preferences, as a lasting sign that an extension
    // has connected at least once.
    EXPECT_TRUE(preferences_.hasConnectedExtension());

    status->refresh();
    // The refresh drops Chrome, so Edge moves from index 1 to 0 and keeps its mark: marks belong
    // to the browser kind and not to a position.
    EXPECT_EQ(kindsOf(*status), Kinds{BrowserKind::edge});
    EXPECT_TRUE(status->rows()[0].isConnected);

    // Drops what the earlier changes announced, so that only the two repeated calls below are
    // judged.
    heard.clear();
    status->refresh();
    status->setConnected({BrowserKind::edge}, true);
    EXPECT_TRUE(heard.empty()) << "equal values announce nothing";

    status->setConnected({}, false);
    EXPECT_TRUE(preferences_.hasConnectedExtension()) << "never set back";
}

TEST_F(BrowserStatusTest, TheExtensionPageOpensInThatRowsBrowser) {
    install("google-chrome.desktop");
    // The extra option is found in this entry only, so its presence in the launch shows that
    // Vivaldi's command was used and not that of the default browser.
    install("vivaldi-stable.desktop", "sh --new-window %U");
    setDefault("google-chrome.desktop");
    auto status = makeStatus();
    status->refresh();
    ASSERT_EQ(status->rows()[1].kind, BrowserKind::vivaldi);

    EXPECT_TRUE(status->openExtensionPage(status->rows()[1]));
    // One launch gives three strings: the program, its own option, and the address in place of %U.
    ASSERT_EQ(launched_.size(), 3u);
    // Only the file name is compared, since the program may be given as a full path.
    EXPECT_EQ(fs::path(launched_[0]).filename(), "sh");
    EXPECT_EQ(launched_[1], "--new-window");
    EXPECT_EQ(launched_[2], *BrowserStatus::storeURL(ExtensionIDs::allowed().front()));
}

// An id goes straight into the path of the address, so anything else must give no address at all:
// "../x" would lead to another page, and "a b" would put a space into it.
TEST(BrowserStatusStoreUrl, OnlyAnIdentifierMakesAnAddress) {
    EXPECT_EQ(BrowserStatus::storeURL("kpbhjgmfcoiadlnehbpfkmgjdcoanlpe"),
              "https://chromewebstore.google.com/detail/kpbhjgmfcoiadlnehbpfkmgjdcoanlpe");
    EXPECT_EQ(BrowserStatus::storeURL(""), std::nullopt);
    EXPECT_EQ(BrowserStatus::storeURL("a b"), std::nullopt);
    EXPECT_EQ(BrowserStatus::storeURL("../x"), std::nullopt);
}

}  // namespace
}  // namespace vandrel
