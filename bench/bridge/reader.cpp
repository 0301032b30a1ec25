// The receiving end of the bridge benchmark, a process of its own as the helper is.
//   --socket PATH   connect, ask for a delivery with a pick, read frames until "end"
//   --stdin         read standard input to its end (the pipe the comparison uses)
// Prints the number of bytes received.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/framing.h"
#include "browser/messages.h"
#include "tests/browser/bridge_test_support.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--stdin") == 0) {
        static char buffer[1 << 17];
        unsigned long long total = 0;
        for (ssize_t got; (got = ::read(0, buffer, sizeof buffer)) > 0;) total += static_cast<unsigned long long>(got);
        std::printf("%llu\n", total);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "--socket") != 0) return 2;
    int fd = vandrel::testing::connectTo(argv[2]);
    char byte = 0;
    if (fd < 0 || ::read(fd, &byte, 1) != 1 || byte != 'A') return 3;
    vandrel::FrameWriter writer(fd);
    writer.writeFrame(R"({"type":"pick","v":1,"id":"bench"})");
    unsigned long long total = 0;
    for (;;) {
        vandrel::FrameRead read = vandrel::readFrame(fd, vandrel::FrameCaps::fromApplication);
        if (!read.payload) return 4;
        total += read.payload->size();
        // Chunk frames are only counted, as the helper forwards them without parsing the data.
        if (read.payload->size() < 4096) {
            auto envelope = vandrel::FrameEnvelope::decode(*read.payload);
            if (envelope && envelope->type == "end") break;
            if (envelope && envelope->type == "error") return 5;
        }
    }
    std::printf("%llu\n", total);
    return 0;
}
