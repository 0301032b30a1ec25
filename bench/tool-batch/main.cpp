// vandrel-tool-batch resize|convert OUTPUT_ROOT FILE...: one real tool batch
// (the Resize tool at its default longest side of 1600, or the Convert tool to
// JPG at its default quality of 85) over the files, on a serial queue as the
// main executor, with the application's quiet period of 0.3 s. Prints the wall
// time from adding the files to the batch's completion, as JSON.
//
// vandrel-tool-batch memory OUTPUT_ROOT HEIC JPEG [IDLE_SECONDS]: a session
// with the tools as a person has one: Compress (its default, under 1 MB) over
// four files (the HEIC and the JPEG, each twice under names of its own), then
// Convert to HEIC over the JPEG. Both batches keep their rows and results, as
// the tool screens do. Then the process stays idle for IDLE_SECONDS (60 unless
// given) and its resident memory is compared with its own before any work,
// once the libraries were set up. Prints both, with the ratio, as JSON.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "platform/async/serial_queue.h"
#include "platform/async/thread_pool.h"
#include "results/engine_calls.h"
#include "tests/support/process_status.h"
#include "tools/tool_batch.h"

namespace {

namespace fs = std::filesystem;
using namespace vandrel;
using namespace std::chrono_literals;

struct FinishedBatch {
    std::unique_ptr<ToolBatch> batch;
    double seconds = 0;
    std::string completion;
    std::size_t outputs = 0;
};

// Runs `job` over `files` to the batch's completion; the batch is kept.
FinishedBatch runBatch(SerialQueue& mainQueue, const std::shared_ptr<PreviewRenderer>& renderer, const ToolJob& job,
                       const std::vector<fs::path>& files) {
    FinishedBatch result;
    Subscription observation;
    std::promise<void> finished;
    std::chrono::steady_clock::time_point start;
    mainQueue.sync([&] {
        result.batch = std::make_unique<ToolBatch>(mainQueue, job, renderer, 300ms);
        observation = result.batch->observe([&](ToolBatch::Property property) {
            if (property == ToolBatch::Property::completion) finished.set_value();
        });
        start = std::chrono::steady_clock::now();
        result.batch->add(files);
    });
    finished.get_future().wait();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    mainQueue.sync([&] {
        observation = {};
        result.completion = result.batch->completion()->text;
        result.outputs = result.batch->readyFiles().size();
    });
    return result;
}

// Row thumbnails still drawn on the pool would resume their tasks on the queue, which goes next.
void endBatches(SerialQueue& mainQueue, std::vector<FinishedBatch>& batches) {
    mainQueue.sync([&] { batches.clear(); });
    ThreadPool::shared().dropQueuedAndWait();
    mainQueue.stop();
}

fs::path copyUnder(const fs::path& folder, const fs::path& file, const std::string& stem) {
    fs::create_directories(folder);
    const fs::path copy = folder / (stem + file.extension().string());
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    return copy;
}

int timeOneBatch(const ToolJob& job, const fs::path& outputRoot, const std::vector<fs::path>& files) {
    SerialQueue mainQueue("tool-batch");
    const auto renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(outputRoot));
    std::vector<FinishedBatch> batches;
    batches.push_back(runBatch(mainQueue, renderer, job, files));
    const FinishedBatch& run = batches.back();
    std::printf("{\"seconds\": %.3f, \"outputs\": %zu, \"completion\": \"%s\"}\n", run.seconds, run.outputs,
                run.completion.c_str());
    endBatches(mainQueue, batches);
    return 0;
}

int idleMemoryAfterASession(const fs::path& outputRoot, const fs::path& heic, const fs::path& jpeg, int idleSeconds) {
    const fs::path inputs = outputRoot / "inputs";
    const std::vector<fs::path> compressed = {copyUnder(inputs, heic, "IMG_0001"), copyUnder(inputs, jpeg, "IMG_0002"),
                                              copyUnder(inputs, heic, "IMG_0003"), copyUnder(inputs, jpeg, "IMG_0004")};
    const std::vector<fs::path> converted = {copyUnder(inputs, jpeg, "IMG_0005")};

    SerialQueue mainQueue("tool-batch");
    const auto renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(outputRoot / "Ready"));
    const long freshKilobytes = measure::statusKilobytes("VmRSS");
    std::vector<FinishedBatch> batches;
    batches.push_back(runBatch(mainQueue, renderer, ToolJob::compress(), compressed));
    batches.push_back(
        runBatch(mainQueue, renderer, ToolJob::convert({.target = ConvertSettings::Target::heic}), converted));
    const long afterKilobytes = measure::statusKilobytes("VmRSS");
    const long peakKilobytes = measure::statusKilobytes("VmHWM");
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const long idleKilobytes = measure::statusKilobytes("VmRSS");
    std::printf(
        "{\"compress_seconds\": %.3f, \"compress_outputs\": %zu, \"convert_seconds\": %.3f, \"convert_outputs\": %zu, "
        "\"fresh_kb\": %ld, \"after_work_kb\": %ld, \"peak_kb\": %ld, \"idle_seconds\": %d, \"idle_kb\": %ld, "
        "\"ratio\": %.3f}\n",
        batches[0].seconds, batches[0].outputs, batches[1].seconds, batches[1].outputs, freshKilobytes, afterKilobytes,
        peakKilobytes, idleSeconds, idleKilobytes,
        static_cast<double>(idleKilobytes) / static_cast<double>(freshKilobytes));
    endBatches(mainQueue, batches);
    return 0;
}

int usage() {
    std::fputs(
        "usage: vandrel-tool-batch resize|convert OUTPUT_ROOT FILE...\n"
        "       vandrel-tool-batch memory OUTPUT_ROOT HEIC JPEG [IDLE_SECONDS]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : "";
    const bool timed = tool == "resize" || tool == "convert";
    if ((timed && argc < 4) || (tool == "memory" && (argc < 5 || argc > 6)) || (!timed && tool != "memory")) {
        return usage();
    }
    initializePictureLibraries();
    initPDFLibraries();
    if (tool == "memory") {
        const int idleSeconds = argc == 6 ? std::max(0, std::atoi(argv[5])) : 60;
        return idleMemoryAfterASession(fs::absolute(argv[2]), fs::absolute(argv[3]), fs::absolute(argv[4]),
                                       idleSeconds);
    }
    std::vector<fs::path> files;
    for (int i = 3; i < argc; ++i) files.push_back(fs::absolute(argv[i]));
    return timeOneBatch(tool == "resize" ? ToolJob::resize() : ToolJob::convert(), argv[2], files);
}
