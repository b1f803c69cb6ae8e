#pragma once
// A TCP server on 127.0.0.1 (an ephemeral port) for tests that talk HTTP:
// its own thread hands each accepted connection to a handler and closes it,
// until the server is destroyed. Every wait is bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

// A socket listening on 127.0.0.1 at an ephemeral port, which it stores
// in port; the caller closes it.
inline int ListenOnLoopback(int backlog, int& port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, backlog);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

class LoopbackServer {
public:
    using Handler = std::function<void(int client)>;

    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
        // A proxy from the environment must not stand between a test and its server.
        setenv("no_proxy", "127.0.0.1", 1);
        listener_ = ListenOnLoopback(16, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        ending_ = true;
        thread_.join();
        close(listener_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Reads one HTTP request: its head and as much body as Content-Length
    // announces, or what came before the client went quiet.
    static std::string ReadRequest(int client) {
        std::string data;
        char buffer[4096];
        for (int rounds = 0; rounds < 100; ++rounds) {
            pollfd waiting{client, POLLIN, 0};
            if (poll(&waiting, 1, 2000) <= 0) break;
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            data.append(buffer, static_cast<size_t>(got));
            const size_t end = data.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            size_t length = 0;
            const size_t field = data.find("Content-Length: ");
            if (field != std::string::npos && field < end) length = std::stoul(data.substr(field + 16));
            if (data.size() >= end + 4 + length) break;
        }
        return data;
    }

    // Sends the whole text unless the client goes away.
    static void SendAll(int client, const std::string& text) {
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t put = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) return;
            sent += static_cast<size_t>(put);
        }
    }

private:
    void Serve() {
        while (!ending_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            handler_(client);
            close(client);
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};
