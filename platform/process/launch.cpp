/*
 * Finds executables and starts them as independent processes. findProgram turns a name into an
 * absolute path, or into an empty one, which launchDetached refuses as not absolute.
 * launchDetached describes the child's descriptors, session and signals up front for posix_spawn
 * to apply, then leaves a detached thread to collect the exit status.
 */
#include "platform/process/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace vandrel::process {
namespace {

bool isExecutableFile(const std::filesystem::path& program) {
    struct stat status {};
    // stat follows links, so a link to a program passes. The regular-file test is needed because
    // folders usually carry execute permission too.
    return ::stat(program.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(program.c_str(), X_OK) == 0;
}

}  // namespace

bool launchDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    if (!program.is_absolute() || !isExecutableFile(program)) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added, so the three streams are open before
    // everything from descriptor 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // A new session leaves our process group, which may be killed as one (a browser
    // ending its helper). An ignored SIGPIPE, SIGCHLD or SIGXFSZ of ours is not handed on.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGXFSZ);
    sigset_t noneBlocked;
    // A signal mask survives exec, so without an empty one the child would start with whatever the
    // calling thread has blocked.
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    // The setters above just store their values; posix_spawn applies them because of these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string path = program.string();
    // argv needs mutable pointers, so it points into these copies. They must not change or move
    // until posix_spawn returns.
    std::vector<std::string> strings = arguments;
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (std::string& argument : strings) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno.
    const int failed = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;

    // Reaped whenever it ends, so no zombie is left while we run on.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::filesystem::path findProgram(std::string_view name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string_view::npos) {
        const std::filesystem::path path(name);
        return path.is_absolute() && isExecutableFile(path) ? path : std::filesystem::path();
    }
    const char* variable = std::getenv("PATH");
    // The default list serves an unset PATH; one that is set but empty searches nothing.
    std::string_view folders = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        // With "/a:/b" the first pass takes "/a" and leaves "/b"; then colon is npos, which substr
        // reads as the whole rest.
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // A relative folder would make the answer depend on where we were started.
        if (folder.empty() || folder.front() != '/') continue;
        std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return {};
}

}  // namespace vandrel::process
