#pragma once
// Test helper: runs a script text through Parser and Interpreter on a
// thread with a large stack (as the runner's worker does), capturing every
// piece of output that reaches OutputHook.

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/evaluation_mode.h"
#include "interpreter/host_hooks.h"
#include "interpreter/value.h"

struct ScriptRunOptions {
    std::string fileName = "test.ne";  // the file name the tokens carry
    std::string baseFolder;            // Parser::baseFolder
    std::vector<Value> programArguments;
    Value initialGlobals;
    std::string argumentAlias;
    EvaluationMode mode = EvaluationMode::Specialised;  // the run's
};

struct ScriptRunResult {
    std::string output;     // everything OutputHook received, in order
    Value result;           // what Interpreter::Run returned
    std::string exception;  // what() of an exception that left Run, else empty

    // The result's text when it is a STRING (a failed run's report), else "".
    std::string ResultText() const;
};

// Runs the source as a run of its own: it returns once main has returned and
// every script thread of the run has ended (or a Stop ended them).
ScriptRunResult RunScriptForTest(const std::string& source, const ScriptRunOptions& options = {});

// Installs an OutputHook that collects output for its lifetime, and puts
// the previous hook back afterwards.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    std::string Text() const;

private:
    OutputHookFunction previous_;
};

inline constexpr std::size_t kLargeTestStack = std::size_t{1} << 30;

// Runs work on a new thread with the given stack size and waits for it; an
// exception thrown by work is rethrown here.
void RunOnLargeStack(const std::function<void()>& work, std::size_t stackBytes = kLargeTestStack);

// One row of a table of scripts: a run prints output and then its last
// report, which is also the run's result.
struct ScriptCase {
    const char* name;
    const char* source;
    const char* output;  // what is printed before the last report
    const char* error;   // the last report, which is the run's result, or ""
};

inline void PrintTo(const ScriptCase& c, std::ostream* stream) { *stream << c.name; }

// Runs the row's script and checks its output, result and that nothing
// escaped.
void ExpectScriptCase(const ScriptCase& c);

// What the running OutputCapture has received so far; forgetting it.
std::string CapturedOutputSoFar();
void ForgetCapturedOutput();

// Sets StopFlag, as a press of Stop during the run does: `delay` after the
// captured output first contains `marker` (at once when it is empty), and
// tells how long ago that was.
class StopAfter {
public:
    explicit StopAfter(std::chrono::milliseconds delay, std::string marker = std::string())
        : forget_((ForgetCapturedOutput(), 0)), thread_([this, delay, marker] {
              const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              while (!marker.empty() && CapturedOutputSoFar().find(marker) == std::string::npos &&
                     std::chrono::steady_clock::now() < giveUp) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
              std::this_thread::sleep_for(delay);
              stoppedAt_ = std::chrono::steady_clock::now();
              StopFlag = true;
          }) {}
    ~StopAfter() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    // Milliseconds from the stop until now.
    long long SinceStop() {
        Join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stoppedAt_)
            .count();
    }

private:
    int forget_;  // an earlier run's marker must not count
    std::chrono::steady_clock::time_point stoppedAt_;
    std::thread thread_;
};
