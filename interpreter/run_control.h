#pragma once
// What native code needs from the run it serves: whether the run must stop,
// and a way to wait outside the interpreter so that other threads can
// evaluate meanwhile.
//
// One process-wide interpreter lock serialises evaluation: a thread touches
// Values and interpreter state only while it holds the lock. Every thread
// entry that evaluates (run worker, script threads, UI-thread callbacks and
// steps, native-library callbacks, reply threads) holds it through a
// HoldInterpreter scope; every wait gives it up through a
// WaitOutsideInterpreter scope. The lock is re-entrant on its thread.

// True when the calling thread's run must stop: Stop was pressed, or the
// run this thread belongs to has been stopped or has ended. Blocking natives
// poll it while they wait (in slices of at most 100 ms).
bool StopRequested();

// Held around every wait outside the interpreter (sleep, file, socket,
// SQLite and HTTP calls, waits for the UI thread, native-library calls).
// Inside the scope the thread must not touch any Value or interpreter state.
// Does nothing on a thread that does not hold the interpreter lock.
class WaitOutsideInterpreter {
 public:
  WaitOutsideInterpreter();
  ~WaitOutsideInterpreter();
  WaitOutsideInterpreter(const WaitOutsideInterpreter&) = delete;
  WaitOutsideInterpreter& operator=(const WaitOutsideInterpreter&) = delete;

 private:
  int depth_;
};

// Holds the interpreter lock for its lifetime (taken unless this thread
// holds it already).
class HoldInterpreter {
 public:
  HoldInterpreter();
  ~HoldInterpreter();
  HoldInterpreter(const HoldInterpreter&) = delete;
  HoldInterpreter& operator=(const HoldInterpreter&) = delete;
};

// True when this thread holds the interpreter lock.
bool HoldsInterpreter();

// Lets the threads that wait for the interpreter lock take their turn before
// this one goes on; returns at once when nobody waits.
void YieldInterpreter();
