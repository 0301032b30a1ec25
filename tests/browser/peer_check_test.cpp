/*
 * Checks, from the accepting side, how the program at the other end of a socket is recognised.
 * Simple cases use descriptors made in this process; the rest start real helper processes that
 * connect to the fixture's listener. There connectAndCheck accepts the connection, judges it while
 * the helper waits for its answer byte, then answers and gathers the lines the helper printed.
 * Verdicts turn on the full path of the peer's executable, so thisExecutable() and testHelper()
 * serve as the expected paths throughout.
 */
#include "browser/peer_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <string>

#include "platform/async/manual_executor.h"
#include "tests/browser/bridge_test_support.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::TempFolder;
using testing::testHelper;
using testing::TestListener;

// Follows the kernel's link instead of argv, so the path is absolute and can be compared with what
// ProcessFacts::executable reports.
std::filesystem::path thisExecutable() { return std::filesystem::read_symlink("/proc/self/exe"); }

// One descriptor is judged against four paths, so only the expected path can change the verdict. A
// relative or empty path is refused rather than resolved.
TEST(PeerCheck, SocketPairPeerIsThisProcess) {
    testing::SocketPair pair;
    EXPECT_TRUE(PeerCheck::verify(pair.fds[0], thisExecutable()));
    EXPECT_FALSE(PeerCheck::verify(pair.fds[0], testHelper()));
    EXPECT_FALSE(PeerCheck::verify(pair.fds[0], "relative/path"));
    EXPECT_FALSE(PeerCheck::verify(pair.fds[0], ""));
}

// The expected path is the one that passes on a socket pair above, so these refusals can only come
// from the descriptor: a pipe end has no socket peer, and -1 is not open at all.
TEST(PeerCheck, DescriptorsThatAreNoConnectedSocketAreRefused) {
    testing::Pipe pipe;
    EXPECT_FALSE(PeerCheck::verify(pipe.fds[0], thisExecutable()));
    EXPECT_FALSE(PeerCheck::verify(-1, thisExecutable()));
    EXPECT_EQ(PeerCheck::browser(pipe.fds[0]), std::nullopt);
}

// A helper refused retries every tenth of a second while its pick waits: its refusal is said once,
// another reason or another peer (a new process in the old one's pid too) is said at once, and
// after a quiet spell (a later pick) it is said again.
TEST(RefusalLog, EachPeersReasonIsSaidOnceWhileItsRefusalsGoOn) {
    FakeClock clock;
    RefusalLog refusals(clock);
    const std::string otherSession = "bridge peer refused: it belongs to another desktop session (display :1)";
    struct Step {
        // Time since the previous step, not since the start: the first three steps fall at 0, 100
        // and 2500 ms.
        std::chrono::milliseconds after;
        pid_t pid;
        std::uint64_t started;
        std::string reason;
        bool said;
    };
    // The seventh step, at 2700 ms, repeats the first peer's first reason after another reason and
    // two other peers came between. It is still not news, so remembering just the latest refusal
    // would fail here. The eighth comes quietSpell + 1 ms later and is news again, which starts a
    // new silence for the ninth.
    const Step steps[] = {
        {0ms, 40, 7, otherSession, true},
        {100ms, 40, 7, otherSession, false},
        {2400ms, 40, 7, otherSession, false},  // a slow retry of the same pick
        {100ms, 40, 7, "another reason", true},
        {0ms, 41, 7, otherSession, true},
        {0ms, 40, 8, otherSession, true},
        {100ms, 40, 7, otherSession, false},
        {RefusalLog::quietSpell + 1ms, 40, 7, otherSession, true},
        {100ms, 40, 7, otherSession, false},
    };
    int number = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(++number));
        clock.advance(step.after);
        EXPECT_EQ(refusals.isNews(step.pid, step.started, step.reason), step.said);
    }
}

TEST(ProcessFacts, DescribeThisProcess) {
    EXPECT_EQ(ProcessFacts::parent(::getpid()), ::getppid());
    EXPECT_EQ(ProcessFacts::executable(::getpid()), thisExecutable().string());
    std::optional<std::uint64_t> started = ProcessFacts::startTime(::getpid());
    // Without this stop, two failed reads would compare equal as empty values and the next check
    // would pass.
    ASSERT_TRUE(started);
    EXPECT_EQ(ProcessFacts::startTime(::getpid()), started);
    EXPECT_EQ(ProcessFacts::startTime(0), std::nullopt);
}

// Only the folder is taken from the running program; the file names are fixed. A test binary at
// /build/tests/x would expect /build/tests/vandrel.
TEST(SigningIdentity, ExpectsBothProgramsInTheFolderOfThisOne) {
    EXPECT_EQ(SigningIdentity::app(), thisExecutable().parent_path() / "vandrel");
    EXPECT_EQ(SigningIdentity::helper(), thisExecutable().parent_path() / "vandrel-browser-helper");
}

TEST(PeerCheck, BrowserForPathMatchesEachBrowsersExecutable) {
    struct Case {
        const char* path;
        std::optional<BrowserKind> browser;
    };
    // A channel suffix on the folder, as in chrome-beta, is accepted. An extra folder level, a
    // different letter case or a prefix such as /home/me is not, so a path that merely ends like a
    // known one does not match.
    const Case cases[] = {
        {"/opt/google/chrome/chrome", BrowserKind::chrome},
        {"/opt/google/chrome-beta/chrome", BrowserKind::chrome},
        {"/opt/microsoft/msedge/msedge", BrowserKind::edge},
        {"/opt/microsoft/msedge-dev/msedge", BrowserKind::edge},
        {"/opt/brave.com/brave/brave", BrowserKind::brave},
        {"/opt/vivaldi/vivaldi-bin", BrowserKind::vivaldi},
        {"/usr/lib/chromium/chromium", BrowserKind::chromium},
        {"/usr/lib/chromium-browser/chromium-browser", BrowserKind::chromium},
        {"/opt/google/chrome/nested/chrome", std::nullopt},
        {"/opt/google/chrome/Chrome", std::nullopt},
        {"/usr/bin/dash", std::nullopt},
        {"/home/me/opt/google/chrome/chrome", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PeerCheck::browserForPath(c.path), c.browser) << c.path;
}

// Real helper processes connecting to a plain listener, checked from this side.
class PeerProcesses : public ::testing::Test {
protected:
    // The child that switches user does so before it connects, so other users must be able to pass
    // through this folder to reach the socket.
    void SetUp() override { ::chmod(folder_.path().c_str(), 0755); }

    // Starts `argv`, accepts its connection and runs `check` on it, then answers 'A'.
    template <class Check>
    std::vector<std::string> connectAndCheck(std::vector<std::string> argv, Check check) {
        ChildProcess child(argv);
        EXPECT_TRUE(child.started());
        int fd = listener_.accept();
        // An ASSERT cannot be used in a function that returns a value, so a failed accept is
        // recorded here and the block below is skipped by hand.
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            // The helper is still blocked reading its byte, so the peer process is alive while its
            // facts are looked up.
            check(fd);
            ::write(fd, "A", 1);
            ::close(fd);
        }
        // Relies on the close above: without --wait-frames the helper reads frames until the
        // connection ends, and only then prints "end" and exits.
        std::vector<std::string> lines = child.readLines();
        child.wait();
        return lines;
    }

    std::vector<std::string> helperArgs(const std::filesystem::path& program) const {
        return {program.string(), "--socket", listener_.path().string()};
    }

    // Must stay before listener_, whose initialiser uses its path; destruction runs the other way,
    // so the listener goes first.
    TempFolder folder_;
    TestListener listener_{folder_.path() / "s.sock"};
};

TEST_F(PeerProcesses, HelperBuiltBesideTheServerPasses) {
    // Starts at the value that fails, so a check that never ran cannot pass. The refusal tests
    // start at true for the same reason.
    bool passed = false;
    auto lines = connectAndCheck(helperArgs(testHelper()),
                                 [&](int fd) { passed = PeerCheck::verify(fd, testHelper()); });
    EXPECT_TRUE(passed);
    EXPECT_EQ(lines.front(), "byte:A");
}

TEST_F(PeerProcesses, CopiesOfTheHelperElsewhereOrRenamedAreRefused) {
    // The second name is the expected one, so that copy can only be refused for its folder.
    for (const char* name : {"renamed-helper", "vandrel-browser-helper"}) {
        std::filesystem::path copy = folder_.path() / name;
        std::filesystem::copy_file(testHelper(), copy, std::filesystem::copy_options::overwrite_existing);
        bool passed = true;
        connectAndCheck(helperArgs(copy), [&](int fd) { passed = PeerCheck::verify(fd, testHelper()); });
        EXPECT_FALSE(passed) << name;
        std::filesystem::remove(copy);
    }
}

TEST_F(PeerProcesses, HelperReplacedOnDiskWhileRunningStillPassesForItsOwnPath) {
    std::filesystem::create_directories(folder_.path() / "install");
    std::filesystem::path installed = folder_.path() / "install" / "vandrel-browser-helper";
    std::filesystem::copy_file(testHelper(), installed);
    bool passed = false;
    bool passedForOther = true;
    connectAndCheck(helperArgs(installed), [&](int fd) {
        // The child keeps running after its file is unlinked, but Linux then shows its executable
        // link with " (deleted)" appended. A plain comparison of that text with the installed path
        // would fail.
        std::filesystem::remove(installed);
        passed = PeerCheck::verify(fd, installed);
        // The allowance for a removed file must not stretch to a different path, even one with the
        // same file name.
        passedForOther = PeerCheck::verify(fd, testHelper());
    });
    EXPECT_TRUE(passed);
    EXPECT_FALSE(passedForOther);
}

TEST_F(PeerProcesses, SocketLeftToAChildBeforeBecomingTheHelperIsRefused) {
    // argv[0] is the helper's path so that after its exec the peer is exactly
    // the expected program, with the start time it had when it connected.
    auto args = helperArgs(testHelper());
    args.push_back("--fork-then-exec");
    ChildProcess impostor(args);
    ASSERT_TRUE(impostor.started());
    const int fd = listener_.accept();
    ASSERT_GE(fd, 0);
    // Both lines are needed before judging: one shows that the forked child holds the socket, the
    // other that the exec has happened. They come from two processes in either order, hence the
    // set.
    std::set<std::string> lines = {impostor.readLine(), impostor.readLine()};
    EXPECT_EQ(lines, (std::set<std::string>{"holder:ready", "exec:done"}));
    // Shows that a check of the path alone would accept this peer.
    EXPECT_EQ(ProcessFacts::executable(impostor.pid()), std::filesystem::canonical(testHelper()).string());
    EXPECT_FALSE(PeerCheck::verify(fd, testHelper()));
    ::close(fd);
    // Both processes read standard input until it ends, so this must come before the wait.
    impostor.closeInput();
    impostor.wait();
}

TEST_F(PeerProcesses, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
    bool passed = true;
    auto args = helperArgs(testHelper());
    args.insert(args.end(), {"--drop-uid", "65534"});
    // The program is the one that passes under the test's own user, so only the user differs. Had
    // the switch failed, the first line would be "drop:failed".
    auto lines = connectAndCheck(args, [&](int fd) { passed = PeerCheck::verify(fd, testHelper()); });
    EXPECT_FALSE(passed);
    EXPECT_EQ(lines.front(), "byte:A") << "the child really connected as the other user";
}

TEST_F(PeerProcesses, BrowserIsThePeersParent) {
    // The test binary starts the helper and is therefore its parent, so listing it as a browser
    // makes the lookup succeed.
    std::vector<BrowserExecutable> thisIsABrowser = {{BrowserKind::vivaldi, thisExecutable().string()}};
    // Each result starts at the opposite of what is expected, so both lookups must really run.
    std::optional<BrowserKind> known = BrowserKind::chrome;
    std::optional<BrowserKind> injected;
    connectAndCheck(helperArgs(testHelper()), [&](int fd) {
        known = PeerCheck::browser(fd);
        injected = PeerCheck::browser(fd, thisIsABrowser);
    });
    EXPECT_EQ(known, std::nullopt);
    EXPECT_EQ(injected, BrowserKind::vivaldi);
}

TEST_F(PeerProcesses, HelperStartedByAShellHasNoBrowser) {
    // The parent is reported by its resolved executable, while /bin/sh is often a link to another
    // shell.
    std::filesystem::path shell = std::filesystem::canonical("/bin/sh");
    std::vector<BrowserExecutable> shellIsABrowser = {{BrowserKind::brave, shell.string()}};
    std::optional<BrowserKind> known = BrowserKind::chrome;
    std::optional<BrowserKind> injected;
    // "; exit" keeps the shell alive as the helper's parent instead of exec'ing it.
    std::string command = "\"$0\" --socket \"$1\"; exit $?";
    // With -c, the arguments after the command become $0 and $1, here the helper and the socket
    // path, so neither has to be quoted into the command text.
    connectAndCheck({"/bin/sh", "-c", command, testHelper().string(), listener_.path().string()}, [&](int fd) {
        known = PeerCheck::browser(fd);
        injected = PeerCheck::browser(fd, shellIsABrowser);
    });
    EXPECT_EQ(known, std::nullopt);
    EXPECT_EQ(injected, BrowserKind::brave) << "the parent really was the shell";
}

}  // namespace
}  // namespace vandrel
