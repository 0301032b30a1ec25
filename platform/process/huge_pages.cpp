#include "platform/process/huge_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vandrel::huge_pages {
namespace {

// A decoded photograph and the coders' planes are tens of megabytes that the
// libraries allocate through malloc, afresh for each picture once the memory
// of the last was given back. On fresh memory each 4 KiB page costs a fault
// that the kernel serves by clearing it: a fifth of the CPU time of a HEIC
// fit. A 2 MiB page takes one fault. glibc asks for such pages only when its
// tunable says so, and reads its tunables only as a program starts.
constexpr std::string_view tunable = "glibc.malloc.hugetlb";
constexpr const char* tunablesVariable = "GLIBC_TUNABLES";

// Set while the program starts itself again: "-" when GLIBC_TUNABLES was
// unset, otherwise "=" and its value.
constexpr const char* earlierTunables = "VANDREL_TUNABLES_BEFORE";

bool kernelGivesThemOnRequest() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string modes((std::istreambuf_iterator<char>(setting)), std::istreambuf_iterator<char>());
    return modes.find("[madvise]") != std::string::npos;
}

void restoreTunables(std::string_view earlier) {
    if (earlier.starts_with('=')) {
        ::setenv(tunablesVariable, std::string(earlier.substr(1)).c_str(), 1);
    } else {
        ::unsetenv(tunablesVariable);
    }
    ::unsetenv(earlierTunables);
}

}  // namespace

std::optional<std::string> tunablesAskingForThem(std::optional<std::string_view> tunables) {
    const std::string entry = std::string(tunable) + "=1";
    if (!tunables || tunables->empty()) return entry;
    if (tunables->find(tunable) != std::string_view::npos) return std::nullopt;
    return std::string(*tunables) + ":" + entry;
}

void askForThem(char** argv) {
    if (const char* earlier = std::getenv(earlierTunables)) {
        restoreTunables(earlier);
        return;
    }
    if (!kernelGivesThemOnRequest()) return;
    const char* current = std::getenv(tunablesVariable);
    const auto wanted = tunablesAskingForThem(current ? std::optional<std::string_view>(current) : std::nullopt);
    if (!wanted) return;
    const std::string earlier = current ? std::string("=") + current : std::string("-");
    ::setenv(earlierTunables, earlier.c_str(), 1);
    ::setenv(tunablesVariable, wanted->c_str(), 1);
    ::execv("/proc/self/exe", argv);
    restoreTunables(earlier);
}

}  // namespace vandrel::huge_pages
