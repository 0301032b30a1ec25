// Which processes a test about to start Orca takes for an Orca of its user: real processes made
// here (one named as Orca is, one that has ended and waits to be reaped, one reaped, another
// program) and the folder of a process whose end is under way, as /proc shows it for a moment.
// And what a test program says while another holds the lock on the machine's one Orca of the tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/acceptance/screen_reader.h"
#include "tests/other_dialogs/live/live_desktop.h"
#include "tests/support/file_io.h"
#include "tests/support/wait_until.h"

namespace vandrel::testing {
namespace {

using namespace std::chrono_literals;

std::filesystem::path processFolder(pid_t pid) { return "/proc/" + std::to_string(pid); }

// A child named `name` that ends at once; its parent, this test, reaps it when it says.
pid_t endedChild(const char* name) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_NAME, name);
        ::_exit(0);
    }
    return pid;
}

bool endedUnreaped(pid_t pid) {
    const std::string stat = readFile(processFolder(pid) / "stat");
    const std::size_t nameEnd = stat.rfind(')');
    return nameEnd != std::string::npos && stat.compare(nameEnd, 3, ") Z") == 0;
}

TEST(OrcaProcessAt, TellsARunningOrcaFromAnEndingOneAndFromOtherProcesses) {
    // Held while the stand-ins named orca live: no test program on the machine starts Orca beside them.
    ScreenReader::MachineLock lock;
    ASSERT_TRUE(lock.held());
    TempFolder folder;
    const std::filesystem::path standIn = folder.path() / "orca";
    std::filesystem::copy_file("/usr/bin/sleep", standIn);
    Child running({standIn.string(), "600"}, {});
    Child other({"/usr/bin/sleep", "600"}, {});
    const pid_t unreaped = endedChild("orca");
    const pid_t reaped = endedChild("orca");
    ASSERT_GT(unreaped, 0);
    ASSERT_GT(reaped, 0);
    ASSERT_EQ(::waitpid(reaped, nullptr, 0), reaped);
    ASSERT_TRUE(waitUntil([&] { return readFile(processFolder(running.pid()) / "comm") == "orca\n"; }, 5s, 20ms));
    ASSERT_TRUE(waitUntil([&] { return endedUnreaped(unreaped); }, 5s, 20ms));
    // Between giving its memory back and becoming a zombie, an ending process has no command line.
    const std::filesystem::path ending = folder.path() / "ending";
    writeFile(ending / "comm", "orca\n");
    writeFile(ending / "stat", "4242 (orca) R 1 4242 4242 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0\n");
    writeFile(ending / "cmdline", "");

    struct Case {
        const char* what;
        std::filesystem::path process;
        OrcaProcess expected;
    };
    const Case cases[] = {
        {"an Orca that runs", processFolder(running.pid()), OrcaProcess::running},
        {"an Orca that ended, not yet reaped", processFolder(unreaped), OrcaProcess::ending},
        {"an Orca whose end is under way", ending, OrcaProcess::ending},
        {"an Orca reaped", processFolder(reaped), OrcaProcess::other},
        {"another program", processFolder(other.pid()), OrcaProcess::other},
        {"this test", "/proc/self", OrcaProcess::other},
    };
    for (const Case& one : cases) {
        EXPECT_EQ(orcaProcessAt(one.process), one.expected) << one.what << " at " << one.process;
    }
    ::waitpid(unreaped, nullptr, 0);
}

// A test program waiting for another's Orca says whom it waits for: here flock(1) holds the lock.
TEST(ScreenReaderMachineLock, SaysWhomItWaitsFor) {
    const std::filesystem::path lockFile = ScreenReader::MachineLock::file();
    // -o: flock itself holds the lock, not the sleep it runs, so that its end lets the lock go.
    Child holder({"/usr/bin/flock", "-o", lockFile.string(), "/usr/bin/sleep", "600"}, {});
    ASSERT_TRUE(waitUntil(
        [&] {
            const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
            const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0) ::close(fd);
            return held;
        },
        10s, 20ms));

    std::ostringstream said;
    std::streambuf* const standardError = std::cerr.rdbuf(said.rdbuf());
    std::atomic<bool> taken = false;
    std::thread waiting([&] {
        ScreenReader::MachineLock lock;
        taken = lock.held();
    });
    const std::string expected = "screen reader: waiting for " + lockFile.string() + ", which pid " +
                                 std::to_string(holder.pid()) + " (flock) holds";
    const bool told = waitUntil([&] { return said.str().find(expected) != std::string::npos; }, 10s, 20ms);
    holder.kill(SIGTERM);
    waiting.join();
    std::cerr.rdbuf(standardError);
    EXPECT_TRUE(told) << said.str();
    EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace vandrel::testing
