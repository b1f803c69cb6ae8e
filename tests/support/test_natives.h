#pragma once
// A few native functions for the interpreter's own tests, which run without
// the native library: installed as NativeFunctionDispatcher.
//   _fun("run", source)            runs source as a nested run, answers its result
//   _fun("sleep", ms)              waits outside the interpreter; ends early on a stop
//   _fun("micros")                 a steady clock in microseconds
//   _fun("text_storage", s)        the address of the storage that holds the text s
//   _fun("call_later", f, ms)      calls f(ms) after ms milliseconds from a thread of
//                                  its own, as a reply or timer thread does

// Installs them (and keeps them installed for the process).
void InstallTestNatives();

// Waits until every call_later call has been made or refused.
void WaitForLaterCalls();
