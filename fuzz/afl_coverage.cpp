// Coverage feedback and a memory bound for fuzzers built with GCC and run by AFL++.
//
// GCC instruments code with -fsanitize-coverage=trace-pc: every basic block
// calls __sanitizer_cov_trace_pc. AFL++'s runtime (afl-compiler-rt) only
// understands clang's guard form, and its GCC plugin refuses any GCC build but
// the one it was made with, so the block calls are folded into AFL's shared
// map here, as AFL's own instrumentation does: the edge from the previous
// block to the current one is counted at (current ^ previous), previous being
// kept shifted by one so that A->B and B->A differ. Blocks get their ids by
// hashing their address instead of a random number chosen at compile time.
//
// A fuzzer run under AddressSanitizer cannot use an address-space limit, so
// the live heap is counted through the sanitizer's allocation hooks and an
// input that takes more than the budget aborts, which AFL++ records as a
// crash with its input.
//
// This file itself is built without coverage and without sanitizers.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {

// From afl-compiler-rt: the shared map (a private one until the fork server
// maps it), its size, and the previous block of the running thread, which the
// runtime clears before every input of a persistent loop.
extern uint8_t* __afl_area_ptr;
extern uint32_t __afl_map_size;
extern __thread uint16_t __afl_prev_loc[];

// From the sanitizer runtime, when there is one.
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* pointer) __attribute__((weak));

void __sanitizer_cov_trace_pc() {
    // 64 bits of golden-ratio multiplication spread neighbouring addresses over the map.
    const auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    const auto block = static_cast<uint16_t>((pc * 0x9E3779B97F4A7C15ull) >> 48);
    const uint32_t mask = __afl_map_size - 1;
    ++__afl_area_ptr[(block ^ __afl_prev_loc[0]) & mask];
    __afl_prev_loc[0] = static_cast<uint16_t>(block >> 1);
}

}  // extern "C"

namespace {

constexpr int64_t heapBudget = int64_t{2048} << 20;

// Signed: blocks allocated before the hooks were installed are still subtracted when freed.
std::atomic<int64_t> liveHeapBytes{0};

void countAllocation(const volatile void*, size_t size) {
    const auto bytes = static_cast<int64_t>(size);
    const int64_t live = liveHeapBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (live > heapBudget) {
        std::fprintf(stderr, "==fuzz== out of memory: %lld MiB live heap is above the budget of %lld MiB\n",
                     static_cast<long long>(live >> 20), static_cast<long long>(heapBudget >> 20));
        std::abort();
    }
}

void countRelease(const volatile void* pointer) {
    const auto bytes = static_cast<int64_t>(__sanitizer_get_allocated_size(pointer));
    liveHeapBytes.fetch_sub(bytes, std::memory_order_relaxed);
}

__attribute__((constructor)) void installHeapBudget() {
    if (__sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size) {
        __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease);
    }
}

}  // namespace
