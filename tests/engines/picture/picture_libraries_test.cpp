// The picture libraries as the process sets them up, under many pictures at once.
#include "engines/picture/picture_libraries.h"

#include <gtest/gtest.h>

#include <vips/vips8>
// After vips8, whose headers it needs; vips8 leaves it out.
#include <vips/vector.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <thread>
#include <vector>

#include "engines/picture/picture_drawing.h"
#include "tests/support/picture_fixtures.h"

namespace vandrel {
namespace {

struct Size {
    int width;
    int height;
};

// A small photograph resampled to the sizes of thumbnails and previews, each by a factor of its own.
constexpr Size sizes[] = {{132, 99}, {101, 76}, {77, 58}, {59, 44}, {45, 34}};

std::vector<std::uint8_t> pixelsOf(const vips::VImage& resampled) {
    std::size_t length = 0;
    void* memory = resampled.write_to_memory(&length);
    std::vector<std::uint8_t> pixels(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + length);
    g_free(memory);
    return pixels;
}

// Thumbnails and renders of a tool page resample side by side on the pool's threads, each
// building and freeing its own resampling: however many at once, each picture comes out as it
// does alone, and the process goes on. Threads beyond the cores interleave too.
TEST(PictureLibraries, PicturesResampledOnManyThreadsAtOnceEachComeOutAsAlone) {
    initializePictureLibraries();
    const vips::VImage photo = testing::textured(200, 150).copy_memory();
    std::vector<std::vector<std::uint8_t>> alone;
    for (const Size size : sizes) alone.push_back(pixelsOf(drawing::resampled(photo, size.width, size.height)));

    // Most resamplings are built and dropped unread, as a fit drops the sizes it tried; every
    // few is read.
    constexpr int threadCount = 8;
    constexpr int picturesEach = 2000;
    constexpr int readEvery = 8;
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&, thread] {
            for (int picture = 0; picture < picturesEach; ++picture) {
                const auto which = static_cast<std::size_t>(thread + picture) % std::size(sizes);
                const vips::VImage resampled = drawing::resampled(photo, sizes[which].width, sizes[which].height);
                if (picture % readEvery == 0 && pixelsOf(resampled) != alone[which]) differing += 1;
            }
            releasePictureThreadBuffers();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(differing.load(), 0);
}

// What the test above shows by chance, pinned: libvips compiles no loops at run time, whose
// compiler hands out and frees code memory outside its lock.
TEST(PictureLibraries, LibvipsCompilesNoLoopsAtRunTime) {
    initializePictureLibraries();
    EXPECT_FALSE(vips_vector_isenabled());
}

}  // namespace
}  // namespace vandrel
