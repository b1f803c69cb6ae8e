// libFuzzer target: runs a script text as a run of its own, stopped (as by
// Stop) once it has run for a short while. A crash or a sanitizer report is
// a finding; a script's own errors and reports are not.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "interpreter/host_hooks.h"
#include "support/script_harness.h"

namespace {

constexpr std::chrono::milliseconds kRunBudget{50};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!changed.wait_for(hold, kRunBudget, [&] { return ended; })) StopFlag = true;
    });
    RunScriptForTest(source);
    {
        std::lock_guard<std::mutex> hold(lock);
        ended = true;
    }
    changed.notify_one();
    watchdog.join();
    StopFlag = false;
    return 0;
}
