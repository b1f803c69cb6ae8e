#include "interpreter/interpreter.h"

#include <algorithm>
#include <mutex>

#include "interpreter/host_hooks.h"
#include "interpreter/run_control.h"
#include "platform/threads/stack_thread.h"

std::atomic<Interpreter*> CurrentInterpreter{nullptr};

namespace {

// Every live interpreter in order of construction, so that the newest one
// still alive can take over CurrentInterpreter when the current one ends.
// Never destroyed: detached threads may end interpreters during exit.
struct LiveInterpreters {
    std::mutex lock;
    std::vector<Interpreter*> list;
};

LiveInterpreters& Live() {
    static auto* live = new LiveInterpreters;
    return *live;
}

const std::string& PlainFormat() {
    static const std::string* format = new std::string("%s");
    return *format;
}

const std::atomic<bool>& NeverStops() {
    static const auto* flag = new std::atomic<bool>(false);
    return *flag;
}

// Space kept free below the deepest evaluation step: what one step may use
// before the next check (a report, a library method, a native function).
size_t StackMargin(size_t stackSize) { return std::clamp<size_t>(stackSize / 8, 64 * 1024, 1024 * 1024); }

}  // namespace

// ---- The interpreter ------------------------------------------------------

Interpreter::Interpreter(Program program)
    : program(std::move(program)),
      run_(CurrentRunShared()),
      runStop_(run_ ? &run_->StopSignal() : &NeverStops()),
      generalOnly_(run_ && run_->Mode() == EvaluationMode::General) {
    LiveInterpreters& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.list.push_back(this);
    CurrentInterpreter.store(this);
}

Interpreter::~Interpreter() {
    LiveInterpreters& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.list.erase(std::find(live.list.begin(), live.list.end(), this));
    Interpreter* expected = this;
    CurrentInterpreter.compare_exchange_strong(expected, live.list.empty() ? nullptr : live.list.back());
}

Value CurrentProgramGlobals() {
    LiveInterpreters& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    Interpreter* current = CurrentInterpreter.load();
    return current ? current->ProgramGlobals() : Value();
}

Value Interpreter::ProgramGlobals() const {
    // Called under the live-interpreter lock by other threads, or by this one.
    return programGlobals;
}

void Interpreter::SetProgramGlobals(const Value& globalsValue) {
    globals = globalsValue.type == ValueType::Dict ? globalsValue.dict() : nullptr;
    Value shared = globals ? globalsValue : Value();
    LiveInterpreters& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    programGlobals.swap(shared);
}

Value Interpreter::Run() {
    ExpectInterpreterHeld();
    // A parse cut short by Stop has no report, as a stopped run has none.
    if (!program.parseError.empty()) return MustStop() ? Value() : Value(program.parseError);
    Value out;
    Eval(program.root, out);
    if (halted_) return Value();
    if (!errorLog.empty()) return Value(errorLog);
    return out;
}

void Interpreter::PassCheckpoint() {
    if (MustStop()) {
        Halt();
        return;
    }
    YieldInterpreter();
}

void Interpreter::Halt() {
    // Every later step sees the non-empty log and does nothing; Run answers
    // no report for it.
    halted_ = true;
    reportsSuppressed = true;
    if (errorLog.empty()) errorLog = "run stopped";
}

void Interpreter::ReportError(const std::string& message, const NodeToken& token) {
    // A stop unwinds the run through steps that would otherwise complain.
    if (StopFlag.load(std::memory_order_relaxed) || reportsSuppressed) return;
    std::string report = TokenReport(message, token).append("\r\n");
    OutputText("%s", report);
    errorLog = std::move(report);
}

void Interpreter::ReportDepthExceeded(const std::string& message, const NodeToken& token) {
    ReportError(message, token);
    reportsSuppressed = true;
}

void Interpreter::Output(std::string_view piece) {
    // A stopped run prints nothing, also from steps under way.
    if (halted_ || Stopping()) return;
    if (OutputHookFunction hook = OutputHook.load(std::memory_order_acquire)) {
        hook(PlainFormat(), std::string(piece));
        return;
    }
    std::fwrite(piece.data(), 1, piece.size(), outputFile ? outputFile : stdout);
}

void Interpreter::OutputText(std::string_view format, const std::string& text) {
    if (halted_ || Stopping()) return;
    const size_t at = format.find("%s");
    const std::string_view prefix = format.substr(0, at);
    const std::string_view suffix = at == std::string_view::npos ? std::string_view() : format.substr(at + 2);
    if (OutputHookFunction hook = OutputHook.load(std::memory_order_acquire)) {
        if (prefix.empty() && suffix.empty()) {
            hook(PlainFormat(), text);
        } else {
            std::string piece;
            piece.reserve(prefix.size() + text.size() + suffix.size());
            piece.append(prefix).append(text).append(suffix);
            hook(PlainFormat(), piece);
        }
        return;
    }
    std::FILE* file = outputFile ? outputFile : stdout;
    std::fwrite(prefix.data(), 1, prefix.size(), file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fwrite(suffix.data(), 1, suffix.size(), file);
}

// ---- Frames of calls ------------------------------------------------------

const Value& Interpreter::FindGlobalValue(const std::string& name) const {
    if (!globals) return UndefinedValue;
    auto found = globals->pairs.find(std::string_view(name));
    return found == globals->pairs.end() ? UndefinedValue : found->second;
}

Value* Interpreter::FindGlobalSlot(const std::string& name, bool insert) {
    if (!globals) return nullptr;
    auto found = globals->pairs.find(std::string_view(name));
    if (found != globals->pairs.end()) return &found->second;
    return insert ? &globals->pairs.try_emplace(Value(name)).first->second : nullptr;
}

void Interpreter::SetGlobalValue(const std::string& name, Value value) {
    if (Value* slot = FindGlobalSlot(name, true)) *slot = std::move(value);
}

const char* ThreadStackLimit() {
    thread_local const char* const limit = [] {
        const StackExtent stack = CurrentStackExtent();
        // Unknown: never short.
        return stack.low ? stack.low + StackMargin(stack.size) : reinterpret_cast<const char*>(1);
    }();
    return limit;
}
