// long_parse_bench CASE: a script that starts a counting thread and then
// does long work on a text: CASE "run" runs a text of 300,000 statements
// through a nested run, CASE "json" calls json_parse on a 40 MB document,
// CASE "jsonrun" runs the statements json_parse writes for a 4 MB document
// (3.8 million nodes). First the run goes to its end; then Stop is pressed at
// tenths of that time (that of a second run, the first being slower). For
// each run it prints the moment of Stop, how long the run took to end after
// it, and the longest time the counting thread went without a step (from
// its first step to the run's end or to Stop).
// Built and run by bench/long_parse.sh.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "interpreter/embedding.h"
#include "interpreter/host_hooks.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/value.h"
#include "native/native_dispatch.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string StatementsText(int statements) {
    std::string text = "main(){\n";
    for (int k = 0; k < statements; ++k) {
        text +=
            "v" + std::to_string(k % 50) + " = v" + std::to_string((k + 1) % 50) + " + " + std::to_string(k) + ";\n";
    }
    return text + "return 0;\n}\n";
}

std::string JsonText(size_t bytes) {
    std::string text = "[";
    for (int k = 0; text.size() < bytes; ++k) {
        if (k > 0) text += ",";
        text += "{\"id\":" + std::to_string(k) + ",\"name\":\"item " + std::to_string(k) +
                "\",\"tags\":[\"a\",\"b\"],\"price\":" + std::to_string(k % 100) + ".5,\"ok\":true}";
    }
    return text + "]";
}

// The counting thread steps until the nested run has returned.
constexpr const char* kCounter = "done = 0;\nfunc counter() { global done; while (done == 0) { print(\".\"); } }\n";

// The counting thread's last step, stamped as it prints, and its longest
// gap between steps so far.
std::mutex stampsLock;
Clock::time_point lastStep;
Clock::duration longestGap;

void StampHook(const std::string&, const std::string&) {
    const Clock::time_point now = Clock::now();
    const std::lock_guard guard(stampsLock);
    if (lastStep != Clock::time_point()) longestGap = std::max(longestGap, now - lastStep);
    lastStep = now;
}

struct Outcome {
    double total;       // seconds from the start to the run's end
    double stopToEnd;   // seconds from Stop to the run's end
    double longestGap;  // seconds the counting thread went without a step
};

Outcome RunOnce(const std::string& script, const Value& argument, double stopAfter) {
    {
        const std::lock_guard guard(stampsLock);
        lastStep = Clock::time_point();
        longestGap = Clock::duration();
    }
    StopFlag = false;
    const Clock::time_point start = Clock::now();
    Clock::time_point end;
    std::thread worker([&] {
        HoldInterpreter hold;
        const auto run = std::make_shared<ScriptRun>();
        {
            RunScope current(run);
            const Value answer = RunScriptText(script, "", {argument}, Value(), "long.ne");
            if (answer.type == ValueType::String) std::fprintf(stderr, "%s\n", answer.text().c_str());
            run->WaitForThreads(kRunStopGrace);
            run->End(kRunStopGrace);
        }
        end = Clock::now();
    });
    Clock::time_point stopAt{};
    if (stopAfter > 0) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(stopAfter));
        stopAt = Clock::now();
        StopFlag = true;
    }
    worker.join();
    Outcome outcome{std::chrono::duration<double>(end - start).count(),
                    stopAfter > 0 ? std::chrono::duration<double>(end - stopAt).count() : 0.0, 0.0};
    // A stopped counting thread makes no more steps: its gaps count until Stop.
    const Clock::time_point last = stopAfter > 0 ? std::min(end, stopAt) : end;
    const std::lock_guard guard(stampsLock);
    outcome.longestGap = std::chrono::duration<double>(std::max(longestGap, last - lastStep)).count();
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "run";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    InstallNativeFunctions();
    OutputHook = StampHook;
    std::string script = kCounter;
    Value argument;
    {
        HoldInterpreter hold;
        if (name == "json") {
            script += "main(){ global done; _createthread(counter); _fun(\"json_parse\", _getargv()[0]); done = 1; }";
            argument = MakeStringValue(JsonText(40u << 20));
        } else if (name == "jsonrun") {
            script +=
                "main(){ global done; _createthread(counter); "
                "_fun(\"run\", \"main(){\" + _fun(\"json_parse\", _getargv()[0]) + \"\\nreturn 0;}\", \"\"); "
                "done = 1; }";
            argument = MakeStringValue(JsonText(4u << 20));
        } else {
            script += "main(){ global done; _createthread(counter); _fun(\"run\", _getargv()[0], \"\"); done = 1; }";
            argument = MakeStringValue(StatementsText(300000));
        }
    }
    RunOnce(script, argument, 0);
    const Outcome whole = RunOnce(script, argument, 0);
    std::printf("%-7s unstopped: %.2f s, longest gap of the counting thread %.3f s\n", name.c_str(), whole.total,
                whole.longestGap);
    double worstStop = 0, worstGap = whole.longestGap;
    for (int tenth = 1; tenth < 10; ++tenth) {
        const double at = whole.total * tenth / 10;
        const Outcome stopped = RunOnce(script, argument, at);
        if (stopped.stopToEnd < 0) {
            std::printf("%-7s Stop at %.2f s: the run had ended\n", name.c_str(), at);
            continue;
        }
        std::printf("%-7s Stop at %.2f s: ended %.3f s after Stop, longest gap %.3f s\n", name.c_str(), at,
                    stopped.stopToEnd, stopped.longestGap);
        worstStop = std::max(worstStop, stopped.stopToEnd);
        worstGap = std::max(worstGap, stopped.longestGap);
    }
    std::printf("%-7s worst: Stop to end %.3f s, longest gap %.3f s\n", name.c_str(), worstStop, worstGap);
    HoldInterpreter hold;
    argument = Value();
}
