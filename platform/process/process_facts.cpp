/*
 * Reads facts about a process from its entries under /proc. The numeric ones share a path:
 * statFields splits the stat line and numberField parses one field of it. As the system can reuse
 * a pid, runOf pairs it with the start time, and isRunning later compares both. A process that is
 * gone or an entry that cannot be read gives nullopt.
 */
#include "platform/process/process_facts.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vandrel {
namespace {

std::filesystem::path procPath(pid_t pid, const char* entry) {
    return std::filesystem::path("/proc") / std::to_string(pid) / entry;
}

// The fields of /proc/PID/stat after the command name, which may itself hold
// blanks and parentheses: [0] is the state (field 3 of proc(5)).
std::optional<std::vector<std::string>> statFields(pid_t pid) {
    std::ifstream in(procPath(pid, "stat"));
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    // The last ')' ends the name, as no later field holds one: "7 (a) b) S 1" gives "S" at [0] and
    // "1" at [1].
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

template <class Number>
std::optional<Number> numberField(pid_t pid, std::size_t index) {
    std::optional<std::vector<std::string>> fields = statFields(pid);
    if (!fields || fields->size() <= index) return std::nullopt;
    const std::string& text = (*fields)[index];
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole field; trailing characters or a value too large for the type
    // give nullopt.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

namespace ProcessFacts {

// Index 0 is field 3, so 19 is field 22, the start time in clock ticks since boot.
std::optional<std::uint64_t> startTime(pid_t pid) { return numberField<std::uint64_t>(pid, 19); }

std::optional<pid_t> parent(pid_t pid) { return numberField<pid_t>(pid, 1); }

std::optional<std::string> executable(pid_t pid) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(procPath(pid, "exe"), error);
    if (error || target.empty()) return std::nullopt;
    return target.string();
}

std::optional<Run> runOf(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const std::optional<std::uint64_t> started = startTime(pid);
    if (!started) return std::nullopt;
    return Run{.pid = pid, .startTime = *started};
}

// A missing process yields nullopt, which equals no start time. One that has exited but is not yet
// reaped still has its stat entry and counts as running.
bool isRunning(const Run& run) { return run.pid > 0 && startTime(run.pid) == run.startTime; }

std::optional<std::string> environmentValue(pid_t pid, std::string_view name) {
    // A process's environment is small; past this it is no environment we read.
    constexpr std::size_t environmentLimit = 1 << 20;
    std::ifstream in(procPath(pid, "environ"), std::ios::binary);
    if (!in) return std::nullopt;
    std::string entry;
    std::size_t total = 0;
    while (std::getline(in, entry, '\0')) {
        // The extra 1 counts the NUL that getline removed.
        total += entry.size() + 1;
        if (total > environmentLimit) return std::nullopt;
        // The size test keeps the index in range, and the '=' test stops HOME from matching
        // "HOMEPAGE=x".
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            std::string value = entry.substr(name.size() + 1);
            // A variable set to nothing is reported like an unset one.
            if (value.empty()) return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace ProcessFacts
}  // namespace vandrel
