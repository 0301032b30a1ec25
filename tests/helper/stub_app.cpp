// A stand-in for the application, built only under the test tree with the
// application's name beside a copy of the real helper. It runs a real bridge
// server that trusts only the helper beside it, and logs what happens.
//
// Settings come from the environment, since the helper starts it with nothing
// but "--background":
//   VANDREL_STUB_LOG          file to append one line per fact to (required)
//   VANDREL_STUB_LISTEN_AFTER milliseconds before listening, or "never"
//   VANDREL_STUB_ANSWER       "opened" (default) or "none": what a pick gets
//   VANDREL_STUB_CUT_AFTER    cut a connection after this many picks on it
//   VANDREL_STUB_FIXTURE      file delivered for picks whose id begins "deliver",
//                             and after the abort of a pick whose id begins "abortable"
//   VANDREL_STUB_LIFETIME     milliseconds before it ends by itself (default 30000)
//
// Log lines: "start pid=N sid=N stdio=null|other fds=N args=..." then "listening",
// "hello:<browser|none>", "pick:<id>", "abort:<id>", "delivered:<id>:<0|1>", "closed".

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "browser/bridge_server.h"
#include "browser/delivery.h"
#include "browser/messages.h"
#include "browser/peer_check.h"

namespace {

using namespace vandrel;

std::string setting(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

void log(const std::string& line) {
    static const std::string path = setting("VANDREL_STUB_LOG");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    [[maybe_unused]] ssize_t ignored = ::write(fd, text.data(), text.size());
    ::close(fd);
}

bool allStdioOnNull() {
    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code error;
        auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
        if (error || target != "/dev/null") return false;
    }
    return true;
}

// Descriptors above standard error that the stand-in did not open itself.
int inheritedDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::atoi(entry.path().filename().c_str());
        if (fd > 2) ++count;
    }
    return count - 1;  // the listing's own descriptor
}

void logStart(int argc, char** argv) {
    std::string line = "start pid=" + std::to_string(::getpid()) + " sid=" + std::to_string(::getsid(0)) +
                       " stdio=" + (allStdioOnNull() ? "null" : "other") +
                       " fds=" + std::to_string(inheritedDescriptors()) + " args=";
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
    log(line);
}

void deliverFixture(const std::shared_ptr<BridgeConnection>& connection, const std::string& id,
                    std::function<void()> after) {
    std::filesystem::path fixture = setting("VANDREL_STUB_FIXTURE");
    connection->deliver({DeliveryFile{fixture.filename().string(), "application/octet-stream", fixture}}, id,
                        [id, after = std::move(after)](bool delivered) {
                            log("delivered:" + id + ":" + (delivered ? "1" : "0"));
                            after();
                        });
}

}  // namespace

int main(int argc, char** argv) {
    logStart(argc, argv);
    auto lifetime = std::chrono::milliseconds(std::atol(setting("VANDREL_STUB_LIFETIME", "30000").c_str()));
    auto ends = std::chrono::steady_clock::now() + lifetime;

    std::string listenAfter = setting("VANDREL_STUB_LISTEN_AFTER", "0");
    if (listenAfter == "never") {
        std::this_thread::sleep_until(ends);
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(listenAfter.c_str())));

    const bool answers = setting("VANDREL_STUB_ANSWER", "opened") == "opened";
    const long cutAfter = std::atol(setting("VANDREL_STUB_CUT_AFTER", "0").c_str());
    std::map<BridgeConnection*, long> picksPerConnection;  // touched only on the server's queue

    BridgeServer server(
        BridgePaths::socketPath(), PeerCheck::expecting(SigningIdentity::helper()),
        [] {
            return BridgeStatus{"stub", true, false};
        },
        [&](const BridgeEvent& event) {
            const auto& connection = event.connection;
            if (auto* hello = std::get_if<BridgeEvent::Hello>(&event.value)) {
                log("hello:" + std::string(hello->browser ? rawValue(*hello->browser) : "none"));
            } else if (auto* pick = std::get_if<BridgeEvent::Pick>(&event.value)) {
                const std::string& id = pick->request.id;
                log("pick:" + id);
                if (answers) connection->sendOpened(id);
                if (id.starts_with("deliver")) {
                    // After the end, a frame of the finished request the helper must drop,
                    // then a status that marks the end of the test's wait.
                    deliverFixture(connection, id, [connection, id] {
                        connection->sendCancel(id);
                        connection->send(statusFrame("after-end", true, false));
                    });
                }
                if (cutAfter > 0 && ++picksPerConnection[connection.get()] == cutAfter)
                    connection->socket()->shutdown();
            } else if (auto* abort = std::get_if<BridgeEvent::Abort>(&event.value)) {
                log("abort:" + abort->id);
                // The application withdraws silently; this one keeps talking, so the test
                // sees that the helper drops what comes after an abort.
                if (abort->id.starts_with("abortable")) deliverFixture(connection, abort->id, [] {});
            } else {
                picksPerConnection.erase(connection.get());
                log("closed");
            }
        });
    if (auto failure = server.start()) {
        log("start failed: " + failure->description());
        return 1;
    }
    log("listening");
    std::this_thread::sleep_until(ends);
    server.stop();
    return 0;
}
