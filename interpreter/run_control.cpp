#include "interpreter/run_control.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "interpreter/host_hooks.h"
#include "interpreter/script_run.h"

namespace {

// A fair hand-over lock: a yielding thread waits until a waiter has had the
// lock before it queues again, so every thread gets its turns.
struct InterpreterLock {
  std::mutex mutex;
  std::condition_variable freed;
  std::condition_variable taken;
  bool held = false;
  int waiting = 0;
  int yielding = 0;
  uint64_t grants = 0;
  std::atomic<int> wanted{0};
};

// Never destroyed: detached threads may still use it during exit.
InterpreterLock& Lock() {
  static auto* lock = new InterpreterLock;
  return *lock;
}

thread_local int holdDepth = 0;

void TakeLocked(InterpreterLock& lock, std::unique_lock<std::mutex>& guard) {
  if (lock.held) {
    ++lock.waiting;
    lock.wanted.fetch_add(1, std::memory_order_relaxed);
    lock.freed.wait(guard, [&] { return !lock.held; });
    lock.wanted.fetch_sub(1, std::memory_order_relaxed);
    --lock.waiting;
  }
  lock.held = true;
  ++lock.grants;
  if (lock.yielding > 0) lock.taken.notify_all();
}

void Take() {
  InterpreterLock& lock = Lock();
  std::unique_lock guard(lock.mutex);
  TakeLocked(lock, guard);
}

void Give() {
  InterpreterLock& lock = Lock();
  {
    std::lock_guard guard(lock.mutex);
    lock.held = false;
  }
  lock.freed.notify_one();
}

}  // namespace

bool StopRequested() {
  if (StopFlag.load(std::memory_order_relaxed)) return true;
  const ScriptRun* run = CurrentRun();
  return run && run->Stopped();
}

WaitOutsideInterpreter::WaitOutsideInterpreter() : depth_(holdDepth) {
  if (depth_ == 0) return;
  holdDepth = 0;
  Give();
}

WaitOutsideInterpreter::~WaitOutsideInterpreter() {
  if (depth_ == 0) return;
  Take();
  holdDepth = depth_;
}

HoldInterpreter::HoldInterpreter() {
  if (holdDepth++ == 0) Take();
}

HoldInterpreter::~HoldInterpreter() {
  if (--holdDepth == 0) Give();
}

bool HoldsInterpreter() { return holdDepth > 0; }

void YieldInterpreter() {
  InterpreterLock& lock = Lock();
  if (holdDepth == 0 || lock.wanted.load(std::memory_order_relaxed) == 0) return;
  std::unique_lock guard(lock.mutex);
  if (lock.waiting == 0) return;
  const uint64_t before = lock.grants;
  lock.held = false;
  lock.freed.notify_one();
  ++lock.yielding;
  lock.taken.wait(guard, [&] { return lock.grants != before || lock.waiting == 0; });
  --lock.yielding;
  TakeLocked(lock, guard);
}
