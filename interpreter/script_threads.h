#pragma once
// Script threads started by _createthread and the locks made by
// _createlock. A thread shares the run's ProgramContext (kept alive by the
// thread's own reference) and, through its copied call frames, the run's
// globals. Every thread of a run is told to stop once StopFlag is seen, and
// stays stopped even after a later run clears StopFlag.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "interpreter/interpreter.h"
#include "interpreter/node_list.h"
#include "interpreter/program_context.h"
#include "interpreter/script_lock.h"

// Starts a detached thread that calls definition (a FunctionDefNode of
// context) with argumentNodes, evaluated by the thread in the innermost of
// frames. False when the thread cannot be started.
bool StartScriptThread(std::shared_ptr<ProgramContext> context, const AstNode* definition, NodeList argumentNodes,
                       std::vector<CallFrame> frames);

// True when definition is a plain function defined in context.
bool IsContextFunction(const ProgramContext& context, const void* definition);

// A new lock of context, as the HANDLE scripts hold; it lives in the table
// of native objects until context ends.
Value CreateScriptLock(ProgramContext& context);

// The lock that handle names while its run's context is alive (the result
// keeps the lock alive), else null: stale and foreign handles are refused
// instead of used.
std::shared_ptr<ScriptLock> FindScriptLock(const Value& handle);

// The flag that ends a wait on the calling thread: the thread's own stop
// flag on a script thread, StopFlag elsewhere.
const std::atomic<bool>& StopSignalOfThisThread();

// True on a script thread that has been told to stop.
bool ScriptThreadStopped();

// Tells every running script thread to stop for good.
void StopScriptThreads();

// The number of script threads that have not ended yet.
std::size_t RunningScriptThreads();
