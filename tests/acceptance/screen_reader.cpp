#include "tests/acceptance/screen_reader.h"

#include <fcntl.h>
#include <signal.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>

#include "tests/other_dialogs/live/live_desktop.h"
#include "tests/support/file_io.h"
#include "tests/support/wait_until.h"

namespace vandrel::testing {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path orcaProgram = "/usr/bin/orca";
// Every test program on the machine takes this before starting Orca.
const std::filesystem::path machineLock = std::filesystem::temp_directory_path() / "vandrel-screen-reader.lock";

// The Orcas of this user that are running, each as "pid N: its command line"; Orca itself looks
// for them by the process name, as here.
std::vector<std::string> runningOrcas() {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat owner {};
        if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != ::getuid()) continue;
        if (readFile(entry.path() / "comm") != "orca\n") continue;
        std::string command = readFile(entry.path() / "cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        while (!command.empty() && command.back() == ' ') command.pop_back();
        found.push_back("pid " + pid + ": " + command);
    }
    return found;
}

// Why Orca cannot start beside the ones running, or empty.
std::string besideRunningOrcas() {
    const std::vector<std::string> running = runningOrcas();
    if (running.empty()) return "";
    std::string named;
    for (const std::string& one : running) named += (named.empty() ? "" : "; ") + one;
    return std::string(ScreenReader::anotherOrca) + " (" + named +
           "): Orca starts once per user, and these tests never stop an Orca they did not start";
}

std::mutex machineLockMutex;
int machineLockFd = -1;
int machineLockHolders = 0;

}  // namespace

ScreenReader::MachineLock::MachineLock() {
    std::lock_guard guard(machineLockMutex);
    if (machineLockHolders == 0) {
        const int fd = ::open(machineLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return;
        if (::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return;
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
