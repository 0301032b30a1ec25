#pragma once

// The browser helper's side of the bridge: frames from the page (standard input)
// go to the application's socket, starting the application when a pick needs it;
// the application's frames go back to the page (standard output); a missing or
// lost application is answered for locally.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "browser/framing.h"
#include "browser/messages.h"
#include "platform/async/clock.h"
#include "platform/async/serial_queue.h"

namespace vandrel {

namespace HelperLimits {
// The application's own read limit: no larger frame is written to the link;
// a larger pick is answered "failed" here, a larger hello is ignored and a
// larger abort is forwarded in its plain form.
inline constexpr std::size_t largestPickForwarded = 1'048'576;
// Frames read from the page and not yet handled or delivered. Past either bound the
// page is flooding a helper that cannot pass frames on, and the input ends.
inline constexpr std::size_t heldFrames = 64;
inline constexpr std::size_t heldBytes = 134'217'728;
inline constexpr std::chrono::seconds acceptanceWait{2};
inline constexpr std::chrono::seconds sendTimeout{30};
}  // namespace HelperLimits

// Connects to the bridge socket, checks that the server is `expectedApp` running as
// this user, and waits up to 2 s for the acceptance byte. Nothing unless accepted.
std::shared_ptr<FramedSocket> connectToBridge(const std::filesystem::path& socketPath,
                                              const std::filesystem::path& expectedApp);

// Starts `program --background` in a session of its own, with standard streams on
// /dev/null and no other descriptor, so it outlives the helper and the browser's
// process group. Only an executable regular file is started; no shell, no PATH.
// True when the process was started.
bool launchApplication(const std::filesystem::path& program);

// What a start holds while its helper waits for the application to listen: the
// helpers' shared launch lock. Dropping it lets another helper start one.
using LaunchHold = std::shared_ptr<void>;

// Starts `program` unless another helper is starting it already: the first to
// take the lock at `lock` starts it and holds the lock while it waits; the
// others only wait for its socket. Picks made at once start one copy.
LaunchHold launchOnce(const std::filesystem::path& program, const std::filesystem::path& lock);

// launchOnce for the application that sits beside the running helper, if there
// is one, with the lock beside the bridge socket.
LaunchHold launchEnclosingApp();

class HelperRelay {
public:
    using ConnectFunction = std::function<std::shared_ptr<FramedSocket>()>;
    using LaunchFunction = std::function<LaunchHold()>;
    // Writes one frame to the page. Called from the relay's queue and from link
    // reader threads; it must write each frame whole.
    using OutputFunction = std::function<void(std::string_view frame)>;

    struct Timing {
        Duration retryInterval = std::chrono::milliseconds(100);
        Duration launchWindow = std::chrono::milliseconds(2500);
    };

    HelperRelay(ConnectFunction connect, LaunchFunction launchApp, OutputFunction output);
    HelperRelay(ConnectFunction connect, LaunchFunction launchApp, OutputFunction output, Timing timing);
    // Stops the queue, cuts the link and joins its readers. The helper process never
    // gets here: it ends with _exit while the relay still runs.
    ~HelperRelay();

    HelperRelay(const HelperRelay&) = delete;
    HelperRelay& operator=(const HelperRelay&) = delete;

    // One early connection attempt; never starts the application.
    void start();

    // Reads the page's frames until the input ends or fails, or too many frames are
    // held; each is handed to the queue without waiting for it.
    void readInput(int fd);

    // Hands one frame of the page to the queue; false, with the frame dropped, when
    // too many frames are held already and the input should end.
    bool receive(std::string frame);

    // Waits until the queue has handled everything handed to it so far.
    void drain();

private:
    struct HeldFrame;
    struct WaitingPick;
    struct Reader {
        std::thread thread;
        std::shared_ptr<FramedSocket> socket;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    std::optional<std::shared_ptr<HeldFrame>> hold(std::string frame);
    void release(std::size_t bytes);

    std::shared_ptr<FramedSocket> ensureLink();
    void handleBrowserFrame(const std::shared_ptr<HeldFrame>& held);
    void forwardPick(const std::string& id, const std::shared_ptr<HeldFrame>& held);
    void scheduleRetry();
    void retry();
    void linkLost(const std::shared_ptr<FramedSocket>& socket);
    void answerUnavailable(const std::string& id);
    void relayAppFrame(const std::shared_ptr<FramedSocket>& socket, const std::string& frame);
    bool shouldForward(const std::shared_ptr<FramedSocket>& socket, const FrameEnvelope& envelope);
    void startReader(const std::shared_ptr<FramedSocket>& socket);

    const ConnectFunction connect_;
    const LaunchFunction launchApp_;
    const OutputFunction output_;
    const Timing timing_;

    std::mutex heldMutex_;  // guards the two counts
    std::size_t heldFrames_ = 0;
    std::size_t heldBytes_ = 0;

    // Everything below is touched only on the queue (and by the destructor once the
    // queue has stopped).
    std::shared_ptr<FramedSocket> link_;
    std::set<std::string> inFlight_;
    std::optional<std::deque<WaitingPick>> waiting_;
    LaunchHold launchHold_;  // while waiting_ and this helper started the application
    TimePoint deadline_;
    std::list<Reader> readers_;

    SerialQueue queue_;  // last, so it stops before the state it works on goes
};

// The helper's whole life: ignores SIGPIPE, relays between standard input and
// output and the application, and returns 0 when standard input ends. A failed
// write to standard output ends the process from inside the relay with status 0.
namespace BrowserHelperProcess {
int run();
}  // namespace BrowserHelperProcess

}  // namespace vandrel
