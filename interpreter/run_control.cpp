#include "interpreter/run_control.h"

#include "interpreter/host_hooks.h"
#include "interpreter/script_threads.h"

bool StopRequested() { return StopFlag.load(std::memory_order_relaxed) || ScriptThreadStopped(); }

WaitOutsideInterpreter::WaitOutsideInterpreter() = default;
WaitOutsideInterpreter::~WaitOutsideInterpreter() = default;
