/*
 * The constructor opens the listening socket, so port() and url() can be used before serving
 * starts, and early connections wait in the backlog. serveUntilReport() then handles one
 * connection at a time on the caller's thread: accept, read a whole request, answer, close. It
 * ends with the body of the first report, or with nothing once the deadline passes, and read()
 * keeps to the same deadline. The call blocks, so the browser has to be started before it or
 * beside it.
 */
#pragma once

// A tiny HTTP server on the loopback for the browser tests: serves one page at
// "/" and takes the page's report, a POST to /report.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>

namespace vandrel::testing {

class PageServer {
public:
    explicit PageServer(std::string page) : page_(std::move(page)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Value-initialised, so the port asked for is 0 and the kernel picks a free one; runs side
        // by side don't compete for a fixed number.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        // getsockname() writes the bound address over the requested one, which is how the port the
        // kernel chose becomes known.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~PageServer() { ::close(fd_); }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Serves the page until the first report arrives; gives its body.
    std::optional<std::string> serveUntilReport(std::chrono::steady_clock::time_point deadline) {
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd watched{fd_, POLLIN, 0};
            // Waits in slices of 200 ms, so the loop looks at the deadline again even when nobody
            // connects.
            if (::poll(&watched, 1, 200) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::optional<Request> request = read(client, deadline);
            std::optional<std::string> report;
            if (request && request->method == "POST" && request->path == "/report") {
                answer(client, "204 No Content", "");
                report = request->body;
            } else if (request && request->method == "GET" && request->path == "/") {
                answer(client, "200 OK", page_, "text/html; charset=utf-8");
            } else {
                answer(client, "404 Not Found", "");
            }
            ::close(client);
            if (report) return report;
        }
        return std::nullopt;
    }

private:
    struct Request {
        std::string method;
        std::string path;
        std::string body;
    };

    static void answer(int client, const std::string& status, const std::string& body,
                       const std::string& type = "text/plain") {
        std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                               body;
        // write() may take just part of the bytes, so the view shrinks by what went out until it
        // is empty.
        std::string_view rest = response;
        while (!rest.empty()) {
            const ssize_t wrote = ::write(client, rest.data(), rest.size());
            if (wrote <= 0) return;
            rest.remove_prefix(static_cast<std::size_t>(wrote));
        }
    }

    static std::optional<Request> read(int client, std::chrono::steady_clock::time_point deadline) {
        std::string data;
        std::size_t bodyStart = std::string::npos;
        std::size_t bodyLength = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (bodyStart == std::string::npos) {
                if (std::size_t end = data.find("\r\n\r\n"); end != std::string::npos) {
                    // Steps over the four bytes of the blank line: with the marker found at 60,
                    // the body starts at 64.
                    bodyStart = end + 4;
                    std::string lower = data.substr(0, end);
                    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (std::size_t field = lower.find("content-length:"); field != std::string::npos) {
                        // 15 is the length of "content-length:"; stoul() skips the space after it
                        // and stops at the line's end. Without the field the length stays 0, and
                        // the request is complete with its headers.
                        bodyLength = std::stoul(lower.substr(field + 15));
                    }
                }
            }
            if (bodyStart != std::string::npos && data.size() >= bodyStart + bodyLength) {
                Request request;
                const std::size_t space = data.find(' ');
                const std::size_t second = data.find(' ', space + 1);
                request.method = data.substr(0, space);
                // In "GET / HTTP/1.1" the spaces are at 3 and 5, so the path is the one character
                // at 4.
                request.path = data.substr(space + 1, second - space - 1);
                request.body = data.substr(bodyStart, bodyLength);
                return request;
            }
            pollfd watched{client, POLLIN, 0};
            if (::poll(&watched, 1, 200) <= 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) return std::nullopt;
            data.append(buffer, static_cast<std::size_t>(got));
        }
        return std::nullopt;
    }

    std::string page_;
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace vandrel::testing
