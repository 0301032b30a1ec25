#include "results/idle_memory.h"

#include "engines/picture/picture_libraries.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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

// Huge pages make fresh picture buffers cheap while work goes on (see
// huge_pages.h). Between uploads the kernel, which gathers small pages into
// huge ones in the background, would fill the heap's freed ranges again 2 MiB
// at a time: the heap asks for them only while work goes on. Large buffers
// mapped of their own are unmapped when freed and leave nothing behind.
void adviseHeap(int advice) {
    const std::uintptr_t start = heapStart();
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (start == 0 || end <= start) return;
    ::madvise(reinterpret_cast<void*>(start), end - start, advice);
}

}  // namespace

EngineWork::EngineWork() {
    const std::lock_guard lock(callsLock);
    if (callsUnderWay++ == 0) adviseHeap(MADV_HUGEPAGE);
}

EngineWork::~EngineWork() {
    releasePictureThreadBuffers();
    const std::lock_guard lock(callsLock);
    if (--callsUnderWay > 0) return;
    adviseHeap(MADV_NOHUGEPAGE);
    malloc_trim(0);
}

}  // namespace vandrel
