#include "results/idle_memory.h"

#include "engines/picture/picture_encoders.h"
#include "engines/picture/picture_libraries.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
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

// The advice flags of the range that holds `address`.
std::string adviceAt(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        const auto dash = line.find('-');
        if (dash != std::string::npos && dash < line.find(' ')) {
            const std::uintptr_t start = std::stoull(line.substr(0, dash), nullptr, 16);
            const std::uintptr_t end = std::stoull(line.substr(dash + 1), nullptr, 16);
            inside = start <= at && at < end;
        }
        if (inside && line.starts_with("VmFlags:")) return line;
    }
    return {};
}

// A large buffer made while work goes on, the size of a decoded 24 MP photograph, lies where huge
// pages were asked for, whether the heap had room for it or grew.
TEST(EngineWork, ALargeBufferMadeDuringWorkAsksForHugePages) {
    initializePictureLibraries();
    if (heapAdvice().empty()) GTEST_SKIP() << "this allocator keeps no heap at the program break";
    const EngineWork work;
    for (const std::size_t megabytes : {72, 200}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const std::unique_ptr<char[]> buffer(new char[megabytes << 20]);
        EXPECT_NE(adviceAt(buffer.get() + (megabytes << 19)).find(" hg"), std::string::npos)
            << adviceAt(buffer.get() + (megabytes << 19)) << " at " << static_cast<const void*>(buffer.get());
    }
}

// The HEVC encoder keeps tables for every quantiser an encode met, and a fit
// tries many qualities: when the work ends they go with the rest.
TEST(EngineWork, WhatTheHEVCEncoderKeepsGoesWhenWorkEnds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not count its memory in use as glibc's does";
#endif
    initializePictureLibraries();
    const vips::VImage noise = vips::VImage::gaussnoise(256, 256, vips::VImage::option()->set("sigma", 60));
    const vips::VImage picture = noise.bandjoin({noise.rot90(), noise.flip(VIPS_DIRECTION_HORIZONTAL)})
                                     .cast(VIPS_FORMAT_UCHAR)
                                     .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const PictureEncoder encoder(FileFormat::heic, std::nullopt, std::nullopt);
    const auto encodeAt = [&](double quality) {
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(encoder.encode(picture, quality)));
    };
    {
        // What the first encode sets up for the process once and keeps.
        const EngineWork firstUse;
        encodeAt(0.5);
    }
    const std::size_t inUseBefore = mallinfo2().uordblks;
    {
        const EngineWork work;
        for (int step = 1; step <= 10; ++step) encodeAt(step / 10.0);
    }
    EXPECT_LT(mallinfo2().uordblks, inUseBefore + (std::size_t{1} << 20))
        << "in use before the encodes: " << inUseBefore << " bytes";
}

}  // namespace
}  // namespace vandrel
