// tool_page_bench [SMALL LARGE CHANGED]
//
// The Compress page as a person has it, its file list and footer shown offscreen over the real
// renderer, engines and watch: SMALL (600) small photographs added at once, then, on a page of
// LARGE (3000), the same, followed by one photograph rewritten by another program and then
// CHANGED (500) rewritten at once. For each: the wall time from adding (or rewriting) to the
// page's completion, and the CPU time of the main thread meanwhile, where the list, the footer
// and the batch itself do their work; then the same to the end of the page's work, once every
// row shows its picture, and what of it came after the page said it was ready. Then the
// process's resident memory once the work has ended, against its own before any page.
//
// Ratios printed:
//   LARGE against SMALL, wall and main-thread CPU      linear work gives LARGE / SMALL (5)
//   one changed and CHANGED changed against the LARGE page's first run
//   resident memory after the work against before it
#include <malloc.h>
#include <time.h>

#include <vips/vips8>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window/tools_model.h"
#include "app/main_window/views/tool_screen.h"
#include "bench/common/run_facts.h"
#include "engines/picture/picture_libraries.h"
#include "platform/clipboard/recording_clipboard.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "results/engine_calls.h"
#include "tests/support/process_status.h"

namespace {

namespace fs = std::filesystem;
using namespace vandrel;
using namespace std::chrono_literals;

using Bytes = std::vector<std::uint8_t>;

// A small photograph's worth of JPEG: noise keeps the encoder from making it tiny.
Bytes smallPhoto(double sigma) {
    const vips::VImage noise = vips::VImage::gaussnoise(
        320, 240, vips::VImage::option()->set("sigma", sigma)->set("mean", 128.0));
    const vips::VImage colour = noise.bandjoin(noise.flip(VIPS_DIRECTION_HORIZONTAL))
                                    .bandjoin(noise.flip(VIPS_DIRECTION_VERTICAL))
                                    .cast(VIPS_FORMAT_UCHAR)
                                    .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    void* buffer = nullptr;
    std::size_t size = 0;
    colour.write_to_buffer(".jpg", &buffer, &size, vips::VImage::option()->set("Q", 85));
    Bytes bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    return bytes;
}

void writeFile(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Written beside and renamed over, as editors and photo managers save.
void rewrite(const fs::path& file, const Bytes& bytes) {
    const fs::path beside = file.parent_path() / ("." + file.filename().string() + ".saving");
    writeFile(beside, bytes);
    fs::rename(beside, file);
}

double mainThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Measured {
    double wall = 0;
    double mainCPU = 0;
};

struct Run {
    Measured ready;  // to the completion
    Measured ended;  // to the end of the page's work
};

bool everyRowHasItsPicture(const ToolBatch& batch) {
    return std::all_of(batch.rows().begin(), batch.rows().end(), [](const ToolRow& row) { return row.thumbnail; });
}

// Runs the event loop from `start` until the batch announces a new completion, and on until every
// row shows its picture. The loop sleeps while nothing comes, so that the main thread's processor
// time is the page's own work.
Run untilCompleted(ToolBatch& batch, const std::function<void()>& start) {
    const auto before = batch.completion();
    QEventLoop loop;
    bool completed = false;
    const Subscription watching = batch.observe([&](ToolBatch::Property property) {
        if (property != ToolBatch::Property::completion || batch.completion() == before) return;
        completed = true;
        loop.quit();
    });
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = mainThreadSeconds();
    const auto measured = [&] {
        return Measured{std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(),
                        mainThreadSeconds() - cpuStart};
    };
    start();
    if (!completed) loop.exec();
    // What the views still had to draw of the last step.
    QApplication::processEvents();
    Run run{measured(), {}};
    // Looked at now and then rather than at each change, which would be work of its own, and from the
    // first row not seen with its picture, so that the looking stays small beside the page's work; a
    // whole look confirms the end, since a row changed meanwhile may have lost its picture.
    QTimer look;
    std::size_t seen = 0;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        const auto& rows = batch.rows();
        while (seen < rows.size() && rows[seen].thumbnail) ++seen;
        if (seen < rows.size()) return;
        if (everyRowHasItsPicture(batch)) return loop.quit();
        seen = 0;
    });
    look.start(20);
    if (!everyRowHasItsPicture(batch)) loop.exec();
    look.stop();
    QApplication::processEvents();
    run.ended = measured();
    return run;
}

// Turns the event loop for a while, so that work left behind ends and memory is given back.
void idleFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<fs::path> photos(const fs::path& folder, int count, const Bytes& bytes) {
    fs::create_directories(folder);
    std::vector<fs::path> made;
    for (int index = 0; index < count; ++index) {
        made.push_back(folder / ("IMG_" + std::to_string(10000 + index) + ".jpg"));
        writeFile(made.back(), bytes);
    }
    return made;
}

void print(const char* label, const Measured& measured) {
    std::printf("%-34s wall %8.2f s   main-thread CPU %8.2f s\n", label, measured.wall, measured.mainCPU);
}

void print(const std::string& label, const Run& run) {
    print((label + ", ready").c_str(), run.ready);
    print((label + ", work ended").c_str(), run.ended);
    print("  after ready", Measured{run.ended.wall - run.ready.wall, run.ended.mainCPU - run.ready.mainCPU});
}

void printRatio(const char* label, const Measured& a, const Measured& b) {
    std::printf("%-34s wall %8.3f     main-thread CPU %8.3f\n", label, a.wall / b.wall, a.mainCPU / b.mainCPU);
}

void printRatio(const std::string& label, const Run& a, const Run& b) {
    printRatio((label + ", ready").c_str(), a.ready, b.ready);
    printRatio((label + ", work ended").c_str(), a.ended, b.ended);
}

}  // namespace

int main(int argc, char** argv) {
    const int small = argc > 1 ? std::atoi(argv[1]) : 600;
    const int large = argc > 2 ? std::atoi(argv[2]) : 3000;
    const int changed = argc > 3 ? std::atoi(argv[3]) : 500;
    if (small <= 0 || large <= small || changed <= 0 || changed > large) {
        std::fputs("usage: tool_page_bench [SMALL LARGE CHANGED], 0 < SMALL < LARGE, CHANGED <= LARGE\n", stderr);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    initializePictureLibraries();
    QApplication application(argc, argv);
    const fs::path work = bench::newWorkFolder("tool-page-bench");
    if (work.empty()) return 1;

    const Bytes first = smallPhoto(30);
    const Bytes second = smallPhoto(40);
    const std::vector<fs::path> smallPage = photos(work / "small", small, first);
    const std::vector<fs::path> largePage = photos(work / "large", large, first);

    MainExecutor executor;
    InMemorySettingsStore store;
    RecordingClipboard clipboard;
    const auto renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(work / "Ready"));
    ToolsModel tools(executor, renderer, store, FilePanelsPort{}, clipboard);
    ToolBatch& batch = *tools.batch(Tool::compress);
    ToolScreen screen(tools, Tool::compress);
    screen.resize(900, 700);
    screen.show();
    idleFor(1s);
    const long freshKB = measure::statusKilobytes("VmRSS");

    const Run smallRun = untilCompleted(batch, [&] { batch.add(smallPage); });
    idleFor(3s);
    const long smallKB = measure::statusKilobytes("VmRSS");
    batch.removeAll();
    idleFor(1s);

    const Run largeRun = untilCompleted(batch, [&] { batch.add(largePage); });
    idleFor(3s);
    const long largeKB = measure::statusKilobytes("VmRSS");
    const Run oneChanged = untilCompleted(batch, [&] { rewrite(largePage[large / 2], second); });
    const Run manyChanged = untilCompleted(batch, [&] {
        for (int index = 0; index < changed; ++index) {
            rewrite(largePage[static_cast<std::size_t>(index * (large / changed))], second);
        }
    });
    idleFor(3s);
    const long afterKB = measure::statusKilobytes("VmRSS");

    std::printf("Compress page, small photographs (%s)\n", batch.statusLine().c_str());
    print(std::to_string(small) + " files", smallRun);
    print(std::to_string(large) + " files", largeRun);
    print("1 changed", oneChanged);
    print(std::to_string(changed) + " changed", manyChanged);
    printRatio(std::to_string(large) + " / " + std::to_string(small) + " files", largeRun, smallRun);
    std::printf("%-34s %.1f\n", "  (linear work gives)", static_cast<double>(large) / small);
    printRatio("1 changed / " + std::to_string(large) + " files", oneChanged, largeRun);
    printRatio(std::to_string(changed) + " changed / " + std::to_string(large) + " files", manyChanged, largeRun);
    std::printf("%-34s %.3f   (%ld KB / %ld KB)\n", "resident after / fresh, small page",
                static_cast<double>(smallKB) / freshKB, smallKB, freshKB);
    std::printf("%-34s %.3f   (%ld KB / %ld KB)\n", "resident after / fresh, large page",
                static_cast<double>(largeKB) / freshKB, largeKB, freshKB);
    std::printf("%-34s %.3f   (%ld KB)\n", "  after its changes / fresh", static_cast<double>(afterKB) / freshKB,
                afterKB);
    std::printf("%-34s %.3f\n", "  (large - fresh) / (small - fresh)",
                static_cast<double>(largeKB - freshKB) / static_cast<double>(smallKB - freshKB));
    std::printf("load average: %s\n", bench::loadAverage().c_str());

    batch.removeAll();
    idleFor(1s);
    fs::remove_all(work);
    return 0;
}
