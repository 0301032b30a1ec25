#pragma once

// What the kernel says of this process's memory, for the tests and the
// benchmarks that watch memory being given back.

#include <fstream>
#include <limits>
#include <string>

namespace vandrel::measure {

// A field of /proc/self/status, or of another process's status, in kilobytes ("VmRSS", "VmHWM"), 0 when unread.
inline long statusKilobytes(const std::string& field, const std::string& process = "self") {
    std::ifstream in("/proc/" + process + "/status");
    std::string name;
    long value = 0;
    while (in >> name) {
        if (name == field + ":" && in >> value) return value;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

}  // namespace vandrel::measure
