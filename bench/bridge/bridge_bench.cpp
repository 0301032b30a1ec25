// Streams a 200 MB file to a reader process through a real bridge connection
// (peer check, acceptance byte, pick, result, base64 chunks, end) and compares the
// payload rate with `cat` of the same file through a pipe. Goal: at least 0.5x.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include "browser/bridge_server.h"
#include "browser/peer_check.h"
#include "tests/browser/bridge_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t fileBytes = 200'000'000;
constexpr int rounds = 3;

std::filesystem::path readerProgram() { return VANDREL_BENCH_READER; }

void writeFile(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t written = 0; written < fileBytes;) {
        for (auto& word : block) word = random();
        std::size_t bytes = std::min<std::uint64_t>(block.size() * 8, fileBytes - written);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
        written += bytes;
    }
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double catThroughPipe(const std::filesystem::path& file) {
    std::string command = "cat '" + file.string() + "' | '" + readerProgram().string() + "' --stdin >/dev/null";
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cat run failed\n");
    return secondsSince(start);
}

double bridgeDelivery(vandrel::BridgeServer& server) {
    auto start = Clock::now();
    vandrel::testing::ChildProcess reader({readerProgram().string(), "--socket", server.socketPath().string()});
    std::string received = reader.readLine();
    double seconds = secondsSince(start);
    if (reader.wait() != 0 || received.empty()) std::fprintf(stderr, "bridge run failed\n");
    return seconds;
}

}  // namespace

int main() {
    vandrel::testing::TempFolder folder;
    std::filesystem::path file = folder.path() / "payload.bin";
    writeFile(file);

    vandrel::BridgeServer server(
        folder.path() / "bridge.sock", vandrel::PeerCheck::expecting(readerProgram()),
        [] {
            return vandrel::BridgeStatus{"bench", true, false};
        },
        [&file](const vandrel::BridgeEvent& event) {
            if (auto* pick = std::get_if<vandrel::BridgeEvent::Pick>(&event.value)) {
                event.connection->deliver({{"payload.bin", "application/octet-stream", file}}, pick->request.id,
                                          nullptr);
            }
        });
    if (auto failure = server.start()) {
        std::fprintf(stderr, "bridge didn't start: %s\n", failure->description().c_str());
        return 1;
    }

    catThroughPipe(file);  // warms the page cache for both
    double bestCat = 1e9, bestBridge = 1e9;
    for (int round = 0; round < rounds; ++round) {
        bestCat = std::min(bestCat, catThroughPipe(file));
        bestBridge = std::min(bestBridge, bridgeDelivery(server));
    }
    server.stop();

    double megabytes = static_cast<double>(fileBytes) / 1e6;
    double bridgeRate = megabytes / bestBridge;
    double catRate = megabytes / bestCat;
    std::printf(
        "bridge delivery of 200 MB: %.0f MB/s (payload, base64 included) | cat through a pipe: %.0f MB/s | "
        "ratio %.2fx (goal >= 0.50x)\n",
        bridgeRate, catRate, bridgeRate / catRate);
    return 0;
}
