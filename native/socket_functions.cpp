// Sockets: blocking IPv4 TCP for scripts, over POSIX sockets.
//
// To a script every call is one blocking call. Underneath each socket is
// non-blocking and every wait is a poll in short slices, so that Stop, a
// sock_close from another thread and the script's own time-out all end a
// wait within a fraction of a second. A socket reaches a script as a HANDLE
// carrying a NativeSocket entered in the table of live native objects; every
// call checks it there, so a closed or foreign handle fails quietly.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "interpreter/make_value.h"
#include "interpreter/native_handles.h"
#include "interpreter/run_control.h"
#include "interpreter/value.h"
#include "native/native_functions.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WaitSliceMs = 100;
constexpr int ListenBacklog = 5;
constexpr size_t DefaultReceiveSize = 4096;
// An unanswered connect (a listener whose backlog is full drops the request
// here) gives up after this long, as a blocking connect on Windows does, instead of the minutes of retries Linux would
// make.
constexpr auto ConnectTimeout = std::chrono::seconds(21);

struct NativeSocket {
    explicit NativeSocket(int descriptor) : fd(descriptor) {}
    ~NativeSocket() { ::close(fd); }
    NativeSocket(const NativeSocket&) = delete;
    NativeSocket& operator=(const NativeSocket&) = delete;

    const int fd;
    std::atomic<bool> closed{false};     // sock_close was called: waits give up
    std::atomic<uint32_t> timeoutMs{0};  // send and receive time-out; 0 waits without limit
};

void CloseSocket(void* socket) { delete static_cast<NativeSocket*>(socket); }

// The live socket behind a HANDLE argument, or null. The owner keeps the
// descriptor open while the caller uses it.
struct LiveSocket {
    std::shared_ptr<void> owner;
    NativeSocket* operator->() const { return static_cast<NativeSocket*>(owner.get()); }
    NativeSocket& operator*() const { return *static_cast<NativeSocket*>(owner.get()); }
    explicit operator bool() const { return owner != nullptr; }
};

LiveSocket FindSocket(const Value& handle) { return {FindNativeHandle(handle, NativeHandleKind::Socket)}; }

Value NewSocketHandle(std::unique_ptr<NativeSocket> socket) {
    return MakeNativeHandle(socket.release(), NativeHandleKind::Socket, CloseSocket);
}

// What a failed accept answers: a HANDLE that names no socket, so that later
// calls with it fail in their turn.
Value InvalidSocketHandle() { return MakePointerValue(reinterpret_cast<const void*>(~uintptr_t{0})); }

// Number arguments are INTs; their low 32 bits count.
std::optional<int32_t> Number(const Value& value) {
    if (value.type != ValueType::Int) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(value.integer()));
}

std::optional<Clock::time_point> DeadlineOf(const NativeSocket& socket) {
    const uint32_t timeout = socket.timeoutMs.load(std::memory_order_relaxed);
    if (timeout == 0) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeout);
}

enum class Wait { Ready, TimedOut, Abandoned };

// Waits until the socket reports one of `events` (or an error, which the
// call that follows then meets), the deadline passes, or the run stops or
// the socket is closed.
Wait WaitFor(const NativeSocket& socket, short events, std::optional<Clock::time_point> deadline) {
    WaitOutsideInterpreter outside;
    for (;;) {
        if (StopRequested() || socket.closed.load(std::memory_order_relaxed)) {
            return Wait::Abandoned;
        }
        int slice = WaitSliceMs;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return Wait::TimedOut;
            slice = static_cast<int>(std::min<int64_t>(slice, left));
        }
        pollfd entry{socket.fd, events, 0};
        const int ready = ::poll(&entry, 1, slice);
        if (ready > 0) return Wait::Ready;
        if (ready < 0 && errno != EINTR) return Wait::Abandoned;
    }
}

bool ShouldRetry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// ---- Host-name lookup ---------------------------------------------------

std::vector<in_addr> LookUp(const std::string& host, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    std::vector<in_addr> addresses;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            addresses.push_back(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

// A name lookup may wait on the network for seconds, so it runs on a helper
// thread while this one watches for Stop; an abandoned lookup finishes on its
// own and drops its result.
struct PendingLookup {
    std::mutex guard;
    std::condition_variable finished;
    bool done = false;
    std::vector<in_addr> addresses;
};

// The IPv4 addresses of a host name or of a dotted address text, in the
// lookup's order; empty when the name does not resolve or the run stops.
std::vector<in_addr> Resolve(const std::string& host) {
    if (host.find('\0') != std::string::npos) return {};
    std::vector<in_addr> numeric = LookUp(host, AI_NUMERICHOST);
    if (!numeric.empty()) return numeric;

    auto pending = std::make_shared<PendingLookup>();
    try {
        std::thread([pending, host] {
            std::vector<in_addr> addresses = LookUp(host, 0);
            std::lock_guard lock(pending->guard);
            pending->addresses = std::move(addresses);
            pending->done = true;
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return LookUp(host, 0);  // no thread to spare: wait here instead
    }
    WaitOutsideInterpreter outside;
    std::unique_lock lock(pending->guard);
    while (!pending->done) {
        if (StopRequested()) return {};
        pending->finished.wait_for(lock, std::chrono::milliseconds(WaitSliceMs));
    }
    return std::move(pending->addresses);
}

std::string AddressText(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &address, text, sizeof text) ? std::string(text) : std::string();
}

// ---- The functions --------------------------------------------------------

void Listen(const Value& port, Value& result) {
    if (port.type != ValueType::Int || port.integer() < 0) return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    auto socket = std::make_unique<NativeSocket>(fd);
    // A server started again at once may rebind its port while old
    // connections linger in TIME_WAIT (two listeners on one port stay
    // impossible on Linux).
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port.integer()));
    // listen() on an unbound socket would succeed on some free port, so a
    // failed bind is a failure in itself.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
    if (::listen(fd, ListenBacklog) != 0) return;
    result = NewSocketHandle(std::move(socket));
}

void Accept(const Value& handle, Value& result) {
    result = InvalidSocketHandle();
    const LiveSocket listener = FindSocket(handle);
    if (!listener) return;
    for (;;) {
        const int fd = ::accept4(listener->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            auto connection = std::make_unique<NativeSocket>(fd);
            // An accepted socket starts with its listener's options.
            connection->timeoutMs.store(listener->timeoutMs.load());
            result = NewSocketHandle(std::move(connection));
            return;
        }
        // A connection that went away before it was taken is not a failure.
        if (!ShouldRetry(errno) && errno != ECONNABORTED) return;
        if (WaitFor(*listener, POLLIN, std::nullopt) != Wait::Ready) return;
    }
}

// Every call is tried before it waits, so that a socket that cannot receive
// or send (not connected, listening) fails at once instead of waiting.
std::string Receive(NativeSocket& socket, int32_t maximum) {
    const size_t limit = maximum < 1 ? DefaultReceiveSize : static_cast<size_t>(maximum);
    const auto deadline = DeadlineOf(socket);
    for (;;) {
        // The buffer holds what is there, not the maximum a script asked for.
        int waiting = 0;
        if (::ioctl(socket.fd, FIONREAD, &waiting) == 0 && waiting > 0) {
            std::string bytes(std::min(static_cast<size_t>(waiting), limit), '\0');
            const ssize_t got = ::recv(socket.fd, bytes.data(), bytes.size(), 0);
            if (got >= 0) {
                bytes.resize(static_cast<size_t>(got));
                return bytes;
            }
            if (!ShouldRetry(errno)) return {};
            continue;
        }
        // Nothing waiting: the peer closed, the socket failed, or the data
        // is still to come.
        char probe;
        const ssize_t got = ::recv(socket.fd, &probe, 1, MSG_PEEK);
        if (got == 0 || (got < 0 && !ShouldRetry(errno))) return {};
        if (got < 0 && WaitFor(socket, POLLIN, deadline) != Wait::Ready) return {};
    }
}

// Sends the whole text unless the connection fails, the time-out passes or
// the run stops, as one blocking send does: the answer is the count sent, or
// -1 when nothing was.
int64_t Send(NativeSocket& socket, const std::string& data) {
    if (data.empty()) return ::send(socket.fd, data.data(), 0, MSG_NOSIGNAL);
    const auto deadline = DeadlineOf(socket);
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t count = ::send(socket.fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (count >= 0) {
            sent += static_cast<size_t>(count);
        } else if (!ShouldRetry(errno) || WaitFor(socket, POLLOUT, deadline) != Wait::Ready) {
            break;
        }
    }
    return sent > 0 ? static_cast<int64_t>(sent) : -1;
}

// A connected socket, or null when the name does not resolve, the connect
// is refused or unanswered, or the run stops.
std::unique_ptr<NativeSocket> ConnectTo(const std::string& host, uint16_t port) {
    const std::vector<in_addr> addresses = Resolve(host);
    if (addresses.empty()) return nullptr;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    auto socket = std::make_unique<NativeSocket>(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = addresses.front();
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) return nullptr;
        if (WaitFor(*socket, POLLOUT, Clock::now() + ConnectTimeout) != Wait::Ready) return nullptr;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return nullptr;
    }
    return socket;
}

void Connect(const Value& host, const Value& port, Value& result) {
    if (host.type != ValueType::String || port.type != ValueType::Int) return;
    const std::string name = host.text();
    const auto number = static_cast<uint16_t>(port.integer());
    std::unique_ptr<NativeSocket> socket;
    {
        WaitOutsideInterpreter outside;
        socket = ConnectTo(name, number);
    }
    if (socket) result = NewSocketHandle(std::move(socket));
}

void RemoteAddress(const NativeSocket& socket, Value& result) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(socket.fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET) {
        return;
    }
    Value pair = MakeArrayValue(0);
    pair.array()->elements.push_back(MakeStringValue(AddressText(peer.sin_addr)));
    pair.array()->elements.push_back(MakeIntValue(ntohs(peer.sin_port)));
    result = std::move(pair);
}

void IpAddresses(const Value& host, Value& result) {
    if (host.type != ValueType::String) return;
    const std::vector<in_addr> addresses = Resolve(host.text());
    if (addresses.empty()) return;
    Value list = MakeArrayValue(0);
    for (const in_addr& address : addresses) list.array()->elements.push_back(MakeStringValue(AddressText(address)));
    result = std::move(list);
}

}  // namespace

bool CallSocketFunction(std::vector<Value>& arguments, Value& result) {
    const std::string_view name = arguments[0].text();
    // The dispatcher has matched the name and count; these take no socket.
    if (name == "sock_listen") {
        Listen(arguments[1], result);
        return true;
    }
    if (name == "sock_connect") {
        Connect(arguments[1], arguments[2], result);
        return true;
    }
    if (name == "sock_ipaddr") {
        IpAddresses(arguments[1], result);
        return true;
    }

    const Value& handle = arguments[1];
    if (handle.type != ValueType::Handle) return false;
    if (name == "sock_accept") {
        Accept(handle, result);
        return true;
    }
    if (name == "sock_close") {
        if (const LiveSocket socket = FindSocket(handle)) socket->closed.store(true);
        ReleaseNativeHandle(handle, NativeHandleKind::Socket);
        return true;
    }
    if (name == "sock_send") {
        if (arguments[2].type != ValueType::String) return false;
        const LiveSocket socket = FindSocket(handle);
        result = MakeIntValue(socket ? Send(*socket, arguments[2].text()) : -1);
        return true;
    }
    if (name == "sock_remoteaddr") {
        if (const LiveSocket socket = FindSocket(handle)) RemoteAddress(*socket, result);
        return true;
    }

    // The rest take a number second.
    const std::optional<int32_t> number = Number(arguments[2]);
    if (!number) return false;
    const LiveSocket socket = FindSocket(handle);
    if (name == "sock_recv") {
        result = MakeStringValue(socket ? Receive(*socket, *number) : std::string());
    } else if (name == "sock_timeout") {
        // Seconds to milliseconds in 32 bits, as the platform's option takes them.
        if (socket) socket->timeoutMs.store(static_cast<uint32_t>(*number) * 1000u);
    } else if (name == "sock_shutdown") {
        if (socket) ::shutdown(socket->fd, *number);
    } else {
        return false;
    }
    return true;
}
