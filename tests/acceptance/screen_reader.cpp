#include "tests/acceptance/screen_reader.h"

#include <fcntl.h>
#include <signal.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "tests/other_dialogs/live/live_desktop.h"
#include "tests/support/file_io.h"
#include "tests/support/wait_until.h"

namespace vandrel::testing {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path orcaProgram = "/usr/bin/orca";
// Every test program on the machine takes this before starting Orca.
const std::filesystem::path machineLock = std::filesystem::temp_directory_path() / "vandrel-screen-reader.lock";

// A line of a process's /proc file with the line break taken off.
std::string lineOf(const std::filesystem::path& file) {
    std::string line = readFile(file);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// The command line as a shell shows it.
std::string commandLineAt(const std::filesystem::path& process) {
    std::string command = readFile(process / "cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    while (!command.empty() && command.back() == ' ') command.pop_back();
    return command;
}

// The state letter and the parent's pid of /proc/PID/stat; the name before them, in parentheses,
// may itself hold ") ". Absent for a process gone meanwhile.
struct StatFields {
    char state = '?';
    std::string parent;
};
std::optional<StatFields> statFieldsAt(const std::filesystem::path& process) {
    const std::string stat = readFile(process / "stat");
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size()) return std::nullopt;
    std::istringstream rest(stat.substr(nameEnd + 2));
    StatFields fields;
    rest >> fields.state >> fields.parent;
    return fields;
}

// An Orca of this user, as found in /proc.
struct FoundOrca {
    std::string pid;
    OrcaProcess state = OrcaProcess::other;
    std::filesystem::path folder;
};

// This user's Orcas, running or ending; Orca itself looks for them by the process name, as here.
std::vector<FoundOrca> orcasOfThisUser() {
    std::vector<FoundOrca> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat owner {};
        if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != ::getuid()) continue;
        const OrcaProcess state = orcaProcessAt(entry.path());
        if (state != OrcaProcess::other) found.push_back({pid, state, entry.path()});
    }
    return found;
}

// What waiting for an ending Orca waits for.
std::string whatEndingWaitsFor(const FoundOrca& orca) {
    const std::optional<StatFields> fields = statFieldsAt(orca.folder);
    if (fields && (fields->state == 'Z' || fields->state == 'X')) {
        const std::string parentName = lineOf(std::filesystem::path("/proc") / fields->parent / "comm");
        return "Orca pid " + orca.pid + " to be reaped: it has ended, and its parent, pid " + fields->parent + " (" +
               (parentName.empty() ? "gone" : parentName) + "), has not reaped it yet";
    }
    return "Orca pid " + orca.pid + " to end: its end is under way (its command line is gone already)";
}

// Why Orca cannot start beside this user's Orcas, or empty. An ending one is waited for a while,
// with a word on what for, as Orca would refuse to start beside it too; a running one is not.
std::string besideRunningOrcas() {
    std::set<std::string> told;
    std::vector<FoundOrca> orcas;
    auto endingAlone = [&] {
        orcas = orcasOfThisUser();
        bool ending = false;
        for (const FoundOrca& orca : orcas) {
            if (orca.state == OrcaProcess::running) return true;
            ending = true;
            if (told.insert(orca.pid).second)
                std::cerr << "screen reader: waiting for " << whatEndingWaitsFor(orca) << "\n";
        }
        return !ending;
    };
    waitUntil(endingAlone, ScreenReader::endingOrcaPatience, 100ms);
    std::string running;
    std::string ending;
    for (const FoundOrca& orca : orcas) {
        if (orca.state == OrcaProcess::running) {
            running += (running.empty() ? "" : "; ") + ("pid " + orca.pid + ": " + commandLineAt(orca.folder));
        } else {
            ending += (ending.empty() ? "" : "; ") + whatEndingWaitsFor(orca);
        }
    }
    if (!running.empty()) {
        return std::string(ScreenReader::anotherOrca) + " (" + running +
               "): Orca starts once per user, and these tests never stop an Orca they did not start";
    }
    if (!ending.empty()) {
        return "an ending Orca of this user is still there after " +
               std::to_string(guarded(ScreenReader::endingOrcaPatience).count() / 1000) + " s, waiting for " + ending +
               ": Orca refuses to start beside it";
    }
    return "";
}

// Who holds the lock open at `fd`, as the kernel's table of locks says ("pid 1234 (its name)").
std::string lockHolder(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return "another test program";
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10952920 0 EOF": the pid, then device and inode.
    std::istringstream locks(readFile("/proc/locks"));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind >> mode >> access >> pid >> where;
        if (kind != "FLOCK" || !where.ends_with(":" + std::to_string(file.st_ino))) continue;
        return "pid " + pid + " (" + lineOf(std::filesystem::path("/proc") / pid / "comm") + ")";
    }
    return "another test program";
}

std::mutex machineLockMutex;
int machineLockFd = -1;
int machineLockHolders = 0;

}  // namespace

OrcaProcess orcaProcessAt(const std::filesystem::path& process) {
    if (readFile(process / "comm") != "orca\n") return OrcaProcess::other;
    const std::optional<StatFields> fields = statFieldsAt(process);
    if (!fields) return OrcaProcess::other;
    // Z: ended, until its parent reaps it; X: being reaped.
    if (fields->state == 'Z' || fields->state == 'X') return OrcaProcess::ending;
    // An ending process gives its memory back, its command line with it, before it becomes a zombie.
    if (readFile(process / "cmdline").empty()) {
        return std::filesystem::exists(process / "stat") ? OrcaProcess::ending : OrcaProcess::other;
    }
    return OrcaProcess::running;
}

std::filesystem::path ScreenReader::MachineLock::file() { return machineLock; }

ScreenReader::MachineLock::MachineLock() {
    std::lock_guard guard(machineLockMutex);
    if (machineLockHolders == 0) {
        const int fd = ::open(machineLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            std::cerr << "screen reader: waiting for " << machineLock.string() << ", which " << lockHolder(fd)
                      << " holds: the tests run one Orca at a time on this machine\n";
            if (::flock(fd, LOCK_EX) != 0) {
                ::close(fd);
                return;
            }
        }
        machineLockFd = fd;
    }
    ++machineLockHolders;
    held_ = true;
}

ScreenReader::MachineLock::~MachineLock() {
    if (!held_) return;
    std::lock_guard guard(machineLockMutex);
    if (--machineLockHolders == 0) {
        ::close(machineLockFd);
        machineLockFd = -1;
    }
}

std::string ScreenReader::missing() {
    if (::access(orcaProgram.c_str(), X_OK) != 0)
        return "missing program " + orcaProgram.string() + " (scripts/install-deps installs it)";
    return "";
}

ScreenReader::ScreenReader(const std::map<std::string, std::string>& environment, const std::filesystem::path& folder) {
    if (!(error_ = missing()).empty()) return;
    lock_ = std::make_unique<MachineLock>();
    if (!lock_->held()) {
        error_ = "could not take " + machineLock.string();
        return;
    }
    // Orca would end at once; --replace would stop the other one, which is not ours to stop.
    if (!(error_ = besideRunningOrcas()).empty()) return;
    const std::filesystem::path settings = folder / "orca-settings";
    std::error_code ignored;
    std::filesystem::remove_all(settings, ignored);
    std::filesystem::create_directories(settings);
    // Orca loads this from its settings folder at start: its debug output is then written at every
    // line, so what it says can be read as it says it.
    std::ofstream(settings / "orca-customizations.py") << "import orca.debug\n"
                                                          "if orca.debug.debugFile:\n"
                                                          "    orca.debug.debugFile.reconfigure(line_buffering=True)\n";
    std::map<std::string, std::string> orcaEnvironment = environment;
    for (const auto& [name, value] : speechServer(folder / "speech")) orcaEnvironment[name] = value;
    std::vector<std::string> command{orcaProgram.string(), "--user-prefs", settings.string()};
    // Orca's debug output names every event it takes and what it made of it; it slows Orca down,
    // so it is written only when asked for.
    if (const char* debug = std::getenv("VANDREL_ORCA_DEBUG"); debug && *debug == '1') {
        debugFile_ = folder / "orca-debug.out";
        command.insert(command.end(), {"--debug-file", debugFile_.string()});
    }
    orca_ = std::make_unique<Child>(command, orcaEnvironment);
    if (waitToHear(0, "Screen reader on.", 60s).empty()) {
        if (orca_->running()) {
            error_ =
                "Orca said nothing through its speech server (VANDREL_ORCA_DEBUG=1 writes its debug output "
                "under " +
                folder.string() + ")";
        } else if ((error_ = besideRunningOrcas()).empty()) {
            error_ = "Orca ended at start";
        }
    }
}

std::map<std::string, std::string> ScreenReader::speechServer(const std::filesystem::path& folder) {
    // Speech Dispatcher, which Orca starts on its first words, with one output module that writes
    // each utterance to a file instead of a synthesizer, and libao's null device for the sound it
    // opens. It ends a few seconds after Orca.
    const std::filesystem::path config = folder / "config" / "speech-dispatcher";
    std::filesystem::create_directories(config / "modules");
    speechFile_ = folder / "spoken.txt";
    std::error_code ignored;
    std::filesystem::remove(speechFile_, ignored);
    std::ofstream(config / "speechd.conf") << "Timeout 5\n"
                                              "AudioOutputMethod \"libao\"\n"
                                              "AddModule \"written\" \"sd_generic\" \"written.conf\"\n"
                                              "DefaultModule written\n";
    // Each utterance whole, one a line: no cutting at punctuation.
    std::ofstream(config / "modules" / "written.conf")
        << "GenericExecuteSynth \"echo \\'$DATA\\' >> " << speechFile_.string() << "\"\n"
        << "GenericDelimiters \"\"\n"
        << "GenericMaxChunkLength 10000\n"
        // Written as Orca sends it: the module's default recodes to Latin-1, which has no dashes.
        << "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
        << "AddVoice \"en\" \"MALE1\" \"default\"\n";
    std::ofstream(folder / ".libao") << "default_driver=null\n";
    return {{"XDG_CONFIG_HOME", (folder / "config").string()}, {"HOME", folder.string()}};
}

ScreenReader::~ScreenReader() {
    if (orca_) {
        orca_->kill(SIGTERM);
        if (!orca_->wait(5s)) orca_->kill(SIGKILL);
        orca_->wait(5s);
        orca_.reset();
    }
}

void ScreenReader::read() {
    std::ifstream in(speechFile_, std::ios::binary);
    if (!in) return;
    in.seekg(static_cast<std::streamoff>(readUpTo_));
    std::string chunk((std::istreambuf_iterator<char>(in)), {});
    readUpTo_ += chunk.size();
    partial_ += chunk;
    std::size_t lineStart = 0;
    for (std::size_t end; (end = partial_.find('\n', lineStart)) != std::string::npos; lineStart = end + 1) {
        spoken_.push_back(partial_.substr(lineStart, end - lineStart));
        lastSpoken_ = std::chrono::steady_clock::now();
    }
    partial_.erase(0, lineStart);
}

ScreenReader::Mark ScreenReader::mark() {
    read();
    return spoken_.size();
}

std::vector<std::string> ScreenReader::heardSince(Mark from) {
    read();
    if (from >= spoken_.size()) return {};
    return {spoken_.begin() + static_cast<std::ptrdiff_t>(from), spoken_.end()};
}

std::string ScreenReader::waitToHear(Mark from, std::string_view words, Millis timeout) {
    std::string heard;
    waitUntil(
        [&] {
            for (const std::string& utterance : heardSince(from)) {
                if (utteranceHas(utterance, words)) {
                    heard = utterance;
                    return true;
                }
            }
            return false;
        },
        timeout, 50ms);
    return heard;
}

void ScreenReader::waitForSilence(Millis quiet, Millis timeout) {
    const auto start = std::chrono::steady_clock::now();
    waitUntil(
        [&] {
            read();
            return std::chrono::steady_clock::now() - std::max(start, lastSpoken_) >= quiet;
        },
        timeout, 50ms);
}

std::string quoted(const std::vector<std::string>& utterances) {
    std::string text;
    for (const std::string& utterance : utterances) text += "\n  \"" + utterance + "\"";
    return text.empty() ? "\n  (nothing)" : text;
}

bool utteranceHas(std::string_view utterance, std::string_view words) {
    if (words.find('*') != std::string_view::npos)
        return ::fnmatch(std::string(words).c_str(), std::string(utterance).c_str(), 0) == 0;
    return utterance.find(words) != std::string_view::npos;
}

}  // namespace vandrel::testing
