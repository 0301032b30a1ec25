// A real browser, end to end: headless Chromium loads the test extension under
// tests/helper/extension, finds the helper through the manifest BrowserConnections
// wrote into its profile, and talks through the real helper to the stand-in
// application. The extension posts what it saw to a small HTTP receiver here.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "browser/manifests.h"
#include "browser/messages.h"
#include "tests/helper/helper_test_support.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Process;
using testing::StubLog;
using testing::TempFolder;

// The access check and the launch use the same absolute path, so PATH plays no part in which
// browser runs.
const std::filesystem::path chromium = "/usr/bin/chromium";
// Counted from just before the browser starts, so it covers browser start-up, loading the
// extension and every exchange up to the report.
constexpr auto reportDeadline = 60s;

// Runs the command through the shell and collects its standard output only. A pipe that cannot be
// opened gives an empty string, as does a command that prints nothing.
std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // fgets stores at most 255 characters at a time, so a longer line arrives in pieces that
        // are simply joined.
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

std::string sha256OfFile(const std::filesystem::path& path) {
    // sha256sum prints 64 hex digits and then the file name; only the digits are kept. The quotes
    // let the path contain spaces.
    return commandOutput("sha256sum '" + path.string() + "'").substr(0, 64);
}

// The browser's id of an unpacked extension with a "key": the first 128 bits of the
// SHA-256 of the public key, as hex digits written with the letters a to p.
std::string extensionIdOfKey(const std::string& base64Key, const std::filesystem::path& scratch) {
    { std::ofstream(scratch) << base64Key; }
    // The key file is already closed here, so base64 reads all of it. 32 hex digits are the 128
    // bits wanted.
    std::string digest = commandOutput("base64 -d '" + scratch.string() + "' | sha256sum").substr(0, 32);
    // Each hex digit becomes the letter that many places after 'a': "3f" turns into "dp", since 3
    // gives 'd' and 15 gives 'p'.
    for (char& digit : digest) digit = static_cast<char>('a' + std::stoi(std::string(1, digit), nullptr, 16));
    return digest;
}

// Receives the extension's one report: an HTTP POST to /report on the loopback.
class ReportReceiver {
public:
    // The socket is listening before the constructor returns, so port() can go into the
    // extension's settings at once, and a connection made before wait() is called stays queued.
    ReportReceiver() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // The zeroed address leaves the port at 0, which makes the kernel choose a free one;
        // parallel runs do not collide.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        // getsockname writes the chosen port over the 0 in the same structure, still in network
        // byte order.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~ReportReceiver() { ::close(fd_); }
    int port() const { return port_; }

    // The body of the first POST to /report before the deadline.
    std::optional<std::string> wait(std::chrono::steady_clock::time_point deadline) {
        // Polling in slices of 200 ms brings the loop back to this check, so the deadline is
        // noticed even when nobody connects.
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd watched{fd_, POLLIN, 0};
            if (::poll(&watched, 1, 200) <= 0) continue;
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::optional<std::string> body = readRequest(client, deadline);
            // Sent whatever the request was, so no client is left waiting for an answer; the zero
            // length tells it there is no body to expect.
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            testing::writeAllTo(client, answer);
            ::close(client);
            // Another kind of request, or one that broke off, yields no body; the loop then goes
            // on to the next client.
            if (body) return body;
        }
        return std::nullopt;
    }

private:
    // Collects bytes until the headers are complete, then until the announced body length is in. A
    // peer that closes early, a read error, the deadline or another request line gives nothing.
    static std::optional<std::string> readRequest(int client, std::chrono::steady_clock::time_point deadline) {
        std::string request;
        // npos means that the blank line ending the headers has not arrived yet.
        std::size_t bodyStart = std::string::npos;
        std::size_t bodyLength = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (bodyStart == std::string::npos) {
                if (std::size_t end = request.find("\r\n\r\n"); end != std::string::npos) {
                    bodyStart = end + 4;
                    // Header names are case-insensitive, so the search runs on a lowered copy; the
                    // body keeps its bytes.
                    std::string lower = request.substr(0, end);
                    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    // Without this field the length stays 0 and the request counts as complete
                    // where its headers end.
                    if (std::size_t field = lower.find("content-length:"); field != std::string::npos) {
                        // 15 is the length of "content-length:". stoul skips the space and stops
                        // at the line end, so "content-length: 42" gives 42.
                        bodyLength = std::stoul(lower.substr(field + 15));
                    }
                }
            }
            // Tested before polling again: headers and body may come in one read, and waiting for
            // more bytes would then only stall.
            if (bodyStart != std::string::npos && request.size() >= bodyStart + bodyLength) {
                if (!request.starts_with("POST /report ")) return std::nullopt;
                return request.substr(bodyStart, bodyLength);
            }
            pollfd watched{client, POLLIN, 0};
            if (::poll(&watched, 1, 200) <= 0) continue;
            char buffer[65536];
            ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) return std::nullopt;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        return std::nullopt;
    }

    int fd_ = -1;
    int port_ = 0;
};

std::string tail(const std::filesystem::path& path, std::size_t lines) {
    std::vector<std::string> all = testing::readLines(path);
    std::string text;
    // The comparison comes before the subtraction because sizes are unsigned. With 30 lines
    // wanted, a log of 100 starts at 70 and one of 10 starts at 0.
    for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) text += all[i] + "\n";
    return text;
}

TEST(BrowserEndToEnd, TheExtensionTalksThroughTheHelperToTheApplication) {
    if (::access(chromium.c_str(), X_OK) != 0) {
        GTEST_SKIP()
            << "chromium is not installed (scripts/install-deps installs it); the real-browser test is skipped";
    }
    TempFolder root;
    const std::filesystem::path home = root.path();
    // The same folder serves as the browser's --user-data-dir and lies under the config root given
    // to BrowserConnections, so the browser looks where the manifest is written.
    const std::filesystem::path profile = home / "config" / std::string(dataFolder(BrowserKind::chromium));
    std::filesystem::create_directories(profile);

    // The extension, with the port of the receiver beside it.
    ReportReceiver receiver;
    const std::filesystem::path extension = home / "extension";
    // A copy, because config.json is added to it and the source folder must stay as it is.
    std::filesystem::copy(VANDREL_TEST_EXTENSION_DIR, extension, std::filesystem::copy_options::recursive);
    { std::ofstream(extension / "config.json") << json{{"port", receiver.port()}}.dump(); }
    json manifest = json::parse(std::ifstream(extension / "manifest.json"));
    // The id must be known before the browser runs: the helper's manifest has to name the
    // extension allowed to connect.
    const std::string extensionId = extensionIdOfKey(manifest["key"], home / "key.b64");

    // The manifest the application would install, naming the helper and allowing the test extension.
    BrowserConnections connections{home / "config", testing::helperCopy(), {extensionId}};
    ASSERT_EQ(connections.installAll()[BrowserKind::chromium], BrowserConnections::Result::written);
    ASSERT_EQ(connections.link(BrowserKind::chromium), BrowserConnections::Link::current);

    // 1.5 MB that does not compress: three chunks.
    const std::filesystem::path fixture = home / "fixture.bin";
    {
        // The fixed seed gives the same bytes on each run, and the cast keeps the low eight bits
        // of each number.
        std::mt19937 random(20240607);
        std::string bytes(1'500'000, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        std::ofstream(fixture, std::ios::binary) << bytes;
    }

    StubLog log(home / "stub.log");
    std::vector<std::string> environment = testing::environmentFor(home, {"VANDREL_STUB_LOG=" + log.path().string(),
                                                                          "VANDREL_STUB_FIXTURE=" + fixture.string(),
                                                                          "VANDREL_STUB_LIFETIME=90000"});
    Process app({testing::stubApp().string()}, Process::Options{environment, false, {}});
    // With the application listening before the browser starts, the helper has one to connect to
    // and need not launch its own.
    ASSERT_TRUE(log.waitFor("listening"));

    const std::filesystem::path browserLog = home / "chromium.log";
    std::optional<std::string> body;
    auto started = std::chrono::steady_clock::now();
    {
        // Its own process group, killed whole (helper included) when the block ends.
        Process browser({chromium.string(), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--user-data-dir=" + profile.string(), "--load-extension=" + extension.string(),
                         "about:blank"},
                        Process::Options{environment, false, browserLog});
        // A failed spawn leaves the pid at -1; stopping here saves waiting out the whole report
        // deadline.
        ASSERT_GT(browser.pid(), 0);
        body = receiver.wait(started + reportDeadline);
    }
    log.killAll();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(body) << "no report from the extension within " << reportDeadline.count() << " s\nbrowser:\n"
                      << tail(browserLog, 30) << "application:\n"
                      << tail(log.path(), 30);
    std::cout << "[ browser ] report after " << took.count() << " ms\n";

    json report = json::parse(*body);
    // Adds the whole report to the message of any check that fails below.
    SCOPED_TRACE(report.dump());
    EXPECT_FALSE(report.contains("error"));
    // Compared as parsed JSON, so the order of the keys does not matter.
    EXPECT_EQ(report["status"], json::parse(statusFrame("stub", true, false)));

    EXPECT_EQ(report["deliver"]["types"], json({"opened", "result", "chunk", "chunk", "chunk", "end"}));
    EXPECT_EQ(report["deliver"]["files"],
              json::parse(R"([{"name":"fixture.bin","size":1500000,"type":"application/octet-stream"}])"));
    EXPECT_EQ(report["deliver"]["size"], 1'500'000);
    // The reported size alone would not show chunks swapped or damaged; the digest of the original
    // file does.
    EXPECT_EQ(report["deliver"]["sha256"], sha256OfFile(fixture));

    // The stand-in delivered after the abort; the helper let none of it through.
    EXPECT_EQ(report["abort"]["types"], json({"opened"}));
    std::vector<std::string> lines = log.lines();
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // Both log lines are needed: they show that the abort arrived and that a delivery was still
    // attempted, so the lone "opened" above means frames were held back, not that none were sent.
    EXPECT_TRUE(has("abort:abortable-1"));
    EXPECT_TRUE(has("delivered:abortable-1:1"));

    EXPECT_TRUE(has("hello:chromium")) << "the server did not tell the browser";
    // Indexing a non-const json with an absent key also yields null, so this passes whether the
    // field is null or left out.
    EXPECT_TRUE(report["disconnected"].is_null());
}

}  // namespace
}  // namespace vandrel
