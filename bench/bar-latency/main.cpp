// bar_latency [--photos DIR] [--only NAME] [--bar-only] [--runs N] [--idle-seconds N]
//
// The time a person waits for the bar: from choosing files in an upload
// dialog (BarViewModel::select) to the stage `ready`, debounce included. A
// real BarViewModel runs on a SerialQueue standing in for the main thread,
// over the application's own renderer and engines, begun for a site that
// takes "JPG or PNG up to 500 KB". Each photograph of the image-fit set
// (bench/image-fit/photos.sh: a 12 MP HEIC, a 24 MP camera JPEG, a 5K PNG
// screenshot; made in a temporary folder unless --photos names them) is
// chosen alone and as a set of five copies.
//
// Beside it: the same fix made by one vandrel-render process (the recipe the
// bar settled on, as flags), and ImageMagick's `convert -resize WxH!
// -define jpeg:extent=500KB` to the size and format our output has, one
// process per picture, one after another. Every figure is the fastest of N runs (3 unless told), as the
// machine may be shared; the load average is printed with them. The bar's
// run is also broken down by renderer call (start and end after select), to
// show where the time goes, and gives the growth of the bench's resident
// peak while the bar worked (what renders side by side hold at once) and the
// number of full-size encodes the size fits made. Beside the wall time it
// prints the CPU seconds the process spent and the page faults it took while
// the bar worked: on a shared machine they change far less with the load than
// the wall time does. --only runs the photograph of that name alone;
// --bar-only times the bar alone, without the peers and their goals.
//
// Goals, as ratios of the same run: one picture at most 0.5 x ImageMagick's
// time (the PNG screenshot, fitted losslessly, 0.8 x); five copies at most
// 1.8 x the time of one for the JPEG and the HEIC, 2 x for the screenshot.
// Beside that ratio stands the five's floor: the time to the render's start,
// then the CPU spent from there shared over every core. A floor above the
// goal means the CPU each file costs stands in the way; a floor below it and
// a time above it, the way the files share the cores.
// After the last run the bar stays idle for --idle-seconds (60 unless told)
// and the resident memory then is compared with the process's before any
// work: at most 1.5 x.

#include "bar/model/bar_view_model.h"
#include "bench/common/child_run.h"
#include "bench/common/photos.h"
#include "bench/common/run_facts.h"
#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "platform/async/serial_queue.h"
#include "platform/async/thread_pool.h"
#include "results/engine_calls.h"
#include "rules/rule_parser.h"
#include "tests/support/process_status.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using namespace vandrel;
using Clock = std::chrono::steady_clock;
using vandrel::bench::loadAverage;
using namespace std::chrono_literals;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The CPU seconds (user and system) and the page faults of every thread of the process so far.
struct ProcessUsage {
    double cpuSeconds = 0;
    long minorFaults = 0;

    static ProcessUsage now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& time) {
            return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
        };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
    }
};

// What the renderer was asked and when, relative to the select.
struct CallLog {
    std::mutex mutex;
    Clock::time_point start = Clock::now();
    std::vector<std::string> lines;
    // When the first render began, and the CPU the process had spent by then.
    std::optional<Clock::time_point> renderStart;
    double cpuAtRenderStart = 0;

    void noteRender(Clock::time_point began) {
        std::lock_guard lock(mutex);
        if (renderStart) return;
        renderStart = began;
        cpuAtRenderStart = ProcessUsage::now().cpuSeconds;
    }

    void add(const std::string& what, Clock::time_point began) {
        std::lock_guard lock(mutex);
        char line[160];
        std::snprintf(line, sizeof line, "%-28s %6.3f s -> %6.3f s", what.c_str(),
                      std::chrono::duration<double>(began - start).count(), secondsSince(start));
        lines.push_back(line);
    }
};

// The application's renderer, each call timed.
class TimedRenderer final : public PreviewRendering {
public:
    TimedRenderer(std::shared_ptr<const PreviewRendering> inner, std::shared_ptr<CallLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    Task<FileFacts> facts(fs::path file) const override {
        const auto began = Clock::now();
        Task<FileFacts> reading = inner_->facts(file);
        FileFacts facts = co_await reading;
        log_->add("facts " + file.filename().string(), began);
        co_return facts;
    }
    Task<std::optional<Image>> thumbnail(fs::path file) const override {
        const auto began = Clock::now();
        Task<std::optional<Image>> drawing = inner_->thumbnail(file);
        auto image = co_await drawing;
        log_->add("thumbnail " + file.filename().string(), began);
        co_return image;
    }
    Task<RenderResult<std::vector<OutputFile>>> render(std::vector<fs::path> files, Recipe recipe,
                                                       CheckedVersions checked) const override {
        const auto began = Clock::now();
        log_->noteRender(began);
        const std::size_t count = files.size();
        Task<RenderResult<std::vector<OutputFile>>> rendering = inner_->render(std::move(files), std::move(recipe),
                                                                               std::move(checked));
        auto result = co_await rendering;
        log_->add("render of " + std::to_string(count) + " file(s)", began);
        co_return result;
    }
    Task<RenderResult<OutputFile>> zip(std::vector<ReadyFile> files, std::string name) const override {
        Task<RenderResult<OutputFile>> zipping = inner_->zip(std::move(files), std::move(name));
        co_return co_await zipping;
    }
    Task<void> discard(std::vector<OutputFile> outputs) const override {
        Task<void> discarding = inner_->discard(std::move(outputs));
        co_await discarding;
    }

private:
    std::shared_ptr<const PreviewRendering> inner_;
    std::shared_ptr<CallLog> log_;
};

// Starts the resident peak (VmHWM) again from the present resident size.
void resetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct BarRun {
    double seconds = 0;
    double cpuSeconds = 0;
    long minorFaults = 0;
    std::size_t fullEncodes = 0;   // of the size fits
    long peakGrowthKilobytes = 0;  // the resident peak while the bar worked, less the resident size before
    // The shortest the run could have been had every core been busy from the
    // render's start to its end: the debounce and the work before it, then
    // the CPU spent since over all cores.
    double floorSeconds = 0;
    bool ready = false;
    Recipe recipe;
    std::vector<OutputFile> outputs;
    std::vector<std::string> calls;
};

class BarBench {
public:
    explicit BarBench(const fs::path& outputRoot) : queue_("bench.main") {
        auto log = std::make_shared<CallLog>();
        log_ = log;
        const auto countEncodes = [this](const std::vector<SizeFitter::Attempt>& attempts) {
            fullEncodes_ += attempts.size();
        };
        renderer_ = std::make_shared<TimedRenderer>(std::make_shared<PreviewRenderer>(
                                                        makePreviewRenderer(outputRoot, countEncodes)),
                                                    log);
        queue_.sync([&] {
            bar_ = std::make_unique<BarViewModel>(queue_, renderer_, SuggestionDefaults{.removeLocation = true}, 120ms,
                                                  1s);
            observation_ = bar_->observe([this](BarViewModel::Property property) {
                if (property != BarViewModel::Property::stage) return;
                const auto& stage = bar_->stage();
                if (!stage.is<BarViewModel::Stage::Ready>() && !stage.is<BarViewModel::Stage::Failed>()) return;
                std::lock_guard lock(mutex_);
                if (!waiting_) return;
                finished_ = Clock::now();
                waiting_ = false;
                done_.notify_all();
            });
        });
    }

    ~BarBench() {
        queue_.sync([&] { bar_.reset(); });
        // Thumbnails still drawn on the pool would resume their tasks on the queue, which goes next.
        ThreadPool::shared().dropQueuedAndWait();
    }

    BarRun run(const std::vector<fs::path>& files) {
        RuleInput input;
        input.accept = ".jpg,.jpeg,.png";
        input.multiple = true;
        input.nearbyText = {"JPG or PNG up to 500 KB"};
        const UploadRules rules = RuleParser::parse(input);
        queue_.sync([&] { bar_->begin(Destination::website("example.com"), rules); });
        std::this_thread::sleep_for(200ms);  // the last run's files are deleted meanwhile

        {
            std::lock_guard lock(mutex_);
            waiting_ = true;
        }
        resetResidentPeak();
        fullEncodes_ = 0;
        const long residentBefore = measure::statusKilobytes("VmRSS");
        const ProcessUsage usageBefore = ProcessUsage::now();
        const auto start = Clock::now();
        {
            std::lock_guard lock(log_->mutex);
            log_->start = start;
            log_->lines.clear();
            log_->renderStart.reset();
        }
        queue_.post([this, files] { bar_->select(files); });
        BarRun result;
        {
            std::unique_lock lock(mutex_);
            result.ready = done_.wait_for(lock, 600s, [&] { return !waiting_; });
            result.seconds = std::chrono::duration<double>(finished_ - start).count();
        }
        const ProcessUsage usageAfter = ProcessUsage::now();
        result.cpuSeconds = usageAfter.cpuSeconds - usageBefore.cpuSeconds;
        result.minorFaults = usageAfter.minorFaults - usageBefore.minorFaults;
        result.peakGrowthKilobytes = measure::statusKilobytes("VmHWM") - residentBefore;
        result.fullEncodes = fullEncodes_;
        queue_.sync([&] {
            result.ready = result.ready && bar_->stage().is<BarViewModel::Stage::Ready>();
            result.recipe = bar_->recipe();
            if (bar_->latest()) result.outputs = bar_->latest()->outputs;
        });
        std::lock_guard lock(log_->mutex);
        result.calls = log_->lines;
        if (log_->renderStart) {
            const double cores = std::max(1u, std::thread::hardware_concurrency());
            result.floorSeconds = std::chrono::duration<double>(*log_->renderStart - start).count() +
                                  (usageAfter.cpuSeconds - log_->cpuAtRenderStart) / cores;
        }
        return result;
    }

private:
    SerialQueue queue_;
    std::shared_ptr<CallLog> log_;
    std::shared_ptr<const PreviewRendering> renderer_;
    std::unique_ptr<BarViewModel> bar_;
    Subscription observation_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool waiting_ = false;
    Clock::time_point finished_;
    std::atomic<std::size_t> fullEncodes_{0};
};

// The bar's recipe as vandrel-render flags.
std::vector<std::string> renderFlags(const Recipe& recipe) {
    std::vector<std::string> flags;
    if (recipe.format) flags.insert(flags.end(), {"--format", std::string(rawValue(*recipe.format))});
    if (recipe.sizeTarget) {
        if (recipe.sizeTarget->lowerBound() > 1) {
            flags.insert(flags.end(), {"--min-bytes", std::to_string(recipe.sizeTarget->lowerBound())});
        }
        flags.insert(flags.end(), {"--max-bytes", std::to_string(recipe.sizeTarget->upperBound())});
    }
    if (recipe.quality) flags.insert(flags.end(), {"--quality", std::to_string(*recipe.quality)});
    const std::pair<Recipe::CleanUp, const char*> steps[] = {{Recipe::CleanUp::removeLocation, "--remove-location"},
                                                             {Recipe::CleanUp::removeMetadata, "--remove-metadata"},
                                                             {Recipe::CleanUp::safeFilename, "--safe-name"},
                                                             {Recipe::CleanUp::flatten, "--flatten"},
                                                             {Recipe::CleanUp::convertToSRGB, "--srgb"}};
    for (const auto& [step, flag] : steps) {
        if (recipe.cleanUp.contains(step)) flags.emplace_back(flag);
    }
    return flags;
}

const char* verdict(bool holds) { return holds ? "holds" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    fs::path photos;
    std::string only;
    bool barOnly = false;
    int runs = 3;
    int idleSeconds = 60;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--photos" && index + 1 < argc) {
            photos = argv[++index];
        } else if (argument == "--only" && index + 1 < argc) {
            only = argv[++index];
        } else if (argument == "--bar-only") {
            barOnly = true;
        } else if (argument == "--runs" && index + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++index]));
        } else if (argument == "--idle-seconds" && index + 1 < argc) {
            idleSeconds = std::max(0, std::atoi(argv[++index]));
        } else {
            std::fputs("usage: bar_latency [--photos DIR] [--only NAME] [--bar-only] [--runs N] [--idle-seconds N]\n",
                       stderr);
            return 2;
        }
    }
    const fs::path work = vandrel::bench::newWorkFolder("vandrel-bar-latency");
    if (work.empty()) return 2;
    photos = vandrel::bench::benchPhotos(photos, work);
    if (photos.empty()) return 2;
    std::vector<std::string> names = {"photo-12mp.heic", "photo-24mp.jpg", "screenshot.png"};
    if (!only.empty()) {
        if (std::find(names.begin(), names.end(), only) == names.end()) {
            std::fprintf(stderr, "no photograph %s in the set\n", only.c_str());
            return 2;
        }
        names = {only};
    }
    for (const auto& name : names) {
        if (!fs::exists(photos / name)) {
            std::fprintf(stderr, "no %s in %s\n", name.c_str(), photos.c_str());
            return 2;
        }
    }

    initializePictureLibraries();
    initPDFLibraries();
    std::printf("cores: %u; load average before: %s; fastest of %d runs\n", std::thread::hardware_concurrency(),
                loadAverage().c_str(), runs);
    std::fflush(stdout);

    bool allHold = true;
    BarBench bench(work / "Ready");
    const long freshKilobytes = measure::statusKilobytes("VmRSS");
    for (const auto& name : names) {
        // Five copies under names of their own, as five photographs would be.
        std::vector<fs::path> five;
        for (int copy = 1; copy <= 5; ++copy) {
            const fs::path folder = work / ("set-" + std::to_string(copy));
            fs::create_directories(folder);
            const fs::path file = folder / ("IMG_000" + std::to_string(copy) + fs::path(name).extension().string());
            fs::copy_file(photos / name, file, fs::copy_options::overwrite_existing);
            five.push_back(file);
        }
        const std::vector<fs::path> one = {five.front()};
        const std::vector<const std::vector<fs::path>*> sets = {&one, &five};

        double single = 0, fiveSeconds = 0, singleCpu = 0, fiveCpu = 0, fiveFloor = 0;
        for (const auto* files : sets) {
            BarRun best;
            double fewestCpuSeconds = 0;
            for (int round = 0; round < runs; ++round) {
                BarRun run = bench.run(*files);
                if (!run.ready) {
                    std::fprintf(stderr, "%s: the bar did not get ready\n", name.c_str());
                    return 1;
                }
                if (round == 0 || run.cpuSeconds < fewestCpuSeconds) fewestCpuSeconds = run.cpuSeconds;
                if (round == 0 || run.seconds < best.seconds) best = std::move(run);
            }
            const bool isOne = files == &one;
            (isOne ? singleCpu : fiveCpu) = fewestCpuSeconds;
            if (!isOne) fiveFloor = best.floorSeconds;
            if (barOnly) {
                (isOne ? single : fiveSeconds) = best.seconds;
                std::printf(
                    "%s x%zu -> %zu full-size encodes | bar %.2f s, CPU %.2f s (fewest %.2f s), %ld page "
                    "faults, peak memory +%ld MB\n",
                    name.c_str(), files->size(), best.fullEncodes, best.seconds, best.cpuSeconds, fewestCpuSeconds,
                    best.minorFaults, best.peakGrowthKilobytes / 1024);
                std::fflush(stdout);
                continue;
            }

            // The same fix, by one process and by ImageMagick.
            std::vector<std::string> command = {VANDREL_RENDER_PATH};
            const auto flags = renderFlags(best.recipe);
            command.insert(command.end(), flags.begin(), flags.end());
            command.insert(command.end(), {"--out", (work / "render").string()});
            for (const auto& file : *files) command.push_back(file.string());
            double renderSeconds = 0;
            for (int round = 0; round < runs; ++round) {
                const auto child = bench::runChild(command);
                if (child.status != 0) {
                    std::fprintf(stderr, "%s: vandrel-render failed\n", name.c_str());
                    return 1;
                }
                if (round == 0 || child.seconds < renderSeconds) renderSeconds = child.seconds;
                fs::remove_all(work / "render");
            }
            double magickSeconds = 0;
            for (int round = 0; round < runs; ++round) {
                double total = 0;
                for (std::size_t index = 0; index < files->size(); ++index) {
                    const auto& output = best.outputs.at(index);
                    const std::string size = output.dimensions ? std::to_string(output.dimensions->width) + "x" +
                                                                     std::to_string(output.dimensions->height) + "!"
                                                               : std::string("100%");
                    // The same output format as ours (the extent applies to JPEG only).
                    const std::string target = (work / ("magick" + fs::path(output.name).extension().string()))
                                                   .string();
                    const std::vector<std::string> magick = {"/usr/bin/convert-im6.q16",
                                                             (*files)[index].string(),
                                                             "-resize",
                                                             size,
                                                             "-define",
                                                             "jpeg:extent=500KB",
                                                             target};
                    const auto child = bench::runChild(magick);
                    if (child.status != 0) {
                        std::fprintf(stderr, "%s: ImageMagick failed\n", name.c_str());
                        return 1;
                    }
                    total += child.seconds;
                }
                if (round == 0 || total < magickSeconds) magickSeconds = total;
            }

            (isOne ? single : fiveSeconds) = best.seconds;
            const auto& first = best.outputs.front();
            // A lossless fit cannot skip its final encode as ImageMagick's single one does.
            const double singleGoal = name == "screenshot.png" ? 0.8 : 0.5;
            const bool singleHolds = best.seconds <= singleGoal * magickSeconds;
            char goal[64];
            std::snprintf(goal, sizeof goal, " (goal <= %.1f: %s)", singleGoal, verdict(singleHolds));
            std::printf(
                "%s x%zu -> %s %lldx%lld, %lld B, %zu full-size encodes | bar %.2f s (CPU %.2f s, fewest %.2f s; "
                "%ld page faults; peak memory +%ld MB), vandrel-render %.2f s, ImageMagick %.2f s | ratio to ImageMagick %.2f%s, to vandrel-render %.2f\n",
                name.c_str(), files->size(), first.name.c_str(),
                static_cast<long long>(first.dimensions ? first.dimensions->width : 0),
                static_cast<long long>(first.dimensions ? first.dimensions->height : 0),
                static_cast<long long>(first.bytes), best.fullEncodes, best.seconds, best.cpuSeconds, fewestCpuSeconds,
                best.minorFaults, best.peakGrowthKilobytes / 1024, renderSeconds, magickSeconds,
                best.seconds / magickSeconds, isOne ? goal : "", best.seconds / renderSeconds);
            if (isOne) allHold = allHold && singleHolds;
            for (const auto& line : best.calls) std::printf("    %s\n", line.c_str());
            std::fflush(stdout);
        }
        const double fiveGoal = name == "screenshot.png" ? 2 : 1.8;
        const bool holds = fiveSeconds <= fiveGoal * single;
        allHold = allHold && holds;
        std::printf(
            "%s five against one: %.2f s, %.2f s, ratio %.2f (goal <= %.1f: %s); CPU %.2f s, %.2f s, ratio %.2f; "
            "five with every core busy from the render's start %.2f s, ratio %.2f\n",
            name.c_str(), fiveSeconds, single, fiveSeconds / single, fiveGoal, verdict(holds), fiveCpu, singleCpu,
            fiveCpu / singleCpu, fiveFloor, fiveFloor / single);
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const long idleKilobytes = measure::statusKilobytes("VmRSS");
    const bool memoryHolds = idleKilobytes <= 1.5 * static_cast<double>(freshKilobytes);
    allHold = allHold && memoryHolds;
    std::printf(
        "resident memory %d s after the last run: %ld MB, before any work %ld MB, ratio %.2f (goal <= 1.5: %s)\n",
        idleSeconds, idleKilobytes / 1024, freshKilobytes / 1024,
        static_cast<double>(idleKilobytes) / static_cast<double>(freshKilobytes), verdict(memoryHolds));
    std::printf(allHold ? "goals hold\n" : "goals missed\n");
    fs::remove_all(work);
    return 0;
}
