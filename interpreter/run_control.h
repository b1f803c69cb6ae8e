#pragma once
// What native code needs from the run it serves: whether the run must stop,
// and a way to wait outside the interpreter so that other script threads of
// the run can evaluate meanwhile.

// True when the calling thread's run must stop: Stop was pressed, or the
// run this thread belongs to has ended. Blocking natives poll it while they
// wait (in slices of at most 100 ms).
bool StopRequested();

// Held around every wait outside the interpreter (sleep, file, socket,
// SQLite and HTTP calls, waits for the UI thread, native-library calls).
// Inside the scope the thread must not touch any Value or interpreter state.
class WaitOutsideInterpreter {
 public:
  WaitOutsideInterpreter();
  ~WaitOutsideInterpreter();
  WaitOutsideInterpreter(const WaitOutsideInterpreter&) = delete;
  WaitOutsideInterpreter& operator=(const WaitOutsideInterpreter&) = delete;
};
