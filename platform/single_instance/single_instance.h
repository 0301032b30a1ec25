#pragma once

// One running copy of the program per user.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <variant>

#include "platform/async/executor.h"
#include "platform/single_instance/launch_request.h"

namespace vandrel {

// One running copy per user. The first start takes an exclusive lock on
// <data>/Vandrel/instance.lock, writes its pid there and listens at once on
// <data>/Vandrel/instance.sock (0600); a later start finds the lock taken, hands
// its request over the socket and ends.
struct InstancePaths {
    std::filesystem::path lock;
    std::filesystem::path socket;

    static InstancePaths inAppDataFolder();
};

namespace InstanceLimits {
inline constexpr std::size_t largestRequest = 64 * 1024;
inline constexpr std::chrono::seconds requestTime{2};  // for a whole request, and for its answer
inline constexpr std::chrono::seconds connectTime{2};  // a later start retries connecting this long
inline constexpr char accepted = 'A';
}  // namespace InstanceLimits

// The running copy's end: holds the lock and serves requests from this user only.
// Each accepted request is posted to the executor. Stops and removes its socket
// when destroyed.
class InstanceServer {
public:
    using Receive = std::function<void(LaunchRequest)>;

    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

private:
    friend class SingleInstance;
    InstanceServer(InstancePaths paths, int lockFd, int listenFd, Executor& executor, Receive receive);
    void serve();
    void handle(int connection);

    InstancePaths paths_;
    int lockFd_;
    int listenFd_;
    int stopFd_;
    Executor& executor_;
    Receive receive_;
    std::thread thread_;
};

class SingleInstance {
public:
    // This process is the running copy.
    struct Running {
        std::unique_ptr<InstanceServer> server;
    };
    // The request went to the running copy (or there was nothing to send): exit 0.
    struct HandedOver {};
    // The running copy could not be reached, or the folder could not be made: exit 1.
    struct Failed {
        std::error_code error;
    };
    using Outcome = std::variant<Running, HandedOver, Failed>;

    // Becomes the running copy, or hands `request` to the one running.
    static Outcome claimOrHandOver(const InstancePaths& paths, const LaunchRequest& request, Executor& executor,
                                   InstanceServer::Receive receive);

    // A later start's side alone: sends the request and waits for the answer.
    static std::error_code handOver(const std::filesystem::path& socket, const LaunchRequest& request);
};

}  // namespace vandrel
