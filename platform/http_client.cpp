/*
 * Runs one HTTP or HTTPS request through libcurl and fills an HttpResponse with the status,
 * headers and body, or sets an error text. PerformHttpRequest configures an easy handle whose
 * callbacks all share one Transfer record. ReceiveHeader and ReceiveBody store what arrives and
 * enforce the header and body limits, and WatchProgress reports progress and detects stalls.
 * PerformPolled drives the handle in short polls so that the caller's cancelled check runs
 * throughout. Afterwards, the flags left in Transfer decide the error text, and they are checked
 * before libcurl's own result.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace {

// curl_global_init is not thread-safe; run it once before the first handle.
void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

using Clock = std::chrono::steady_clock;

// How often a transfer asks whether it was cancelled or has stalled.
constexpr long PollMilliseconds = 50;

// State shared by every callback and read back by PerformHttpRequest, which keeps it on its stack
// for the whole transfer. Each flag records which check ended the transfer, so that a specific
// message can replace libcurl's generic code.
struct Transfer {
    HttpResponse* response;
    std::size_t limit;
    const HttpRequestOptions* options;
    bool tooLarge = false;
    std::size_t headerBytes = 0;  // of the reply whose header is coming
    bool headerTooLarge = false;
    bool aborted = false;
    bool cancelled = false;
    bool stalled = false;
    // Downloaded plus uploaded bytes at the last change. lastMove starts when the record is made,
    // so a transfer that never moves a byte stalls stallTimeout after that point.
    curl_off_t bytesMoved = 0;
    Clock::time_point lastMove = Clock::now();
};

// libcurl's progress callback: ends the transfer when the caller's progress
// function says so, or when no byte has moved for the stall limit.
int WatchProgress(void* context, curl_off_t expected, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& transfer = *static_cast<Transfer*>(context);
    const HttpRequestOptions& options = *transfer.options;
    // The signed counts are clamped at zero so that they never wrap into huge unsigned values.
    if (options.progress && !options.progress(static_cast<std::uint64_t>(std::max<curl_off_t>(downloaded, 0)),
                                              static_cast<std::uint64_t>(std::max<curl_off_t>(expected, 0)))) {
        transfer.aborted = true;
        return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
    }
    const Clock::time_point now = Clock::now();
    // Any change in the combined count, say from 0 to 512 bytes, resets the stall clock. A
    // stallTimeout of zero or less turns the stall check off.
    if (downloaded + uploaded != transfer.bytesMoved) {
        transfer.bytesMoved = downloaded + uploaded;
        transfer.lastMove = now;
    } else if (options.stallTimeout.count() > 0 && now - transfer.lastMove >= options.stallTimeout) {
        transfer.stalled = true;
        return 1;
    }
    return 0;
}

struct MultiHandleDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

// curl_easy_perform, driven here in short polls: the progress callback runs
// often even while nothing arrives, and a cancellation is seen in every
// phase (name lookup and connect included).
CURLcode PerformPolled(CURL* curl, Transfer& transfer) {
    std::unique_ptr<CURLM, MultiHandleDeleter> multi(curl_multi_init());
    // Failing to create or attach the multi handle is reported as running out of memory, and that
    // code then goes through the usual error texts.
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    const auto& cancelled = transfer.options->cancelled;
    for (int running = 1; running;) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        // Cancellation is only checked while the transfer is still running, so a transfer that has
        // just finished is never reported as cancelled.
        if (running && cancelled && cancelled()) {
            transfer.cancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (running) curl_multi_poll(multi.get(), nullptr, 0, PollMilliseconds, nullptr);
    }
    int left = 0;
    // The transfer's real outcome comes from its DONE message. Without one, result keeps the value
    // set in the loop.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
    }
    // The easy handle is detached here, before the multi handle's deleter cleans it up and before
    // the caller frees the easy handle.
    curl_multi_remove_handle(multi.get(), curl);
    return result;
}

std::size_t ReceiveBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    // The check runs before appending. With limit 1000 and 900 bytes stored, a 200-byte chunk is
    // refused whole, so the body never exceeds the limit.
    if (transfer.response->body.size() + bytes > transfer.limit) {
        transfer.tooLarge = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer.response->body.append(data, bytes);
    return bytes;
}

// Strips spaces, tabs, CR and LF from both ends, so " text/html\r\n" gives "text/html"; a line of
// only whitespace gives an empty string.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::size_t ReceiveHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    HttpResponse& response = *transfer.response;
    // Every reply's header begins with a status line. Clearing state there means only the last
    // reply of a redirect chain keeps its headers.
    const bool statusLine = line.starts_with("HTTP/");
    if (statusLine) {
        // A redirect or an interim reply came before.
        response.headers.clear();
        response.headersRead = false;
        transfer.headerBytes = 0;
    }
    // This counts the raw bytes of the current reply's header lines, line ends included.
    transfer.headerBytes += bytes;
    if (transfer.headerBytes > transfer.options->maxHeaderBytes) {
        transfer.headerTooLarge = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    if (Trimmed(line).empty()) {
        response.headersRead = true;
    } else if (const auto colon = line.find(':'); !statusLine && colon != std::string_view::npos) {
        response.headers.emplace_back(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    }
    return bytes;
}

}  // namespace

bool PerformHttpRequest(const HttpRequestOptions& options, HttpResponse& response, std::string& error) {
    // Resetting the response keeps data from an earlier use out of this reply.
    response = HttpResponse{};
    InitialiseCurlOnce();
    EasyHandle handle(curl_easy_init());
    if (!handle) {
        error = "Unable to start an HTTP request.";
        return false;
    }
    CURL* curl = handle.get();
    // libcurl writes its detailed message here; the zero start tells whether it wrote anything.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer transfer{&response, options.maxBodyBytes, &options};

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, options.url.c_str());
    // Only http and https are allowed, for the first URL and for each of up to 10 redirects.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An empty string accepts every encoding libcurl supports. The body arrives decoded, so
    // maxBodyBytes counts decoded bytes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(options.totalTimeout.count()));
    // Without this, libcurl never calls WatchProgress, so neither the progress function nor the
    // stall check would run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, WatchProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (!options.userAgent.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ReceiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReceiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

    // HEAD is sent without expecting a body, and any other method text goes out as a custom verb.
    if (options.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (options.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    }
    if (!options.body.empty()) {
        // With the size given explicitly, zero bytes inside the body are sent. libcurl keeps this
        // pointer, so options must outlive the transfer, which it does here.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size()));
    }

    HeaderList headers;
    auto addHeader = [&headers](const std::string& line) {
        // If the append fails, the old list stays owned and the line is dropped. On success,
        // ownership is released first so the reset does not free the list that extended continues.
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (extended) {
            (void)headers.release();  // the list now belongs to `extended`
            headers.reset(extended);
        }
    };
    if (options.noCache) {
        addHeader("Cache-Control: no-cache");
        addHeader("Pragma: no-cache");
    }
    for (const auto& [name, value] : options.headers) {
        // libcurl drops "Name:" but sends "Name;" as a header with no value.
        addHeader(value.empty() ? name + ";" : name + ": " + value);
    }
    // libcurl would add a form Content-Type to a body; only the caller's goes.
    const bool typed = std::any_of(options.headers.begin(), options.headers.end(), [](const auto& header) {
        return strcasecmp(header.first.c_str(), "Content-Type") == 0;
    });
    // A header with nothing after the colon makes libcurl leave out its own Content-Type.
    if (!options.body.empty() && !typed) addHeader("Content-Type:");
    if (headers) {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    }

    const CURLcode result = PerformPolled(curl, transfer);
    // The status stays 0 when no reply arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // libcurl refuses one header line longer than the limit as running out
    // of memory, before the line reaches ReceiveHeader.
    if (transfer.headerTooLarge || (result == CURLE_OUT_OF_MEMORY && response.status != 0 && !response.headersRead)) {
        // Partial headers are cleared so that they never reach the caller.
        response.headers.clear();
        response.headersRead = false;
        error = "The reply's header is larger than " + std::to_string(options.maxHeaderBytes) + " bytes.";
        return false;
    }
    // These flags are checked before result, because each of those failures ends as a generic
    // write error or callback abort that would hide its cause.
    if (transfer.tooLarge) {
        error = "The reply is larger than " + std::to_string(options.maxBodyBytes) + " bytes.";
        return false;
    }
    if (transfer.aborted) {
        error = "The transfer was ended.";
        return false;
    }
    if (transfer.cancelled) {
        error = "Request cancelled";
        return false;
    }
    if (transfer.stalled) {
        // In libcurl's own words for a timeout.
        error = "Operation timed out after " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(options.stallTimeout).count()) +
                " milliseconds with " + std::to_string(transfer.bytesMoved) + " bytes received";
        return false;
    }
    if (result != CURLE_OK) {
        // libcurl's detailed text is preferred over the generic one for the code, and its trailing
        // newline is dropped.
        error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
        if (!error.empty() && error.back() == '\n') {
            error.pop_back();
        }
        return false;
    }
    return true;
}
