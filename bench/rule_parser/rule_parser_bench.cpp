// How long RuleParser::parse takes on a typical pick and on a hostile one.
// Goals: the typical pick under 1 ms, the adversarial one under 50 ms, on one core.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "rules/rule_parser.h"

namespace {

using namespace vandrel;

std::string repeatedTo(const std::string& piece, std::size_t bytes) {
    std::string out;
    while (out.size() + piece.size() <= bytes) {
        out += piece;
    }
    return out;
}

// A run of `characters` characters made of repeats of `piece`, which must be ASCII.
std::string asciiCharacters(const std::string& piece, std::size_t characters) {
    std::string out;
    while (out.size() < characters) {
        out += piece;
    }
    out.resize(characters);
    return out;
}

RuleInput typicalPick() {
    return RuleInput{
        "image/jpeg,image/png,image/heic,image/webp,.pdf,.docx",
        true,
        {
            "Upload your documents",
            "Drag and drop files here or browse",
            "Accepted formats: JPG, PNG, HEIC, WebP, PDF or DOCX",
            "Maximum file size: 10 MB per file",
            "Photos must be at least 1200 x 800 pixels",
            "You can upload up to 5 files",
            "Files are scanned for viruses before they are stored.",
            "Need help? Visit support.example.com",
        },
    };
}

RuleInput adversarialPick() {
    RuleInput input;
    input.accept = repeatedTo("image/png;q=0.8,.ABCDEFGHIJKLM, video/*\u00a0", 1 << 20);
    input.multiple = true;
    // 992 texts that are never read as lines: too long, or nothing but an address.
    for (int i = 0; i < 496; ++i) {
        input.nearbyText.push_back(asciiCharacters("max 1 MB ", 2001));
        input.nearbyText.push_back("https://" + asciiCharacters("a/b.c", 1992));
    }
    // Eight lines of exactly 2000 characters of sizes and digit runs.
    for (int i = 0; i < 8; ++i) {
        input.nearbyText.push_back(asciiCharacters("max 1 MB 12345678901234567890 1,234,567 x 99999 px ", 2000));
    }
    return input;
}

void typical(benchmark::State& state) {
    const RuleInput input = typicalPick();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RuleParser::parse(input));
    }
}
BENCHMARK(typical)->Name("typical pick")->Unit(benchmark::kMillisecond);

void adversarial(benchmark::State& state) {
    const RuleInput input = adversarialPick();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RuleParser::parse(input));
    }
}
BENCHMARK(adversarial)->Name("adversarial pick")->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per parse so the goals can be printed beside them.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the mean stands for the benchmark; otherwise its one run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean") {
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 &&
                       !milliseconds.contains(run.run_name.function_name)) {
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    std::map<std::string, double> milliseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, double> goals[] = {{"typical pick", 1.0}, {"adversarial pick", 50.0}};
    for (const auto& [name, goal] : goals) {
        if (const auto found = reporter.milliseconds.find(name); found != reporter.milliseconds.end()) {
            std::printf("%-18s %9.3f ms   goal %6.1f ms   ratio %.3f   %s\n", name, found->second, goal,
                        found->second / goal, found->second <= goal ? "met" : "MISSED");
        }
    }
    benchmark::Shutdown();
    return 0;
}
