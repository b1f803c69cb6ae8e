#include "gui/gui_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "gui/coordinates.h"
#include "gui/gui_dispatch.h"
#include "gui/gui_request.h"
#include "gui/script_callback.h"
#include "gui/script_path.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/host_hooks.h"
#include "interpreter/run_control.h"
#include "platform/http_client.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* UserAgent = "NerlRunMFC";

// Advanced by every reset; a reply is delivered only in the generation that
// asked for it.
std::atomic<uint64_t> replyGeneration{1};

void SetKey(Value& dict, const char* key, Value value) {
    dict.dict()->pairs.insert_or_assign(Value(key), std::move(value));
}

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Checks the URL and strips any credentials from it, which are never sent.
// False with `error` set when the URL cannot be split or has no host.
bool PrepareUrl(const std::string& url, std::string& prepared, std::string& error) {
    std::unique_ptr<CURLU, CurlUrlDeleter> parts(curl_url());
    if (!parts) {
        error = "Request failed";
        return false;
    }
    // libcurl reads "http:///path" as the host "path"; the host is empty there.
    const size_t scheme = url.find("://");
    if (scheme != std::string::npos && url.find_first_of("/?#", scheme + 3) == scheme + 3) {
        error = "Missing request host";
        return false;
    }
    const CURLUcode parsed = curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (parsed == CURLUE_NO_HOST) {
        error = "Missing request host";
        return false;
    }
    if (parsed != CURLUE_OK) {
        error = curl_url_strerror(parsed);
        return false;
    }
    char* host = nullptr;
    const bool hasHost = curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    curl_free(host);
    if (!hasHost) {
        error = "Missing request host";
        return false;
    }
    curl_url_set(parts.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(parts.get(), CURLUPART_PASSWORD, nullptr, 0);
    char* full = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_URL, &full, 0) != CURLUE_OK || !full) {
        curl_free(full);
        error = "Request failed";
        return false;
    }
    prepared = full;
    curl_free(full);
    return true;
}

// Whole seconds above 1, else 1; absent: 10. Capped so the count stays a
// sensible libcurl timeout.
std::chrono::seconds RequestTimeout(Value& request) {
    if (!HasRequestKey(request, "timeout")) return std::chrono::seconds(10);
    const Value& timeout = ReadRequestValue(request, "timeout");
    double seconds = 0;
    if (timeout.type == ValueType::Float) seconds = timeout.real();
    if (timeout.type == ValueType::Int) seconds = static_cast<double>(timeout.integer());
    if (!(seconds > 1)) return std::chrono::seconds(1);
    constexpr double longest = 4294967.0;  // the largest count of 32-bit milliseconds
    return std::chrono::seconds(static_cast<int64_t>(std::min(std::floor(seconds), longest)));
}

// Writes the body to the resolved "path"; the error text on failure, else "".
std::string SaveBody(const fs::path& target, const std::string& body) {
    std::error_code error;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), error);
        if (error) return "Unable to prepare download path";
    }
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    if (!file) return "Unable to prepare download path";
    file.write(body.data(), static_cast<std::streamsize>(body.size()));
    file.flush();
    return file ? "" : "Unable to write downloaded file";
}

// Everything an exchange needs from the request, read on the calling thread:
// an asynchronous job then touches no script data.
struct HttpExchange {
    std::string error;  // a failure found while reading; nothing is sent then
    bool hasUrl = false;
    std::string url;
    bool post = false;
    HttpRequestOptions options;
    std::string path;  // the request's "path" text, empty for none
    fs::path target;   // where the body goes when `path` is not empty
};

HttpExchange ReadHttpExchange(Value& request) {
    HttpExchange exchange;
    if (request.type != ValueType::Dict || !request.dict()) {
        exchange.error = "Invalid request";
        return exchange;
    }
    exchange.url = ReadRequestText(request, "url");
    if (exchange.url.empty()) {
        exchange.error = "Missing request URL";
        return exchange;
    }
    exchange.hasUrl = true;
    exchange.post = HasRequestKey(request, "post") && ReadRequestValue(request, "post").type == ValueType::Int &&
                    ReadRequestValue(request, "post").integer() != 0;
    HttpRequestOptions& options = exchange.options;
    if (!PrepareUrl(exchange.url, options.url, exchange.error)) return exchange;
    options.method = exchange.post ? "POST" : "GET";
    options.userAgent = UserAgent;
    // One timeout for connecting, sending and receiving, as a stall limit.
    options.connectTimeout = RequestTimeout(request);
    options.stallTimeout = options.connectTimeout;
    options.totalTimeout = std::chrono::seconds(0);

    if (HasRequestKey(request, "header")) {
        const Value& headers = ReadRequestValue(request, "header");
        if (headers.type == ValueType::Dict && headers.dict()) {
            for (const auto& [key, value] : headers.dict()->pairs) {
                // A key that is no text would make a header line without a name.
                if (key.type != ValueType::String || key.text().empty()) continue;
                options.headers.emplace_back(key.text(), ValueToText(value));
            }
        }
    }
    if (exchange.post) {
        const Value& body = ReadRequestValue(request, "body");
        if (body.type == ValueType::String) options.body = body.text();
    }
    if (HasRequestKey(request, "path")) {
        const Value& path = ReadRequestValue(request, "path");
        if (path.type == ValueType::String && !path.text().empty()) {
            exchange.path = path.text();
            exchange.target = ResolveScriptPath(request);
        }
    }
    return exchange;
}

// Carries the exchange out and shapes the response DICT. `cancelled` ends
// the transfer early.
Value PerformHttpExchange(HttpExchange exchange, std::function<bool()> cancelled, bool waitOutside) {
    Value response = MakeDictValue();
    if (exchange.hasUrl) {
        SetKey(response, "url", Value(exchange.url));
        SetKey(response, "method", Value(exchange.post ? "POST" : "GET"));
    }
    if (!exchange.error.empty()) {
        SetKey(response, "error", Value(exchange.error));
        return response;
    }
    exchange.options.cancelled = std::move(cancelled);
    HttpResponse reply;
    std::string error;
    bool received = false;
    std::string failure;
    {
        std::optional<WaitOutsideInterpreter> outside;
        if (waitOutside) outside.emplace();
        received = ::PerformHttpRequest(exchange.options, reply, error);
        if (received && !exchange.path.empty()) failure = SaveBody(exchange.target, reply.body);
    }
    if (reply.status != 0) SetKey(response, "status", Value(static_cast<int64_t>(reply.status)));
    if (reply.status != 0 && reply.headersRead) {
        Value headers = MakeDictValue();
        for (const auto& [name, value] : reply.headers) AddResponseHeader(headers, name, value);
        SetKey(response, "header", std::move(headers));
    }
    if (!received) {
        SetKey(response, "error", Value(error.empty() ? std::string("Request failed") : error));
    } else if (exchange.path.empty()) {
        SetKey(response, "body", Value(std::move(reply.body)));
    } else if (failure.empty()) {
        SetKey(response, "file_path", Value(exchange.path));
    } else {
        SetKey(response, "error", Value(failure));
    }
    return response;
}

struct HttpRequestJob {
    HttpExchange exchange;
    ScriptCallback callback;
    uint64_t generation;
    std::shared_ptr<ScriptRun> run;
};

// The issuing run is still going on and no reset came since the request.
bool ReplyStillWanted(const HttpRequestJob& job) {
    return !StopFlag && replyGeneration.load() == job.generation && !(job.run && job.run->Stopped());
}

// A thread entry: it holds the interpreter lock except while it waits for
// the network; the reply goes to the run's callback thread.
void HttpRequestWorker(HttpRequestJob* raw) {
    HoldInterpreter hold;
    std::unique_ptr<HttpRequestJob> job(raw);
    const std::shared_ptr<ScriptRun> run = job->run;
    try {
        const HttpRequestJob& pending = *job;
        // A reply nobody will get ends early; the transfer waits outside the
        // interpreter lock.
        Value response = PerformHttpExchange(
            std::move(job->exchange), [&pending] { return !ReplyStillWanted(pending); }, true);
        if (!ReplyStillWanted(*job)) return;
        std::shared_ptr<const HttpRequestJob> delivered(std::move(job));
        PostToCallbackThread(delivered->callback.run, [delivered, response] {
            // Checked again there: a reset may have come meanwhile.
            if (ReplyStillWanted(*delivered)) InvokeScriptCallbackHere(delivered->callback, {response});
        });
    } catch (const std::exception& failure) {
        // A reply thread never ends the process; its failure is the run's.
        ReportThreadFailure(run.get(), failure);
    } catch (...) {
        // Nothing escapes a thread entry.
    }
}

Value HttpRequest(Value& request) {
    ScriptCallback callback = ReadScriptCallback(request, "callback");
    if (!callback.valid) return PerformHttpRequest(request);
    auto job = std::make_unique<HttpRequestJob>(
        HttpRequestJob{ReadHttpExchange(request), std::move(callback), replyGeneration.load(), CurrentRunShared()});
    std::thread(HttpRequestWorker, job.get()).detach();
    job.release();  // the thread owns it now
    return Value(0);
}

}  // namespace

void AddResponseHeader(Value& headers, const std::string& name, const std::string& value) {
    if (name.empty()) return;
    auto& pairs = headers.dict()->pairs;
    const auto found = pairs.find(Value(name));
    if (found != pairs.end() && found->second.type == ValueType::String && !found->second.text().empty()) {
        found->second = Value(found->second.text() + ", " + value);
    } else {
        pairs.insert_or_assign(Value(name), Value(value));
    }
}

Value PerformHttpRequest(Value request) {
    return PerformHttpExchange(
        ReadHttpExchange(request), [] { return StopRequested(); }, true);
}

void DropPendingHttpReplies() { replyGeneration.fetch_add(1); }

void RegisterHttpOperations(GuiOperationTable& table) { table.Add("HttpRequest", HttpRequest); }
