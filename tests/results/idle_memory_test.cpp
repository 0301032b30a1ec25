#include "results/idle_memory.h"

#include "engines/picture/picture_libraries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vandrel {
namespace {

// The kernel's advice flags of each range of the heap, as /proc/self/smaps
// shows them.
std::vector<std::string> heapAdvice() {
    std::vector<std::string> flags;
    std::ifstream smaps("/proc/self/smaps");
    bool inHeap = false;
    for (std::string line; std::getline(smaps, line);) {
        // A range's first line: "start-end perms offset device inode [name]".
        const auto dash = line.find('-');
        if (dash != std::string::npos && dash < line.find(' ')) inHeap = line.ends_with("[heap]");
        if (inHeap && line.starts_with("VmFlags:")) flags.push_back(line);
    }
    return flags;
}

bool allSay(const std::vector<std::string>& flags, const std::string& advice) {
    for (const std::string& line : flags) {
        if (line.find(" " + advice) == std::string::npos) return false;
    }
    return !flags.empty();
}

// Between uploads the heap stops asking for huge pages, so the kernel does
// not gather its freed ranges into them; while any engine call goes on, it asks.
TEST(EngineWork, TheHeapAsksForHugePagesOnlyWhileWorkGoesOn) {
    initializePictureLibraries();
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int index = 0; index < 64; ++index) blocks.push_back(std::make_unique<char[]>(1024));
    if (heapAdvice().empty()) GTEST_SKIP() << "this allocator keeps no heap at the program break";
    {
        const EngineWork outer;
        EXPECT_TRUE(allSay(heapAdvice(), "hg"));
        { const EngineWork inner; }
        EXPECT_TRUE(allSay(heapAdvice(), "hg")) << "one call of two ended";
    }
    EXPECT_TRUE(allSay(heapAdvice(), "nh"));
}

}  // namespace
}  // namespace vandrel
