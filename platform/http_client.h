#pragma once
// One HTTP exchange through libcurl. Each call owns its own easy handle, so
// calls on different threads never share state. TLS peers are always
// verified; only http and https are spoken, also after redirects.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct HttpRequestOptions {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // name, value
    std::string body;                                          // sent when not empty
    std::string userAgent;
    // A reply body larger than this fails the exchange, at once when the
    // reply announces such a length.
    std::size_t maxBodyBytes = 64u << 20;
    // So does a reply's header larger than this (libcurl's own limit for
    // one header line).
    std::size_t maxHeaderBytes = 100u << 10;
    std::chrono::seconds connectTimeout{30};
    // The exchange fails when the whole of it takes longer (0: no limit).
    std::chrono::seconds totalTimeout{0};
    // The exchange fails when no byte moves either way for this long (0: no limit).
    std::chrono::seconds stallTimeout{60};
    // Asked every 50 ms at most; true ends the exchange ("Request cancelled").
    std::function<bool()> cancelled;
    // Never served from or kept in any cache on the way.
    bool noCache = true;
    // Called while the exchange runs (at least about once a second) with the
    // reply body's bytes received so far, as sent, and the length the reply
    // announced (0 while none is known); false ends the exchange.
    std::function<bool(std::uint64_t received, std::uint64_t expected)> progress;
};

struct HttpResponse {
    long status = 0;                                           // 0 when the reply carried none
    std::vector<std::pair<std::string, std::string>> headers;  // of the final reply
    bool headersRead = false;                                  // the final reply's header arrived whole
    std::string body;
};

// Carries out the exchange. False with `error` set (libcurl's own text) when
// no complete reply arrived; an HTTP error status is still a reply. A header
// line is sent with an empty value when its value is empty.
bool PerformHttpRequest(const HttpRequestOptions& options, HttpResponse& response, std::string& error);
