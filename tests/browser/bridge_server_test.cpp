/*
 * Runs a bridge server inside the test process and talks to it over real Unix sockets, checking
 * the bytes, frames, events and files that result. A client reads one acceptance byte first, 'A'
 * or 'D', and exchanges frames after an 'A'. The fixture gives the server its peer check, its
 * status and an event callback that fills a shared log. Events arrive on another thread, so a test
 * waits for a count before it looks at the log. Two tests near the end start separate programs, so
 * that helper and application check each other across processes.
 */
#include "browser/bridge_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "browser/peer_check.h"
#include "tests/browser/bridge_test_support.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::ChildProcess;
using testing::TempHome;

// The link resolves to the running test binary. A Client lives in this same process, so a server
// that expects this path accepts it.
std::filesystem::path thisExecutable() { return std::filesystem::read_symlink("/proc/self/exe"); }

// Every event the server delivered, in order.
class EventLog {
public:
    // Called from the server's side while the test thread may be waiting or reading. The lock is
    // released before the notification, so a woken waiter does not run straight into a held mutex.
    void add(const BridgeEvent& event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        changed_.notify_all();
    }
    // Returns at once when the count has already been reached, so an event that came before the
    // call is not missed. More events than asked for also satisfy it: true means "at least", and
    // it does not show that nothing else will come.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
    }
    // Hands out a copy made under the lock. Tests keep it in a variable because pointers from
    // std::get_if must stay valid while the server may still be adding to the log.
    std::vector<BridgeEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Compares the variant's position, so one function serves all kinds of event; pass one of the
    // index constants below.
    std::size_t count(std::size_t variantIndex) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), [&](const BridgeEvent& e) {
            return e.value.index() == variantIndex;
        }));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<BridgeEvent> events_;
};

// These must match the order of the alternatives in BridgeEvent::value. If that order changes,
// count would tally another kind of event without a compile error.
constexpr std::size_t helloIndex = 0, pickIndex = 1, abortIndex = 2, closedIndex = 3;

// An in-process helper: connects, reads the acceptance byte, speaks frames.
class Client {
public:
    // fd_ is declared before writer_ and so is initialised first, which gives the writer the
    // connected descriptor. A failed connection leaves fd_ at -1.
    explicit Client(const std::filesystem::path& path) : fd_(testing::connectTo(path)), writer_(fd_) {}
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    bool connected() const { return fd_ >= 0; }

    // The acceptance byte, or nothing when the stream ended first.
    std::optional<char> acceptance() {
        char byte = 0;
        // Takes exactly one byte, so a frame that follows directly stays in the socket for next().
        // It blocks until the server answers or closes.
        ssize_t got = ::read(fd_, &byte, 1);
        if (got != 1) return std::nullopt;
        return byte;
    }
    void send(std::string_view payload) { writer_.writeFrame(payload); }
    std::optional<json> next() {
        // Blocks until a whole frame or the end of the stream arrives. Text that isn't JSON makes
        // the parse throw, which fails the test.
        FrameRead read = readFrame(fd_, FrameCaps::fromApplication);
        if (!read.payload) return std::nullopt;
        return json::parse(*read.payload);
    }
    // True when nothing arrives within the wait.
    bool quiet(std::chrono::milliseconds wait = 50ms) {
        // Zero from poll means the time ran out. A closed connection also counts as readable, so
        // quiet() is false for it: true says both that no frame came and that the connection is
        // still open.
        pollfd watched{fd_, POLLIN, 0};
        return ::poll(&watched, 1, static_cast<int>(wait.count())) == 0;
    }
    // The server closed without sending a frame. When our last frame was still unread in its
    // queue at the close, the kernel reports that as a reset instead of a clean end.
    bool atEnd() {
        const FrameRead read = readFrame(fd_, FrameCaps::fromApplication);
        return read.atCleanEnd() || read.failure == IOFailure::system(ECONNRESET);
    }

private:
    int fd_;
    FrameWriter writer_;
};

// GoogleTest builds a new fixture for each test, so each one has its own home folder, log and
// status. The server's callbacks point back into the fixture; tests hold the server in a local
// variable, which is destroyed before these members are.
class BridgeServerTest : public ::testing::Test {
protected:
    // Default arguments are evaluated at each call, so the socket path is worked out after home_
    // has redirected the environment.
    std::unique_ptr<BridgeServer> makeServer(std::filesystem::path expectedPeer = thisExecutable(),
                                             std::filesystem::path path = BridgePaths::socketPath()) {
        return std::make_unique<BridgeServer>(
            std::move(path), PeerCheck::expecting(std::move(expectedPeer)), [this] { return status_; },
            [this](const BridgeEvent& event) {
                // The log comes first, so an event is already recorded when a test's own hook
                // reacts to it.
                log_.add(event);
                if (onEvent_) onEvent_(event);
            },
            [](int) { return std::optional<BrowserKind>(BrowserKind::chromium); });
    }

    TempHome home_;
    EventLog log_;
    // Read through a callback, not handed over once, so a test can change it and have the next
    // status frame show the change. The values are the version, ready and paused.
    BridgeStatus status_{"2.1", true, false};
    // Set this before the server starts, because it is called from another thread without a lock.
    std::function<void(const BridgeEvent&)> onEvent_;
};

TEST_F(BridgeServerTest, SocketLivesInThePrivateDataFolder) {
    EXPECT_EQ(BridgePaths::socketPath(), home_.data() / "Vandrel" / "bridge.sock");
    // The folder is made beforehand with wider permissions, so the test shows that start tightens
    // an existing folder as well as making a private one.
    std::filesystem::create_directories(home_.data() / "Vandrel");
    ::chmod((home_.data() / "Vandrel").c_str(), 0755);
    auto server = makeServer();
    ASSERT_EQ(server->start(), std::nullopt);
    EXPECT_EQ(server->start(), std::nullopt) << "a second start does nothing";
    struct stat folder {
    }, socket{};
    ASSERT_EQ(::stat((home_.data() / "Vandrel").c_str(), &folder), 0);
    // lstat does not follow links, so a link to a socket would not pass for the socket itself.
    ASSERT_EQ(::lstat(BridgePaths::socketPath().c_str(), &socket), 0);
    // The mask drops the file type bits and keeps the permission and special bits, so a stray
    // sticky or setgid bit would fail too.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 07777, 0600u);
}

TEST_F(BridgeServerTest, PathOfTheLongestAddressStartsAndOneByteMoreFailsUntouched) {
    std::filesystem::path base = home_.path() / "p";
    auto pathOfLength = [&](std::size_t length) {
        // Counts everything but the filler: the base, "/s.sock" and the one slash after the base.
        // With a base of 30 characters that is 30 + 7 + 1 = 38, so a length of 107 needs 69 x's,
        // and 30 + 1 + 69 + 7 gives 107 again. The base must be short enough for the subtraction
        // to stay above zero.
        std::size_t fixed = base.string().size() + std::string("/s.sock").size() + 1;
        return base / std::string(length - fixed, 'x') / "s.sock";
    };
    // A Unix socket address has 108 bytes for the path on Linux, and the closing null takes one of
    // them.
    std::filesystem::path longest = pathOfLength(107);
    ASSERT_EQ(longest.string().size(), 107u);
    auto server = makeServer(thisExecutable(), longest);
    EXPECT_EQ(server->start(), std::nullopt);
    Client client(longest);
    EXPECT_EQ(client.acceptance(), 'A');
    server->stop();

    std::filesystem::path tooLong = pathOfLength(108);
    auto refused = makeServer(thisExecutable(), tooLong);
    EXPECT_EQ(refused->start(), BridgeServerError::pathTooLong(108));
    // The missing folder shows that the length is checked before anything is created on disk.
    EXPECT_FALSE(std::filesystem::exists(tooLong.parent_path()));
}

TEST_F(BridgeServerTest, LeftoverSocketIsReplaced) {
    std::filesystem::path path = BridgePaths::socketPath();
    std::filesystem::create_directories(path.parent_path());
    { testing::TestListener stale(path); }  // closed without removing its file
    // Makes sure there really is a leftover. Without one, the server would start on an empty path
    // and the test would prove nothing.
    ASSERT_TRUE(std::filesystem::is_socket(path));
    auto server = makeServer();
    ASSERT_EQ(server->start(), std::nullopt);
    Client client(path);
    EXPECT_EQ(client.acceptance(), 'A');
}

TEST_F(BridgeServerTest, SomethingElseAtTheSocketPathIsOccupiedAndStays) {
    std::filesystem::path path = BridgePaths::socketPath();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "mine";
    // The server is a temporary, destroyed at the end of this statement. The next check therefore
    // covers its destructor as well as start: neither may remove the file.
    EXPECT_EQ(makeServer()->start(), BridgeServerError::occupied());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(makeServer()->start(), BridgeServerError::occupied());
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(BridgeServerTest, LiveServerAtThePathIsNotReplaced) {
    auto first = makeServer();
    ASSERT_EQ(first->start(), std::nullopt);
    auto second = makeServer();
    std::optional<BridgeServerError> failure = second->start();
    // A live socket is reported as a failed bind, unlike the plain file and the folder in the test
    // before, which count as occupied.
    EXPECT_EQ(failure, BridgeServerError::system("bind", EADDRINUSE));
    EXPECT_EQ(failure->description(), "bind failed: Address already in use");
    second.reset();  // stopping the one that failed leaves the live server's socket alone
    EXPECT_TRUE(std::filesystem::is_socket(BridgePaths::socketPath()));
    Client client(BridgePaths::socketPath());
    EXPECT_EQ(client.acceptance(), 'A');
}

TEST_F(BridgeServerTest, FolderFailuresCarryTheRealErrno) {
    // TempHome names the data folder but does not create it, so the path is still free for a file.
    // Making "Vandrel" below a file then fails with ENOTDIR.
    std::ofstream(home_.data()) << "a file where the data folder should be";
    EXPECT_EQ(makeServer()->start(), BridgeServerError::system("createDirectory", ENOTDIR));
    std::filesystem::remove(home_.data());

    // Giving a link to another user needs root, so other runs end here with the first half
    // checked.
    if (::geteuid() != 0) return;
    // A link of another user's is not followed; the person's own is (see the paths tests).
    std::filesystem::create_directories(home_.path() / "elsewhere");
    std::filesystem::create_directories(home_.data());
    std::filesystem::create_directory_symlink(home_.path() / "elsewhere", home_.data() / "Vandrel");
    // lchown changes the owner of the link itself; chown would follow it and change the target
    // folder.
    ASSERT_EQ(::lchown((home_.data() / "Vandrel").c_str(), 65534, 65534), 0);
    EXPECT_EQ(makeServer()->start(), BridgeServerError::system("createDirectory", ELOOP));
    EXPECT_TRUE(std::filesystem::is_empty(home_.path() / "elsewhere"));
}

TEST_F(BridgeServerTest, RefusedPeerReadsDThenTheEndAndNoEventIsDelivered) {
    // The server expects the helper program, but the client connects from the test binary, so the
    // peer check fails.
    auto server = makeServer(testing::testHelper());
    ASSERT_EQ(server->start(), std::nullopt);
    Client client(BridgePaths::socketPath());
    EXPECT_EQ(client.acceptance(), 'D');
    client.send(R"({"type":"hello"})");
    EXPECT_TRUE(client.atEnd());
    server.reset();  // runs every event already queued
    EXPECT_TRUE(log_.events().empty());
}

TEST_F(BridgeServerTest, HelloIsAnsweredWithStatusBeforeAnythingTheApplicationSends) {
    onEvent_ = [](const BridgeEvent& event) {
        // Sends from inside the hello event, the earliest moment the application can react.
        // Reading the status frame first below shows that it was written before the event was
        // delivered.
        if (std::holds_alternative<BridgeEvent::Hello>(event.value)) event.connection->sendOpened("after-hello");
    };
    auto server = makeServer();
    ASSERT_EQ(server->start(), std::nullopt);
    Client client(BridgePaths::socketPath());
    ASSERT_EQ(client.acceptance(), 'A');
    client.send(R"({"type":"hello","extension":"0.9"})");
    // Whole objects are compared, so a missing or extra field fails, while the order of the keys
    // does not matter.
    EXPECT_EQ(client.next(), (json{{"app", "2.1"}, {"paused", false}, {"ready", true}, {"type", "status"}, {"v", 1}}));
    EXPECT_EQ(client.next(), (json{{"id", "after-hello"}, {"type", "opened"}, {"v", 1}}));
    ASSERT_TRUE(log_.waitForCount(1));
    std::vector<BridgeEvent> events = log_.events();
    auto* hello = std::get_if<BridgeEvent::Hello>(&events[0].value);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->browser, BrowserKind::chromium);
}

TEST_F(BridgeServerTest, PickAndAbortBecomeEventsInFrameOrder) {
    auto server = makeServer();
    ASSERT_EQ(server->start(), std::nullopt);
    Client client(BridgePaths::socketPath());
    ASSERT_EQ(client.acceptance(), 'A');
    client.send(R"({"type":"pick","v":1,"id":"r1","origin":"https://example.com","accept":".pdf","multiple":true})");
    client.send(R"({"type":"abort","id":"r1"})");
    ASSERT_TRUE(log_.waitForCount(2));
    std::vector<BridgeEvent> events = log_.events();
    auto* pick = std::get_if<BridgeEvent::Pick>(&events[0].value);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->request, (PickRequest{"r1", "https://example.com", ".pdf", true, {}, std::nullopt}));
    auto* abort = std::get_if<BridgeEvent::Abort>(&events[1].value);
    ASSERT_TRUE(abort);
    EXPECT_EQ(abort->id, "r1");
    // Both events carry the same connection, which lets the application tie an abort to the pick
    // it cancels.
    EXPECT_EQ(events[0].connection, events[1].connection);
    EXPECT_TRUE(client.quiet()) << "no frame answers a pick or an abort";
}

TEST_F(BridgeServerTest, UndecodablePickWithAnIdIsAnsweredFailedAndOthersAreIgnored) {
    auto server = makeServer();
    ASSERT_EQ(server->start(), std::nullopt);
    Client client(BridgePaths::socketPath());
    ASSERT_EQ(client.acceptance(), 'A');
    // None of these may be answered. Replies on one stream arrive in order, so an unwanted one
    // would be read in place of the "a/b" error below.
    for (const char* ignored : {R"({"type":"pick","v":null})", R"({"type":"pick","v":null,"id":""})",
                                R"({"type":"abort"})", R"({"type":"hello","v":2})", "not json", ""}) {
        client.send(ignored);
    }
    client.send(R"({"type":"pick","v":null,"id":"a/b"})");
    EXPECT_EQ(client.next(), (json{{"id", "a/b"}, {"reason", "failed"}, {"type", "error"}, {"v", 1}}));
    client.send(R"({"type":"hello"})");
    EXPECT_EQ(client.next().value_or(json())["type"], "status") << "the connection stays open";
    ASSERT_TRUE(log_.waitForCount(1));
    // The hello was sent last and events keep frame order, so once it is logged, an event from an
    // earlier frame would be in the log too.
    EXPECT_EQ(log_.count(pickIndex), 0u);
    EXPECT_EQ(log_.count(abortIndex), 0u);
}

TEST_F(BridgeServerTest, FrameOverTheCapEndsTheConnectionWithoutAnAnswer) {
    auto server = makeServer();
    ASSERT_EQ(server->start(), std::nullopt);
    Client client(BridgePaths::socketPath());
    ASSERT_EQ(client.acceptance(), 'A');
    // One byte over the cap is the smallest size that must be refused. The server may close with
    // this payload still unread, which is why atEnd accepts a reset.
    client.send(std::string(FrameCaps::fromHelper + 1, ' '));
    EXPECT_TRUE(client.atEnd());
    ASSERT_TRUE(log_.waitForCount(1));
    EXPECT_EQ(log_.count(closedIndex), 1u);
}

TEST_F(BridgeServerTest, PushStatusSendsOneFrameToEachConnectionAndAFailedWriteCloses) {
    auto server = makeServer();
    ASSERT_EQ(server->start(), std::nullopt);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Client>(BridgePaths::socketPath()));
        ASSERT_EQ(clients.back()->acceptance(), 'A');
        clients.back()->send(R"({"type":"hello"})");
        // Reading each answer empties the client's socket, so the next frame it sees is the pushed
        // one.
        ASSERT_EQ(clients.back()->next().value_or(json())["type"], "status");
    }
    ASSERT_TRUE(log_.waitForCount(3));

    // Changed only after all three hellos are answered and logged, so no hello reply is still
    // reading the status.
    status_.paused = true;
    server->pushStatus();
    for (auto& client : clients) {
        std::optional<json> frame = client->next();
        ASSERT_TRUE(frame);
        EXPECT_EQ((*frame)["type"], "status");
        EXPECT_EQ((*frame)["paused"], true);
        EXPECT_TRUE(client->quiet());
    }

    ::shutdown(clients[0]->fd(), SHUT_RD);  // this helper stops reading: the write fails
    server->pushStatus();
    ASSERT_TRUE(log_.waitForCount(4));
    std::vector<BridgeEvent> events = log_.events();
    // Events 0 to 2 are the hellos, so the failed write shows up as event 3.
    ASSERT_TRUE(std::holds_alternative<BridgeEvent::Closed>(events[3].value));
    // One broken connection must not keep the push from reaching the others.
    EXPECT_EQ(clients[1]->next().value_or(json())["type"], "status");
}

TEST_F(BridgeServerTest, SixtyFourConnectionsAtOnceAndTheNextOneIsClosedWithoutAByte) {
    auto server = makeServer();
    ASSERT_EQ(server->start(), std::nullopt);
    std::vector<std::unique_ptr<Client>> clients;
    for (std::size_t i = 0; i < BridgeServer::maxConnections; ++i) {
        clients.push_back(std::make_unique<Client>(BridgePaths::socketPath()));
        ASSERT_EQ(clients.back()->acceptance(), 'A') << i;
    }
    Client extra(BridgePaths::socketPath());
    // No byte at all tells a full server apart from a refused peer, which would read 'D'.
    EXPECT_EQ(extra.acceptance(), std::nullopt);

    clients.front().reset();
    ASSERT_TRUE(log_.waitForCount(1));
    // The thread leaves the count just after its closed event; try again until it has.
    std::optional<char> answer;
    // At most 100 tries with 10 ms between them, about a second of sleeping. Each client closes at
    // the end of its round, so failed tries don't pile up.
    for (int attempt = 0; attempt < 100 && !answer; ++attempt) {
        Client again(BridgePaths::socketPath());
        answer = again.acceptance();
        if (!answer) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(answer, 'A');
}

TEST_F(BridgeServerTest, StopCutsEveryConnectionWhichStillGetsItsClosedEvent) {
    auto server = makeServer();
    ASSERT_EQ(server->start(), std::nullopt);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Client>(BridgePaths::socketPath()));
        ASSERT_EQ(clients.back()->acceptance(), 'A');
    }
    // Registration follows the acceptance byte; each answered hello shows it happened.
    for (auto& client : clients) {
        client->send(R"({"type":"hello"})");
        ASSERT_EQ(client->next().value_or(json())["type"], "status");
    }
    ASSERT_TRUE(log_.waitForCount(3));
    server->stop();
    EXPECT_FALSE(std::filesystem::exists(BridgePaths::socketPath()));
    for (auto& client : clients) EXPECT_TRUE(client->atEnd());
    // Three hellos and three closed events make six.
    ASSERT_TRUE(log_.waitForCount(6));
    EXPECT_EQ(log_.count(closedIndex), 3u);
    server->stop();  // again: nothing happens

    ASSERT_EQ(server->start(), std::nullopt) << "a stopped server listens again";
    Client later(BridgePaths::socketPath());
    EXPECT_EQ(later.acceptance(), 'A');
}

TEST_F(BridgeServerTest, PeerPassingItsCheckWhileStopRunsIsAcceptedThenCutWithoutEvents) {
    const std::filesystem::path path = BridgePaths::socketPath();
    std::promise<void> checking;
    // The check passes only once stop has removed the socket file, i.e. is under way.
    auto slowCheck = [&](int) {
        // A promise can be fulfilled once and throws the second time, so this test must connect a
        // single client. The loop below needs stop to remove the socket file before it waits for
        // this check; the other way round, each would wait for the other forever.
        checking.set_value();
        while (std::filesystem::exists(path)) std::this_thread::sleep_for(1ms);
        return true;
    };
    // Built directly because makeServer has a fixed kind of peer check. The browser lookup is left
    // out, as no hello is sent here.
    auto server = std::make_unique<BridgeServer>(
        path, slowCheck, [this] { return status_; }, [this](const BridgeEvent& event) { log_.add(event); });
    ASSERT_EQ(server->start(), std::nullopt);
    Client client(path);
    // Holds stop back until the check is running, so that the connection is taken but not yet
    // registered when stop begins.
    checking.get_future().wait();
    server->stop();
    EXPECT_EQ(client.acceptance(), 'A');
    EXPECT_TRUE(client.atEnd());
    // Destroying the server first delivers whatever is queued, so an empty log afterwards is
    // final.
    server.reset();
    EXPECT_TRUE(log_.events().empty());
}

TEST_F(BridgeServerTest, StopBeforeStartIsHarmless) {
    auto server = makeServer();
    server->stop();
    server->stop();
    EXPECT_TRUE(log_.events().empty());
}

// The stand-ins for the application and the helper, built side by side, check
// each other as the real programs do.
TEST_F(BridgeServerTest, HelperAndApplicationProcessesTrustEachOther) {
    std::filesystem::path path = home_.path() / "bridge.sock";
    ChildProcess application({testing::testServer().string(), "--socket", path.string()});
    // Without this wait the helper could try to connect before the socket exists.
    ASSERT_EQ(application.readLine(), "listening");

    ChildProcess helper({testing::testHelper().string(), "--socket", path.string(), "--check-server", "--send",
                         R"({"type":"hello"})", "--send", R"({"type":"pick","id":"r1"})", "--wait-frames", "2"});
    EXPECT_EQ(helper.readLines(),
              (std::vector<std::string>{"server:trusted", "byte:A",
                                        R"(frame:{"app":"test","paused":false,"ready":true,"type":"status","v":1})",
                                        R"(frame:{"id":"r1","type":"opened","v":1})", "end"}));
    EXPECT_EQ(helper.wait(), 0);

    testing::TempFolder elsewhere;
    std::filesystem::path renamed = elsewhere.path() / "renamed-helper";
    // The copy has the same contents under another path and still gets 'D', so matching contents
    // alone do not satisfy the check.
    std::filesystem::copy_file(testing::testHelper(), renamed);
    ChildProcess impostor({renamed.string(), "--socket", path.string()});
    EXPECT_EQ(impostor.readLines(), (std::vector<std::string>{"byte:D"}));

    // The end of its input is what tells the application program to finish, and only then does its
    // output end.
    application.closeInput();
    // The refused copy leaves no line here: the three events all come from the helper.
    EXPECT_EQ(application.readLines(), (std::vector<std::string>{"event:hello:none", "event:pick:r1", "event:closed"}));
    EXPECT_EQ(application.wait(), 0);
}

TEST_F(BridgeServerTest, HelperRefusesAServerThatIsNotTheApplication) {
    // The server would accept the helper, so the refusal can come only from the helper's side,
    // which finds the test binary serving the socket.
    auto server = makeServer(testing::testHelper());
    ASSERT_EQ(server->start(), std::nullopt);
    ChildProcess helper(
        {testing::testHelper().string(), "--socket", BridgePaths::socketPath().string(), "--check-server"});
    // There is no "byte:" line, so the helper gives up before it reports an acceptance byte.
    EXPECT_EQ(helper.readLines(), std::vector<std::string>{"server:refused"});
    EXPECT_EQ(helper.wait(), 3);
}

}  // namespace
}  // namespace vandrel
