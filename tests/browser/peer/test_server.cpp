// A stand-in for the application, built only under the test tree with the
// application's name beside the stand-in helper, so both sides of the peer check
// run against real processes.
//
//   --socket PATH     listen there, trusting only the helper beside this program
//
// Prints "listening" (or "start:failed <reason>") and one line per event
// ("event:hello:<browser|none>", "event:pick:<id>", "event:abort:<id>",
// "event:closed"); answers every pick with "opened". Stops when standard input ends.

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "browser/bridge_server.h"
#include "browser/peer_check.h"

int main(int argc, char** argv) {
    std::string socketPath;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--socket" && i + 1 < argc) socketPath = argv[++i];
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    vandrel::BridgeServer server(
        socketPath, vandrel::PeerCheck::expecting(vandrel::SigningIdentity::helper()),
        [] {
            return vandrel::BridgeStatus{"test", true, false};
        },
        [](const vandrel::BridgeEvent& event) {
            if (auto* hello = std::get_if<vandrel::BridgeEvent::Hello>(&event.value)) {
                std::printf("event:hello:%s\n",
                            hello->browser ? std::string(vandrel::rawValue(*hello->browser)).c_str() : "none");
            } else if (auto* pick = std::get_if<vandrel::BridgeEvent::Pick>(&event.value)) {
                std::printf("event:pick:%s\n", pick->request.id.c_str());
                event.connection->sendOpened(pick->request.id);
            } else if (auto* abort = std::get_if<vandrel::BridgeEvent::Abort>(&event.value)) {
                std::printf("event:abort:%s\n", abort->id.c_str());
            } else {
                std::printf("event:closed\n");
            }
        });
    if (auto failure = server.start()) {
        std::printf("start:failed %s\n", failure->description().c_str());
        return 1;
    }
    std::printf("listening\n");
    char ignored;
    while (::read(0, &ignored, 1) > 0) {
    }
    server.stop();
    return 0;
}
