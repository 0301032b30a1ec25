/*
 * Tests how a program start is turned into a launch request, and how that request reaches a copy
 * that is already running. The request tests cover parsing arguments and the byte format sent over
 * the socket. The middle tests claim the lock and socket directly in this process, where a second
 * claim plays the later start. The last group starts a real helper program with its own data
 * folder, sends it requests through further starts, and reads back the record files it writes.
 * There the first copy must have reported ready before a later start is made, or that start could
 * become the running copy itself.
 */
#include "platform/single_instance/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/async/serial_queue.h"
#include "tests/support/file_io.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Relative paths are joined to the working folder and normalised, so "../doc.pdf" from
// /home/user/Pictures gives /home/user/doc.pdf. File URLs are percent-decoded to raw bytes, with
// the scheme matched in either case, and one naming another host or containing %00 is dropped.
// Other links keep their spelling, and unknown flags are ignored.
TEST(LaunchRequest, ArgumentsBecomeFilesLinksAndFlags) {
    const fs::path cwd = "/home/user/Pictures";
    struct Case {
        Strings arguments;
        LaunchRequest request;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--background"}, {.background = true}},
        {{"photo.png", "../doc.pdf", "/abs/x.jpg"},
         {.files = {"/home/user/Pictures/photo.png", "/home/user/doc.pdf", "/abs/x.jpg"}}},
        {{"file:///tmp/a%20b%FF.png", "FILE://localhost/c", "file://elsewhere/d", "file:///bad%00"},
         {.files = {"/tmp/a b\xFF.png", "/c"}}},
        {{"vandrel://OPEN?x=1", "https://example.org", "--unknown"},
         {.links = {"vandrel://OPEN?x=1", "https://example.org"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchRequest::fromArguments(c.arguments, cwd), c.request) << ::testing::PrintToString(c.arguments);
    }
    // A request with nothing in it means "open again", the plain second start. The background flag
    // does not count as content, but a file beside it does.
    EXPECT_TRUE(LaunchRequest{}.isOpenAgain());
    EXPECT_TRUE(LaunchRequest{.background = true}.isEmpty());
    EXPECT_FALSE((LaunchRequest{.background = true, .files = {"/a"}}.isEmpty()));
}

// The format is a header followed by records, each a letter with its value, and a zero byte after
// every part. Zero bytes cannot occur in a path, so newlines, spaces and bytes such as 0xFF need
// no escaping.
TEST(LaunchRequest, RecordsReadBackExactlyAndAnythingElseIsRefused) {
    const LaunchRequest request{.background = true, .files = {"/a\xFF\n b"}, .links = {"vandrel://open"}};
    EXPECT_EQ(LaunchRequest::decode(request.encode()), request);
    EXPECT_EQ(LaunchRequest::decode(LaunchRequest{}.encode()), LaunchRequest{});

    const std::string good = request.encode();
    // In order: no bytes, a missing final zero, another format number, a relative path, an unknown
    // letter, a repeated flag, a link without a scheme, and an empty record. The lengths are given
    // because the text contains zero bytes: 17 for the header with its terminator, plus 10 for
    // "Frelative" with its own.
    for (const std::string& bad :
         {std::string(), good.substr(0, good.size() - 1), std::string("vandrel-launch 2\0", 17),
          std::string("vandrel-launch 1\0Frelative\0", 27), std::string("vandrel-launch 1\0X\0", 19),
          std::string("vandrel-launch 1\0B\0B\0", 21), std::string("vandrel-launch 1\0Lnoscheme\0", 27),
          std::string("vandrel-launch 1\0\0", 18)}) {
        EXPECT_EQ(LaunchRequest::decode(bad), std::nullopt) << ::testing::PrintToString(bad);
    }
}

TEST(LaunchRequest, ActivationRecordsReadBackAndOddOnesAreRefused) {
    const LaunchRequest request{.files = {"/a.png"},
                                .activationToken = "host_1234_TIME56789",
                                .startedAtMilliseconds = 42};
    EXPECT_EQ(LaunchRequest::decode(request.encode()), request);
    // withoutActivation drops both the token and the start time and leaves the files as they were.
    EXPECT_EQ(LaunchRequest::decode(request.withoutActivation().encode()), (LaunchRequest{.files = {"/a.png"}}));
    const auto withRecords = [](const Strings& records) {
        std::string bytes("vandrel-launch 1", 16);
        bytes.push_back('\0');
        // The zero byte is added as a one-character string because appending the literal "\0"
        // would add nothing.
        for (const std::string& record : records) bytes += record + std::string(1, '\0');
        return bytes;
    };
    // Pins the written form itself, which a round trip alone would not: A for the token, T for the
    // time in milliseconds, F for a file.
    EXPECT_EQ(LaunchRequest::decode(withRecords({"A" + request.activationToken, "T42", "F/a.png"})), request);
    // A token must be non-empty and free of spaces, a time must be digits only, and neither may
    // appear twice.
    for (const Strings& bad : {Strings{"Atwo words"}, Strings{"A"}, Strings{"Aa", "Ab"}, Strings{"T12x"},
                               Strings{"T-5"}, Strings{"T"}, Strings{"T1", "T2"}}) {
        EXPECT_EQ(LaunchRequest::decode(withRecords(bad)), std::nullopt) << ::testing::PrintToString(bad);
    }
}

// What a person's home may hold where our instance files go: a running copy
// starts all the same, setting aside (never deleting) what stood in the way.
TEST(SingleInstanceHome, WhatStandsAtTheLockOrTheSocketIsSetAsideAndTheCopyRuns) {
    enum class Thing { file, link, folder };
    struct Case {
        const char* name;
        bool atSocket;
        Thing thing;
    };
    // A plain file at the lock is not among the cases, since that is what belongs there.
    const Case cases[] = {
        {"a file at the socket", true, Thing::file},     {"a link at the socket", true, Thing::link},
        {"a folder at the socket", true, Thing::folder}, {"a folder at the lock", false, Thing::folder},
        {"a link at the lock", false, Thing::link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        const InstancePaths paths{folder / "Vandrel" / "instance.lock", folder / "Vandrel" / "instance.sock"};
        const fs::path at = c.atSocket ? paths.socket : paths.lock;
        fs::create_directories(at.parent_path());
        testing::writeFile(folder / "target", "the person's file");
        switch (c.thing) {
            case Thing::file: testing::writeFile(at, "left over"); break;
            // The link names a file with known text, so opening or writing through it instead of
            // moving it would show in the later check of the target.
            case Thing::link: fs::create_symlink(folder / "target", at); break;
            // The folder has something inside, so it could not be cleared away by removing an
            // empty directory.
            case Thing::folder: fs::create_directories(at / "inside"); break;
        }
        // The outcome has to stay in scope, because the claim lasts as long as it does and the
        // second claim below needs a running copy.
        SingleInstance::Outcome outcome = SingleInstance::claim(paths, LaunchRequest{});
        ASSERT_TRUE(std::holds_alternative<SingleInstance::Running>(outcome));
        struct stat status {};
        // lstat does not follow links, so a link still standing at this place would be seen as a
        // link and fail the check.
        ASSERT_EQ(::lstat(at.c_str(), &status), 0);
        EXPECT_TRUE(c.atSocket ? S_ISSOCK(status.st_mode) : S_ISREG(status.st_mode));
        fs::path aside = at;
        aside += ".set-aside";
        // symlink_status also looks at the entry itself, so a link set aside must still be a link
        // and not a copy of its target.
        EXPECT_EQ(fs::symlink_status(aside).type(), c.thing == Thing::file   ? fs::file_type::regular
                                                    : c.thing == Thing::link ? fs::file_type::symlink
                                                                             : fs::file_type::directory);
        EXPECT_EQ(testing::readFile(folder / "target"), "the person's file");
        EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(
            SingleInstance::claim(paths, LaunchRequest{.files = {"/a.png"}})))
            << "a later start reaches it";
    }
}

TEST(SingleInstanceHome, ADataFolderLinkedByThePersonIsFollowedAnotherUsersFolderIsNamed) {
    testing::TempFolder folder;
    fs::create_directories(folder / "synced" / "Vandrel");
    fs::create_directories(folder / "data");
    fs::create_directory_symlink(folder / "synced" / "Vandrel", folder / "data" / "Vandrel");
    const InstancePaths paths{folder / "data" / "Vandrel" / "instance.lock",
                              folder / "data" / "Vandrel" / "instance.sock"};
    {
        // The claim ends with this block, so the second half starts with nobody holding the lock.
        SingleInstance::Outcome outcome = SingleInstance::claim(paths, LaunchRequest{});
        ASSERT_TRUE(std::holds_alternative<SingleInstance::Running>(outcome));
        EXPECT_TRUE(fs::is_socket(folder / "synced" / "Vandrel" / "instance.sock"));
    }

    // The first half has already run for every user. Only the change of owner below needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    // chown follows the link, so the real folder changes hands while the link to it stays the
    // person's.
    ASSERT_EQ(::chown((folder / "synced" / "Vandrel").c_str(), 65534, 65534), 0);
    const SingleInstance::Outcome outcome = SingleInstance::claim(paths, LaunchRequest{});
    const auto* failed = std::get_if<SingleInstance::Failed>(&outcome);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->cause, SingleInstance::Failed::Cause::folder);
    EXPECT_EQ(failed->error, std::errc::permission_denied);
    // The path reported is the one the caller passed in, through the link, and not the folder
    // behind it.
    EXPECT_EQ(failed->where, folder / "data" / "Vandrel");
}

// A start only to hand over, with no copy running, holds nothing and serves nothing: the next
// start becomes the running copy; with one running it hands over as any later start.
TEST(HandOver, AStartOnlyToHandOverFindsNothingRunningAndHoldsNothing) {
    testing::TempFolder folder;
    const InstancePaths paths{folder / "instance.lock", folder / "instance.sock"};
    const LaunchRequest request{.files = {"/a.png"}};
    using Role = SingleInstance::Role;

    EXPECT_TRUE(
        std::holds_alternative<SingleInstance::NothingRuns>(SingleInstance::claim(paths, request, Role::handOverOnly)));
    EXPECT_FALSE(fs::exists(paths.socket)) << "it listened for requests it would drop";

    // The queue and the list are declared before the outcome, so they are destroyed after it and
    // the handler cannot outlive what it uses.
    SerialQueue queue("test.instance");
    std::vector<LaunchRequest> received;
    SingleInstance::Outcome running = SingleInstance::claimOrHandOver(paths, LaunchRequest{}, queue,
                                                                      [&](LaunchRequest got) {
                                                                          received.push_back(std::move(got));
                                                                      });
    ASSERT_TRUE(std::holds_alternative<SingleInstance::Running>(running)) << "the lock was left taken";
    EXPECT_TRUE(
        std::holds_alternative<SingleInstance::HandedOver>(SingleInstance::claim(paths, request, Role::handOverOnly)));
    // An empty task run in turn on the queue: once it returns, the handler queued before it has
    // finished and the list can be read from this thread.
    queue.sync([] {});
    EXPECT_EQ(received, std::vector<LaunchRequest>{request});
}

// A later start passes its activation along; a running copy from before activation
// records (which drops such a request unanswered) still gets the rest of it.
TEST(HandOver, ActivationGoesAlongAndAnOlderRunningCopyStillGetsTheRequest) {
    testing::TempFolder folder;
    const InstancePaths paths{folder / "instance.lock", folder / "instance.sock"};
    const LaunchRequest request{.files = {"/a.png"}, .activationToken = "token-1", .startedAtMilliseconds = 7};

    SerialQueue queue("test.instance");
    std::vector<LaunchRequest> received;
    SingleInstance::Outcome running = SingleInstance::claimOrHandOver(paths, LaunchRequest{}, queue,
                                                                      [&](LaunchRequest got) {
                                                                          received.push_back(std::move(got));
                                                                      });
    ASSERT_TRUE(std::holds_alternative<SingleInstance::Running>(running));
    EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(SingleInstance::claim(paths, request)));
    queue.sync([] {});
    EXPECT_EQ(received, std::vector<LaunchRequest>{request});
    // Assigning another alternative destroys the running copy, which must give up the socket path
    // before the bind below can take it.
    running = SingleInstance::HandedOver{};

    // The older copy: refuses any record it does not know by closing without an answer.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the field keeps the last zero of the cleared structure as
    // terminator.
    std::strncpy(address.sun_path, paths.socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    std::vector<std::optional<LaunchRequest>> served;
    std::thread older([&] {
        // Two connections are expected from one handOver call: the full request, closed without an
        // answer, then the same request without its activation.
        for (int i = 0; i < 2; ++i) {
            const int connection = ::accept(listener, nullptr, nullptr);
            std::string bytes;
            char buffer[512];
            // Reads until the sender ends its side, since the format carries no total length.
            for (ssize_t got; (got = ::read(connection, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
            served.push_back(LaunchRequest::decode(bytes));
            // Uses the current decoder to play the older one: a request with activation is treated
            // as unreadable and gets no byte back.
            if (served.back() && !served.back()->hasActivation()) {
                [[maybe_unused]] ssize_t wrote = ::write(connection, "A", 1);
            }
            ::close(connection);
        }
    });
    // A result that tests true stands for an error, so false means the second attempt was
    // accepted.
    EXPECT_FALSE(SingleInstance::handOver(paths.socket, request));
    // The thread fills the list without a lock, so it is joined before the list is read.
    older.join();
    ::close(listener);
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served[0], request);
    EXPECT_EQ(served[1], request.withoutActivation());
}

// Real processes of the stand-in program, with their own data folder.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both folders must exist before a start: the child changes into one, and the program
        // opens its record files in the other without creating it.
        fs::create_directories(records_);
        fs::create_directories(work_);
    }
    void TearDown() override {
        // The check matters because first_ starts at -1, and kill with -1 signals every process
        // the user may signal.
        if (first_ > 0) {
            ::kill(first_, SIGKILL);
            ::waitpid(first_, nullptr, 0);
        }
    }

    // Forks and runs the program with its data, records and working folders inside the temporary
    // folder. Exit codes 3 and 4 mark a failed chdir and a failed exec, apart from the 0, 1 and 2
    // of the program itself. The child leaves through _exit, so it does not run the exit handlers
    // of the test process.
    pid_t start(const Strings& arguments) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
            ::setenv("VANDREL_INSTANCE_RECORDS", records_.c_str(), 1);
            if (::chdir(work_.c_str()) != 0) ::_exit(3);
            std::vector<std::string> strings = {program_};
            strings.insert(strings.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            // These pointers refer into the strings, so the vector of strings must not change
            // between here and the exec.
            for (std::string& s : strings) argv.push_back(s.data());
            argv.push_back(nullptr);
            ::execv(program_.c_str(), argv.data());
            ::_exit(4);
        }
        return child;
    }
    int exitCodeOf(const Strings& arguments) {
        int status = 0;
        ::waitpid(start(arguments), &status, 0);
        // A child ended by a signal has no exit code and gives -1, which matches none of the
        // expected values.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void startFirst() {
        // A marker left by an earlier copy would end the wait below before the new copy is
        // listening.
        fs::remove(records_ / "ready");
        first_ = start({"--background"});
        // Waits up to 5 s. The first copy runs in the background and leaves no request record of
        // its own.
        for (int i = 0; i < 500 && !fs::exists(records_ / "ready"); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(fs::exists(records_ / "ready"));
    }
    // Waits up to 3 s for a record. The program writes under another name and renames, so a path
    // that exists holds the whole request. Numbers begin at 0 for each running copy.
    std::optional<LaunchRequest> received(int index) {
        const fs::path path = records_ / ("request." + std::to_string(index));
        for (int i = 0; i < 300 && !fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
        if (!fs::exists(path)) return std::nullopt;
        return LaunchRequest::decode(testing::readFile(path));
    }

    // Must stay ahead of the paths below, whose initialisers use it in order of declaration.
    testing::TempFolder folder_;
    fs::path records_ = folder_ / "records";
    fs::path work_ = folder_ / "work";
    fs::path socket_ = folder_ / "data" / "Vandrel" / "instance.sock";
    std::string program_ =
        (fs::path(VANDREL_BINARY_DIR) / "tests" / "platform" / "single_instance" / "instance_test_program").string();
    pid_t first_ = -1;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsRequestToTheRunningCopy) {
    startFirst();
    // Its pid first, then the desktop session it serves.
    EXPECT_TRUE(
        testing::readFile(folder_ / "data" / "Vandrel" / "instance.lock").starts_with(std::to_string(first_) + "\n"));
    struct stat status {};
    ASSERT_EQ(::stat(socket_.c_str(), &status), 0);
    // Only the owner may connect, whatever the umask was when the copy started.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_EQ(exitCodeOf({"photo.png"}), 0);
    // The later start resolves the name against its own working folder before sending, so the
    // running copy gets an absolute path.
    EXPECT_EQ(received(0), (LaunchRequest{.files = {(work_ / "photo.png").string()}}));
    EXPECT_EQ(exitCodeOf({"vandrel://OPEN"}), 0);
    EXPECT_EQ(received(1), (LaunchRequest{.links = {"vandrel://OPEN"}}));
    EXPECT_EQ(exitCodeOf({}), 0);
    EXPECT_TRUE(received(2)->isOpenAgain());
    EXPECT_EQ(exitCodeOf({"--background"}), 0);
    EXPECT_EQ(exitCodeOf({"name\xFF.png"}), 0);
    // The index is 3 and not 4 because the start with only --background left no record.
    EXPECT_EQ(received(3), (LaunchRequest{.files = {(work_ / "name\xFF.png").string()}}))
        << "only --background sends nothing, and odd bytes arrive intact";
}

TEST_F(SingleInstanceTest, AMalformedRequestIsDroppedAndTheNextServed) {
    startFirst();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Eight bytes, the word and its zero, so the input ends like a complete part but has the wrong
    // header.
    ASSERT_EQ(::write(fd, "garbage\0", 8), 8);
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    // A read of 0 means the other side closed the connection without sending anything.
    EXPECT_EQ(::read(fd, &answer, 1), 0) << "no acceptance byte";
    ::close(fd);

    EXPECT_EQ(exitCodeOf({"/a.png"}), 0);
    // Index 0 also shows that the malformed input never reached the handler.
    EXPECT_EQ(received(0), (LaunchRequest{.files = {"/a.png"}}));
}

TEST_F(SingleInstanceTest, AnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
    startFirst();
    // Open the way on purpose, so that only the peer check stands between them.
    fs::permissions(folder_.path(), fs::perms(0755));
    fs::permissions(folder_ / "data", fs::perms(0755));
    fs::permissions(folder_ / "data" / "Vandrel", fs::perms(0755));
    fs::permissions(socket_, fs::perms(0666));
    fs::permissions(work_, fs::perms(0777));
    fs::permissions(records_, fs::perms(0777));
    fs::permissions(folder_ / "data" / "Vandrel" / "instance.lock", fs::perms(0644));

    const pid_t nobody = ::fork();
    if (nobody == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(SingleInstance::handOver(socket_, LaunchRequest{.files = {"/from-nobody.png"}}) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(nobody, &status, 0);
    // 1 means handOver reported an error. A 3 would mean that the change of user failed and
    // nothing was tested.
    EXPECT_EQ(WEXITSTATUS(status), 1) << "connected, but never answered";
    EXPECT_EQ(exitCodeOf({"/mine.png"}), 0);
    EXPECT_EQ(received(0), (LaunchRequest{.files = {"/mine.png"}})) << "the first request received is ours";
}

TEST_F(SingleInstanceTest, AfterTheRunningCopyIsKilledTheNextStartTakesOver) {
    startFirst();
    ::kill(first_, SIGKILL);
    ::waitpid(first_, nullptr, 0);
    // SIGKILL leaves no time to clean up, but the kernel drops the lock with the process. The
    // lock, not the socket file, therefore decides whether a copy is running.
    ASSERT_TRUE(fs::exists(socket_)) << "a killed copy leaves its socket";

    // Replaces first_, which is already reaped, so TearDown ends the new copy.
    startFirst();
    EXPECT_EQ(exitCodeOf({"/b.png"}), 0);
    EXPECT_EQ(received(0), (LaunchRequest{.files = {"/b.png"}}));
}

TEST_F(SingleInstanceTest, ACopyHoldingTheLockThatNeverAnswersEndsTheNextStartWithOne) {
    fs::create_directories(socket_.parent_path());
    // The test holds the lock without listening on the socket. O_CLOEXEC matters because a flock
    // is shared with forked children, and a started program that kept the descriptor would go on
    // holding it.
    const int lock = ::open((socket_.parent_path() / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(exitCodeOf({"/x.png"}), 1);
    // The bound is slightly under the 2 s to leave room for timing differences.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms) << "connecting is retried for 2 s";
    EXPECT_FALSE(fs::exists(socket_)) << "no second server";
    // An empty background start succeeds even though the holder does not answer.
    EXPECT_EQ(exitCodeOf({"--background"}), 0) << "nothing to hand over";

    ::close(lock);
    // Closing the descriptor released the lock, so the next start becomes the running copy and the
    // earlier failures leave nothing in its way.
    startFirst();
    EXPECT_EQ(exitCodeOf({"/y.png"}), 0);
    EXPECT_EQ(received(0), (LaunchRequest{.files = {"/y.png"}}));
}

}  // namespace
}  // namespace vandrel
