// bar_selection_bench [--counts A,B] [--location] [--model-only] [--runs N]
//
// How the bar copes with a selection of thousands: A small JPEGs (300 unless
// told) and then B (3,000) are chosen at once in a bar attached to another
// program's dialog, as Ctrl+A in its Open dialog does, and the bench waits
// until the bar is ready and its views have drawn what it says. The bar model
// runs on the real main executor over the application's renderer and engines,
// with the bar's views shown offscreen (unless --model-only). With --location
// the photos carry where they were taken, so that the bar renders them too.
//
// Printed for each count: the wall time to the bar being ready and the CPU
// seconds the main thread spent meanwhile (the rest of the work runs on the
// pool). Goal: the bar grows with the files, no faster: B : A of the main
// thread's CPU about B / A (10 for 300 and 3,000), never far above it. Every
// figure is the fastest of N runs (1 unless told), as the machine may be
// shared; the load average is printed with them.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <vips/vips8>

#include "bar/model/bar_view_model.h"
#include "bar/views/bar_view.h"
#include "bench/common/run_facts.h"
#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "platform/async/thread_pool.h"
#include "platform/main_executor/main_executor.h"
#include "results/engine_calls.h"

namespace {

namespace fs = std::filesystem;
using namespace vandrel;
using Clock = std::chrono::steady_clock;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One small photo, as a camera leaves it when `location` (where it was taken in its EXIF).
std::vector<unsigned char> smallPhoto(bool location) {
    vips::VImage picture = vips::VImage::black(160, 120, vips::VImage::option()->set("bands", 3)) + 90;
    picture = picture.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (location) {
        picture.set("exif-ifd3-GPSLatitudeRef", "N");
        picture.set("exif-ifd3-GPSLatitude", "45/1 30/1 0/1");
        picture.set("exif-ifd3-GPSLongitudeRef", "E");
        picture.set("exif-ifd3-GPSLongitude", "9/1 10/1 0/1");
    }
    void* bytes = nullptr;
    size_t size = 0;
    picture.write_to_buffer(".jpg", &bytes, &size, vips::VImage::option()->set("Q", 80));
    std::vector<unsigned char> photo(static_cast<unsigned char*>(bytes), static_cast<unsigned char*>(bytes) + size);
    g_free(bytes);
    return photo;
}

// "m0000.jpg" to the count, in a folder of their own.
std::vector<fs::path> photos(const fs::path& folder, int count, const std::vector<unsigned char>& photo) {
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int index = 0; index < count; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "m%04d.jpg", index);
        const fs::path file = folder / name;
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (!out) return {};
        std::fwrite(photo.data(), 1, photo.size(), out);
        std::fclose(out);
        files.push_back(file);
    }
    return files;
}

struct Run {
    double seconds = 0;
    double mainCpuSeconds = 0;
    bool ready = false;
    std::string verdict;
};

// Chooses the files in a fresh bar and waits until it is ready and drawn.
Run check(BarViewModel& bar, const std::vector<fs::path>& files) {
    bar.begin(Destination::app("zenity"), UploadRules{});
    QApplication::processEvents();
    QEventLoop loop;
    bool ready = false;
    const Subscription watching = bar.observe([&](BarViewModel::Property property) {
        if (property != BarViewModel::Property::stage || !bar.stage().is<BarViewModel::Stage::Ready>()) return;
        ready = true;
        // After the views' refresh, which runs on the next turn.
        QTimer::singleShot(0, &loop, [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
    });
    QTimer::singleShot(std::chrono::minutes(20), &loop, &QEventLoop::quit);
    const double cpuBefore = threadCpuSeconds();
    const auto start = Clock::now();
    bar.select(files);
    if (!ready) loop.exec();
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.mainCpuSeconds = threadCpuSeconds() - cpuBefore;
    run.ready = ready;
    run.verdict = bar.verdictLine().value_or("");
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts = {300, 3000};
    bool location = false;
    bool modelOnly = false;
    int runs = 1;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--counts" && index + 1 < argc) {
            counts.clear();
            std::stringstream list(argv[++index]);
            for (std::string count; std::getline(list, count, ',');)
                counts.push_back(std::max(1, std::atoi(count.c_str())));
        } else if (argument == "--location") {
            location = true;
        } else if (argument == "--model-only") {
            modelOnly = true;
        } else if (argument == "--runs" && index + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++index]));
        } else {
            std::fputs("usage: bar_selection_bench [--counts A,B] [--location] [--model-only] [--runs N]\n", stderr);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    initializePictureLibraries();
    initPDFLibraries();
    QApplication application(argc, argv);
    const fs::path work = bench::newWorkFolder("vandrel-bar-selection");
    if (work.empty()) return 2;

    std::optional<MainExecutor> executor(std::in_place);
    auto renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(work / "Ready"));
    auto bar = std::make_unique<BarViewModel>(*executor, renderer, BarSettings::standard());
    std::unique_ptr<AttachedBarCard> card;
    if (!modelOnly) {
        card = std::make_unique<AttachedBarCard>(*bar, BarSurface::solid);
        card->show();
    }

    std::printf("cores: %u; load average before: %s; %s; photos %s; fastest of %d run(s)\n",
                std::thread::hardware_concurrency(), bench::loadAverage().c_str(),
                modelOnly ? "model alone" : "model and views offscreen", location ? "with location" : "plain", runs);
    std::fflush(stdout);
    const auto photo = smallPhoto(location);
    std::vector<Run> best;
    for (const int count : counts) {
        const auto files = photos(work / ("set-" + std::to_string(count)), count, photo);
        if (files.empty()) {
            std::fprintf(stderr, "could not write the photos under %s\n", work.c_str());
            return 2;
        }
        Run fastest;
        for (int round = 0; round < runs; ++round) {
            Run run = check(*bar, files);
            if (!run.ready) {
                std::fprintf(stderr, "%d photos: the bar did not get ready\n", count);
                return 1;
            }
            if (round == 0 || run.mainCpuSeconds < fastest.mainCpuSeconds) fastest = run;
        }
        std::printf("%5d photos: ready in %.2f s, main thread CPU %.2f s (\"%s\")\n", count, fastest.seconds,
                    fastest.mainCpuSeconds, fastest.verdict.c_str());
        std::fflush(stdout);
        best.push_back(fastest);
    }
    for (std::size_t index = 1; index < best.size(); ++index) {
        const double files = static_cast<double>(counts[index]) / counts[0];
        const double cpu = best[index].mainCpuSeconds / std::max(1e-6, best[0].mainCpuSeconds);
        const double wall = best[index].seconds / std::max(1e-6, best[0].seconds);
        std::printf("%d : %d photos (x%.0f): main thread CPU x%.1f, wall time x%.1f -> %s\n", counts[index], counts[0],
                    files, cpu, wall, cpu <= files * 1.5 ? "holds" : "MISSED");
    }
    std::printf("load average after: %s\n", bench::loadAverage().c_str());

    card.reset();
    bar.reset();
    executor.reset();
    fs::remove_all(work);
    return 0;
}
