// vandrel-tool-batch resize|convert OUTPUT_ROOT FILE...: one real tool batch
// (the Resize tool at its default longest side of 1600, or the Convert tool to
// JPG at its default quality of 85) over the files, on a serial queue as the
// main executor, with the application's quiet period of 0.3 s. Prints the wall
// time from adding the files to the batch's completion, as JSON.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "platform/async/serial_queue.h"
#include "platform/async/thread_pool.h"
#include "results/engine_calls.h"
#include "tools/tool_batch.h"

int main(int argc, char** argv) {
    using namespace vandrel;
    using namespace std::chrono_literals;
    const std::string tool = argc > 1 ? argv[1] : "";
    if (argc < 4 || (tool != "resize" && tool != "convert")) {
        std::fputs("usage: vandrel-tool-batch resize|convert OUTPUT_ROOT FILE...\n", stderr);
        return 2;
    }
    initializePictureLibraries();
    initPDFLibraries();
    const ToolJob job = tool == "resize" ? ToolJob::resize() : ToolJob::convert();
    std::vector<std::filesystem::path> files;
    for (int i = 3; i < argc; ++i) files.push_back(std::filesystem::absolute(argv[i]));

    SerialQueue mainQueue("tool-batch");
    const auto renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(argv[2]));
    std::unique_ptr<ToolBatch> batch;
    Subscription observation;
    std::promise<void> finished;
    std::chrono::steady_clock::time_point start;
    mainQueue.sync([&] {
        batch = std::make_unique<ToolBatch>(mainQueue, job, renderer, 300ms);
        observation = batch->observe([&](ToolBatch::Property property) {
            if (property == ToolBatch::Property::completion) finished.set_value();
        });
        start = std::chrono::steady_clock::now();
        batch->add(files);
    });
    finished.get_future().wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string completion;
    std::size_t outputs = 0;
    mainQueue.sync([&] {
        completion = batch->completion()->text;
        outputs = batch->readyFiles().size();
        batch.reset();
    });
    // Row thumbnails still drawn on the pool would resume their tasks on the queue, which goes next.
    ThreadPool::shared().dropQueuedAndWait();
    mainQueue.stop();
    std::printf("{\"seconds\": %.3f, \"outputs\": %zu, \"completion\": \"%s\"}\n", seconds, outputs,
                completion.c_str());
    return 0;
}
