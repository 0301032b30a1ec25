#pragma once

// Waiting in a test for what another process or thread does: a condition is asked again every
// `pause` until it holds or `timeout` has passed.

#include <chrono>
#include <thread>

namespace vandrel::testing {

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pause = std::chrono::milliseconds(40)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace vandrel::testing
