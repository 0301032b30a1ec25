/*
 * Runs the settings view model against real preferences, app catalogue, autostart entry and
 * browser status, all kept inside a temporary folder or in memory. What would reach the desktop
 * goes through ports, which the fixture fills with lambdas that record each call. A test prepares
 * files and ports first, then calls model(), which builds the view model on first use, and finally
 * reads the model, the stored preferences or the recorded calls. Time moves only when a test
 * advances the manual executor.
 */
#include "app/settings/settings_view_model.h"

#include "app/settings/app_catalogue.h"
#include "app/settings/support_links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/async/manual_executor.h"
#include "platform/log/log.h"
#include "platform/settings/in_memory_settings_store.h"
#include "platform/texts/texts.h"
#include "tests/support/file_io.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strings = std::vector<std::string>;

// Creates missing parent folders and replaces the file's old content. Binary mode keeps the bytes
// as given. A link at the path would be followed, so a test that needs one creates it after
// writing its target.
void writeFile(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string, so comparing with non-empty text also
// proves that the file is still there.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Members are built in the order they are declared: the folder first, then the paths and objects
// that use it, then ports_. model_ comes after the browser status, update controller and
// accessibility access it is given, so it is destroyed before them.
class SettingsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(helper_, "helper");
        // The sink is shared by the whole process, so the one replaced here is kept and put back
        // in TearDown; otherwise later tests would log into this fixture's sink.
        previousSink_ = log::setSink(sink_);
    }
    void TearDown() override { log::setSink(previousSink_); }

    // Runs while ports_ is being initialised. It reads just folder_ directly, which exists by
    // then; the lambdas hold this and touch later members such as calls_ when they are called.
    SettingsViewModel::Ports ports() {
        SettingsViewModel::Ports ports;
        ports.loginStatus = [this] { return autostartEntry_.status(); };
        ports.setLaunchAtLogin = [this](bool on) {
            // Recorded before the entry is changed, so a refused change is listed too. The real
            // entry then does the work and gives the result.
            calls_.push_back(on ? "register" : "unregister");
            return autostartEntry_.setLaunchAtLogin(on);
        };
        ports.copyText = [this](const std::string& text) { clipboard_.push_back(text); };
        ports.announce = [this](const std::string& text) { announced_.push_back(text); };
        ports.accessibilityGranted = [] { return std::optional<bool>(true); };
        ports.appVersion = "1.0";
        ports.build = "42";
        ports.systemVersion = "Debian GNU/Linux 13 (trixie)";
        ports.processor = "Example CPU 3000";
        ports.readNotices = [this] {
            // Counts the reads, so a test can tell a remembered result from a second read.
            ++noticeReads_;
            return notices_;
        };
        ports.findApp = [this](const std::string& id) -> std::optional<SettingsViewModel::AppEntry> {
            return catalogue_.find(id);
        };
        ports.openFolder = [this](const fs::path& folder) { calls_.push_back("open " + folder.string()); };
        ports.programFolder = folder_ / "bin";
        ports.programFolderWritable = true;
        return ports;
    }

    // Builds the model on the first call, with ports_ as it stands then. A test that replaces a
    // port does so before that call, or resets model_ first to get a new one.
    SettingsViewModel& model() {
        if (!model_) {
            // browsers_ is null until this line has run, so a test that uses it directly must call
            // model() first.
            browsers_ = std::make_unique<BrowserStatus>(preferences_, connections_, DesktopApplications(xdg_),
                                                        [](const fs::path&, const Strings&) { return true; });
            model_ = std::make_unique<SettingsViewModel>(executor_, preferences_, *browsers_, updates_, access_,
                                                         ports_);
            // These hooks are set on the model itself, so a model built after a reset gets them
            // again.
            model_->onRouteChange = [this] { ++routeChanges_; };
            model_->quit = [this] { calls_.push_back("quit"); };
        }
        return *model_;
    }

    // Writes an application entry into the user's own applications folder and returns its path.
    // The icon name comes from the name: "Tool" gets "Tool-icon". The catalogue isn't refreshed
    // here, so tests that look an app up by id call reindex() afterwards.
    fs::path installApp(const std::string& relative, const std::string& name, const std::string& exec) {
        const fs::path path = xdg_.dataHome / "applications" / relative;
        writeFile(path,
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nIcon=" + name + "-icon\nExec=" + exec + "\n");
        return path;
    }

    testing::TempFolder folder_;
    fs::path helper_ = folder_ / "bin" / "vandrel-browser-helper";
    // Two places for entries: dataHome is the user's, dataDirs[0] the system's. Tests use both to
    // check which one wins for the same id.
    XdgFolders xdg_{.dataHome = folder_ / "data", .dataDirs = {folder_ / "system"}, .configHome = folder_ / "config"};
    BrowserConnections connections_{.configFolder = folder_ / "config",
                                    .helperPath = helper_,
                                    .extensionIDs = ExtensionIDs::allowed()};
    AutostartEntry autostartEntry_{folder_ / "config" / "autostart", helper_};
    AppCatalogue catalogue_{xdg_};
    ManualExecutor executor_;
    InMemorySettingsStore store_;
    Preferences preferences_{store_};
    // Kept as a member so that a test can replace single ports before the model is built.
    SettingsViewModel::Ports ports_ = ports();
    std::unique_ptr<BrowserStatus> browsers_;
    UpdateController updates_{executor_, nullptr, [] { return true; }};
    AccessibilityAccess access_{preferences_, {}};
    std::unique_ptr<SettingsViewModel> model_;
    std::optional<std::string> notices_;
    int noticeReads_ = 0;
    // Counts onRouteChange calls, which the tests expect when the model adds or removes an
    // exclusion but not when an addition is refused.
    int routeChanges_ = 0;
    Strings clipboard_;
    Strings announced_;
    // One list for autostart changes, opened folders and quitting, so their order against each
    // other can be checked.
    Strings calls_;
    // Collects log records in memory for the test of a refused autostart entry.
    std::shared_ptr<log::CapturingSink> sink_ = std::make_shared<log::CapturingSink>();
    std::shared_ptr<log::Sink> previousSink_;
};

// ---- What the pages read through the model

// Each page follows this model alone: a change behind it is announced as the
// model's own property, and the model reads the new state.
TEST_F(SettingsModelTest, ChangesBehindThePagesAreAnnouncedAsTheModelsOwn) {
    using Property = SettingsViewModel::Property;
    struct Case {
        const char* name;
        std::function<void()> change;
        Property announced;
        std::function<bool()> readsTheChange;
    };
    // The lambdas run later, in the loop. The last case uses browsers_, which exists by then
    // because observing calls model() first.
    const Case cases[] = {
        {"tray icon", [&] { preferences_.setShowsTrayIcon(false); }, Property::showsTrayIcon,
         [&] { return !model().showsTrayIcon(); }},
        {"taskbar entry", [&] { preferences_.setShowsTaskbarEntry(false); }, Property::showsTaskbarEntry,
         [&] { return !model().showsTaskbarEntry(); }},
        {"dialog route", [&] { preferences_.setOtherAppsRouteOn(false); }, Property::otherAppsRouteOn,
         [&] { return !model().otherAppsRouteOn(); }},
        {"excluded apps", [&] { preferences_.setExcludedApps({"org.example.Wallet"}); }, Property::excludedApps,
         [&] { return model().excludedApps().size() == 1 && model().excludedApps()[0].id == "org.example.Wallet"; }},
        {"automatic update checks", [&] { updates_.setAutomaticallyChecks(true); }, Property::updates,
         [&] { return model().automaticallyChecksForUpdates(); }},
        {"accessibility", [&] { access_.setIsGranted(true); }, Property::accessibility,
         [&] { return model().accessibilityGranted() == true; }},
        {"browser connection", [&] { browsers_->setBridgeRunning(false); }, Property::browsers,
         [&] { return model().browserConnectionNeedsRepair(); }},
    };
    std::vector<Property> announced;
    // The subscription is held in a variable for the length of the test.
    const Subscription watching = model().observe([&](Property property) { announced.push_back(property); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        announced.clear();
        c.change();
        // Exactly one announcement is allowed: a second one, or one for another property, fails
        // the case. The list is cleared before each change for that reason.
        EXPECT_THAT(announced, ElementsAre(c.announced));
        EXPECT_TRUE(c.readsTheChange());
    }

    announced.clear();
    preferences_.setDidFinishOnboarding(true);
    EXPECT_THAT(announced, IsEmpty()) << "no page shows it";
}

// ---- Exclusions

TEST_F(SettingsModelTest, AStandardMemberIsRefusedEvenWithAnEmptyList) {
    // Nothing is stored yet, so the refusal can't come from the user's own list. The notice
    // differs from the one for an app that the user has added before.
    model().addExcludedDesktopFile(installApp("org.keepassxc.KeePassXC.desktop", "KeePassXC", "keepassxc %f"));
    EXPECT_EQ(model().exclusionNotice(), "Vandrel already skips that app.");
    EXPECT_TRUE(preferences_.excludedApps().empty());
    EXPECT_EQ(routeChanges_, 0);
}

// An id is the path below the applications folder without ".desktop", with each slash turned into
// a hyphen: sub/org.example.Tool.desktop becomes "sub-org.example.Tool".
TEST_F(SettingsModelTest, AnAppIsStoredOnceAndASuccessClearsTheNotice) {
    const fs::path wallet = installApp("org.example.Wallet.desktop", "Wallet", "/opt/wallet/bin/wallet");
    model().addExcludedDesktopFile(wallet);
    model().addExcludedDesktopFile(wallet);
    EXPECT_EQ(model().exclusionNotice(), "That app is already on the list.");
    EXPECT_THAT(preferences_.excludedApps(), ElementsAre("org.example.Wallet"));

    model().addExcludedDesktopFile(installApp("sub/org.example.Tool.desktop", "Tool", "tool"));
    EXPECT_EQ(model().exclusionNotice(), std::nullopt);
    EXPECT_THAT(preferences_.excludedApps(), ElementsAre("org.example.Wallet", "sub-org.example.Tool"));
    // Three additions but two route changes: the repeated Wallet changed nothing.
    EXPECT_EQ(routeChanges_, 2);
}

TEST_F(SettingsModelTest, AFileThatIsNoAppEntryIsNamedInTheNotice) {
    const fs::path text = folder_ / "x.desktop";
    writeFile(text, "just some words\n");
    model().addExcludedDesktopFile(text);
    EXPECT_EQ(model().exclusionNotice(), "Vandrel couldn't tell which app that is.");
    // installApp writes a proper application entry, which the next line replaces with one of type
    // Link. The file then parses as an entry but still names no app.
    const fs::path link = installApp("link.desktop", "Link", "x");
    writeFile(link, "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
    model().addExcludedDesktopFile(link);
    EXPECT_EQ(model().exclusionNotice(), "Vandrel couldn't tell which app that is.");
    EXPECT_TRUE(preferences_.excludedApps().empty());
}

TEST_F(SettingsModelTest, RemovingAnUnknownIdRewritesClearsAndReapplies) {
    // The doubled "a" is stored directly, past the model's check for duplicates, so that one
    // removal has to take out both.
    preferences_.setExcludedApps({"a", "b", "a"});
    model().addExcludedID("b");
    ASSERT_TRUE(model().exclusionNotice());
    model().removeExcludedApp("zzz");
    EXPECT_EQ(model().exclusionNotice(), std::nullopt);
    // The refused addition of "b" didn't count, but removing the unknown id did: the model reports
    // a route change even when no stored id matches.
    EXPECT_EQ(routeChanges_, 1);
    model().removeExcludedApp("a");
    EXPECT_THAT(preferences_.excludedApps(), ElementsAre("b"));
}

// A removal is said, by the app's name (its bare id without an entry), for a screen reader whose
// keyboard the row leaves; an id that was not stored removes nothing and says nothing.
TEST_F(SettingsModelTest, ARemovalSaysWhichAppWentAndAnUnknownIdSaysNothing) {
    installApp("org.example.Wallet.desktop", "Example Wallet", "wallet");
    // Without this the catalogue may not know the new entry, and the announcement needs its name.
    catalogue_.reindex();
    preferences_.setExcludedApps({"org.example.Wallet", "org.example.Gone"});
    model().removeExcludedApp("org.example.Wallet");
    model().removeExcludedApp("zzz");
    // No entry exists for this id, so the announcement falls back to the id itself.
    model().removeExcludedApp("org.example.Gone");
    EXPECT_THAT(announced_, ElementsAre("Example Wallet removed", "org.example.Gone removed"));
    EXPECT_TRUE(preferences_.excludedApps().empty());
}

TEST_F(SettingsModelTest, RowsShowTheEntryOrTheBareIdOfADeletedApp) {
    const fs::path tool = installApp("org.example.Tool.desktop", "Tool", "tool");
    installApp("sub/org.example.Nested.desktop", "Nested", "nested");
    // The same id as the user's Tool, under another name and without an icon, so the name shows
    // which of the two entries was used.
    writeFile(xdg_.dataDirs[0] / "applications" / "org.example.Tool.desktop",
              "[Desktop Entry]\nType=Application\nName=System Tool\nExec=tool\n");
    preferences_.setExcludedApps({"org.example.Tool", "org.example.Gone", "sub-org.example.Nested"});
    catalogue_.reindex();
    auto rows = model().excludedApps();
    // ASSERT stops the test here if the count is wrong, because the next lines index into the
    // rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].name, "Nested");
    EXPECT_EQ(rows[0], (SettingsViewModel::ExcludedApp{"org.example.Tool", "Tool", "Tool-icon"}));
    EXPECT_EQ(rows[1], (SettingsViewModel::ExcludedApp{"org.example.Gone", "org.example.Gone", std::nullopt}));
    // With the user's entry gone, the system's entry of the same id takes over; before that it was
    // hidden by the user's.
    fs::remove(tool);
    catalogue_.reindex();
    EXPECT_EQ(model().excludedApps()[0].name, "System Tool");
    fs::remove(xdg_.dataDirs[0] / "applications" / "org.example.Tool.desktop");
    catalogue_.reindex();
    EXPECT_EQ(model().excludedApps()[0].iconName, std::nullopt);
}

TEST_F(SettingsModelTest, AddAppAsksThePanelAndACancelChangesNothing) {
    std::optional<fs::path> chosen;
    // The lambda refers to chosen, so one port gives both answers: empty for a cancelled panel
    // first, and the path once it is set below.
    ports_.chooseApp = [&] { return chosen; };
    model().addExcludedApp();
    EXPECT_TRUE(preferences_.excludedApps().empty());
    EXPECT_EQ(model().exclusionNotice(), std::nullopt);
    chosen = installApp("org.example.Tool.desktop", "Tool", "tool");
    model().addExcludedApp();
    EXPECT_THAT(preferences_.excludedApps(), ElementsAre("org.example.Tool"));
}

// With no folder there, the answer is still the user's applications folder. Once the system's
// exists it is chosen, until the user's exists too and comes first again.
TEST_F(SettingsModelTest, TheChooserStartsInTheFirstApplicationsFolderThatExists) {
    EXPECT_EQ(catalogue_.chooserFolder(), xdg_.dataHome / "applications");
    fs::create_directories(xdg_.dataDirs[0] / "applications");
    EXPECT_EQ(catalogue_.chooserFolder(), xdg_.dataDirs[0] / "applications");
    fs::create_directories(xdg_.dataHome / "applications");
    EXPECT_EQ(catalogue_.chooserFolder(), xdg_.dataHome / "applications");
}

// ---- Diagnostics

TEST_F(SettingsModelTest, DiagnosticsTextGoesToTheClipboardAndTheFlagResetsTwoSecondsAfterTheFirstCopy) {
    // The first copy is at 0 s and the second at 1 s. At 1.999 s the flag still stands, and at 2 s
    // it is cleared, so the second copy doesn't lengthen the time. Both copies are announced.
    model().copyDiagnostics();
    ASSERT_EQ(clipboard_.size(), 1u);
    EXPECT_EQ(clipboard_[0], model().diagnosticsReport().text());
    EXPECT_THAT(announced_, ElementsAre("Diagnostics copied"));
    EXPECT_TRUE(model().diagnosticsCopied());
    executor_.advance(1s);
    model().copyDiagnostics();
    executor_.advance(999ms);
    EXPECT_TRUE(model().diagnosticsCopied());
    executor_.advance(1ms);
    EXPECT_FALSE(model().diagnosticsCopied());
    EXPECT_EQ(announced_.size(), 2u);
}

TEST_F(SettingsModelTest, TheResetTimerOutlivingTheModelDoesNothing) {
    // The copy leaves a reset waiting in the executor. The model is destroyed before it is due,
    // and advancing by 3 s passes the two-second mark, so the task must cope with a model that is
    // gone.
    model().copyDiagnostics();
    model_.reset();
    EXPECT_EQ(executor_.advance(3s), 1u);
}

TEST_F(SettingsModelTest, TheReportHoldsTheFactsAndAQuestionMarkForAMissingBuild) {
    // Cleared before model() is first called, so the model is built without a build number. The
    // question mark then appears in the report and in the version text alike.
    ports_.build.clear();
    model().isPaused = [] { return true; };
    const DiagnosticsReport report = model().diagnosticsReport();
    EXPECT_EQ(report.appVersion, "1.0");
    EXPECT_EQ(report.build, "?");
    EXPECT_EQ(model().versionText(), "Version 1.0 (?)");
    EXPECT_EQ(report.systemVersion, "Debian GNU/Linux 13 (trixie)");
    EXPECT_EQ(report.chip, "Example CPU 3000");
    EXPECT_EQ(report.accessibilityOn, true);
    EXPECT_TRUE(report.isPaused);
    EXPECT_TRUE(report.browsers.empty());
}

// Where the session keeps the desktop's accessibility from Vandrel, the watcher's "off" is only the
// session's block: neither the page nor the report says accessibility is off.
TEST_F(SettingsModelTest, ASessionThatHidesAccessibilityIsNotReportedAsItBeingOff) {
    // The port answers "off" in every case, so any difference in the results comes from the
    // session facts alone.
    ports_.accessibilityGranted = [] { return std::optional<bool>(false); };
    // Each row changes at most one fact from the defaults. A Wayland session or a missing X11
    // hides the state, and the report then holds no value instead of false. A missing
    // accessibility bus still counts as off.
    const struct {
        SessionFacts facts;
        bool shows;
    } cases[] = {
        {{}, true},
        {{.waylandSession = true}, false},
        {{.hasX11 = false}, false},
        {{.hasAccessibilityBus = false}, true},
    };
    for (const auto& c : cases) {
        DesktopSession session(c.facts);
        model().setSession(session);
        EXPECT_EQ(model().showsAccessibilityState(), c.shows);
        EXPECT_EQ(model().diagnosticsReport().accessibilityOn, c.shows ? std::optional(false) : std::nullopt);
        // The model was given this round's session, a local that ends with the loop body, so the
        // model goes first. The next round builds a new one.
        model_.reset();
    }
}

TEST_F(SettingsModelTest, TheExactReportWithThreeBrowsers) {
    // Gives each browser another status: Chrome is connected below, Chromium has a manifest with
    // stale content and needs repair, and Brave has neither. The report lists Chrome, Brave,
    // Chromium, which isn't the order they are written in here.
    for (const char* id : {"google-chrome.desktop", "chromium.desktop", "brave-browser.desktop"}) {
        writeFile(xdg_.dataDirs[0] / "applications" / id, "[Desktop Entry]\nType=Application\nName=B\nExec=sh\n");
    }
    fs::create_directories(connections_.configFolder / dataFolder(BrowserKind::chromium));
    writeFile(connections_.manifestPath(BrowserKind::chromium), "{\"stale\": true}");
    // Called for its effect: it creates browsers_, which the next line uses.
    model();
    browsers_->refresh();
    browsers_->setConnected({BrowserKind::chrome}, true);
    preferences_.setOtherAppsRouteOn(false);
    model().copyDiagnostics();
    ASSERT_EQ(clipboard_.size(), 1u);
    EXPECT_EQ(clipboard_[0],
              std::string("Vandrel 1.0 (42)\n") +
                  std::string(texts::platformText(texts::PlatformText::systemVersionLabel)) +
                  "Debian GNU/Linux 13 (trixie)\nChip: Example CPU 3000\nAccessibility: On\n" +
                  std::string(texts::platformText(texts::PlatformText::appRouteName)) +
                  ": Off\nPaused: No\nBrowsers:\n  Google Chrome: Connected\n  Brave: Extension not connected\n"
                  "  Chromium: Needs repair");
}

TEST(SupportLinks, OnlyAPlainHostNameMakesAddresses) {
    // The host must be a bare name with at least one dot inside. Schemes, ports, paths, spaces,
    // line breaks, a leading dot and an empty part between dots each give no address.
    EXPECT_EQ(supportPageURL("vandrel.example.com", "changelog"), "https://vandrel.example.com/changelog");
    for (const char* bad : {"", "example", "example.com/x", "a b", "https://example.com", "example.com:8080",
                            ".example.com", "example..com", "exam\nple.com"}) {
        EXPECT_EQ(supportPageURL(bad, "support"), std::nullopt) << bad;
    }
}

TEST(DiagnosticsStatus, ConnectedThenNeedsRepairThenNotConnected) {
    using Link = BrowserConnections::Link;
    using Status = DiagnosticsReport::BrowserStatus;
    // Only the link and the connection vary between rows; the browser and its name play no part in
    // the result.
    const auto row = [](Link link, bool connected) {
        return BrowserStatus::Row{BrowserKind::chrome, "Chrome", {}, link, connected};
    };
    // A live connection wins even over a link that needs repair. Without one, needsRepair shows as
    // such, while a current link and a browser that wasn't found both read as not connected.
    EXPECT_EQ(diagnosticsStatus(row(Link::needsRepair, true)), Status::connected);
    EXPECT_EQ(diagnosticsStatus(row(Link::needsRepair, false)), Status::needsRepair);
    EXPECT_EQ(diagnosticsStatus(row(Link::current, false)), Status::notConnected);
    EXPECT_EQ(diagnosticsStatus(row(Link::browserNotFound, false)), Status::notConnected);
}

// ---- Notices

TEST_F(SettingsModelTest, NoticesAreReadOnceAndBadBytesGiveTheSentence) {
    // The bytes C3 A9 are one accented letter in UTF-8, so this text is valid and has to come
    // through unchanged.
    notices_ = std::string("caf\xC3\xA9 licence");
    model().loadAcknowledgements();
    model().loadAcknowledgements();
    EXPECT_EQ(model().acknowledgements(), "caf\xC3\xA9 licence");
    EXPECT_EQ(noticeReads_, 1);
}

TEST_F(SettingsModelTest, MissingOrNonUtf8NoticesAreNotRetried) {
    // The second value is invalid UTF-8: C3 opens a two-byte character, and the bracket after it
    // can't be its second byte.
    for (std::optional<std::string> bytes : {std::optional<std::string>(), std::optional<std::string>("bad \xC3(")}) {
        // A model remembers its first attempt, so each value needs a new model and a counter back
        // at zero.
        model_.reset();
        noticeReads_ = 0;
        notices_ = bytes;
        model().loadAcknowledgements();
        model().loadAcknowledgements();
        EXPECT_EQ(model().acknowledgements(), "The open-source notices couldn't be loaded.");
        EXPECT_EQ(noticeReads_, 1);
    }
}

// ---- Autostart entry

TEST_F(SettingsModelTest, TheAutostartEntryShowsWhatTheAutostartFolderHolds) {
    // Nothing has been written yet, so the entry reads as off. After setLaunchAtLogin the new
    // state shows without another refresh.
    model().refreshAutostartEntry();
    EXPECT_FALSE(model().launchesAtLogin());
    EXPECT_FALSE(model().loginNeedsApproval());
    model().setLaunchAtLogin(true);
    EXPECT_TRUE(model().launchesAtLogin());
    EXPECT_FALSE(model().loginNeedsApproval());
}

TEST_F(SettingsModelTest, AnAutostartEntryWaitingForApprovalShowsAsOn) {
    // Replaces the real entry's status, as the fixture's folder alone doesn't lead to an approval
    // state in these tests.
    ports_.loginStatus = [] { return AutostartEntry::Status::requiresApproval; };
    model().refreshAutostartEntry();
    EXPECT_TRUE(model().launchesAtLogin());
    EXPECT_TRUE(model().loginNeedsApproval());
}

TEST_F(SettingsModelTest, ARefusedAutostartEntryIsLoggedAndShowsOff) {
    // A file where the autostart folder belongs refuses the entry, also for root.
    writeFile(folder_ / "config" / "autostart", "not a folder");
    model().setLaunchAtLogin(true);
    EXPECT_FALSE(model().launchesAtLogin());
    bool logged = false;
    // Only the start of the message is compared, and other records may stand beside it.
    for (const auto& record : sink_->records()) logged |= record.message.starts_with("autostart entry change failed: ");
    EXPECT_TRUE(logged);
}

// ---- Removal

TEST_F(SettingsModelTest, RemovalDeletesOnlyOurFilesAndNeverFollowsALink) {
    // Two browsers' manifests, the second a link to a file of the user's.
    const fs::path chromeManifest = connections_.manifestPath(BrowserKind::chrome);
    const fs::path braveManifest = connections_.manifestPath(BrowserKind::brave);
    writeFile(chromeManifest, "{}");
    const fs::path usersFile = folder_ / "home" / "Documents" / "report.pdf";
    writeFile(usersFile, "%PDF-1.7 the user's own");
    fs::create_directories(braveManifest.parent_path());
    // Made after the target was written. Removal has to delete this link itself and leave the file
    // it points to.
    fs::create_symlink(usersFile, braveManifest);
    // Another program's manifest in the same folder, which shows that the folder isn't emptied as
    // a whole.
    const fs::path neighbour = chromeManifest.parent_path() / "com.other.host.json";
    writeFile(neighbour, "{\"other\":1}");
    // A false result means success here. The entry is set directly and not through the port, so no
    // "register" appears in calls_.
    ASSERT_FALSE(autostartEntry_.setLaunchAtLogin(true));

    // Settings, presets, practice files, cached results and exports all have to survive the
    // removal. Each holds its own file name as text, so a swapped or emptied file is noticed too.
    const std::vector<fs::path> kept = {folder_ / "config" / "vandrel" / "settings.json",
                                        folder_ / "data" / "vandrel" / "presets.json",
                                        folder_ / "data" / "vandrel" / "Practice" / "sample.heic",
                                        folder_ / "cache" / "vandrel" / "Ready" / "a.jpg",
                                        folder_ / "home" / "Exports" / "photo 2.jpg"};
    for (const auto& path : kept) writeFile(path, "keep " + path.filename().string());
    // The manifests go first, while the autostart entry still stands.
    ports_.setLaunchAtLogin = [this, chromeManifest, braveManifest, unregister = ports_.setLaunchAtLogin](bool on) {
        // symlink_status looks at the link itself, so the second manifest counts as present for as
        // long as the link is there, whatever it points to.
        const bool manifestsLeft = fs::exists(fs::symlink_status(chromeManifest)) ||
                                   fs::exists(fs::symlink_status(braveManifest));
        calls_.push_back(manifestsLeft ? "manifests left" : "manifests removed");
        return unregister(on);
    };

    EXPECT_EQ(model().removalMessage(), texts::platformText(texts::PlatformText::removalMessageOwnFolder));
    model().removeApp();

    EXPECT_FALSE(fs::exists(chromeManifest));
    EXPECT_FALSE(fs::exists(fs::symlink_status(braveManifest)));
    EXPECT_EQ(readFile(usersFile), "%PDF-1.7 the user's own");
    EXPECT_EQ(readFile(neighbour), "{\"other\":1}");
    EXPECT_FALSE(fs::exists(autostartEntry_.entryPath()));
    // The entry is deleted but its folder stays, since other programs may keep entries there.
    EXPECT_TRUE(fs::is_directory(autostartEntry_.entryPath().parent_path()));
    for (const auto& path : kept) EXPECT_EQ(readFile(path), "keep " + path.filename().string()) << path;
    // The order is part of the check: manifests, then the autostart entry, then the program's
    // folder is opened, and quitting comes last.
    EXPECT_THAT(calls_, ElementsAre("manifests removed", "unregister", "open " + (folder_ / "bin").string(), "quit"));
}

TEST_F(SettingsModelTest, APackageInstallOpensNoFolder) {
    // With a program folder that can't be written, the message is the one for packages and the
    // "open" call is left out. The autostart entry is still unregistered, though this test never
    // set one.
    ports_.programFolderWritable = false;
    EXPECT_EQ(model().removalMessage(), texts::platformText(texts::PlatformText::removalMessagePackage));
    model().removeApp();
    EXPECT_THAT(calls_, ElementsAre("unregister", "quit"));
}

}  // namespace
}  // namespace vandrel
