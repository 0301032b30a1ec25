#pragma once

// One running copy of the program per user.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "platform/async/executor.h"
#include "platform/single_instance/launch_request.h"

namespace vandrel {

// One running copy per user. The first start takes an exclusive lock on
// <data>/Vandrel/instance.lock, writes its pid and its desktop session there and
// listens at once on <data>/Vandrel/instance.sock (0600); a later start finds the
// lock taken, hands its request over the socket and ends, or, started in another
// desktop session of the user, is refused: the running copy would answer it on
// a screen nobody there sees. Anything else standing at either path (a folder, a
// link, a file where the socket goes) is set aside and logged.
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
inline constexpr std::size_t keptBeforeDelivery = 64;  // requests accepted while the running copy starts
}  // namespace InstanceLimits

// The running copy's end: holds the lock and serves requests from this user only,
// from the moment it is claimed. Requests accepted before `deliverTo` are kept and
// posted then, in order; later ones are posted as they come. Stops and removes
// its socket when destroyed.
class InstanceServer {
public:
    using Receive = std::function<void(LaunchRequest)>;

    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Posts every request, kept and future, to `receive` on `executor`, which
    // must outlive this server.
    void deliverTo(Executor& executor, Receive receive);

private:
    friend class SingleInstance;
    InstanceServer(InstancePaths paths, int lockFd, int listenFd);
    void serve();
    void handle(int connection);
    void pass(LaunchRequest request);

    InstancePaths paths_;
    int lockFd_;
    int listenFd_;
    int stopFd_;
    std::mutex mutex_;
    Executor* executor_ = nullptr;  // guarded by mutex_, as the two below
    Receive receive_;
    std::vector<LaunchRequest> kept_;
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
    // No copy runs, and this start was only to hand over (`Role::handOverOnly`).
    struct NothingRuns {};
    // Nothing runs here: exit 1. `cause` says which step failed, `where` the path
    // it failed on (the folder, the lock or the socket). `otherSession`: the
    // running copy shows its windows in another desktop session of the user,
    // on `runningDisplay`; `unreachable`: it runs here but does not answer.
    struct Failed {
        enum class Cause { folder, lock, socket, unreachable, otherSession };
        std::error_code error;
        Cause cause = Cause::unreachable;
        std::filesystem::path where;
        std::string runningDisplay{};
        pid_t runningPid = 0;  // 0 when not known
    };
    using Outcome = std::variant<Running, HandedOver, Failed, NothingRuns>;

    // Whether this start may become the running copy, or only hand over to one:
    // a start that may not be able to run (its display not yet checked) asks
    // first whether a copy runs, without ever serving requests it would drop.
    enum class Role { runOrHandOver, handOverOnly };

    // Becomes the running copy, or hands `request` to the one running. Touches
    // nothing but the lock and the socket: a later start learns it is one before
    // anything else of the program's is made. With `Role::handOverOnly` a start
    // that finds no copy running gets NothingRuns and holds nothing.
    static Outcome claim(const InstancePaths& paths, const LaunchRequest& request, Role role = Role::runOrHandOver);

    // `claim`, with the running copy's requests delivered to `receive` on `executor`.
    static Outcome claimOrHandOver(const InstancePaths& paths, const LaunchRequest& request, Executor& executor,
                                   InstanceServer::Receive receive);

    // A later start's side alone: sends the request and waits for the answer.
    static std::error_code handOver(const std::filesystem::path& socket, const LaunchRequest& request);
};

}  // namespace vandrel
