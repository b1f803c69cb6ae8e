#include "script_harness.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/lexer.h"
#include "interpreter/parser.h"
#include "interpreter/program_context.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"

namespace {

std::mutex captureLock;
std::string captured;

void CaptureOutput(const std::string& format, const std::string& text) {
  std::lock_guard<std::mutex> hold(captureLock);
  const size_t at = format.find("%s");
  if (at == std::string::npos) {
    captured += format;
  } else {
    captured.append(format, 0, at).append(text).append(format, at + 2);
  }
}

struct ThreadWork {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void* ThreadMain(void* argument) {
  auto* job = static_cast<ThreadWork*>(argument);
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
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
  ThreadWork job{&work, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, &ThreadMain, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) throw std::runtime_error("cannot start a test thread");
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
}

ScriptRunResult RunScriptForTest(const std::string& source, const ScriptRunOptions& options) {
  ScriptRunResult run;
  OutputCapture capture;
  RunOnLargeStack([&] {
    // As a host runs it: under the interpreter lock, as a run that ends
    // when its script threads have ended.
    HoldInterpreter hold;
    OwnRunScope ownRun;
    auto context = std::make_shared<ProgramContext>();
    Lexer lexer(source, options.fileName);
    Parser parser(lexer, context);
    parser.baseFolder = options.baseFolder;
    Interpreter interpreter(parser);
    interpreter.programArguments = options.programArguments;
    interpreter.initialGlobals = options.initialGlobals;
    interpreter.argumentAlias = options.argumentAlias;
    try {
      run.result = interpreter.Run();
    } catch (const std::exception& failure) {
      run.exception = failure.what();
    }
  });
  run.output = capture.Text();
  return run;
}

void ExpectScriptCase(const ScriptCase& c) {
  const ScriptRunResult run = RunScriptForTest(c.source);
  EXPECT_EQ(run.output, std::string(c.output) + c.error) << c.name;
  EXPECT_EQ(run.ResultText(), c.error) << c.name;
  EXPECT_EQ(run.exception, "") << c.name;
}
