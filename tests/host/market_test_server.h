#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for the Script Market tests: serves
// fixed replies by path until it is destroyed.

#include <map>
#include <mutex>
#include <string>

#include "support/loopback_server.h"

class MarketTestServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
    };

    void Set(const std::string& path, int status, std::string body) {
        std::lock_guard lock(mutex);
        replies[path] = Reply{status, std::move(body)};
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
        LoopbackServer::SendAll(client, "HTTP/1.0 " + std::to_string(reply.status) +
                                            " Test\r\nContent-Length: " + std::to_string(reply.body.size()) +
                                            "\r\nConnection: close\r\n\r\n" + reply.body);
    }

    std::mutex mutex;
    std::map<std::string, Reply> replies;
    // Last, so that it stops before the replies go.
    LoopbackServer server{[this](int client) { Answer(client); }};
};
