/*
 * Lets overlapping decodes of one key run once. The first caller enters a shared future in a
 * mutex-guarded map and decodes outside the lock; later callers find the entry and wait on it. The
 * entry goes once the result or exception is set.
 */
#include "engines/picture/shared_decodes.h"

#include "engines/picture/picture_memory.h"

#include <exception>
#include <future>
#include <map>
#include <mutex>

namespace vandrel {
namespace {

struct UnderWay {
    std::mutex mutex;
    std::map<DecodeKey, std::shared_future<vips::VImage>> decodes;
};

UnderWay& underWay() {
    static UnderWay* registry = new UnderWay;  // never destroyed: pool threads may decode at exit
    return *registry;
}

}  // namespace

DecodeKey DecodeKey::of(const struct stat& status, int loader, double setting) {
    // The change time catches a rewrite whose modification time was set back afterwards.
    return {.device = static_cast<std::uint64_t>(status.st_dev),
            .inode = static_cast<std::uint64_t>(status.st_ino),
            .size = static_cast<std::int64_t>(status.st_size),
            .modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec),
            .modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec),
            .changedSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec),
            .changedNanoseconds = static_cast<std::int64_t>(status.st_ctim.tv_nsec),
            .loader = loader,
            .setting = setting};
}

vips::VImage decodeShared(const DecodeKey& key, const std::function<vips::VImage()>& decode) {
    UnderWay& registry = underWay();
    std::promise<vips::VImage> promise;
    {
        std::unique_lock lock(registry.mutex);
        if (const auto found = registry.decodes.find(key); found != registry.decodes.end()) {
            // Copied under the lock because the decoding thread may erase the entry at once. The
            // wait comes after unlocking: that thread needs the mutex to finish, and other keys
            // must not be held up.
            const std::shared_future<vips::VImage> joined = found->second;
            lock.unlock();
            return sharingPixels(joined.get());
        }
        // Lookup and entry share one lock, so two callers can't both become the decoder of a key.
        registry.decodes.emplace(key, promise.get_future().share());
    }
    const auto done = [&] {
        std::lock_guard lock(registry.mutex);
        registry.decodes.erase(key);
    };
    vips::VImage picture;
    try {
        picture = decode();
    } catch (...) {
        promise.set_exception(std::current_exception());
        done();
        throw;
    }
    // Set before the entry is erased, so a caller arriving in between gets the ready picture
    // instead of starting another decode.
    promise.set_value(picture);
    done();
    return sharingPixels(picture);
}

}  // namespace vandrel
