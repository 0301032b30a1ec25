/*
 * Reads the process's limit on open files and lifts its soft part as far as the hard part allows,
 * leaving the hard part as it was.
 */
#include "platform/files/open_files_limit.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

#include "platform/log/log.h"

namespace vandrel {
namespace {

const log::Logger logger("files");

// With no hard limit the kernel still takes no more than fs.nr_open.
rlim_t highestAllowed(rlim_t hard) {
    if (hard != RLIM_INFINITY) return hard;
    std::uint64_t most = 0;
    std::ifstream("/proc/sys/fs/nr_open") >> most;
    // When the file can't be read `most` is zero, and the unlimited value is passed on for
    // setrlimit to accept or refuse.
    return most > 0 ? static_cast<rlim_t>(most) : hard;
}

}  // namespace

OpenFilesLimit openFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
    return {static_cast<std::uint64_t>(limit.rlim_cur), static_cast<std::uint64_t>(limit.rlim_max)};
}

OpenFilesLimit raiseOpenFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
    const rlim_t before = limit.rlim_cur;
    const rlim_t wanted = highestAllowed(limit.rlim_max);
    if (wanted > before) {
        limit.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) {
            logger.info("open files limit raised from " + std::to_string(before) + " to " + std::to_string(wanted));
        } else {
            logger.notice("open files limit stays at " + std::to_string(before) + ": it can't be raised");
        }
    }
    // Read anew, since `limit` holds the wanted value even when setrlimit refused it.
    return openFilesLimit();
}

}  // namespace vandrel
