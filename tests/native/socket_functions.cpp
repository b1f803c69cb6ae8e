/*
 * Tests the sock_ native functions over TCP on the loopback address. The fixture searches for a
 * free port, listens on it, connects a client and accepts the server's end, then closes all three
 * sockets after each test. Tests exchange bytes, read peer addresses, and end connections. They
 * also check how blocking waits end: by a timeout, by StopFlag, or by a close from another thread,
 * with TimeUntilStopped measuring how long the wait took. FullBacklog uses plain POSIX sockets to
 * build a listener that leaves connection attempts unanswered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"
#include "support/loopback_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <class... Arguments>
Value Sock(const char* name, const Arguments&... arguments) {
    std::vector<Value> list{MakeStringValue(name), arguments...};
    Value result = MakeNullValue();
    DispatchNativeFunction(list, result, "");
    return result;
}

Value Int(int64_t number) { return MakeIntValue(number); }
Value Str(const std::string& text) { return MakeStringValue(text); }

std::string Show(const Value& value) {
    switch (value.type) {
        case ValueType::String:
            return "'" + value.text() + "'";
        case ValueType::Int:
            return std::to_string(value.integer());
        case ValueType::Array: {
            std::string text = "[";
            for (const Value& element : value.array()->elements) {
                if (text.size() > 1) text += ",";
                text += Show(element);
            }
            return text + "]";
        }
        default:
            return std::string(ValueTypeName(value.type));
    }
}

// A listening socket on 127.0.0.1's side of a free port, with a connected
// client and the server's end of that connection.
class SocketFunctions : public testing::Test {
protected:
    void SetUp() override {
        // A StopFlag left set by an earlier test would cut the waits short.
        StopFlag = false;
        // The script functions cannot tell which port the platform chose,
        // so the test looks for a free one itself.
        const int base = 20000 + static_cast<int>(getpid() % 20000);
        for (int offset = 0; offset < 200 && listener.type != ValueType::Handle; ++offset) {
            port = base + offset;
            listener = Sock("sock_listen", Int(port));
        }
        ASSERT_EQ(listener.type, ValueType::Handle);
        client = Sock("sock_connect", Str("127.0.0.1"), Int(port));
        ASSERT_EQ(client.type, ValueType::Handle);
        server = Sock("sock_accept", listener);
        ASSERT_EQ(Show(Sock("sock_remoteaddr", server)).substr(0, 12), "['127.0.0.1'");
    }
    void TearDown() override {
        StopFlag = false;
        // Closing is repeated here even for handles a test already closed, because sock_close of a
        // closed socket answers NULL quietly.
        for (const Value& socket : {client, server, listener}) Sock("sock_close", socket);
    }

    // Runs `stop` on another thread after a pause and measures how long the
    // blocking `call` takes.
    template <class Call, class Stop>
    static Clock::duration TimeUntilStopped(Call call, Stop stop) {
        // The timing starts before the helper thread starts, so the time taken includes the 200 ms
        // pause before stop runs. The helper is joined before returning so it never outlives the
        // captured objects.
        const auto start = Clock::now();
        std::thread stopper([stop] {
            std::this_thread::sleep_for(200ms);
            stop();
        });
        call();
        const auto taken = Clock::now() - start;
        stopper.join();
        return taken;
    }

    int port = 0;
    Value listener;
    Value client;
    Value server;
};

TEST_F(SocketFunctions, BytesTravelBothWays) {
    const std::string binary("a\0b\xff", 4);
    EXPECT_EQ(Show(Sock("sock_send", client, Str(binary))), "4");
    const Value received = Sock("sock_recv", server, Int(0));  // below 1: up to 4096
    EXPECT_EQ(received.text(), binary);

    EXPECT_EQ(Show(Sock("sock_send", server, Str("hello world"))), "11");
    // A maximum of 5 takes only the first 5 of the 11 bytes sent, and the next read gets the
    // remaining 6.
    EXPECT_EQ(Show(Sock("sock_recv", client, Int(5))), "'hello'");
    EXPECT_EQ(Show(Sock("sock_recv", client, Int(100))), "' world'");

    // The 1 MiB string is read on another thread while this thread sends it. sock_send reports the
    // full length, and the reader checks that no piece exceeds the 70000 asked for. An empty piece
    // or the read cap stops the reader.
    const std::string large(1 << 20, 'x');
    std::thread reader([this, &large] {
        std::string got;
        for (int reads = 0; reads < 100000 && got.size() < large.size(); ++reads) {
            const Value piece = Sock("sock_recv", server, Int(70000));
            if (piece.text().empty()) break;
            EXPECT_LE(piece.text().size(), 70000u);
            got += piece.text();
        }
        EXPECT_EQ(got.size(), large.size());
    });
    EXPECT_EQ(Show(Sock("sock_send", client, Str(large))), std::to_string(large.size()));
    reader.join();
}

TEST_F(SocketFunctions, PeerAddresses) {
    const Value ofClient = Sock("sock_remoteaddr", client);
    EXPECT_EQ(Show(ofClient), "['127.0.0.1'," + std::to_string(port) + "]");
    const Value ofServer = Sock("sock_remoteaddr", server);
    ASSERT_EQ(ofServer.type, ValueType::Array);
    EXPECT_EQ(Show(ofServer.array()->elements[0]), "'127.0.0.1'");
    EXPECT_GT(ofServer.array()->elements[1].integer(), 0);
    // A listening socket has no peer, so it gives no address.
    EXPECT_EQ(Show(Sock("sock_remoteaddr", listener)), "NULL");
}

TEST_F(SocketFunctions, EndOfConnection) {
    // After the client shuts down its sending side, the server reads an empty string, yet the
    // connection still carries data the other way.
    Sock("sock_shutdown", client, Int(1));
    EXPECT_EQ(Show(Sock("sock_recv", server, Int(10))), "''");
    EXPECT_EQ(Show(Sock("sock_send", server, Str("still open"))), "10");
    EXPECT_EQ(Show(Sock("sock_recv", client, Int(100))), "'still open'");

    Sock("sock_close", server);
    // Once the server's end is closed, each further read on the client gives an empty string.
    EXPECT_EQ(Show(Sock("sock_recv", client, Int(10))), "''");
    EXPECT_EQ(Show(Sock("sock_recv", client, Int(10))), "''");
}

TEST_F(SocketFunctions, ListeningSocketsNeitherSendNorReceive) {
    const auto start = Clock::now();
    EXPECT_EQ(Show(Sock("sock_recv", listener, Int(10))), "''");
    // These answers come without waiting, which the 5 s bound checks.
    EXPECT_EQ(Show(Sock("sock_send", listener, Str("x"))), "-1");
    EXPECT_LT(Clock::now() - start, 5s);

    // Accepting on a connection fails; the handle it gives fails in turn.
    const Value failed = Sock("sock_accept", client);
    EXPECT_EQ(failed.type, ValueType::Handle);
    EXPECT_EQ(Show(Sock("sock_send", failed, Str("x"))), "-1");
    EXPECT_EQ(Show(Sock("sock_recv", failed, Int(1))), "''");
}

TEST_F(SocketFunctions, ReceiveTimeOut) {
    // A time-out of 1 makes the next read give up with an empty string after about a second.
    EXPECT_EQ(Show(Sock("sock_timeout", server, Int(1))), "NULL");
    const auto start = Clock::now();
    EXPECT_EQ(Show(Sock("sock_recv", server, Int(10))), "''");
    const auto taken = Clock::now() - start;
    EXPECT_GE(taken, 900ms);
    EXPECT_LT(taken, 10s);

    // Data that is there comes at once, and 0 waits without limit again.
    Sock("sock_send", client, Str("late"));
    EXPECT_EQ(Show(Sock("sock_recv", server, Int(10))), "'late'");
    // A time-out of 0 removes the limit, so only StopFlag ends this read. It must last at least
    // most of the 200 ms pause.
    Sock("sock_timeout", server, Int(0));
    const auto waited = TimeUntilStopped([&] { Sock("sock_recv", server, Int(10)); }, [] { StopFlag = true; });
    EXPECT_GE(waited, 150ms);
}

TEST_F(SocketFunctions, StopEndsBlockingWaits) {
    Value received;
    const auto forReceive =
        TimeUntilStopped([&] { received = Sock("sock_recv", server, Int(10)); }, [] { StopFlag = true; });
    EXPECT_EQ(Show(received), "''");
    EXPECT_LT(forReceive, 5s);
    StopFlag = false;

    Value accepted;
    const auto forAccept = TimeUntilStopped([&] { accepted = Sock("sock_accept", listener); }, [] { StopFlag = true; });
    // An accept ended by StopFlag answers a HANDLE with no peer.
    EXPECT_EQ(accepted.type, ValueType::Handle);
    EXPECT_EQ(Show(Sock("sock_remoteaddr", accepted)), "NULL");
    EXPECT_LT(forAccept, 5s);
}

TEST_F(SocketFunctions, CloseFromAnotherThreadEndsAWait) {
    Value received = MakeNullValue();
    // The copy is captured by value so the stopper thread closes the same socket through its own
    // Value.
    const Value target = server;
    const auto taken = TimeUntilStopped([&] { received = Sock("sock_recv", target, Int(10)); },
                                        [target] { Sock("sock_close", target); });
    EXPECT_EQ(Show(received), "''");
    EXPECT_LT(taken, 5s);
    EXPECT_EQ(Show(Sock("sock_recv", client, Int(10))), "''");  // the peer sees the close
}

TEST_F(SocketFunctions, ClosedSocketsFailQuietly) {
    Sock("sock_close", client);
    EXPECT_EQ(Show(Sock("sock_send", client, Str("x"))), "-1");
    EXPECT_EQ(Show(Sock("sock_recv", client, Int(1))), "''");
    EXPECT_EQ(Show(Sock("sock_remoteaddr", client)), "NULL");
    EXPECT_EQ(Show(Sock("sock_timeout", client, Int(1))), "NULL");
    EXPECT_EQ(Show(Sock("sock_shutdown", client, Int(2))), "NULL");
    EXPECT_EQ(Show(Sock("sock_close", client)), "NULL");
    // Accept on a closed socket still answers a HANDLE, as the failed accept above does.
    EXPECT_EQ(Sock("sock_accept", client).type, ValueType::Handle);
}

TEST_F(SocketFunctions, ConnectFailures) {
    // A port nobody listens on: take a free one and give it back.
    Value probe;
    int closedPort = 0;
    // The search starts at port+200, past the fixture's own range of 200 ports, and the socket is
    // closed again at once so that nothing listens on the port.
    for (int offset = 200; offset < 400 && probe.type != ValueType::Handle; ++offset) {
        closedPort = port + offset;
        probe = Sock("sock_listen", Int(closedPort));
    }
    ASSERT_EQ(probe.type, ValueType::Handle);
    Sock("sock_close", probe);
    EXPECT_EQ(Show(Sock("sock_connect", Str("127.0.0.1"), Int(closedPort))), "NULL");
    // An unknown host, a STRING port, an INT host and a host containing a NUL byte all answer
    // NULL.
    EXPECT_EQ(Show(Sock("sock_connect", Str("no such host.invalid"), Int(port))), "NULL");
    EXPECT_EQ(Show(Sock("sock_connect", Str("127.0.0.1"), Str(std::to_string(port)))), "NULL");
    EXPECT_EQ(Show(Sock("sock_connect", Int(1), Int(port))), "NULL");
    EXPECT_EQ(Show(Sock("sock_connect", Str(std::string("127.0.0.1\0x", 11)), Int(port))), "NULL");

    // The port in use cannot be listened on twice.
    EXPECT_EQ(Show(Sock("sock_listen", Int(port))), "NULL");
}

// A listener with a backlog of 0 that never accepts: once one connection
// waits in its queue, Linux drops further connection requests unanswered.
class FullBacklog {
public:
    // ListenOnLoopback is called with 0, which the class comment names as the backlog, and port_
    // is the port that Port() reports. The raw socket then connects and fills the one queue place,
    // so later attempts get no answer.
    FullBacklog() {
        listener_ = ListenOnLoopback(0, port_);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        waiting_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(waiting_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // The waiting connection is closed first, then the listener.
    ~FullBacklog() {
        close(waiting_);
        close(listener_);
    }
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int waiting_ = -1;
    int port_ = 0;
};

TEST(SocketConnect, UnansweredConnectGivesUp) {
    StopFlag = false;
    const FullBacklog full;
    const auto start = Clock::now();
    EXPECT_EQ(Show(Sock("sock_connect", Str("127.0.0.1"), Int(full.Port()))), "NULL");
    const auto taken = Clock::now() - start;
    // sock_connect gives up on its own after at least 15 s, well before the system's own retries
    // would end.
    EXPECT_GE(taken, 15s);
    EXPECT_LT(taken, 40s);  // Linux alone would retry for about two minutes
}

TEST(SocketConnect, StopEndsAnUnansweredConnect) {
    StopFlag = false;
    const FullBacklog full;
    Value connected = MakeNullValue();
    std::thread stopper([] {
        std::this_thread::sleep_for(200ms);
        StopFlag = true;
    });
    const auto start = Clock::now();
    connected = Sock("sock_connect", Str("127.0.0.1"), Int(full.Port()));
    const auto taken = Clock::now() - start;
    stopper.join();
    StopFlag = false;
    EXPECT_EQ(Show(connected), "NULL");
    // StopFlag, set after 200 ms, ends the same unanswered connect in under 2 s.
    EXPECT_LT(taken, 2s);
}

TEST(SocketCalls, ListenAndLookUp) {
    // A negative or STRING port answers NULL. Port 0 still gives a listening HANDLE.
    EXPECT_EQ(Show(Sock("sock_listen", Int(-1))), "NULL");
    EXPECT_EQ(Show(Sock("sock_listen", Str("80"))), "NULL");
    const Value anyPort = Sock("sock_listen", Int(0));
    EXPECT_EQ(anyPort.type, ValueType::Handle);
    Sock("sock_close", anyPort);

    EXPECT_EQ(Show(Sock("sock_ipaddr", Str("127.0.0.1"))), "['127.0.0.1']");
    EXPECT_EQ(Show(Sock("sock_ipaddr", Str("no such host.invalid"))), "NULL");
    EXPECT_EQ(Show(Sock("sock_ipaddr", Int(127))), "NULL");
}

// A run's listening socket, connection and file left open are closed when
// the run ends: the port can be listened on again, and the handles answer
// as closed ones do.
TEST(SocketCalls, WhatARunLeavesOpenIsClosedWhenItEnds) {
    StopFlag = false;
    const std::string path = testing::TempDir() + "left_open_by_a_run.txt";
    int port = 0;
    Value listener, client, file;
    {
        // Everything opened in this block belongs to the run held here, and leaving the block ends
        // that run.
        HoldInterpreter hold;
        OwnRunScope run;
        // The added 7919 moves this search away from the one a fixture in the same process would
        // make.
        const int base = 20000 + static_cast<int>((getpid() + 7919) % 20000);
        for (int offset = 0; offset < 200 && listener.type != ValueType::Handle; ++offset) {
            port = base + offset;
            listener = Sock("sock_listen", Int(port));
        }
        ASSERT_EQ(listener.type, ValueType::Handle);
        client = Sock("sock_connect", Str("127.0.0.1"), Int(port));
        file = Sock("fopen", Str(path), Str("w"));
        ASSERT_EQ(client.type, ValueType::Handle);
        ASSERT_EQ(file.type, ValueType::Handle);
    }
    // Listening again on the run's port works only because the run's listener was closed when the
    // run ended.
    const Value again = Sock("sock_listen", Int(port));
    EXPECT_EQ(again.type, ValueType::Handle);
    EXPECT_EQ(Show(Sock("sock_send", client, Str("x"))), "-1");
    // The client and the file were closed too: send answers -1 and fwrite answers 0.
    EXPECT_EQ(Show(Sock("fwrite", file, Str("x"))), "0");
    Sock("sock_close", again);
    std::remove(path.c_str());
}

TEST(SocketCalls, BadArgumentsAnswerNull) {
    int local = 0;
    struct Case {
        const char* what;
        std::vector<Value> arguments;
        const char* expected;
    };
    // A wrong argument type answers NULL. A pointer of the right type that names no socket answers
    // as a failed socket does: '' for recv and -1 for send.
    const std::vector<Case> cases = {
        {"recv of an INT", {Str("sock_recv"), Int(3), Int(10)}, "NULL"},
        {"recv with a STRING maximum", {Str("sock_recv"), MakePointerValue(&local), Str("10")}, "NULL"},
        {"recv of an unknown pointer", {Str("sock_recv"), MakePointerValue(&local), Int(10)}, "''"},
        {"send of a GUI id", {Str("sock_send"), MakePointerValue(int64_t{1001}), Str("x")}, "-1"},
        {"send of an INT", {Str("sock_send"), MakePointerValue(&local), Int(5)}, "NULL"},
        {"close of a STRING", {Str("sock_close"), Str("x")}, "NULL"},
        {"remote address of a null handle", {Str("sock_remoteaddr"), MakePointerValue(nullptr)}, "NULL"},
        {"time-out as a FLOAT", {Str("sock_timeout"), MakePointerValue(&local), MakeFloatValue(1)}, "NULL"},
        {"accept of a STRING", {Str("sock_accept"), Str("x")}, "NULL"},
        {"accept one argument too many", {Str("sock_accept"), MakePointerValue(&local), Int(1)}, "NULL"},
        {"ipaddr without its argument", {Str("sock_ipaddr")}, "NULL"},
    };
    for (const Case& item : cases) {
        std::vector<Value> arguments = item.arguments;
        Value result = MakeNullValue();
        DispatchNativeFunction(arguments, result, "");
        EXPECT_EQ(Show(result), item.expected) << item.what;
    }
}

}  // namespace
