#include "results/idle_memory.h"

#include "engines/picture/picture_libraries.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <mutex>
#include <string>

namespace vandrel {
namespace {

std::mutex callsLock;
int callsUnderWay = 0;

// Where the heap begins, read from /proc/self/maps once it exists: it never
// moves, and it ends at the program break. Guarded by callsLock.
std::uintptr_t heapStart() {
    static std::uintptr_t start = 0;
    if (start != 0) return start;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long low = 0;
        if (line.ends_with("[heap]") && std::sscanf(line.c_str(), "%lx-", &low) == 1) {
            start = low;
            break;
        }
    }
    return start;
}

// A decoded photograph and the coders' planes are tens of megabytes that the
// libraries allocate through malloc, afresh for each picture once the memory
// of the last was given back. On fresh memory each 4 KiB page costs a fault
// that the kernel serves by clearing it: a fifth of the CPU time of a HEIC
// fit. A 2 MiB page takes one fault. Where the kernel gives huge pages on
// request only, the heap asks for them while work goes on. Between uploads the
// kernel, which gathers small pages into huge ones in the background, would
// fill the heap's freed ranges again 2 MiB at a time: then it does not ask.
void adviseHeap(int advice) {
    const std::uintptr_t start = heapStart();
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (start == 0 || end <= start) return;
    ::madvise(reinterpret_cast<void*>(start), end - start, advice);
}

// The advice holds for the heap's range as it is: the range the heap grows
// into later is a mapping of its own, without it. So the heap grows first by
// what a few large fits side by side take, untouched and so still free of
// cost, and keeps it until the work ends (see initializePictureLibraries).
constexpr std::size_t reservedForWork = std::size_t{512} << 20;

void reserveHeapForWork() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator keeps no heap at the break, and marks every byte allocated.
    return;
#endif
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    // Allocated and freed at once: the heap's top grows, and only its first page is touched. Held
    // in a volatile so the compiler, which knows malloc, does not take the pair out.
    void* volatile block = std::malloc(reservedForWork);
    std::free(block);
}

}  // namespace

EngineWork::EngineWork() {
    const std::lock_guard lock(callsLock);
    if (callsUnderWay++ > 0) return;
    reserveHeapForWork();
    adviseHeap(MADV_HUGEPAGE);
}

EngineWork::~EngineWork() {
    releasePictureThreadBuffers();
    const std::lock_guard lock(callsLock);
    if (--callsUnderWay > 0) return;
    adviseHeap(MADV_NOHUGEPAGE);
    releasePictureLibraryTables();
    keepLittleFreeAtTheHeapsTop();
    malloc_trim(0);
}

}  // namespace vandrel
