/*
 * Runs a script as a host would: on a thread with a large stack, under the interpreter lock and in
 * a run scope of its own. Meanwhile an OutputCapture collects everything OutputHook receives into
 * one mutex-guarded text. All captures share that text, so each new capture clears it, and
 * CapturedOutputSoFar and ForgetCapturedOutput read or clear the same text.
 */
#include "script_harness.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/load_program.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "platform/threads/stack_thread.h"

namespace {

std::mutex captureLock;
std::string captured;

void CaptureOutput(const std::string& format, const std::string& text) {
    std::lock_guard<std::mutex> hold(captureLock);
    const size_t at = format.find("%s");
    // A format without "%s" is appended as it stands and the text is ignored. Otherwise the text
    // replaces the first "%s": format "[%s]" with text "x" adds "[x]".
    if (at == std::string::npos) {
        captured += format;
    } else {
        captured.append(format, 0, at).append(text).append(format, at + 2);
    }
}

}  // namespace

std::string ScriptRunResult::ResultText() const {
    return result.type == ValueType::String ? result.text() : std::string();
}

OutputCapture::OutputCapture() : previous_(OutputHook.load()) {
    {
        std::lock_guard<std::mutex> hold(captureLock);
        captured.clear();
    }
    // The text is cleared before the hook is installed, so output from an earlier capture cannot
    // show up in this one.
    OutputHook.store(&CaptureOutput);
}

OutputCapture::~OutputCapture() { OutputHook.store(previous_); }

std::string OutputCapture::Text() const {
    std::lock_guard<std::mutex> hold(captureLock);
    return captured;
}

std::string CapturedOutputSoFar() {
    std::lock_guard<std::mutex> hold(captureLock);
    return captured;
}

void ForgetCapturedOutput() {
    std::lock_guard<std::mutex> hold(captureLock);
    captured.clear();
}

void RunOnLargeStack(const std::function<void()>& work, std::size_t stackBytes) {
    // A false result, as for a stack too small for any thread, becomes an exception.
    if (!RunOnStackThread(stackBytes, work)) throw std::runtime_error("cannot start a test thread");
}

ScriptRunResult RunScriptForTest(const std::string& source, const ScriptRunOptions& options) {
    ScriptRunResult run;
    OutputCapture capture;
    RunOnLargeStack([&] {
        // As a host runs it: under the interpreter lock, as a run that ends
        // when its script threads have ended.
        HoldInterpreter hold;
        OwnRunScope ownRun(options.mode);
        Interpreter interpreter(LoadProgram(source, options.fileName, options.baseFolder));
        interpreter.programArguments = options.programArguments;
        interpreter.initialGlobals = options.initialGlobals;
        interpreter.argumentAlias = options.argumentAlias;
        try {
            run.result = interpreter.Run();
        } catch (const std::exception& failure) {
            // The exception is kept as text inside the thread, so the output captured up to that
            // point is still returned.
            run.exception = failure.what();
        }
    });
    run.output = capture.Text();
    return run;
}

void ExpectScriptCase(const ScriptCase& c) {
    const ScriptRunResult run = RunScriptForTest(c.source);
    // A failed run also prints its last report, so the expected output is the printed text
    // followed by the error.
    EXPECT_EQ(run.output, std::string(c.output) + c.error) << c.name;
    EXPECT_EQ(run.ResultText(), c.error) << c.name;
    EXPECT_EQ(run.exception, "") << c.name;
}
