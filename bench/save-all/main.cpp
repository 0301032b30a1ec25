// save_all_bench [--files N] [--runs N]
//
// Writes N small files (10,000 unless told, a few hundred bytes each, as tiny photos are) into a
// work folder, then saves them into a new folder as Save All does (ResultExporter::exportFiles:
// each file written to a hidden temporary, flushed, named without replacing; the folder flushed
// once) and, as the peer, copies them with `cp` into another new folder and flushes that file
// system with `sync -f`, which makes the same promise for the whole set at once. The sides run in
// turn, N rounds (3 unless told); the median of each counts, as the machine may be shared.
#include "bench/common/run_facts.h"
#include "results/result_exporter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

int main(int argc, char** argv) {
    int files = 10000;
    int runs = 3;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string_view option = argv[index];
        if (option == "--files") files = std::atoi(argv[index + 1]);
        if (option == "--runs") runs = std::atoi(argv[index + 1]);
    }
    const fs::path work = vandrel::bench::newWorkFolder("save-all-bench");
    if (work.empty() || files < 1 || runs < 1) return 1;
    const fs::path source = work / "photos";
    fs::create_directories(source);
    std::vector<vandrel::ReadyFile> ready;
    for (int index = 0; index < files; ++index) {
        const std::string name = "m" + std::to_string(100000 + index) + ".jpg";
        std::ofstream(source / name, std::ios::binary) << std::string(600 + index % 200, static_cast<char>(index));
        ready.push_back({name, source / name, false});
    }

    std::vector<double> ours;
    std::vector<double> peer;
    for (int round = 0; round < runs; ++round) {
        const fs::path saved = work / ("saved-" + std::to_string(round));
        fs::create_directories(saved);
        const auto started = std::chrono::steady_clock::now();
        const vandrel::ResultExporter::ExportOutcome outcome = vandrel::ResultExporter::exportFiles(ready, saved);
        ours.push_back(secondsSince(started));
        if (outcome.saved.size() != ready.size()) {
            std::fprintf(stderr, "saved %zu of %zu\n", outcome.saved.size(), ready.size());
            return 1;
        }

        const fs::path copied = work / ("copied-" + std::to_string(round));
        fs::create_directories(copied);
        const auto copying = std::chrono::steady_clock::now();
        const std::string command = "cp -r " + quoted(source) + "/. " + quoted(copied) + " && sync -f " +
                                    quoted(copied);
        if (std::system(command.c_str()) != 0) return 1;
        peer.push_back(secondsSince(copying));
    }
    const double ourMedian = vandrel::bench::median(ours);
    const double peerMedian = vandrel::bench::median(peer);
    std::printf("load %s\n", vandrel::bench::loadAverage().c_str());
    std::printf("save all of %d files: vandrel %.2f s, cp + sync -f %.2f s, ratio %.2f\n", files, ourMedian, peerMedian,
                peerMedian > 0 ? ourMedian / peerMedian : 0.0);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
