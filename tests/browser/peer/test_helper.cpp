// A stand-in for the browser helper, built only under the test tree with the
// helper's name so peer checks can be run against a real process.
//
//   --socket PATH     connect to PATH
//   --drop-uid UID    become that user (and its group) before connecting
//   --check-server    verify the server is the application beside this program
//   --send JSON       after the acceptance byte, send this frame (repeatable)
//   --wait-frames N   print the first N frames received, then exit
//   --fork-then-exec  after connecting, leave the socket to a forked child and
//                     become this program again (--hold): the race a same-user
//                     impostor would run against the peer check
//   --hold            print "exec:done" and wait for standard input to end
//
// Prints one line per fact: "server:trusted|refused", "byte:A|D|none",
// "frame:<payload>", "end".

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browser/framing.h"
#include "browser/peer_check.h"

namespace {

// One line in one write: the process that holds the socket and the one that took over by exec
// write to the same pipe at once, and a line written in two parts (puts writes its newline
// apart on an unbuffered stream) would be cut by the other's.
void say(const std::string& line) {
    const std::string whole = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, whole.data(), whole.size());
}

int connectTo(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        say("connect:failed");
        std::exit(2);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socketPath;
    bool checkServer = false;
    long dropUid = -1;
    long waitFrames = -1;
    std::vector<std::string> frames;
    bool forkThenExec = false;
    bool hold = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--socket" && i + 1 < argc) socketPath = argv[++i];
        else if (arg == "--check-server") checkServer = true;
        else if (arg == "--drop-uid" && i + 1 < argc) dropUid = std::strtol(argv[++i], nullptr, 10);
        else if (arg == "--send" && i + 1 < argc) frames.emplace_back(argv[++i]);
        else if (arg == "--wait-frames" && i + 1 < argc) waitFrames = std::strtol(argv[++i], nullptr, 10);
        else if (arg == "--fork-then-exec") forkThenExec = true;
        else if (arg == "--hold") hold = true;
    }
    if (hold) {
        say("exec:done");
        char ignored;
        while (::read(0, &ignored, 1) > 0) {
        }
        return 0;
    }

    if (dropUid >= 0 && (::setgid(static_cast<gid_t>(dropUid)) != 0 || ::setuid(static_cast<uid_t>(dropUid)) != 0)) {
        say("drop:failed");
        return 2;
    }
    int fd = connectTo(socketPath);
    if (forkThenExec) {
        ::fcntl(fd, F_SETFD, 0);
        if (::fork() == 0) {
            say("holder:ready");
            char ignored;
            while (::read(0, &ignored, 1) > 0) {
            }
            ::_exit(0);
        }
        char self[] = "/proc/self/exe";
        char holdArg[] = "--hold";
        char* again[] = {self, holdArg, nullptr};
        ::execv(self, again);
        return 4;
    }
    if (checkServer) {
        // As the real helper does: the server's answer is waited for first, so
        // the connection has left the listener's queue.
        pollfd answer{fd, POLLIN, 0};
        ::poll(&answer, 1, 2000);
        bool trusted = vandrel::PeerCheck::verify(fd, vandrel::SigningIdentity::app());
        say(std::string("server:") + (trusted ? "trusted" : "refused"));
        if (!trusted) return 3;
    }
    char byte = 0;
    ssize_t got = ::read(fd, &byte, 1);
    say("byte:" + (got == 1 ? std::string(1, byte) : std::string("none")));
    if (got != 1 || byte != 'A') return 0;

    vandrel::FrameWriter writer(fd);
    for (const std::string& frame : frames) writer.writeFrame(frame);
    for (long received = 0; waitFrames < 0 || received < waitFrames; ++received) {
        vandrel::FrameRead read = vandrel::readFrame(fd, vandrel::FrameCaps::fromApplication);
        if (!read.payload) break;
        say("frame:" + *read.payload);
    }
    say("end");
    ::close(fd);
    return 0;
}
