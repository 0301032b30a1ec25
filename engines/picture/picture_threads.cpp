/*
 * Keeps one process-wide atomic count of live RenderUnderWay objects and divides the cores by it
 * at each call, so a coder's share follows the load of that moment.
 */
#include "engines/picture/picture_threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace vandrel {
namespace {

std::atomic<int> rendersUnderWay{0};

}  // namespace

RenderUnderWay::RenderUnderWay() { rendersUnderWay.fetch_add(1); }

RenderUnderWay::~RenderUnderWay() { rendersUnderWay.fetch_sub(1); }

int threadsPerRender(unsigned cores, int renders) {
    // hardware_concurrency may report 0 when the count is unknown.
    const int available = std::max(1, static_cast<int>(cores));
    const int sharing = std::max(1, renders);
    // Rounds up: 8 cores over 3 renders give (8 + 2) / 3 = 3.
    return (available + sharing - 1) / sharing;
}

int threadsPerRender() { return threadsPerRender(std::thread::hardware_concurrency(), rendersUnderWay.load()); }

}  // namespace vandrel
