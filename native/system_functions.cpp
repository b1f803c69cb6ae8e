// Single functions: the process, its environment and standard streams, and
// cfun, the call into a native function carried by a HANDLE.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "interpreter/make_value.h"
#include "interpreter/native_handles.h"
#include "interpreter/run_control.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"
#include "native/native_functions.h"

namespace {

// Standard input is read in pieces of at most this size, never more than is
// still wanted, so nothing beyond the count is taken from the stream.
constexpr size_t StdinChunk = 64 * 1024;

// How long one wait for standard input lasts before the run's Stop is checked.
constexpr int StopPollMilliseconds = 50;

int32_t NumberArgument(const Value& value) { return static_cast<int32_t>(static_cast<uint32_t>(value.integer())); }

// Waits until standard input has bytes or has ended; false when the run was
// stopped first.
bool WaitForStdin() {
    WaitOutsideInterpreter outside;
    while (!StopRequested()) {
        pollfd descriptor{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&descriptor, 1, StopPollMilliseconds);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    }
    return false;
}

}  // namespace

bool NativeSystem(std::vector<Value>&, Value& result, const std::string&) {
    result = MakeStringValue("system command not supported in GUI version.");
    return true;
}

bool NativeOsPlatform(std::vector<Value>&, Value& result, const std::string&) {
    result = MakeStringValue("LINUX x64");
    return true;
}

bool NativeCurdir(std::vector<Value>&, Value& result, const std::string& scriptFolder) {
    result = MakeStringValue(scriptFolder);
    return true;
}

bool NativeGetenv(std::vector<Value>& arguments, Value& result, const std::string&) {
    const std::string& name = arguments[1].text();
    if (name.find('\0') != std::string::npos) return true;  // no such variable can exist
    if (const char* value = std::getenv(name.c_str())) result = MakeStringValue(value);
    return true;
}

bool NativeGetstdin(std::vector<Value>& arguments, Value& result, const std::string&) {
    const int32_t count = NumberArgument(arguments[1]);
    if (count < 1) return true;

    // Read straight from the descriptor, waiting with poll, so that a Stop
    // ends the wait; the count only bounds the reads and is never allocated
    // ahead of the bytes that arrive.
    std::string bytes;
    size_t remaining = static_cast<size_t>(count);
    while (remaining > 0 && WaitForStdin()) {
        const size_t piece = remaining < StdinChunk ? remaining : StdinChunk;
        const size_t start = bytes.size();
        bytes.resize(start + piece);
        const ssize_t got = read(STDIN_FILENO, bytes.data() + start, piece);
        if (got < 0 && errno == EINTR) {
            bytes.resize(start);
            continue;
        }
        bytes.resize(start + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got <= 0) break;
        remaining -= static_cast<size_t>(got);
    }
    result = MakeStringValue(std::move(bytes));
    return true;
}

bool NativePutstdin(std::vector<Value>& arguments, Value&, const std::string&) {
    const std::string& text = arguments[1].text();
    if (text.empty()) return true;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return true;
}

bool NativeCfun(std::vector<Value>& arguments, Value& result, const std::string&) {
    const Value& target = arguments[1];
    if (target.type != ValueType::Handle) return false;
    // Only registered native functions are called; any other pointer (a file,
    // a GUI id, a script function) is refused.
    const std::shared_ptr<void> owner = FindNativeHandle(target, NativeHandleKind::NativeFunction);
    if (!owner) return false;
    const auto function = reinterpret_cast<NativeFun>(owner.get());
    result = function(arguments[2]);
    return true;
}
