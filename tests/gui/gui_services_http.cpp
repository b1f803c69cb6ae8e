/*
 * Tests PerformHttpRequest and the script-side HttpRequest operation against servers on the
 * loopback interface. TinyServer sends the same canned reply to every connection and keeps the raw
 * requests, so a test can check both the parsed response and exactly what was sent. Other tests
 * drive LoopbackServer directly to stall midway, send without end, or never answer. Those cases
 * check the timeout, the size limits on body and header, and cancellation through StopFlag. The
 * tests that pass a callback run scripts and check that the reply arrives later, that each request
 * copies its DICT when made, and that a reply arriving after its run has ended is dropped.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gui/gui_http.h"
#include "gui_services_support.h"
#include "host/runner.h"
#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "support/loopback_server.h"

namespace {

namespace fs = std::filesystem;

// Answers each connection with the same canned reply and keeps the raw
// requests.
class TinyServer {
public:
    explicit TinyServer(std::string reply) : reply_(std::move(reply)) {}
    // Builds a URL to this server; the default is its root path.
    std::string Url(const std::string& rest = "/") const { return server_.Url(rest); }
    // Returns a copy taken under the lock, since the connection handler may still be adding
    // requests.
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Reads one whole request, stores it, then sends the canned reply. MSG_NOSIGNAL makes a client
    // that has already closed produce a send error instead of a SIGPIPE that would kill the test
    // process.
    void Answer(int client) {
        std::string request = LoopbackServer::ReadRequest(client);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
        }
        send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    }

    std::string reply_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    // Last, so that it stops before the rest goes.
    LoopbackServer server_{[this](int client) { Answer(client); }};
};

// The headers argument must already end each line in CRLF. For example, Reply("200 OK", "", "ok")
// gives "HTTP/1.1 200 OK", then Content-Length: 2 and Connection: close, then a blank line and
// "ok".
std::string Reply(const std::string& status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Builds the request DICT from the given keys and performs it synchronously.
Value Http(std::initializer_list<std::pair<const char*, Value>> keys) {
    Value request = Request(keys);
    return PerformHttpRequest(request);
}

// A 404 is a normal reply, not an error. Repeated headers with the same spelling are joined as "a,
// b", while a spelling that differs only in case is kept under its own key, and a header with no
// value is kept as "". The request line must carry the path and query exactly as given in the URL.
TEST(HttpRequests, ErrorStatusIsAReplyWithItsBody) {
    TinyServer server(Reply("404 Not Found", "X-Twice: a\r\nX-Twice: b\r\nx-twice: c\r\nX-Empty:\r\n", "gone"));
    const Value response = Http({{"url", Value(server.Url("/missing?q=1&r=2"))}});
    EXPECT_FALSE(HasKey(response, "error")) << Key(response, "error").text();
    EXPECT_EQ(Key(response, "status").integer(), 404);
    EXPECT_EQ(Key(response, "body").text(), "gone");
    EXPECT_EQ(Key(response, "method").text(), "GET");
    EXPECT_EQ(Key(response, "url").text(), server.Url("/missing?q=1&r=2"));
    const Value& headers = Key(response, "header");
    EXPECT_EQ(Key(headers, "X-Twice").text(), "a, b");
    EXPECT_EQ(Key(headers, "x-twice").text(), "c");
    EXPECT_EQ(Key(headers, "X-Empty").text(), "");
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string sent = server.Requests()[0];
    EXPECT_EQ(sent.rfind("GET /missing?q=1&r=2 HTTP/1.1\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("User-Agent: NerlRunMFC\r\n"), std::string::npos) << sent;
}

// Header values that are not strings are sent as text: INT 3 as "3", and float 1.5 with six
// decimals. A POST ends with its body. With post set to 0 the request is a GET and the body is not
// sent at all.
TEST(HttpRequests, MethodBodyAndHeaders) {
    TinyServer server(Reply("200 OK", "", "ok"));
    Value headers = MakeDictValue();
    headers.dict()->pairs.insert_or_assign(Value("X-Count"), Value(3));
    headers.dict()->pairs.insert_or_assign(Value("X-Rate"), MakeFloatValue(1.5));
    Value post = Http({{"url", Value(server.Url())}, {"post", Value(1)}, {"body", Value("a=1")}, {"header", headers}});
    EXPECT_EQ(Key(post, "method").text(), "POST");
    Http({{"url", Value(server.Url("/get"))}, {"post", Value(0)}, {"body", Value("ignored")}});
    const auto sent = server.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("POST / HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(sent[0].find("X-Count: 3\r\n"), std::string::npos);
    EXPECT_NE(sent[0].find("X-Rate: 1.500000\r\n"), std::string::npos);
    EXPECT_EQ(sent[0].substr(sent[0].size() - 3), "a=1");
    EXPECT_EQ(sent[1].rfind("GET /get HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(sent[1].find("ignored"), std::string::npos);
}

// Only the headers the script gives are sent: no form Content-Type of the
// library's own, and an empty value (from an ARRAY) is sent empty.
TEST(HttpRequests, SentHeadersAreTheScriptsOwn) {
    TinyServer server(Reply("200 OK", "", "ok"));
    Value headers = MakeDictValue();
    // An empty ARRAY as a header value must still produce the header line, with nothing after the
    // colon.
    headers.dict()->pairs.insert_or_assign(Value("X-Empty"), MakeArrayValue(0));
    Http({{"url", Value(server.Url())}, {"post", Value(1)}, {"body", Value("a=1")}, {"header", headers}});
    // The script's own lowercase content-type is sent with its spelling and value unchanged, and
    // no form type is added alongside it.
    headers.dict()->pairs.insert_or_assign(Value("content-type"), Value("text/plain"));
    Http({{"url", Value(server.Url())}, {"post", Value(1)}, {"body", Value("b=2")}, {"header", headers}});
    const auto sent = server.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].find("Content-Type"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("\r\nX-Empty:"), std::string::npos) << sent[0];
    EXPECT_NE(sent[1].find("\r\ncontent-type: text/plain\r\n"), std::string::npos) << sent[1];
    EXPECT_EQ(sent[1].find("application/x-www-form-urlencoded"), std::string::npos) << sent[1];
}

// "timeout" bounds a stall after part of the body, however much came before.
TEST(HttpRequests, AStallAfterPartOfTheBodyEndsAtTheTimeout) {
    // The reply promises 100 bytes of body, sends 40, and then waits up to 10 s for the client to
    // hang up.
    LoopbackServer server([](int client) {
        LoopbackServer::ReadRequest(client);
        LoopbackServer::SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'x'));
        pollfd waiting{client, POLLIN, 0};
        poll(&waiting, 1, 10000);  // until the client gives up
    });
    const auto start = std::chrono::steady_clock::now();
    const Value response = Http({{"url", Value(server.Url("/"))}, {"timeout", Value(2)}});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The status already received stays in the answer, next to the error, but the partial body
    // does not.
    EXPECT_EQ(Key(response, "status").integer(), 200);
    EXPECT_FALSE(Key(response, "error").text().empty());
    EXPECT_FALSE(HasKey(response, "body"));
    // With a timeout of 2, the request must end no sooner than about 2 s and well before the
    // server's 10 s wait.
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 4.0);
}

// A reply body past the size limit ends the transfer there, kept in memory
// or bound for a file alike.
TEST(HttpRequests, AnEndlessBodyStopsAtTheLimit) {
    std::atomic<size_t> sent{0};
    // The handler counts what was really sent, so the test can tell how soon the client stopped
    // reading.
    LoopbackServer server([&sent](int client) {
        LoopbackServer::ReadRequest(client);
        LoopbackServer::SendAll(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        // The body is sent in 64 KiB chunks of zeros, and the loop stops as soon as a send fails
        // because the client has gone.
        const std::string zeros(1 << 16, '\0');
        // Four times the limit, at most: then the reply ends.
        for (size_t total = 0; total < size_t{256} << 20; total += zeros.size()) {
            const ssize_t put = send(client, zeros.data(), zeros.size(), MSG_NOSIGNAL);
            if (put <= 0) return;
            sent += static_cast<size_t>(put);
        }
    });
    const fs::path folder = fs::temp_directory_path() / ("nerl_http_limit_" + std::to_string(getpid()));
    const std::string file = (folder / "zeros.bin").string();
    // The same request is run twice: first kept in memory (a null path), then bound for a file.
    for (const Value& path : {Value(), Value(file)}) {
        sent = 0;
        Value response = path.type == ValueType::String ? Http({{"url", Value(server.Url("/"))}, {"path", path}})
                                                        : Http({{"url", Value(server.Url("/"))}});
        // The limit in the message is 64 MiB, a quarter of the 256 MiB the server would send.
        EXPECT_EQ(Key(response, "error").text(), "The reply is larger than 67108864 bytes.");
        EXPECT_EQ(Key(response, "status").integer(), 200);
        EXPECT_FALSE(HasKey(response, "body"));
        EXPECT_FALSE(HasKey(response, "file_path"));
        // No file may be left behind at the path after the transfer is refused.
        EXPECT_FALSE(fs::exists(file));
        // Stopping below 96 MiB shows that the client gave up soon after passing the 64 MiB limit,
        // rather than reading the whole reply.
        EXPECT_LT(sent.load(), size_t{96} << 20);
    }
    fs::remove_all(folder);
}

TEST(HttpRequests, AHugeHeaderIsReportedAsTooLarge) {
    std::string lines;
    for (int i = 0; i < 4000; ++i) lines += "X-Line-" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
    // The limit is passed in two ways: a single 200 KiB header line, or 4000 lines of about 55
    // bytes each. Both come to roughly twice the 102400 bytes allowed.
    const std::string headers[] = {"X-Big: " + std::string(200 << 10, 'v') + "\r\n", lines};
    for (const std::string& header : headers) {
        TinyServer server(Reply("200 OK", header, "body"));
        const Value response = Http({{"url", Value(server.Url("/"))}});
        // The status line has already been parsed, so status 200 is kept, while neither the
        // headers nor the body are returned.
        EXPECT_EQ(Key(response, "error").text(), "The reply's header is larger than 102400 bytes.") << header.size();
        EXPECT_EQ(Key(response, "status").integer(), 200);
        EXPECT_FALSE(HasKey(response, "header"));
        EXPECT_FALSE(HasKey(response, "body"));
    }
}

// Stop ends a synchronous request that waits for a silent server.
TEST(HttpRequests, StopEndsAWaitingRequest) {
    // Reads the request and never answers, until the client gives up.
    LoopbackServer server([](int client) {
        LoopbackServer::ReadRequest(client);
        pollfd waiting{client, POLLIN, 0};
        poll(&waiting, 1, 10000);
    });
    const std::string url = server.Url("/");
    std::chrono::steady_clock::time_point stopped;
    // Sets StopFlag 300 ms in, well before the request's 40 s timeout. The join below comes before
    // `stopped` is read, and StopFlag is reset so later tests start without it.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stopped = std::chrono::steady_clock::now();
        StopFlag = true;
    });
    const Value response = Http({{"url", Value(url)}, {"timeout", Value(40)}});
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    StopFlag = false;
    EXPECT_EQ(Key(response, "error").text(), "Request cancelled");
    // The request must end within half a second of the flag being set.
    EXPECT_LT(std::chrono::duration<double>(ended - stopped).count(), 0.5);
}

// The path is relative and is resolved against curdir, with the missing folders deep/er created.
// The answer gives the path back as passed, not a body.
TEST(HttpRequests, DownloadsIntoNewFolders) {
    TinyServer server(Reply("200 OK", "", "file body"));
    const fs::path folder = fs::temp_directory_path() / ("nerl_http_" + std::to_string(getpid()));
    fs::remove_all(folder);
    const Value saved = Http(
        {{"url", Value(server.Url())}, {"path", Value("deep/er/out.bin")}, {"curdir", Value(folder.string() + "/")}});
    EXPECT_EQ(Key(saved, "file_path").text(), "deep/er/out.bin");
    EXPECT_FALSE(HasKey(saved, "body"));
    std::ifstream in(folder / "deep" / "er" / "out.bin");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "file body");
    // An empty path keeps the reply in memory as body.
    const Value inline_ = Http({{"url", Value(server.Url())}, {"path", Value("")}});
    EXPECT_EQ(Key(inline_, "body").text(), "file body");
    fs::remove_all(folder);
}

TEST(HttpRequests, Failures) {
    // A request that is not a DICT is refused outright.
    EXPECT_EQ(Key(PerformHttpRequest(Value("x")), "error").text(), "Invalid request");
    Value noUrl = Request({});
    const Value missing = PerformHttpRequest(noUrl);
    EXPECT_EQ(Key(missing, "error").text(), "Missing request URL");
    // With no URL, the answer carries nothing but the error.
    EXPECT_EQ(missing.dict()->pairs.size(), 1u);
    EXPECT_EQ(Key(Http({{"url", Value(42)}}), "error").text(), "Missing request URL");
    // Each of these URLs has a scheme but no host. The answer still reports the method it would
    // have used.
    for (const char* url : {"http://:8080/path", "http:///path", "https://?q=1"}) {
        const Value noHost = Http({{"url", Value(url)}});
        EXPECT_EQ(Key(noHost, "error").text(), "Missing request host") << url;
        EXPECT_EQ(Key(noHost, "method").text(), "GET") << url;
    }
    // A URL without a scheme fails before anything is sent, so there is no status.
    const Value unsplit = Http({{"url", Value("no scheme here")}});
    EXPECT_TRUE(HasKey(unsplit, "error"));
    EXPECT_FALSE(HasKey(unsplit, "status"));

    // A port nobody listens on: the connection is refused.
    int port;
    {
        // The server exists only inside this block, to obtain a port that is then left with
        // nothing listening.
        TinyServer gone(Reply("200 OK", "", ""));
        port = std::stoi(gone.Url().substr(17));
    }
    const Value refused =
        Http({{"url", Value("http://127.0.0.1:" + std::to_string(port) + "/")}, {"timeout", Value(0)}});
    EXPECT_FALSE(Key(refused, "error").text().empty());
    EXPECT_FALSE(HasKey(refused, "status"));
    EXPECT_FALSE(HasKey(refused, "body"));
}

// The call returns 0 at once. The reply's status and body are printed later by the callback, while
// main sleeps.
TEST(HttpRequests, CallbackGetsTheResponseLater) {
    ServicesTestApplication();
    TinyServer server(Reply("200 OK", "", "async"));
    const std::string script =
        "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n"
        "func done(response){ print(\"reply\", response[\"status\"], response[\"body\"]); }\n"
        "main(){ print(gui({\"type\": \"HttpRequest\", \"url\": \"" +
        server.Url() +
        "\", \"callback\": done, \"param\": 1}));\n"
        " _fun(\"time_sleep\", 1500); }\n";
    const RunResult run = RunScript(script, "");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, "0 \nreply 200 async \n");
}

// Each asynchronous request takes what it needs when it is made: changing
// the DICT afterwards changes no request already made.
TEST(HttpRequests, CallbackRequestsCopyTheirDictAtTheCall) {
    ServicesTestApplication();
    TinyServer server(Reply("200 OK", "", "ok"));
    const std::string script =
        "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n"
        "func done(response){ }\n"
        "main(){ r = {\"type\": \"HttpRequest\", \"callback\": done};\n"
        " for(i = 0; i < 6; i = i + 1){ r[\"url\"] = \"" +
        server.Url("/p") +
        "\" + _str(i); gui(r); }\n"
        " _fun(\"time_sleep\", 1500); }\n";
    const RunResult run = RunScript(script, "");
    EXPECT_EQ(run.error, "");
    std::multiset<std::string> paths;
    for (const std::string& request : server.Requests()) paths.insert(request.substr(0, request.find(" HTTP/")));
    EXPECT_EQ(paths, (std::multiset<std::string>{"GET /p0", "GET /p1", "GET /p2", "GET /p3", "GET /p4", "GET /p5"}));
}

// The socket listens but never accepts, so the request stays open after the first run has ended.
TEST(HttpRequests, ReplyAfterTheRunEndsIsDropped) {
    ServicesTestApplication();
    // A server that never answers keeps the request open past the run.
    int port = 0;
    const int listener = ListenOnLoopback(4, port);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    const std::string script =
        "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n"
        "func done(response){ print(\"late reply\"); }\n"
        "main(){ print(gui({\"type\": \"HttpRequest\", \"url\": \"" +
        url + "\", \"timeout\": 1, \"callback\": done})); }\n";
    const RunResult run = RunScript(script, "");
    // The first run prints only the call's immediate 0 and ends before any reply could arrive.
    EXPECT_EQ(run.output, "0 \n");
    // The next run must not see the first run's reply (it fails after 1 s).
    const RunResult next = RunScript("main(){ _fun(\"time_sleep\", 2000); print(\"next\"); }\n", "");
    // The first run's request fails about 1 s into this run's 2 s sleep, yet its callback must not
    // print here.
    EXPECT_EQ(next.output, "next \n");
    // Closed only after both runs, so the first request stayed pending for as long as the test
    // needed.
    close(listener);
}

}  // namespace
