#pragma once

// Orca, the desktop's screen reader, running on a test's private desktop beside the program, with
// Speech Dispatcher as its speech server as on a user's desktop. The server's one output module
// writes each utterance to a file instead of a synthesizer, in the order spoken: what a person who
// listens would have heard, interruptions included. A test marks a point, presses keys, and asks
// what was heard since.
//
// Orca runs once per user on a machine (it refuses to start beside another), so a screen reader
// here holds a lock every test program on the machine takes before starting one. Beside an Orca it
// did not start (a person who uses Orca runs the tests) it starts none, says so, and stops nothing.
// An Orca that is ending (of a run that has just stopped, or ended and not yet reaped by its
// parent) is waited for, a while, rather than taken for one that runs.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::testing {

class Child;

// What a process is, to a test about to start Orca: Orca refuses to start beside any process of its
// user named orca, an ending one included.
enum class OrcaProcess {
    other,    // not Orca, or gone
    running,  // an Orca that runs
    ending,   // an Orca that has ended and waits for its parent to reap it, or whose end is under way
};

// The process whose /proc folder is `process` ("/proc/1234"), by its name, state and command line.
OrcaProcess orcaProcessAt(const std::filesystem::path& process);

class ScreenReader {
public:
    using Millis = std::chrono::milliseconds;

    // Why no screen reader can run here ("missing program /usr/bin/orca…"), or empty.
    static std::string missing();
    // How error() begins when another Orca of this user runs.
    static constexpr std::string_view anotherOrca = "another Orca of this user runs";
    // How long an ending Orca is waited for at most (lengthened in the sanitizer build).
    static constexpr Millis endingOrcaPatience = Millis(30000);

    // The lock every test program on the machine takes before starting Orca; taken once per
    // process, however many hold it. Blocks until it is taken, saying on standard error whom it
    // waits for.
    class MachineLock {
    public:
        static std::filesystem::path file();
        MachineLock();
        ~MachineLock();
        MachineLock(const MachineLock&) = delete;
        MachineLock& operator=(const MachineLock&) = delete;
        bool held() const { return held_; }

    private:
        bool held_ = false;
    };

    // Starts Orca on the desktop of `environment` with a settings folder of its own under
    // `folder`, and waits until it has said it is on.
    ScreenReader(const std::map<std::string, std::string>& environment, const std::filesystem::path& folder);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Empty when Orca is up; else why not.
    const std::string& error() const { return error_; }

    // A point in what was said: everything after it is "since".
    using Mark = std::size_t;
    Mark mark();
    // The utterances spoken since `from`, oldest first.
    std::vector<std::string> heardSince(Mark from);
    // Waits until an utterance since `from` contains `words` (a shell pattern with '*' matches the
    // whole utterance instead); returns it, or empty on time-out.
    std::string waitToHear(Mark from, std::string_view words, Millis timeout = Millis(15000));
    // Waits until Orca has said nothing for `quiet`, at most `timeout`: what a key set off is over.
    void waitForSilence(Millis quiet = Millis(1200), Millis timeout = Millis(10000));

private:
    // Writes the speech server's settings under `folder`; the environment entries that point at them.
    std::map<std::string, std::string> speechServer(const std::filesystem::path& folder);
    void read();

    std::unique_ptr<MachineLock> lock_;
    std::unique_ptr<Child> orca_;
    // Orca's debug output, written only with VANDREL_ORCA_DEBUG=1 in the environment (it slows
    // Orca down): every event it took and what it made of it.
    std::filesystem::path debugFile_;
    std::filesystem::path speechFile_;
    std::size_t readUpTo_ = 0;
    std::string partial_;
    std::vector<std::string> spoken_;
    std::chrono::steady_clock::time_point lastSpoken_;
    std::string error_;
};

// The utterances as one quoted list, one a line: for failure messages and reports.
std::string quoted(const std::vector<std::string>& utterances);
// Whether an utterance holds the words: `words` with a '*' is a shell pattern for the whole of it.
bool utteranceHas(std::string_view utterance, std::string_view words);

}  // namespace vandrel::testing
