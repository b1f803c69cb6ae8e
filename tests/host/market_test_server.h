#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for the Script Market tests: serves
// fixed replies by path until it is destroyed, whole, a byte at a time, or
// never (it then holds the connection until the client leaves, at most 10 s).

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "support/loopback_server.h"

class MarketTestServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::chrono::milliseconds byteGap{0};  // between the bytes of the reply's body
        bool silent = false;                   // no reply at all
        // Announced instead of the body's own length when not 0; the
        // connection is then held open after the body.
        std::size_t declaredLength = 0;
    };

    ~MarketTestServer() { stopping = true; }

    void Set(const std::string& path, int status, std::string body, std::chrono::milliseconds byteGap = {}) {
        std::lock_guard lock(mutex);
        replies[path] = Reply{status, std::move(body), byteGap};
    }
    void SetDeclared(const std::string& path, std::string body, std::size_t declaredLength) {
        std::lock_guard lock(mutex);
        replies[path] = Reply{200, std::move(body), {}, false, declaredLength};
    }
    void SetSilent(const std::string& path) {
        std::lock_guard lock(mutex);
        replies[path] = Reply{200, {}, {}, true};
    }
    std::string Url(const std::string& path) const { return server.Url(path); }
    std::u16string WideUrl(const std::string& path) const {
        const std::string url = Url(path);
        return std::u16string(url.begin(), url.end());
    }

private:
    void Answer(int client) {
        const std::string request = LoopbackServer::ReadRequest(client);
        if (request.find("\r\n\r\n") == std::string::npos) return;
        const auto start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        Reply reply{404, "not found"};
        {
            std::lock_guard lock(mutex);
            if (const auto found = replies.find(path); found != replies.end()) {
                reply = found->second;
            }
        }
        if (reply.silent) {
            WaitForTheClientToLeave(client, std::chrono::seconds(10));
            return;
        }
        const std::string head = "HTTP/1.0 " + std::to_string(reply.status) + " Test\r\nContent-Length: " +
                                 std::to_string(reply.declaredLength ? reply.declaredLength : reply.body.size()) +
                                 "\r\nConnection: close\r\n\r\n";
        if (reply.byteGap.count() == 0) {
            LoopbackServer::SendAll(client, head + reply.body);
            if (reply.declaredLength) WaitForTheClientToLeave(client, std::chrono::seconds(10));
            return;
        }
        LoopbackServer::SendAll(client, head);
        for (const char byte : reply.body) {
            if (WaitForTheClientToLeave(client, reply.byteGap) || send(client, &byte, 1, MSG_NOSIGNAL) != 1) {
                return;
            }
        }
    }

    // True when the client closed the connection (or the server is ending)
    // within `span`.
    bool WaitForTheClientToLeave(int client, std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (!stopping && std::chrono::steady_clock::now() < end) {
            pollfd waiting{client, POLLIN, 0};
            if (poll(&waiting, 1, 20) > 0) {
                char byte;
                if (recv(client, &byte, 1, MSG_DONTWAIT) <= 0) return true;
            }
        }
        return stopping;
    }

    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::map<std::string, Reply> replies;
    // Last, so that it stops before the replies go.
    LoopbackServer server{[this](int client) { Answer(client); }};
};
