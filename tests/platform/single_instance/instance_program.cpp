// A stand-in for the application's start: claims the single instance with its
// arguments as the request. The running copy writes each request it receives to
// $VANDREL_INSTANCE_RECORDS/request.<n> and marks itself ready there.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/async/serial_queue.h"
#include "platform/single_instance/single_instance.h"

int main(int argc, char** argv) {
    using namespace vandrel;
    const char* records = std::getenv("VANDREL_INSTANCE_RECORDS");
    if (records == nullptr) return 2;
    const std::filesystem::path folder = records;

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const LaunchRequest request = LaunchRequest::fromArguments(arguments, std::filesystem::current_path());
    SerialQueue main("main");
    std::atomic<int> received = 0;
    SingleInstance::Outcome outcome = SingleInstance::claimOrHandOver(
        InstancePaths::inAppDataFolder(), request, main, [&](LaunchRequest got) {
            const auto path = folder / ("request." + std::to_string(received++));
            std::ofstream(folder / "writing") << got.encode();
            std::filesystem::rename(folder / "writing", path);
        });
    if (std::holds_alternative<SingleInstance::HandedOver>(outcome)) return 0;
    if (std::holds_alternative<SingleInstance::Failed>(outcome)) return 1;
    std::ofstream(folder / "ready") << ::getpid();
    for (;;) ::pause();
}
