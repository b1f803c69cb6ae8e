#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for the Script Market tests: serves
// fixed replies by path from its own thread until it is destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class MarketTestServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
    };

    MarketTestServer() {
        // A proxy from the environment must not stand between the test and its server.
        setenv("no_proxy", "127.0.0.1", 1);
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 16);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { Serve(); });
    }
    ~MarketTestServer() {
        stopping = true;
        thread.join();
        close(listener);
    }

    void Set(const std::string& path, int status, std::string body) {
        std::lock_guard lock(mutex);
        replies[path] = Reply{status, std::move(body)};
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    std::u16string WideUrl(const std::string& path) const {
        const std::string url = Url(path);
        return std::u16string(url.begin(), url.end());
    }

private:
    void Serve() {
        while (!stopping) {
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                Answer(client);
                close(client);
            }
        }
    }
    void Answer(int client) {
        std::string request;
        char buffer[4096];
        for (int reads = 0; reads < 64 && request.find("\r\n\r\n") == std::string::npos; ++reads) {
            pollfd waiting{client, POLLIN, 0};
            if (poll(&waiting, 1, 2000) <= 0) {
                return;
            }
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const auto start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        Reply reply{404, "not found"};
        {
            std::lock_guard lock(mutex);
            if (const auto found = replies.find(path); found != replies.end()) {
                reply = found->second;
            }
        }
        const std::string text = "HTTP/1.0 " + std::to_string(reply.status) +
                                 " Test\r\nContent-Length: " + std::to_string(reply.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + reply.body;
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t put = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(put);
        }
    }

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::map<std::string, Reply> replies;
    std::thread thread;
};
