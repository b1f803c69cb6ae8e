/*
 * Implements the test natives behind one dispatcher that chooses by the name in the first
 * argument. An unknown name or too few arguments leaves the result untouched and still answers
 * true. Each call_later call is counted in laterCalls until its callback has returned, and
 * WaitForLaterCalls polls that count until it reaches zero.
 */
#include "support/test_natives.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/embedding.h"
#include "interpreter/make_value.h"
#include "interpreter/native_hook.h"
#include "interpreter/run_control.h"
#include "interpreter/value.h"

namespace {

std::atomic<int> laterCalls{0};

void Sleep(int64_t milliseconds) {
    // Waiting outside the interpreter lets other script threads run meanwhile. The 5 ms steps
    // bound how late a stop is noticed.
    WaitOutsideInterpreter outside;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!StopRequested() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CallLater(const Value& function, int64_t milliseconds) {
    ++laterCalls;
    // Values are copied and dropped only under the interpreter lock.
    auto* kept = new Value(function);
    // The heap copy outlives this call and belongs to the detached thread, which deletes it.
    std::thread([kept, milliseconds] {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        {
            HoldInterpreter hold;
            // Builds the call as a dict with "fun" and "args". For example, call_later(f, 20)
            // gives fun f and args [20].
            Value call = MakeDictValue();
            call.dict()->pairs.insert_or_assign(Value("fun"), *kept);
            Value arguments = MakeArrayValue(0);
            arguments.array()->elements.push_back(MakeIntValue(milliseconds));
            call.dict()->pairs.insert_or_assign(Value("args"), std::move(arguments));
            delete kept;
            CallScriptCallback(call);
        }
        // The count drops only after the callback has returned, so WaitForLaterCalls also waits
        // for the callback to finish.
        --laterCalls;
    }).detach();
}

bool Dispatch(std::vector<Value>& arguments, Value& result, const std::string&) {
    const std::string& name = arguments[0].text();
    if (name == "run" && arguments.size() > 1) {
        result = RunScriptText(arguments[1].text(), std::string(), {}, Value(), "nested.ne");
    } else if (name == "sleep" && arguments.size() > 1) {
        Sleep(arguments[1].integer());
    } else if (name == "micros") {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        result = MakeIntValue(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    } else if (name == "text_storage" && arguments.size() > 1) {
        result = MakeIntValue(static_cast<int64_t>(reinterpret_cast<intptr_t>(ValueAccess::Pointer(arguments[1]))));
    } else if (name == "call_later" && arguments.size() > 2) {
        CallLater(arguments[1], arguments[2].integer());
    }
    return true;
}

}  // namespace

void InstallTestNatives() { NativeFunctionDispatcher.store(&Dispatch); }

void WaitForLaterCalls() {
    while (laterCalls.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
