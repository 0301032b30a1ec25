#pragma once

// This process's limit of open files, held where a test wants it.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace vandrel::testing {

// The soft limit a desktop session commonly starts its programs with.
inline constexpr rlim_t desktopOpenFilesLimit = 1024;

// Holds the soft limit of open files at `soft` (at most the hard limit) for as long as it lives,
// then puts back what was there. The limit is the whole process's: its threads share it.
class ScopedOpenFilesLimit {
public:
    explicit ScopedOpenFilesLimit(rlim_t soft) {
        held_ = ::getrlimit(RLIMIT_NOFILE, &before_) == 0;
        rlimit limit = before_;
        limit.rlim_cur = std::min(soft, before_.rlim_max);
        held_ = held_ && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~ScopedOpenFilesLimit() {
        if (held_) ::setrlimit(RLIMIT_NOFILE, &before_);
    }
    ScopedOpenFilesLimit(const ScopedOpenFilesLimit&) = delete;
    ScopedOpenFilesLimit& operator=(const ScopedOpenFilesLimit&) = delete;

    bool held() const { return held_; }

private:
    rlimit before_{};
    bool held_ = false;
};

// The descriptor number the next open gets: with the soft limit set to it, the next open fails
// with EMFILE.
inline rlim_t nextFreeDescriptor() {
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0) return 0;
    ::close(probe);
    return static_cast<rlim_t>(probe);
}

}  // namespace vandrel::testing
