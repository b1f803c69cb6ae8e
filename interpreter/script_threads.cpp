#include "interpreter/script_threads.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "interpreter/host_hooks.h"
#include "interpreter/native_handles.h"
#include "interpreter/run_control.h"
#include "platform/threads/stack_thread.h"

namespace {

// Script threads recurse as deeply as the run worker; the stack is only
// reserved, pages are committed as they are touched.
constexpr std::size_t kScriptThreadStack = std::size_t{256} << 20;

struct StartRecord {
    std::shared_ptr<ScriptRun> run;
    std::shared_ptr<ProgramContext> context;
    // The caller's context: the argument nodes and the copied frames are its.
    std::shared_ptr<ProgramContext> callerContext;
    const AstNode* definition = nullptr;
    NodeList argumentNodes;
    FrameStack frames;
};

void RunThreadCall(StartRecord& record) {
    Interpreter interpreter(Program{record.context, nullptr, {}, {}});
    interpreter.frames = std::move(record.frames);
    interpreter.SetProgramGlobals(FindFrameVariable(ProgramFrame(interpreter.frames), "__G__"));
    struct GlobalsScope {
        Interpreter& interpreter;
        ~GlobalsScope() { interpreter.SetProgramGlobals(Value()); }
    } scope{interpreter};
    if (StopRequested()) return;
    Value result;
    try {
        interpreter.CallFunction(record.definition, record.argumentNodes, NodeToken(), result);
    } catch (const std::exception& exception) {
        // A library error (a bad pattern, a bad position) ends the thread, and
        // its message is the thread's report, as it is the main run's.
        ReportThreadFailure(CurrentRun(), exception);
    }
}

void ScriptThreadMain(StartRecord* raw) {
    std::shared_ptr<ScriptRun> run;
    {
        HoldInterpreter hold;
        std::unique_ptr<StartRecord> record(raw);
        run = record->run;
        RunScope current(run);
        try {
            RunThreadCall(*record);
        } catch (...) {
            // A script never ends the process; the thread just ends.
        }
        record.reset();
    }
    // Only once nothing of the run is touched any more.
    if (run) run->ThreadEnded();
}

// Locks by address, with the context that owns them. An entry whose context
// has ended names no lock any more.
}  // namespace

bool StartScriptThread(std::shared_ptr<ProgramContext> context, std::shared_ptr<ProgramContext> callerContext,
                       const AstNode* definition, NodeList argumentNodes, FrameStack frames) {
    auto record = std::make_unique<StartRecord>();
    record->run = CurrentRunShared();
    record->context = std::move(context);
    record->callerContext = std::move(callerContext);
    record->definition = definition;
    record->argumentNodes = std::move(argumentNodes);
    record->frames = std::move(frames);

    // A stopped or ended run starts no thread.
    if (record->run && !record->run->AddThread()) return false;
    StartRecord* started = record.get();
    if (!StartStackThread(
            kScriptThreadStack, [started] { ScriptThreadMain(started); }, nullptr)) {
        if (record->run) record->run->ThreadEnded();
        return false;
    }
    record.release();  // the thread owns it now
    return true;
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
