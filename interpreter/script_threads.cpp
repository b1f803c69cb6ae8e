#include "interpreter/script_threads.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "interpreter/host_hooks.h"
#include "interpreter/lexer.h"
#include "interpreter/native_handles.h"
#include "interpreter/parser.h"

namespace {

// Script threads recurse as deeply as the run worker; the stack is only
// reserved, pages are committed as they are touched.
constexpr std::size_t kScriptThreadStack = std::size_t{256} << 20;
constexpr auto kStopPollInterval = std::chrono::milliseconds(10);

struct ThreadState {
  std::atomic<bool> stopped{false};
};

// The live script threads. A watcher runs while there are any and tells
// them all to stop when it sees StopFlag. It reads StopFlag under the same
// lock that registers threads, so a thread registered after a later run
// cleared StopFlag is never caught by the old stop.
struct ThreadRegistry {
  std::mutex lock;
  std::vector<ThreadState*> threads;
  bool watching = false;
};

// Never destroyed: detached threads may end during exit.
ThreadRegistry& Threads() {
  static auto* registry = new ThreadRegistry;
  return *registry;
}

thread_local ThreadState* currentThread = nullptr;

void WatchForStop() {
  ThreadRegistry& registry = Threads();
  for (;;) {
    std::this_thread::sleep_for(kStopPollInterval);
    std::lock_guard<std::mutex> hold(registry.lock);
    if (StopFlag.load()) {
      for (ThreadState* thread : registry.threads) thread->stopped.store(true);
    }
    if (registry.threads.empty()) {
      registry.watching = false;
      return;
    }
  }
}

void Register(ThreadState* thread) {
  ThreadRegistry& registry = Threads();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.threads.push_back(thread);
  if (registry.watching) return;
  try {
    std::thread(WatchForStop).detach();
    registry.watching = true;
  } catch (const std::system_error&) {
    // Without a watcher the thread still ends at StopFlag like any evaluation.
  }
}

void Unregister(ThreadState* thread) {
  ThreadRegistry& registry = Threads();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.threads.erase(std::find(registry.threads.begin(), registry.threads.end(), thread));
}

struct StartRecord {
  std::shared_ptr<ProgramContext> context;
  const AstNode* definition = nullptr;
  NodeList argumentNodes;
  std::vector<CallFrame> frames;
  ThreadState state;
};

void RunThreadCall(StartRecord& record) {
  Parser parser(Lexer(std::string(), std::string()), record.context);
  Interpreter interpreter(parser);
  interpreter.frames = std::move(record.frames);
  interpreter.SetProgramGlobals(FindFrameVariable(ProgramFrame(interpreter.frames), "__G__"));
  struct GlobalsScope {
    Interpreter& interpreter;
    ~GlobalsScope() { interpreter.SetProgramGlobals(Value()); }
  } scope{interpreter};
  if (record.state.stopped.load()) return;
  Value result;
  try {
    interpreter.CallFunction(record.definition, record.argumentNodes, Token(), result);
  } catch (const std::exception& exception) {
    // A library error (a bad pattern, a bad position) ends the thread, and
    // its message is the thread's report, as it is the main run's.
    if (!StopFlag.load()) interpreter.Output(std::string(exception.what()) + "\r\n");
  }
}

void* ScriptThreadMain(void* raw) {
  std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(raw));
  currentThread = &record->state;
  try {
    RunThreadCall(*record);
  } catch (...) {
    // A script never ends the process; the thread just ends.
  }
  currentThread = nullptr;
  Unregister(&record->state);
  return nullptr;
}

// Locks by address, with the context that owns them. An entry whose context
// has ended names no lock any more.
}  // namespace

bool StartScriptThread(std::shared_ptr<ProgramContext> context, const AstNode* definition, NodeList argumentNodes,
                       std::vector<CallFrame> frames) {
  auto record = std::make_unique<StartRecord>();
  record->context = std::move(context);
  record->definition = definition;
  record->argumentNodes = std::move(argumentNodes);
  record->frames = std::move(frames);

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  bool ready = pthread_attr_setstacksize(&attributes, kScriptThreadStack) == 0 &&
               pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
  ThreadState* state = &record->state;
  Register(state);
  pthread_t thread;
  const bool started = ready && pthread_create(&thread, &attributes, ScriptThreadMain, record.get()) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    Unregister(state);
    return false;
  }
  record.release();  // the thread owns it now
  return true;
}

bool IsContextFunction(const ProgramContext& context, const void* definition) {
  for (const auto& [key, node] : context.definitions) {
    if (node == definition) return node->kind == NodeKind::FunctionDefNode;
  }
  return false;
}

Value CreateScriptLock(ProgramContext& context) {
  Value handle = MakeNativeHandle(new ScriptLock, NativeHandleKind::ScriptLock,
                                  [](void* lock) { delete static_cast<ScriptLock*>(lock); });
  std::lock_guard<std::mutex> hold(context.scriptLockGuard);
  context.scriptLocks.push_back(handle);
  return handle;
}

std::shared_ptr<ScriptLock> FindScriptLock(const Value& handle) {
  return std::static_pointer_cast<ScriptLock>(FindNativeHandle(handle, NativeHandleKind::ScriptLock));
}

const std::atomic<bool>& StopSignalOfThisThread() { return currentThread ? currentThread->stopped : StopFlag; }

bool ScriptThreadStopped() { return currentThread && currentThread->stopped.load(); }

void StopScriptThreads() {
  ThreadRegistry& registry = Threads();
  std::lock_guard<std::mutex> hold(registry.lock);
  for (ThreadState* thread : registry.threads) thread->stopped.store(true);
}

std::size_t RunningScriptThreads() {
  ThreadRegistry& registry = Threads();
  std::lock_guard<std::mutex> hold(registry.lock);
  return registry.threads.size();
}
