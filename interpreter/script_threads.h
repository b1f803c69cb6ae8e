#pragma once
// Script threads started by _createthread and the locks made by
// _createlock. A thread shares the ProgramContext of its function (kept
// alive by the thread's own reference) and, through its copied call frames,
// the run's globals. It belongs to the run of the thread that started it:
// that run waits for it before it ends, and its stop ends it.

#include <cstddef>
#include <memory>
#include <vector>

#include "interpreter/interpreter.h"
#include "interpreter/node_list.h"
#include "interpreter/program_context.h"
#include "interpreter/script_lock.h"

// Starts a detached thread of the calling thread's run that calls
// definition (a FunctionDefNode of context) with argumentNodes (nodes of
// callerContext), evaluated by the thread in the innermost of frames. The
// thread keeps both contexts alive. False when the thread cannot be started
// or the run has been stopped.
bool StartScriptThread(std::shared_ptr<ProgramContext> context, std::shared_ptr<ProgramContext> callerContext,
                       const AstNode* definition, NodeList argumentNodes, FrameStack frames);

// A new lock of context, as the HANDLE scripts hold; it lives in the table
// of native objects until context ends.
Value CreateScriptLock(ProgramContext& context);

// The lock that handle names while its run's context is alive (the result
// keeps the lock alive), else null: stale and foreign handles are refused
// instead of used.
std::shared_ptr<ScriptLock> FindScriptLock(const Value& handle);
