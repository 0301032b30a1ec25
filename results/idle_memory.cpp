#include "results/idle_memory.h"

#include "engines/picture/picture_libraries.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

namespace vandrel {
namespace {

std::mutex callsLock;
int callsUnderWay = 0;

// Huge pages make fresh picture buffers cheap while work goes on (see
// huge_pages.h). Between uploads the kernel, which gathers small pages into
// huge ones in the background, would fill the heap's freed ranges again 2 MiB
// at a time: the heap asks for them only while work goes on. Large buffers
// mapped of their own are unmapped when freed and leave nothing behind.
void adviseHeap(int advice) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (!line.ends_with("[heap]")) continue;
        unsigned long start = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) != 2 || end <= start) continue;
        ::madvise(reinterpret_cast<void*>(start), end - start, advice);
    }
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
