#include "results/idle_memory.h"

#include "engines/picture/picture_libraries.h"

#include <malloc.h>

#include <atomic>

namespace vandrel {
namespace {

std::atomic<int> callsUnderWay{0};

}  // namespace

EngineWork::EngineWork() { callsUnderWay.fetch_add(1); }

EngineWork::~EngineWork() {
    releasePictureThreadBuffers();
    if (callsUnderWay.fetch_sub(1) == 1) malloc_trim(0);
}

}  // namespace vandrel
