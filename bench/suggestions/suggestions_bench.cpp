// The bar replans and rechecks on the main thread after every change of its
// selection, facts or results. This measures one call of each for 100 files
// against a destination that states every kind of rule, and compares it with a
// budget of 1 ms: a small share of one 60 Hz frame.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/closed_range.h"
#include "rules/suggestion_engine.h"
#include "rules/verdict_checker.h"

namespace vandrel {
namespace {

// In microseconds, the unit ReportRuns converts to before dividing. The ratio is only printed: a
// call over the budget leaves the exit code as it is.
constexpr double budgetMicroseconds = 1000;
// The benchmark names at the end spell this number out as text, so the two change together.
constexpr int fileCount = 100;

// The two suggestion benchmarks differ only in maxFileCount: 1 is exceeded by the 100 files, 200
// is not.
UploadRules fullRules(std::int64_t maxFileCount) {
    UploadRules rules;
    rules.formats = FormatRule::only({FileFormat::jpeg, FileFormat::png, FileFormat::pdf});
    rules.otherExtensions = {"zip", "docx"};
    rules.sizeRange = ClosedRange::literal(100'000, 5'000'000);
    rules.dimensions = DimensionRule{.min = PixelSize{800, 600},
                                     .max = PixelSize{4000, 3000},
                                     .physical = PhysicalSize{10, 15, Recipe::LengthUnit::centimeters}};
    rules.maxFileCount = maxFileCount;
    rules.source = RuleSource::pageText;
    rules.sources = {{RuleKind::formats, RuleSource::markup}};
    return rules;
}

// A mix of what people upload: phone photos, screenshots, scans, documents.
std::vector<SuggestedFile> chosenFiles() {
    // HEIC and WebP are not among the formats in fullRules, so 40 of the 100 files break that
    // rule.
    const FileFormat formats[] = {FileFormat::heic, FileFormat::png, FileFormat::jpeg, FileFormat::pdf,
                                  FileFormat::webp};
    std::vector<SuggestedFile> files;
    for (int i = 0; i < fileCount; ++i) {
        // Sizes run from 200,000 to 15,050,000 bytes. File 32 lands exactly on the 5,000,000
        // limit, and files 33 to 99 are above it.
        FileFacts facts = FileFacts::sizeOnly(200'000 + static_cast<std::int64_t>(i) * 150'000);
        facts.format = formats[i % 5];
        // The height is above the 3000 limit for every file, while the width comes down to 4000 at
        // file 32.
        facts.dimensions = PixelSize{4032 - i, 3024 + i};
        // The periods 5, 3 and 7 share no factor, so a combination of format, location and
        // transparency would first repeat after 105 files, beyond the 100 made here.
        facts.hasLocation = i % 3 == 0;
        facts.hasTransparency = i % 7 == 0;
        facts.hasMetadata = true;
        if (facts.format == FileFormat::pdf) facts.pages = 3;
        std::string name = "IMG " + std::to_string(1000 + i) + (i % 2 ? " (copy)" : "") + ".ext";
        files.push_back({name, facts});
    }
    return files;
}

// The extension is "ext" for every file, which is not in otherExtensions.
std::vector<CheckedFile> checkedFiles(const std::vector<SuggestedFile>& files) {
    std::vector<CheckedFile> checked;
    for (const auto& file : files) {
        checked.push_back({file.facts.format, "ext", file.facts.bytes, file.facts.dimensions});
    }
    return checked;
}

// The inputs are built before the loop, so the time covers the call alone. DoNotOptimize keeps the
// compiler from dropping a result nobody reads.
void suggestOneFileSite(benchmark::State& state) {
    const auto files = chosenFiles();
    const auto rules = fullRules(1);
    const auto destination = Destination::website("upload.example.org");
    for (auto _ : state) {
        benchmark::DoNotOptimize(SuggestionEngine::suggest(files, destination, rules, {true, true}));
    }
}

void suggestManyFileSite(benchmark::State& state) {
    const auto files = chosenFiles();
    const auto rules = fullRules(200);
    const auto destination = Destination::website("upload.example.org");
    for (auto _ : state) {
        benchmark::DoNotOptimize(SuggestionEngine::suggest(files, destination, rules, {true, true}));
    }
}

// Both calls share one iteration, so the printed time is their sum.
void checkVerdictAndTags(benchmark::State& state) {
    const auto files = checkedFiles(chosenFiles());
    const auto rules = fullRules(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VerdictChecker::checkedTags(rules, files));
        benchmark::DoNotOptimize(VerdictChecker::verdict(files, rules, true));
    }
}

BENCHMARK(suggestOneFileSite)->Name("suggest, 100 files, one-file site");
BENCHMARK(suggestManyFileSite)->Name("suggest, 100 files, many-file site");
BENCHMARK(checkVerdictAndTags)->Name("verdict and tags, 100 files");

// Prints one line per call measured: its time, the budget and the ratio.
class BudgetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // The adjusted time is per iteration, in the run's own unit, and the multipliers are
            // units per second: 250,000 ns * 1e6 / 1e9 gives 250 us, a ratio of 0.250.
            double microseconds = run.GetAdjustedRealTime() *
                                  benchmark::GetTimeUnitMultiplier(benchmark::kMicrosecond) /
                                  benchmark::GetTimeUnitMultiplier(run.time_unit);
            char line[256];
            std::snprintf(line, sizeof line, "%s: %.1f us per call, budget %.0f us, ratio %.3f",
                          run.benchmark_name().c_str(), microseconds, budgetMicroseconds,
                          microseconds / budgetMicroseconds);
            lines_.emplace_back(line);
        }
    }
    // The lines wait until here so that they stand together below the library's finished table.
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& line : lines_) std::printf("%s\n", line.c_str());
    }

private:
    std::vector<std::string> lines_;
};

}  // namespace
}  // namespace vandrel

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv, and has to come before the run for them to count.
    benchmark::Initialize(&argc, argv);
    vandrel::BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
