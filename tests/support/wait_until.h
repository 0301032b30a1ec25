#pragma once

// Waiting in a test for what another process or thread does: a condition is asked again every
// `pause` until it holds or its deadline has passed.
//
// A deadline is only a last guard against what never comes, never a measure. The sanitizer build
// runs each step several times slower, and more so beside other work on a busy machine; its
// guards are longer alike (guarded), while what a test waits for stays the same.

#include <chrono>
#include <thread>

namespace vandrel::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int sanitizerSlowdown = 4;
#else
inline constexpr int sanitizerSlowdown = 1;
#endif

// A wait's last guard in this build.
constexpr std::chrono::milliseconds guarded(std::chrono::milliseconds deadline) { return deadline * sanitizerSlowdown; }

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pause = std::chrono::milliseconds(40)) {
    const auto deadline = std::chrono::steady_clock::now() + guarded(timeout);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace vandrel::testing
