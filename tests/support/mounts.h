#pragma once

// Real mounts for tests: a bind mount, a fresh tmpfs, or a FUSE file system (bindfs, which
// refuses to exchange two files as network and FUSE homes do), each unmounted when the test
// ends. Mounting needs root; where it cannot be done, `failure` says why, for a test to skip.

#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

namespace vandrel::testing {

class TestMount {
public:
    // `source` shown again at `target`, on the same device.
    static TestMount bind(const std::filesystem::path& source, const std::filesystem::path& target) {
        TestMount made(target);
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            made.failure_ = mountFailure("a bind mount", errno);
        }
        return made;
    }

    // An empty file system of its own at `target`.
    static TestMount tmpfs(const std::filesystem::path& target) {
        TestMount made(target);
        if (::mount("vandrel-test", target.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
            made.failure_ = mountFailure("a tmpfs", errno);
        }
        return made;
    }

    // `source` shown again at `target` through FUSE, by bindfs.
    static TestMount fuse(const std::filesystem::path& source, const std::filesystem::path& target) {
        TestMount made(target);
        const char* bindfs = "/usr/bin/bindfs";
        if (::access(bindfs, X_OK) != 0) {
            made.failure_ = "bindfs is not installed (scripts/install-deps installs it)";
        } else if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            made.failure_ = "/dev/fuse cannot be opened here";
        } else {
            // bindfs returns once the file system is mounted, leaving its daemon to serve it.
            const char* argv[] = {bindfs, source.c_str(), target.c_str(), nullptr};
            pid_t child = 0;
            int status = -1;
            if (::posix_spawn(&child, bindfs, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0 ||
                ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                made.failure_ = "bindfs could not mount (FUSE needs root or fusermount here)";
            } else if (!made.differsFromParent()) {
                made.failure_ = "bindfs exited but nothing is mounted";
            }
        }
        return made;
    }

    TestMount(TestMount&& other) noexcept : target_(std::move(other.target_)), failure_(std::move(other.failure_)) {
        other.target_.clear();
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    TestMount& operator=(TestMount&&) = delete;
    ~TestMount() { unmount(); }

    bool mounted() const { return !target_.empty() && failure_.empty(); }
    const std::string& failure() const { return failure_; }

    // Detached at once, so that nothing left open keeps it, and before the folder it stands in is
    // removed with what it holds.
    void unmount() {
        if (mounted()) ::umount2(target_.c_str(), MNT_DETACH);
        target_.clear();
    }

private:
    explicit TestMount(std::filesystem::path target) : target_(std::move(target)) {}

    static std::string mountFailure(const char* what, int error) {
        return std::string(what) + " cannot be made here (mounting needs root): " + std::strerror(error);
    }

    bool differsFromParent() const {
        struct stat here {};
        struct stat parent {};
        return ::stat(target_.c_str(), &here) == 0 && ::stat(target_.parent_path().c_str(), &parent) == 0 &&
               here.st_dev != parent.st_dev;
    }

    std::filesystem::path target_;
    std::string failure_;
};

}  // namespace vandrel::testing
