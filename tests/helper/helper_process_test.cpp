// The real helper program, started as a browser starts it: frames on its standard
// input and output, a private home, and the stand-in application beside it.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "browser/messages.h"
#include "tests/helper/helper_test_support.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Process;
using testing::StubLog;
using testing::TempFolder;

// dump() writes an object's keys in alphabetical order, so the id comes first in the frame,
// whatever the order here.
std::string pick(const std::string& id) { return json{{"type", "pick"}, {"id", id}, {"v", 1}}.dump(); }
std::string abortOf(const std::string& id) { return json{{"type", "abort"}, {"id", id}, {"v", 1}}.dump(); }
const std::string hello = R"({"type":"hello","v":1})";
// The helper's own answer when no application is connected. Tests compare it as text, so key order
// and spacing count.
const std::string localStatus = R"({"app":null,"paused":false,"ready":false,"type":"status","v":1})";
const std::string stubStatus = statusFrame("stub", true, false);

// Builds a valid pick of exactly `size` bytes. The size must be at least that of the unpadded
// frame, or the unsigned subtraction wraps.
std::string pickOfSize(const std::string& id, std::size_t size) {
    std::string frame = json{{"id", id}, {"pad", ""}, {"type", "pick"}}.dump();
    // 7 is the length of "pad":" with its quotes, so the filler lands inside the empty string. For
    // the id "largest" the bare frame has 39 bytes, and 1,048,576 needs 1,048,537 more.
    frame.insert(frame.find(R"("pad":")") + 7, size - frame.size(), 'x');
    return frame;
}

// A process that has exited but has not been reaped still has a /proc entry, in state Z; it counts
// as not running.
bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The program name stands in parentheses and may itself contain spaces or a ')', so the search
    // is for the last one. The state letter follows after one space, hence the + 2.
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Connecting tells a live listener from a socket file left behind, which refuses the connection.
bool someoneListensAt(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the field is copied, so the zeroed address keeps its final
    // terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Each test gets its own home and log. The environment is put together when a program starts, so
// stubSettings must be called before startHelper or startApplication to have an effect.
class HelperProcess : public ::testing::Test {
protected:
    // An application launched by a helper has a session of its own and survives the killing of the
    // helper's group, so it is ended through the pids in the log. The members still exist while
    // this body runs, so the log can be read.
    ~HelperProcess() override { log_.killAll(); }

    // The stand-in's settings for this test, applied to every program started.
    void stubSettings(std::vector<std::string> settings) { settings_ = std::move(settings); }

    std::vector<std::string> environment() const {
        std::vector<std::string> extra = {"VANDREL_STUB_LOG=" + log_.path().string(), "VANDREL_STUB_LIFETIME=20000"};
        // The test's settings go last, so they override the defaults above when the names are
        // equal.
        extra.insert(extra.end(), settings_.begin(), settings_.end());
        return testing::environmentFor(home_.path(), extra);
    }

    std::unique_ptr<Process> startHelper(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv = {testing::helperCopy().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // Process can be neither copied nor moved, so it is handed out by pointer; destroying it
        // kills the helper's group.
        return std::make_unique<Process>(argv, Process::Options{environment(), true, {}});
    }

    // The stand-in started by the test rather than by the helper, already listening.
    void startApplication() {
        app_ = std::make_unique<Process>(std::vector<std::string>{testing::stubApp().string()},
                                         Process::Options{environment(), false, {}});
        ASSERT_TRUE(log_.waitFor("listening"));
    }

    // Must agree with the XDG_DATA_HOME that environmentFor sets, which is the "data" folder of
    // this home.
    std::filesystem::path socketPath() const { return home_.path() / "data" / "Vandrel" / "bridge.sock"; }

    TempFolder home_;
    // Built from home_, which must therefore be declared first. Destruction runs backwards, so
    // app_ is killed before the folder object goes.
    StubLog log_{home_.path() / "stub.log"};
    std::vector<std::string> settings_;
    std::unique_ptr<Process> app_;
};

TEST_F(HelperProcess, HelloWithoutTheApplicationGetsTheLocalStatusAndLaunchesNothing) {
    auto helper = startHelper();
    helper->send(hello);
    EXPECT_EQ(helper->next(), localStatus);
    // Gives a wrongly started application time to write its start line; a log that was never
    // created reads as having no lines.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(log_.lines().empty()) << "the application was started";
}

TEST_F(HelperProcess, PicksLaunchTheApplicationOnceAndReachItInOrder) {
    // The application starts listening late, so the picks have to wait in the helper and their
    // order there is put to the test.
    stubSettings({"VANDREL_STUB_LISTEN_AFTER=500"});
    auto helper = startHelper();
    for (const char* id : {"p1", "p2", "p3"}) helper->send(pick(id));
    for (const char* id : {"p1", "p2", "p3"}) EXPECT_EQ(helper->next(), openedFrame(id));

    EXPECT_EQ(log_.linesStartingWith("pick:"), (std::vector<std::string>{"pick:p1", "pick:p2", "pick:p3"}));
    std::vector<std::string> starts = log_.linesStartingWith("start ");
    // Fatal, because the checks below index the first entry.
    ASSERT_EQ(starts.size(), 1u);
    std::vector<pid_t> pids = log_.pids();
    // Its own session, nothing of the helper's descriptors, and only "--background".
    EXPECT_EQ(starts[0], "start pid=" + std::to_string(pids[0]) + " sid=" + std::to_string(pids[0]) +
                             " stdio=null fds=0 args=--background");
}

TEST_F(HelperProcess, PicksAreAnsweredUnavailableWhenTheApplicationNeverListens) {
    stubSettings({"VANDREL_STUB_LISTEN_AFTER=never"});
    auto helper = startHelper();
    // Once it answers, the helper is up: the time that follows is its own.
    helper->send(hello);
    ASSERT_EQ(helper->next(), localStatus);
    // Taken before the first pick is sent, so the measured time cannot come out shorter than the
    // helper's own wait.
    auto first = std::chrono::steady_clock::now();
    helper->send(pick("p1"));
    std::this_thread::sleep_for(200ms);
    // The second pick arrives 200 ms into the wait begun by the first, yet both answers are timed
    // from the first pick.
    helper->send(pick("p2"));
    for (const char* id : {"p1", "p2"}) {
        EXPECT_EQ(helper->next(), errorFrame(id, BridgeError::unavailable));
        auto after = std::chrono::steady_clock::now() - first;
        EXPECT_GE(after, 2500ms);
        // The give-up comes at 2.5 s; the slack only absorbs a loaded machine's scheduling.
        EXPECT_LE(after, 4000ms);
    }
    // Two picks and a full wait of retries must still amount to a single launch.
    EXPECT_EQ(log_.linesStartingWith("start ").size(), 1u);
}

TEST_F(HelperProcess, AnAbortedWaitingPickIsNeitherDeliveredNorAnswered) {
    stubSettings({"VANDREL_STUB_LISTEN_AFTER=500"});
    auto helper = startHelper();
    helper->send(pick("x"));
    helper->send(pick("y"));
    helper->send(abortOf("x"));
    // Frames come in order, so finding y's first shows that x got no answer before it.
    EXPECT_EQ(helper->next(), openedFrame("y"));
    // The hello serves as a marker: a late frame about x would be read in place of the status
    // expected next.
    helper->send(hello);
    EXPECT_EQ(helper->next(), stubStatus);
    EXPECT_EQ(log_.linesStartingWith("pick:"), std::vector<std::string>{"pick:y"});
    // The application never saw x, so it must not hear of its abort either.
    EXPECT_TRUE(log_.linesStartingWith("abort:").empty());
}

TEST_F(HelperProcess, ALinkClosingWithRequestsInFlightAnswersThemInIdOrder) {
    stubSettings({"VANDREL_STUB_ANSWER=none", "VANDREL_STUB_CUT_AFTER=2"});
    startApplication();
    auto helper = startHelper();
    helper->send(pick("b"));
    helper->send(pick("a"));
    // b was sent first but a is answered first, so the order comes from the ids and not from
    // arrival.
    EXPECT_EQ(helper->next(), errorFrame("a", BridgeError::unavailable));
    EXPECT_EQ(helper->next(), errorFrame("b", BridgeError::unavailable));
}

TEST_F(HelperProcess, CommandLineArgumentsChangeNothing) {
    const std::vector<std::string> argumentLists[] = {{},
                                                      {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"},
                                                      {"chrome-extension://x/", "--parent-window=0"}};
    // This round needs nothing listening. A hello launches nothing, so that still holds for the
    // second and third lists.
    for (const auto& arguments : argumentLists) {
        auto alone = startHelper(arguments);
        alone->send(hello);
        EXPECT_EQ(alone->next(), localStatus) << arguments.size();
    }
    startApplication();
    for (const auto& arguments : argumentLists) {
        auto helper = startHelper(arguments);
        helper->send(hello);
        EXPECT_EQ(helper->next(), stubStatus) << arguments.size();
        // The lists have 0, 1 and 2 arguments, which gives the distinct ids r0, r1 and r2.
        helper->send(pick("r" + std::to_string(arguments.size())));
        EXPECT_EQ(helper->next(), openedFrame("r" + std::to_string(arguments.size())));
    }
}

TEST_F(HelperProcess, FramesOfARequestAfterItsEndAreDropped) {
    std::filesystem::path fixture = home_.path() / "small.bin";
    { std::ofstream(fixture) << std::string(1000, 'v'); }
    stubSettings({"VANDREL_STUB_FIXTURE=" + fixture.string()});
    startApplication();
    auto helper = startHelper();
    helper->send(pick("deliver-1"));
    std::vector<std::string> types;
    // Reads up to the status frame marked "after-end", so a frame wrongly let through after "end"
    // would be in the list. The loop also stops when no frame comes in time or the output closes.
    for (auto frame = helper->next(); frame; frame = helper->next()) {
        json message = json::parse(*frame);
        types.push_back(message["type"]);
        if (message.value("app", "") == "after-end") break;
    }
    // The stand-in's "cancel" after "end" never reaches the page.
    EXPECT_EQ(types, (std::vector<std::string>{"opened", "result", "chunk", "end", "status"}));
}

TEST_F(HelperProcess, APickIsForwardedUpToTheApplicationsLimitAndRefusedAboveIt) {
    startApplication();
    auto helper = startHelper();
    // One byte over 1024 * 1024. It is sent first so that the next pick, through the same helper,
    // shows that a refusal does not end the connection.
    helper->send(pickOfSize("too-large", 1'048'577));
    EXPECT_EQ(helper->next(), errorFrame("too-large", BridgeError::failed));
    helper->send(pickOfSize("largest", 1'048'576));
    EXPECT_EQ(helper->next(), openedFrame("largest"));
    // Only the pick at the limit is logged: the larger one was refused before it reached the
    // application.
    EXPECT_EQ(log_.linesStartingWith("pick:"), std::vector<std::string>{"pick:largest"});
}

TEST_F(HelperProcess, EndOfInputEndsTheHelperAtOnceEvenWhileARetryIsPending) {
    stubSettings({"VANDREL_STUB_LISTEN_AFTER=never"});
    auto helper = startHelper();
    helper->send(pick("p1"));
    std::this_thread::sleep_for(300ms);  // well inside the waiting period
    auto closed = std::chrono::steady_clock::now();
    helper->closeInput();
    // waitExit allows ten seconds by default, so promptness needs the separate check that follows.
    EXPECT_EQ(helper->waitExit(), 0);
    EXPECT_LE(std::chrono::steady_clock::now() - closed, 1s);  // the launch window has over 2 s left
}

TEST_F(HelperProcess, InputAlreadyAtItsEndEndsTheHelperWithoutOutput) {
    auto helper = startHelper();
    helper->closeInput();
    // True only if the output closes without a single byte before it, which a plain wait for the
    // exit would not show.
    EXPECT_TRUE(helper->outputEnds());
    EXPECT_EQ(helper->waitExit(), 0);
}

TEST_F(HelperProcess, AClosedOutputEndsTheHelperWithStatusZero) {
    auto helper = startHelper();
    helper->closeOutput();
    helper->send(hello);  // its local answer cannot be written
    // waitExit reports -1 for a death by signal, so 0 also rules out that SIGPIPE from the failed
    // write killed the helper.
    EXPECT_EQ(helper->waitExit(), 0);
}

TEST_F(HelperProcess, AnOversizedOrTruncatedInputFrameEndsTheHelper) {
    // The first input is half of a four-byte length. The second, on a little-endian machine,
    // announces 0x04000001 bytes, which is 67,108,865; its explicit size of 4 keeps the zero bytes
    // from ending the string early.
    const std::string inputs[] = {testing::framed("").substr(0, 2), std::string("\x01\x00\x00\x04", 4)};
    for (const std::string& input : inputs) {
        auto helper = startHelper();
        helper->sendRaw(input);
        // Only the cut-off length needs the end of input to be recognised; the oversized one must
        // end the helper while its input is still open.
        if (input.size() < 4) helper->closeInput();
        EXPECT_EQ(helper->waitExit(), 0);
    }
}

TEST_F(HelperProcess, TheLaunchedApplicationOutlivesTheHelpersProcessGroup) {
    auto helper = startHelper();
    helper->send(pick("p1"));
    ASSERT_EQ(helper->next(), openedFrame("p1"));
    ::kill(-helper->pid(), SIGTERM);
    // -1 confirms that the signal ended the helper, rather than an exit of its own.
    EXPECT_EQ(helper->waitExit(), -1);
    // A short pause, so that an application hit by the same signal would be gone before it is
    // looked for.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(log_.pids().size(), 1u);
    EXPECT_TRUE(isRunning(log_.pids()[0]));
    // Being alive is not enough: the application must also still accept connections.
    EXPECT_TRUE(someoneListensAt(socketPath()));
}

// Pages picking at once while nothing runs: one helper starts the application and
// the others wait for its socket, so every pick reaches the one copy. Every helper
// and the application's checks of each must fit the launch window: six sanitized
// helpers do on two busy cores, twenty did not.
TEST_F(HelperProcess, PicksOfManyHelpersAtOnceStartOneCopy) {
    constexpr int helpers = 6;
    std::vector<std::unique_ptr<Process>> started;
    // All helpers are started before the first pick is sent, so that the picks fall close together
    // and compete for the launch.
    for (int i = 0; i < helpers; ++i) started.push_back(startHelper());
    for (int i = 0; i < helpers; ++i) started[i]->send(pick("p" + std::to_string(i)));
    // Each helper has its own output pipe, so reading them one after another loses nothing from
    // those that answer sooner.
    for (int i = 0; i < helpers; ++i) EXPECT_EQ(started[i]->next(), openedFrame("p" + std::to_string(i)));
    EXPECT_EQ(log_.linesStartingWith("start ").size(), 1u);
    EXPECT_EQ(log_.linesStartingWith("pick:").size(), static_cast<std::size_t>(helpers));
}

}  // namespace
}  // namespace vandrel
