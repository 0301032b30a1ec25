/*
 * Tests that callers asking for the same picture at the same time share one decode, while nothing
 * is kept for later callers. Each test holds a counted decode open with a promise, starts further
 * callers on their own threads and only then releases it, so that the calls overlap. A result or
 * an exception reaches every caller that waited.
 */
#include "engines/picture/shared_decodes.h"

#include "engines/picture/picture_memory.h"

#include "tests/support/picture_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using vips::VImage;

DecodeKey keyOf(std::uint64_t inode, double setting = 1) {
    // Zeroing the struct first makes the fields not set here equal in every key, so keys differ
    // only by what is passed in.
    struct stat status {};
    status.st_dev = 7;
    status.st_ino = static_cast<ino_t>(inode);
    status.st_size = 1000;
    return DecodeKey::of(status, 3, setting);
}

TEST(SharedDecodesTest, AnOverlappingDecodeOfTheSameKeyIsMadeOnce) {
    std::atomic<int> decodes{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto slowDecode = [&] {
        ++decodes;
        released.wait();
        return inMemory(testing::detailedPicture(64, 32));
    };
    auto first = std::async(std::launch::async, [&] { return decodeShared(keyOf(1), slowDecode); });
    while (decodes.load() == 0) std::this_thread::sleep_for(1ms);
    auto second = std::async(std::launch::async, [&] { return decodeShared(keyOf(1), slowDecode); });
    // Another file, or the same file loaded another way, is a decode of its own.
    auto otherFile = std::async(std::launch::async, [&] { return decodeShared(keyOf(2), slowDecode); });
    auto otherSetting = std::async(std::launch::async, [&] { return decodeShared(keyOf(1, 4), slowDecode); });
    // The second caller joins without raising the counter, so nothing signals its arrival. The
    // pause gives it time: after the release it would decode anew and make the count 4.
    std::this_thread::sleep_for(200ms);
    release.set_value();
    VImage one = first.get();
    VImage two = second.get();
    otherFile.get();
    otherSetting.get();
    // One decode serves both callers of key 1; inode 2 and setting 4 add one each.
    EXPECT_EQ(decodes.load(), 3);
    EXPECT_EQ((one - two).abs().max(), 0);
    // Each caller's picture has a header of its own.
    one.set("vandrel-test", 1);
    // A type of 0 means the header has no such field.
    EXPECT_EQ(vips_image_get_typeof(two.get_image(), "vandrel-test"), 0u);

    // Nothing is kept once the decode ended.
    decodeShared(keyOf(1), slowDecode);
    EXPECT_EQ(decodes.load(), 4);
}

TEST(SharedDecodesTest, AFailedDecodeFailsEveryCallerWaitingForIt) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> decodes{0};
    const auto failing = [&]() -> VImage {
        ++decodes;
        released.wait();
        throw vips::VError("broken");
    };
    auto first = std::async(std::launch::async, [&] { return decodeShared(keyOf(5), failing); });
    while (decodes.load() == 0) std::this_thread::sleep_for(1ms);
    auto second = std::async(std::launch::async, [&] { return decodeShared(keyOf(5), failing); });
    std::this_thread::sleep_for(200ms);
    release.set_value();
    // The decode throws once, yet both futures carry the error.
    EXPECT_THROW(first.get(), vips::VError);
    EXPECT_THROW(second.get(), vips::VError);
    EXPECT_EQ(decodes.load(), 1);
}

}  // namespace
}  // namespace vandrel
