#include "browser/helper_relay.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <nlohmann/json.hpp>

#include "browser/bridge_server.h"
#include "browser/messages.h"
#include "tests/browser/bridge_test_support.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::framed;
using testing::SocketPair;
using testing::TempFolder;
using testing::writeRaw;

// Short enough that waiting periods run out quickly, long enough for a loaded machine.
const HelperRelay::Timing quickTiming{20ms, 400ms};

// The payload of the next frame on the descriptor, or nothing when none comes in time.
std::optional<std::string> nextFrame(int fd, std::chrono::milliseconds within = 5s) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(within.count())) <= 0) return std::nullopt;
    FrameRead read = readFrame(fd, FrameCaps::fromBrowser);
    return read.payload;
}

std::string pick(const std::string& id) { return json{{"type", "pick"}, {"id", id}, {"v", 1}}.dump(); }
std::string abortOf(const std::string& id) { return json{{"type", "abort"}, {"id", id}, {"v", 1}}.dump(); }
const std::string hello = R"({"type":"hello","v":1})";
const std::string localStatus = statusFrame(std::nullopt, false, false);
const std::string appStatus = statusFrame("9.9", true, false);

// A pick of exactly `size` bytes, padded inside a member the relay does not read.
std::string pickOfSize(const std::string& id, std::size_t size) {
    std::string frame = json{{"id", id}, {"pad", ""}, {"type", "pick"}}.dump();
    frame.insert(frame.find(R"("pad":")") + 7, size - frame.size(), 'x');
    return frame;
}

// The application's end of one link.
class AppEnd {
public:
    explicit AppEnd(int fd) : fd_(fd), writer_(fd) {}
    ~AppEnd() { ::close(fd_); }

    std::optional<std::string> next(std::chrono::milliseconds within = 5s) { return nextFrame(fd_, within); }
    bool send(std::string_view payload) { return writer_.writeFrame(payload); }
    void close() { ::shutdown(fd_, SHUT_RDWR); }

private:
    int fd_;
    FrameWriter writer_;
};

// A relay wired to a recorder for its output and an application that listens only
// when told to. The page's frames are handed over directly, so drain() covers them.
class RelayHarness {
public:
    explicit RelayHarness(HelperRelay::Timing timing = quickTiming)
        : relay_([this] { return connect(); },
                 [this] {
                     ++launches_;
                     return LaunchHold();
                 },
                 [this](std::string_view f) { record(f); }, timing) {}

    // False when the relay refused the frame and its input would end.
    bool send(std::string_view payload) { return relay_.receive(std::string(payload)); }
    void drain() { relay_.drain(); }

    void setListening(bool listening) {
        std::lock_guard lock(mutex_);
        listening_ = listening;
    }
    int launches() const { return launches_; }

    // The application's end of the n-th link the relay made, once it exists.
    AppEnd& link(std::size_t index = 0) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return links_.size() > index; });
        if (links_.size() <= index) throw std::runtime_error("no link");
        return *links_[index];
    }
    std::size_t linkCount() {
        std::lock_guard lock(mutex_);
        return links_.size();
    }

    // The next frame written to the page, or nothing within the wait.
    std::optional<std::string> output(std::chrono::milliseconds within = 5s) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, within, [&] { return !outputs_.empty(); })) return std::nullopt;
        std::string frame = std::move(outputs_.front());
        outputs_.pop_front();
        return frame;
    }

private:
    std::shared_ptr<FramedSocket> connect() {
        std::lock_guard lock(mutex_);
        if (!listening_) return nullptr;
        SocketPair pair;
        links_.push_back(std::make_unique<AppEnd>(pair.take(1)));
        changed_.notify_all();
        return std::make_shared<FramedSocket>(pair.take(0));
    }
    void record(std::string_view frame) {
        {
            std::lock_guard lock(mutex_);
            outputs_.emplace_back(frame);
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool listening_ = false;
    std::vector<std::unique_ptr<AppEnd>> links_;
    std::deque<std::string> outputs_;
    std::atomic<int> launches_{0};
    HelperRelay relay_;
};

TEST(HelperRelay, HelloWithoutApplicationIsAnsweredLocallyAndStartsNothing) {
    RelayHarness harness;
    harness.send(hello);
    EXPECT_EQ(harness.output(), localStatus);
    harness.drain();
    EXPECT_EQ(harness.launches(), 0);
    EXPECT_EQ(harness.output(100ms), std::nullopt);
}

TEST(HelperRelay, HelloIsForwardedUnchangedAndTheApplicationsStatusComesBack) {
    RelayHarness harness;
    harness.setListening(true);
    const std::string withExtras = R"({"type":"hello","extension":"1.0","v":1})";
    harness.send(withExtras);
    EXPECT_EQ(harness.link().next(), withExtras);
    harness.link().send(appStatus);
    EXPECT_EQ(harness.output(), appStatus);
}

TEST(HelperRelay, PicksWhileTheApplicationStartsLaunchItOnceAndArriveInOrder) {
    RelayHarness harness(HelperRelay::Timing{20ms, 10s});
    for (const char* id : {"p1", "p2", "p3"}) harness.send(pick(id));
    harness.drain();
    std::this_thread::sleep_for(100ms);  // a few retries find nobody
    EXPECT_EQ(harness.linkCount(), 0u);

    harness.setListening(true);
    AppEnd& app = harness.link();
    for (const char* id : {"p1", "p2", "p3"}) EXPECT_EQ(app.next(), pick(id));
    EXPECT_EQ(harness.launches(), 1);

    app.send(openedFrame("p2"));
    EXPECT_EQ(harness.output(), openedFrame("p2"));
    // A later pick goes straight over the link, launching nothing.
    harness.send(pick("p4"));
    EXPECT_EQ(app.next(), pick("p4"));
    EXPECT_EQ(harness.launches(), 1);
}

TEST(HelperRelay, WaitingPicksRunOutAsUnavailableInArrivalOrder) {
    RelayHarness harness;
    auto started = std::chrono::steady_clock::now();
    harness.send(pick("z"));
    harness.send(pick("a"));
    EXPECT_EQ(harness.output(), errorFrame("z", BridgeError::unavailable));
    EXPECT_GE(std::chrono::steady_clock::now() - started, quickTiming.launchWindow);
    EXPECT_EQ(harness.output(), errorFrame("a", BridgeError::unavailable));
    EXPECT_EQ(harness.launches(), 1);

    // The next pick starts a new waiting period, with a launch of its own.
    harness.send(pick("b"));
    EXPECT_EQ(harness.output(), errorFrame("b", BridgeError::unavailable));
    EXPECT_EQ(harness.launches(), 2);
}

TEST(HelperRelay, AbortOfAWaitingPickRemovesItWithoutAnswer) {
    RelayHarness harness(HelperRelay::Timing{20ms, 10s});
    harness.send(pick("x"));
    harness.send(pick("y"));
    harness.send(abortOf("x"));
    harness.drain();
    harness.setListening(true);
    AppEnd& app = harness.link();
    EXPECT_EQ(app.next(), pick("y"));
    EXPECT_EQ(app.next(200ms), std::nullopt);  // neither the pick nor its abort
    EXPECT_EQ(harness.output(100ms), std::nullopt);
}

TEST(HelperRelay, AbortOfADeliveredPickIsForwardedAndItsLaterFramesDropped) {
    RelayHarness harness;
    harness.setListening(true);
    harness.send(pick("r1"));
    AppEnd& app = harness.link();
    EXPECT_EQ(app.next(), pick("r1"));
    app.send(openedFrame("r1"));
    EXPECT_EQ(harness.output(), openedFrame("r1"));

    harness.send(abortOf("r1"));
    EXPECT_EQ(app.next(), abortOf("r1"));
    app.send(resultFrame("r1", {}));
    app.send(endFrame("r1"));
    app.send(appStatus);  // a marker: everything before it has been judged
    EXPECT_EQ(harness.output(), appStatus);

    // A second abort of the same id is not forwarded again.
    harness.send(abortOf("r1"));
    harness.send(hello);
    EXPECT_EQ(app.next(), hello);
}

TEST(HelperRelay, ARequestsFramesPassUntilItEnds) {
    const std::string endings[] = {endFrame("r1"), cancelFrame("r1"), errorFrame("r1", BridgeError::failed)};
    for (const std::string& ending : endings) {
        RelayHarness harness;
        harness.setListening(true);
        harness.send(pick("r1"));
        AppEnd& app = harness.link();
        ASSERT_TRUE(app.next());
        const std::string delivery[] = {openedFrame("r1"), resultFrame("r1", {{"a.png", "image/png", 3}}),
                                        chunkFrame("r1", 0, "AAAA"), ending};
        for (const std::string& frame : delivery) app.send(frame);
        for (const std::string& frame : delivery) EXPECT_EQ(harness.output(), frame) << ending;
        app.send(chunkFrame("r1", 0, "BBBB"));
        app.send(endFrame("r1"));
        app.send(appStatus);
        EXPECT_EQ(harness.output(), appStatus) << ending;
    }
}

TEST(HelperRelay, ApplicationFramesOfUnknownRequestsOrUnreadableAreDropped) {
    RelayHarness harness;
    harness.setListening(true);
    harness.send(hello);
    AppEnd& app = harness.link();
    ASSERT_EQ(app.next(), hello);
    const std::string dropped[] = {openedFrame("never-picked"), "not json", "[]", R"({"type":"status","v":2})",
                                   R"({"id":"x"})"};
    for (const std::string& frame : dropped) app.send(frame);
    app.send(appStatus);
    EXPECT_EQ(harness.output(), appStatus);
    EXPECT_EQ(harness.output(100ms), std::nullopt);
}

TEST(HelperRelay, LostLinkAnswersRequestsInFlightInIdOrderAndTheNextPickReconnects) {
    RelayHarness harness;
    harness.setListening(true);
    harness.send(pick("b"));
    harness.send(pick("a"));
    AppEnd& first = harness.link(0);
    ASSERT_EQ(first.next(), pick("b"));
    ASSERT_EQ(first.next(), pick("a"));
    first.close();
    EXPECT_EQ(harness.output(), errorFrame("a", BridgeError::unavailable));
    EXPECT_EQ(harness.output(), errorFrame("b", BridgeError::unavailable));

    harness.send(pick("c"));
    EXPECT_EQ(harness.link(1).next(), pick("c"));
    EXPECT_EQ(harness.launches(), 0);
}

TEST(HelperRelay, HelloOnALinkThatFailsIsAnsweredLocally) {
    RelayHarness harness;
    harness.setListening(true);
    harness.send(pick("r1"));
    ASSERT_EQ(harness.link().next(), pick("r1"));
    harness.setListening(false);
    harness.link().close();
    harness.send(hello);
    std::set<std::string> answers;
    for (int i = 0; i < 2; ++i) answers.insert(harness.output().value_or(""));
    EXPECT_EQ(answers, (std::set<std::string>{localStatus, errorFrame("r1", BridgeError::unavailable)}));
    EXPECT_EQ(harness.launches(), 0);
}

TEST(HelperRelay, PicksAboveTheApplicationsLimitAreAnsweredFailedHere) {
    RelayHarness harness;
    harness.setListening(true);
    const std::string largest = pickOfSize("big", HelperLimits::largestPickForwarded);
    const std::string tooLarge = pickOfSize("huge", HelperLimits::largestPickForwarded + 1);
    ASSERT_EQ(largest.size(), 1'048'576u);
    ASSERT_EQ(tooLarge.size(), 1'048'577u);

    harness.send(tooLarge);
    EXPECT_EQ(harness.output(), errorFrame("huge", BridgeError::failed));
    harness.send(largest);
    EXPECT_EQ(harness.link().next(), largest);
    EXPECT_EQ(harness.link().next(100ms), std::nullopt);
}

TEST(HelperRelay, NoFrameAboveTheApplicationsLimitReachesTheLink) {
    RelayHarness harness;
    harness.setListening(true);
    std::string bigHello = json{{"pad", std::string(HelperLimits::largestPickForwarded, 'x')}, {"type", "hello"}}
                               .dump();
    std::string bigAbort =
        json{{"id", "r1"}, {"pad", std::string(HelperLimits::largestPickForwarded, 'x')}, {"type", "abort"}}.dump();
    harness.send(pick("r1"));
    AppEnd& app = harness.link();
    EXPECT_EQ(app.next(), pick("r1"));

    harness.send(bigHello);
    harness.send(bigAbort);
    EXPECT_EQ(app.next(), abortFrame("r1"));
    EXPECT_EQ(app.next(100ms), std::nullopt);
    EXPECT_EQ(harness.output(100ms), std::nullopt);
    EXPECT_EQ(harness.linkCount(), 1u);
}

TEST(HelperRelay, FramesWithoutTheirUsableIdOrOfOtherKindsAreIgnored) {
    RelayHarness harness;
    const std::string ignored[] = {R"({"type":"pick","v":1})",
                                   R"({"type":"pick","id":""})",
                                   R"({"type":"abort"})",
                                   R"({"type":"pick","id":"r","v":2})",
                                   R"({"type":"status","v":1})",
                                   R"({"type":"pick","id":7})",
                                   "not json",
                                   ""};
    for (const std::string& frame : ignored) harness.send(frame);
    harness.send(hello);
    EXPECT_EQ(harness.output(), localStatus);
    EXPECT_EQ(harness.output(100ms), std::nullopt);
    EXPECT_EQ(harness.launches(), 0);
}

TEST(HelperRelay, TooManyFramesHeldForAnAbsentApplicationEndTheInput) {
    RelayHarness harness(HelperRelay::Timing{20ms, 30s});
    for (std::size_t i = 0; i < HelperLimits::heldFrames; ++i) {
        EXPECT_TRUE(harness.send(pick("p" + std::to_string(i))));
    }
    EXPECT_FALSE(harness.send(pick("one-too-many")));
}

TEST(HelperRelay, HeldFramesAreCountedOnlyUntilHandled) {
    RelayHarness harness;
    for (std::size_t i = 0; i < 3 * HelperLimits::heldFrames; ++i) {
        ASSERT_TRUE(harness.send(R"({"type":"ignored"})"));
        if (i % 16 == 0) harness.drain();
    }
}

TEST(HelperRelay, InputEndsAtEndOfStreamOrAnOversizedOrTruncatedFrame) {
    const std::string inputs[] = {"", testing::header(FrameCaps::fromBrowser + 1), testing::header(10) + "abcd",
                                  "\x01"};
    for (const std::string& input : inputs) {
        testing::Pipe pipe;
        writeRaw(pipe.fds[1], input);
        pipe.closeSide(1);
        HelperRelay relay([] { return nullptr; }, [] { return LaunchHold(); }, [](std::string_view) {});
        relay.readInput(pipe.fds[0]);  // returns rather than blocking
    }
}

TEST(HelperRelay, ReadsThePagesFramesFromItsInputInOrder) {
    std::mutex mutex;
    std::vector<std::string> outputs;
    HelperRelay relay([] { return nullptr; }, [] { return LaunchHold(); },
                      [&](std::string_view frame) {
                          std::lock_guard lock(mutex);
                          outputs.emplace_back(frame);
                      });
    testing::Pipe pipe;
    std::thread page([&] {
        for (const char* id : {"a", "b"}) writeRaw(pipe.fds[1], framed(pickOfSize(id, 3'000'000)));
        pipe.closeSide(1);
    });
    relay.readInput(pipe.fds[0]);
    page.join();
    relay.drain();
    std::lock_guard lock(mutex);
    EXPECT_EQ(outputs,
              (std::vector<std::string>{errorFrame("a", BridgeError::failed), errorFrame("b", BridgeError::failed)}));
}

// Connecting to a real bridge server in this process: the expected application is
// this test program itself.
class ConnectToBridge : public ::testing::Test {
protected:
    std::filesystem::path socketPath() const { return folder_.path() / "bridge.sock"; }
    static std::filesystem::path self() { return std::filesystem::read_symlink("/proc/self/exe"); }

    std::unique_ptr<BridgeServer> serve(bool acceptPeer) {
        auto server = std::make_unique<BridgeServer>(
            socketPath(), [acceptPeer](int) { return acceptPeer; },
            [] {
                return BridgeStatus{"9.9", true, false};
            },
            [](const BridgeEvent&) {});
        EXPECT_EQ(server->start(), std::nullopt);
        return server;
    }

    TempFolder folder_;
};

TEST_F(ConnectToBridge, AnAcceptingServerGivesALinkThatSpeaksFrames) {
    auto server = serve(true);
    std::shared_ptr<FramedSocket> link = connectToBridge(socketPath(), self());
    ASSERT_TRUE(link);
    ASSERT_TRUE(link->writer().writeFrame(hello));
    EXPECT_EQ(nextFrame(link->fd()), statusFrame("9.9", true, false));
}

TEST_F(ConnectToBridge, NoLinkWhenRefusedUntrustedAbsentOrPathUnusable) {
    {
        auto server = serve(false);
        EXPECT_FALSE(connectToBridge(socketPath(), self())) << "refused with 'D'";
    }
    {
        auto server = serve(true);
        EXPECT_FALSE(connectToBridge(socketPath(), "/usr/bin/true")) << "server is another program";
    }
    EXPECT_FALSE(connectToBridge(socketPath(), self())) << "nobody listens";
    EXPECT_FALSE(connectToBridge("relative.sock", self()));
    EXPECT_FALSE(connectToBridge("/" + std::string(120, 'x'), self()));
}

TEST_F(ConnectToBridge, NoLinkWhenTheServerClosesOrStaysSilent) {
    testing::TestListener listener(socketPath());
    std::thread closer([&] { ::close(listener.accept()); });
    EXPECT_FALSE(connectToBridge(socketPath(), self()));
    closer.join();

    int silent = -1;
    std::thread holder([&] { silent = listener.accept(); });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(connectToBridge(socketPath(), self()));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
    holder.join();
    ::close(silent);
}

TEST(LaunchApplication, StartsOnlyAnExecutableRegularFile) {
    TempFolder folder;
    std::filesystem::path plain = folder.path() / "vandrel";
    { std::ofstream(plain) << "#!/bin/sh\n"; }
    EXPECT_FALSE(launchApplication(plain)) << "not executable";
    EXPECT_FALSE(launchApplication(folder.path())) << "a folder";
    EXPECT_FALSE(launchApplication(folder.path() / "missing"));
    EXPECT_FALSE(launchApplication("vandrel")) << "never looked up on PATH";
}

TEST(LaunchApplication, OnlyTheFirstOfHelpersStartingAtOnceStartsACopy) {
    TempFolder folder;
    const std::filesystem::path program = folder.path() / "vandrel";
    const std::filesystem::path starts = folder.path() / "starts";
    { std::ofstream(program) << "#!/bin/sh\necho started >> '" << starts.string() << "'\n"; }
    std::filesystem::permissions(program, std::filesystem::perms(0700));
    const std::filesystem::path lock = folder.path() / "data" / "launch.lock";
    const auto startCount = [&] {
        std::ifstream in(starts);
        return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    };
    const auto waitForStarts = [&](long count) {
        for (int i = 0; i < 200 && startCount() < count; ++i) std::this_thread::sleep_for(10ms);
        return startCount();
    };

    LaunchHold first = launchOnce(program, lock);
    EXPECT_TRUE(first);
    EXPECT_FALSE(launchOnce(program, lock)) << "another helper is starting it";
    EXPECT_EQ(waitForStarts(1), 1);
    first.reset();
    EXPECT_TRUE(launchOnce(program, lock)) << "once the first has its answer, a later one may start it";
    EXPECT_EQ(waitForStarts(2), 2);
}

}  // namespace
}  // namespace vandrel
