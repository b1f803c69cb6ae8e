#pragma once
// The tree-walking evaluator. An Interpreter is one evaluation of script
// code on one thread: a whole program, a script thread's call or a callback
// program. It holds the parsed Program it runs (no parser), the stack of
// call frames, its four method libraries, the run's error report and the
// place its output goes.
//
// Script errors never become exceptions: a report is printed at once, kept
// in errorLog (the latest wins), and every later evaluation step does
// nothing, so the program unwinds. Exceptions of the standard library (a bad
// string position from a method) are not caught here; they leave Run and are
// the entry point's to catch.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interpreter/ast.h"
#include "interpreter/call_frames.h"
#include "interpreter/compiled_form.h"
#include "interpreter/host_hooks.h"
#include "interpreter/lib.h"
#include "interpreter/name_ids.h"
#include "interpreter/native_hook.h"
#include "interpreter/program.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "interpreter/token.h"
#include "interpreter/value.h"

// Below this address evaluation on the calling thread reports its depth as
// exceeded (found once per thread; never null).
const char* ThreadStackLimit();
// Whether less than reserve bytes of the calling thread's stack are left
// above that address.
inline bool ThreadStackShort(size_t reserve) {
    return static_cast<const char*>(__builtin_frame_address(0)) < ThreadStackLimit() + reserve;
}

// The attributes of a method value, as an instance holds it.
const Value& MemberAttributes();

class AppendedPieces;

class Interpreter {
public:
    // A list of argument values, reused from call to call.
    class ArgumentList;

    // Runs program (or, without a root, calls functions of its context) and
    // becomes CurrentInterpreter.
    explicit Interpreter(Program program);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Evaluates the program. Answers the parse report or the latest runtime
    // report as a STRING, else the value main left (the value
    // of its return, still carrying the Return signal, or of its last
    // statement).
    Value Run();

    // Prints "<message>: <token text> (file: <file> line: <l>, column: <c>)\r\n"
    // and makes it errorLog. Nothing is reported while StopFlag is set, nor
    // after a depth guard stopped the run.
    void ReportError(const std::string& message, const NodeToken& token);
    // Sends one finished piece of output to OutputHook (as the format "%s"
    // and the piece), else to outputFile, else to standard output.
    void Output(std::string_view piece);
    // Output of text through a format holding exactly one "%s" (as "%s",
    // "%s " or "\"%s\" "), uncut, without an intermediate buffer where the
    // destination allows it.
    void OutputText(std::string_view format, const std::string& text);

    // Evaluation (one call per node; out is owned by the caller).
    void Eval(const AstNode* node, Value& out);

    // name = name + piece + ... (levels: the Plus operators down the left
    // side of the value, outermost first; target, the variable) where the
    // variable holds text: AppendPieces (text_append.h) from the variable's
    // text, stored as the assignment stores it. False, with nothing
    // evaluated, when the variable holds no text, the run must stop or the
    // stack is near its end.
    bool AppendToVariable(const AstNode* target, const AstNode* const* levels, size_t count,
                          const AppendedPieces& pieces);
    // The levels of an assignment name = name + piece + ... for a variable
    // name (AppendLevels), else 0.
    static size_t VariableAppendLevels(const AstNode* assignment, const AstNode** levels);
    // The levels of an assignment place = place + piece + ... for any
    // target, the left operand a read of the same place, else 0.
    static size_t PlaceAppendLevels(const AstNode* assignment, const AstNode** levels);
    // Whether an append may start: the run need not stop and the stack is
    // not near its end (where the general way, which goes a step deeper for
    // each piece, reports).
    bool MayAppend() { return !StopFlag.load(std::memory_order_relaxed) && !StackNearlyExhausted(8192); }
    // A statement by its specialised form when it has one, else by Eval.
    void Execute(const AstNode* statement, Value& out) {
        if (statement && statement->compiled) {
            statement->compiled->Run(*this, out);
        } else {
            Eval(statement, out);
        }
    }
    void EvalProgram(const AstNode* node, Value& out);
    void EvalOperator(const AstNode* node, Value& out);
    void EvalNot(const AstNode* operand, Value& out);
    void EvalArrayLiteral(const AstNode* node, Value& out);
    void EvalDictLiteral(const AstNode* node, Value& out);
    void EvalIdentifier(const AstNode* node, Value& out);
    void EvalIndex(const AstNode* containerNode, const AstNode* indexNode, Value& out);
    static void ReadIndex(const Value& container, const Value& index, Value& out);
    void EvalAssignment(const AstNode* node, Value& out);
    void AssignThroughPath(const std::string& name, const Value& target, Value& start, const Value& value,
                           const NodeToken& token);
    // receiver.member(arguments) with the receiver evaluated: the arguments
    // evaluated and the call made as EvalMember makes it.
    void CallMember(const AstNode* receiverNode, const AstNode* memberNode, Value& receiver, Value& out);
    // Writes value where key (the first index) and, for deeper levels, the
    // rest of target's index path lead from the variable name (whose NameId
    // is nameId when known, else -1).
    void AssignThroughRoot(const std::string& name, bool globalRoot, const Value& key, const Value* target,
                           Value& value, const NodeToken& token, int32_t nameId = -1);

    // Functions, classes and members.
    void EvalFunctionNode(const AstNode* node, Value& out);
    void CallFunction(const AstNode* definition, const NodeList& argumentNodes, const NodeToken& token, Value& out);
    void InstantiateClass(const AstNode* definition, const NodeList& argumentNodes, const NodeToken& token, Value& out);
    void DefineMember(const AstNode* node, Value& out);
    void EvalMember(const AstNode* receiverNode, const AstNode* memberNode, Value& out);
    // What a value's "func_type" makes of a call through it.
    enum class FunctionKind { None, Function, Class, Member, Other };
    static FunctionKind FunctionKindOf(const Value& value);
    // The attributes of the function value of a defined function or class,
    // made once for the process: "func_type", then "func_info".
    static const Value& FunctionValueAttributes(const AstNode* definition);

    // Built-in functions.
    void CallBuiltin(const AstNode* node, Value& out);
    // _len's count of a value: the elements of an ARRAY, the pairs of a DICT,
    // the bytes of a STRING; false for any other value.
    static bool LengthOf(const Value& value, int64_t& length);
    // _len of the value into out, as the call at token gives it.
    void BuiltinLength(const Value& value, const NodeToken& token, Value& out);
    // _fun's last step, its arguments evaluated (the name first) and out
    // NULL: entry runs on them (unless null, when no function takes the
    // call), then a stop that came meanwhile ends the run.
    void RunNativeFunction(NativeDispatchFunction entry, std::vector<Value>& arguments, Value& out);
    void PrintContainer(const Value& value);
    static void DeepCopy(const Value& source, Value& target);

    // The globals DICT of this interpreter's program frame, shared; UNDEFINED
    // when it has none.
    Value ProgramGlobals() const;
    // Makes globals (a DICT, else none) this interpreter's program globals;
    // whoever installs a program frame by hand calls it, and again with
    // UNDEFINED before the frame goes.
    void SetProgramGlobals(const Value& globals);

    const Program program;
    FrameStack frames;
    Lib_String stringLibrary;
    Lib_Array arrayLibrary;
    Lib_Dict dictLibrary;
    Lib_Class classLibrary;
    std::string errorLog;
    std::FILE* outputFile = nullptr;  // not owned
    std::vector<Value> programArguments;
    Value initialGlobals;
    std::string argumentAlias;

private:
    class PrintWriter;

    // A reference to the value node evaluates to, for readers that need
    // neither its origin nor a copy (operands, conditions, printed values,
    // conversions): plain variable reads and ScalarElementInPlace give the
    // stored value itself, valid until the next step that may change
    // variables or containers. Other nodes are evaluated into scratch.
    const Value& EvalForReading(const AstNode* node, Value& scratch);
    // The element an index read of an ARRAY variable at an INT position
    // inside it gives, when that is an INT, FLOAT or STRING; null for any
    // other read (left to Eval). Evaluates nothing with effects, reports
    // nothing.
    const Value* ScalarElementInPlace(const AstNode* node);
    // The INT value of node when it is an integer literal, a variable holding
    // an INT or an operator over such operands whose result the general
    // operators would give without a report; false leaves the node to Eval
    // (nothing was evaluated, nothing reported). depth bounds the recursion.
    bool IntegerValueOf(const AstNode* node, int64_t& result, int depth);
    static constexpr int kIntegerDepth = 32;
    // IntegerValueOf with literals and local variables read in place.
    bool IntegerOperand(const AstNode* node, int64_t& result, int depth) {
        if (node && node->kind == NodeKind::NumberNode && static_cast<const NumberNode*>(node)->numberType == 0) {
            result = static_cast<const NumberNode*>(node)->integerValue;
            return true;
        }
        if (node && node->kind == NodeKind::VariableNode && !static_cast<const VariableNode*>(node)->isCall &&
            !static_cast<const VariableNode*>(node)->isGlobal) {
            const Value& stored = LocalValue(node);
            result = stored.type == ValueType::Int ? stored.integer() : 0;
            return stored.type == ValueType::Int;
        }
        return IntegerValueOf(node, result, depth);
    }
    // Eval's INT result for an operator or a number node when IntegerValueOf
    // gives one, without the general evaluation; false leaves node to Eval.
    // An operator over two literals or local variables is applied here.
    bool IntegerResult(const AstNode* node, int64_t& result) {
        if (!node || !errorLog.empty() || generalOnly_) return false;
        if (node->facts.integerLeaves) {
            const auto* operation = static_cast<const OperatorNode*>(node);
            int64_t left;
            int64_t right;
            return LeafInteger(operation->left, left) && LeafInteger(operation->right, right) &&
                   CombineIntegers(node->token.kind, left, right, result);
        }
        return (node->kind == NodeKind::OperatorNode || node->kind == NodeKind::NumberNode) &&
               IntegerValueOf(node, result, 0);
    }
    // An INT literal, or a local variable holding an INT.
    bool LeafInteger(const AstNode* node, int64_t& result) {
        if (node->kind == NodeKind::NumberNode) {
            result = static_cast<const NumberNode*>(node)->integerValue;
            return true;
        }
        const Value& stored = LocalValue(node);
        result = stored.type == ValueType::Int ? stored.integer() : 0;
        return stored.type == ValueType::Int;
    }

public:
    // An operator on two INTs as the general operators give it without a
    // report; false where they report (division by zero) or for any other
    // operator.
    static bool CombineIntegers(TokenKind kind, int64_t left, int64_t right, int64_t& result) {
        switch (kind) {
            case TokenKind::Slash:
                // Division by zero is the general operator's to report.
                if (right == 0) return false;
                result = right == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(left)) : left / right;
                return true;
            case TokenKind::Percent:
                if (right == 0) return false;
                result = right == -1 ? 0 : left % right;
                return true;
            case TokenKind::AndAnd:
                result = left != 0 && right != 0;
                return true;
            case TokenKind::OrOr:
                result = left != 0 || right != 0;
                return true;
            default:
                return ApplyIntegerOperator(kind, left, right, result);
        }
    }
    // INT with INT for the operators whose result needs no special case;
    // false leaves the pair to the general operator.
    static bool ApplyIntegerOperator(TokenKind kind, int64_t left, int64_t right, int64_t& result) {
        const auto a = static_cast<uint64_t>(left);
        const auto b = static_cast<uint64_t>(right);
        switch (kind) {
            case TokenKind::Plus:
                result = static_cast<int64_t>(a + b);
                return true;
            case TokenKind::Minus:
                result = static_cast<int64_t>(a - b);
                return true;
            case TokenKind::Star:
                result = static_cast<int64_t>(a * b);
                return true;
            case TokenKind::EqualEqual:
                result = left == right;
                return true;
            case TokenKind::NotEqual:
                result = left != right;
                return true;
            case TokenKind::Greater:
                result = left > right;
                return true;
            case TokenKind::Less:
                result = left < right;
                return true;
            case TokenKind::GreaterEqual:
                result = left >= right;
                return true;
            case TokenKind::LessEqual:
                result = left <= right;
                return true;
            default:
                return false;
        }
    }

private:
    // Eval, with a plain variable read taken straight to EvalIdentifier: a
    // read nests no deeper, so it needs no stack check.
    void EvalValue(const AstNode* node, Value& out) {
        if (node && node->kind == NodeKind::VariableNode && !node->isCall() && errorLog.empty() && !generalOnly_) {
            EvalIdentifier(node, out);
            return;
        }
        Eval(node, out);
    }
    // The truth of a loop or if condition, as Value::IsTruthy of its value;
    // false once the run must stop.
    bool ConditionHolds(const AstNode* condition, Value& scratch) {
        int64_t integer;
        const bool holds =
            IntegerResult(condition, integer) ? integer != 0 : Value::IsTruthy(EvalForReading(condition, scratch));
        return holds && !Stopping();
    }
    // True for nodes whose evaluation cannot change any variable or
    // container, so that a reference taken before them stays valid.
    static bool EvaluatesWithoutEffects(const AstNode* node) { return !node || node->facts.withoutEffects; }

    // The entry memberNode names among an instance's pairs, or null.
    static const Value* FindMember(const AstNode* memberNode, const ValueMap& pairs) {
        return pairs.FindShown(std::string_view(memberNode->token.text));
    }
    // The value of the plain variable receiverNode names, or null for any
    // other receiver and an undefined variable (left to Eval, which reports).
    const Value* PlainReceiver(const AstNode* receiverNode);
    // The libraries read a STRING, ARRAY or DICT receiver's payload only, so
    // such a receiver needs none of the attributes or path a read carries.
    static bool IsLibraryReceiver(const Value& value) {
        return value.type == ValueType::String || value.type == ValueType::Array || value.type == ValueType::Dict;
    }

    void EvalBlock(const AstNode* node, Value& out);
    void EvalIf(const AstNode* node, Value& out);
    void EvalWhile(const AstNode* node, Value& out);
    void EvalFor(const AstNode* node, Value& out);
    void EvalInclude(const AstNode* node, Value& out);
    // name = name + piece + ... where name holds text, by AppendToVariable
    // with the pieces evaluated the general way. False when the assignment
    // is not of that shape (nothing was evaluated then).
    bool AppendInPlace(const AstNode* node, Value& out);
    // target = target + piece + ... for an element or member target, read
    // into target (its root the variable name, a global one when
    // globalRoot) and holding text: AppendPieces from that text, the pieces
    // evaluated the general way, into the entry the path leads to, else
    // stored through the path as the assignment stores it. False when the
    // assignment is not of that shape (nothing was evaluated then).
    bool AppendThroughRoot(const AstNode* node, const std::string& name, bool globalRoot, Value& target);
    // The entry the path leads to from the variable name through DICTs,
    // instances and ARRAYs, where an assignment through it would write;
    // null where there is none yet or the last step is not such an entry.
    Value* FindThroughRoot(const std::string& name, bool globalRoot, const IndexPath& path);
    // Stores value in the variable target names, as an assignment does.
    void StoreVariable(const AstNode* target, Value value);
    // The value an element or member is assigned, without its index path.
    void EvalAssignedValue(const AstNode* value, Value& out);
    void CallThroughVariable(const AstNode* node, Value& out);
    // Evaluates a call's arguments, then the defaults of the parameters they
    // leave out, into values, in the caller's frame. False (with a report)
    // when one has no value or there are too many.
    bool EvaluateArguments(const AstNode* definition, const NodeList& argumentNodes, const NodeToken& token,
                           ParameterValues& values);
    // The arguments of a call that gives every parameter an INT taken the
    // integer way or read from a variable: what EvaluateArguments would give,
    // without values in between. False when the call is not of that kind
    // (nothing was evaluated or reported then).
    bool EvaluateIntegerArguments(const AstNode* definition, const NodeList& argumentNodes,
                                  IntegerArguments& arguments);
    // Sets the parameters in a frame laid out for definition to those
    // arguments.
    void BindIntegerArguments(const AstNode* definition, const IntegerArguments& arguments, FrameVariables& variables);
    // A call of a function or class with its arguments evaluated the
    // general way.
    void CallWithArgumentNodes(const AstNode* definition, const NodeList& argumentNodes, const NodeToken& token,
                               Value& out);

public:
    // Both take the receiver and the argument values over (they are left
    // emptied).
    void CallMethod(const AstNode* definition, Value& receiver, std::vector<Value>& arguments, const NodeToken& token,
                    Value& out);
    void CallInstanceMember(const AstNode* memberNode, Value& receiver, std::vector<Value>& arguments, Value& out);
    // A method's statements in the frame just pushed for it: out is the
    // returned value, or stays as it was (NULL) without a return.
    void RunMethodBody(const AstNode* definition, Value& out) {
        // Every function definition's body form is a BodyForm.
        if (const CompiledForm* body = definition->compiledBody()) {
            static_cast<const BodyForm*>(body)->RunAsMethod(*this, out);
            return;
        }
        RunMethodStatements(definition, out);
    }
    // The same without a compiled body.
    [[gnu::noinline]] void RunMethodStatements(const AstNode* definition, Value& out);
    // A class body in the frame pushed for it, its parameters bound: makes
    // the instance, runs the statements and moves the instance out of the
    // frame, which its caller ends next.
    void RunClassBody(const AstNode* definition, Value& out);
    // After a statement of a class body: whether the body ends there, on a
    // return (which must give no value) or a break/continue outside a loop.
    bool EndsClassBody(const AstNode* definition, const AstNode* statement, Value& out) {
        if (__builtin_expect(out.signal == FlowSignal::None, 1)) return false;
        return EndsClassBodyOnSignal(definition, statement, out);
    }
    // At a class body's end: the frame's self moved into out (UNDEFINED
    // without one). The body's calls may have moved the frames; the frame
    // ends with the body.
    void MoveSelfOut(Value& out) {
        Value* self = CurrentFrameRef().variables.Find(kSelfId);
        if (self) {
            out = std::move(*self);
        } else {
            ValueReset(out);
        }
    }
    // A function's statements in the frame just pushed for it, as a call
    // runs them: out is the returned value or UNDEFINED.
    void RunFunctionBody(const AstNode* definition, Value& out) {
        if (const CompiledForm* body = definition->compiledBody()) {
            body->Run(*this, out);
            return;
        }
        RunFunctionStatements(definition, out);
    }
    // The same without a compiled body.
    [[gnu::noinline]] void RunFunctionStatements(const AstNode* definition, Value& out);
    // Appends the default of parameter to values; false (with a report) when
    // it has none or it has no value.
    bool EvaluateDefault(const AstNode* definition, size_t parameter, const NodeToken& token, ParameterValues& values);
    // Moves values into the parameters of a frame laid out for definition,
    // from firstParameter on.
    void BindParameters(const AstNode* definition, ParameterValues& values, FrameVariables& variables,
                        size_t firstParameter = 0);
    // Reports an argument without a value in a call of definition.
    [[gnu::cold, gnu::noinline]] void ReportArgumentValue(const AstNode* definition, const NodeToken& token);
    // The call's checkpoint; false once it halted the run, and (with a
    // report) when another call would exhaust the stack.
    [[gnu::always_inline]] bool EnterCall(const AstNode* definition, const NodeToken& token) {
        ExpectInterpreterHeld();
        if (__builtin_expect(MustStop() || InterpreterSwitchWanted(), 0)) {
            PassCheckpoint();
            if (halted_) return false;
        }
        if (__builtin_expect(RoomForCall(frames.size()), 1)) return true;
        ReportCallTooDeep(definition, token);
        return false;
    }
    // Whether a call may go on with `depth` calls in progress below it.
    [[gnu::always_inline]] bool RoomForCall(size_t depth) {
        return depth < kMaxCallDepth && !StackNearlyExhausted(kCallStackReserve);
    }

private:
    [[gnu::noinline]] bool EndsClassBodyOnSignal(const AstNode* definition, const AstNode* statement, Value& out);

public:
    // Reports a break or continue that statement left outside any loop.
    [[gnu::cold, gnu::noinline]] void ReportMisplacedSignal(const AstNode* statement);

private:
    // Bounds the memory of runaway recursion on very large stacks; the stack
    // check stops it first on ordinary ones.
    static constexpr size_t kMaxCallDepth = 100000;
    // Calls stop this much earlier than plain evaluation steps, so that deep
    // recursion is reported as such.
    static constexpr size_t kCallStackReserve = 256 * 1024;
    [[gnu::cold, gnu::noinline]] void ReportCallTooDeep(const AstNode* definition, const NodeToken& token);
    // Reports that a depth guard stopped the run and keeps later reports out.
    void ReportDepthExceeded(const std::string& message, const NodeToken& token);

    // Built-in helpers.
    void BuiltinPrintf(const AstNode* node, bool toText, Value& out);
    void BuiltinConversion(const AstNode* node, std::string_view name, Value& out);
    void BuiltinGetArgv(const AstNode* node, Value& out);
    void BuiltinInput(const AstNode* node, Value& out);
    void BuiltinNativeFunction(const AstNode* node, Value& out);
    // Script threads, script locks and native libraries: see builtins.cpp.
    void BuiltinThreadsAndLibraries(const AstNode* node, std::string_view name, Value& out);

public:
    // At loop back-edges and calls: ends the evaluation once the run must
    // stop (its own stop or Stop pressed), and hands the interpreter lock to
    // a thread that has waited a switch interval for it.
    [[gnu::always_inline]] void Checkpoint() {
        ExpectInterpreterHeld();
        if (__builtin_expect(MustStop() || InterpreterSwitchWanted(), 0)) PassCheckpoint();
    }
    [[gnu::always_inline]] bool MustStop() const {
        return runStop_->load(std::memory_order_relaxed) || StopFlag.load(std::memory_order_relaxed);
    }
    // True once the run must stop; the first step to see it halts the
    // evaluation, so every later one returns at once.
    bool Stopping() {
        if (__builtin_expect(!MustStop(), 1)) return false;
        Halt();
        return true;
    }

private:
    [[gnu::cold, gnu::noinline]] void PassCheckpoint();
    // After a call that may have waited: ends the evaluation when the run
    // was stopped meanwhile.
    void NoticeRunStop() {
        if (__builtin_expect(MustStop(), 0)) Halt();
    }
    void Halt();

public:
    // Holds the definition's context for a call when it is not this
    // interpreter's own (a function value of a nested run).
    std::shared_ptr<ProgramContext> KeepDefinitionAlive(const AstNode* definition) const {
        return definition->owner && definition->owner != program.context.get() ? definition->owner->shared_from_this()
                                                                               : nullptr;
    }

private:
    CallFrame& CurrentFrameRef() { return frames.back(); }
    // The current frame's variable that a VariableNode names, or UndefinedValue.
    const Value& LocalValue(const AstNode* node) {
        if (frames.empty()) return UndefinedValue;
        FrameVariables& variables = frames.back().variables;
        const VariableNode& variable = node->As<VariableNode>();
        const Value* found =
            variable.nameId >= 0 ? variables.Find(variable.nameId, variable.slotHint) : variables.Find(variable.name);
        return found ? *found : UndefinedValue;
    }
    // The same variable, created UNDEFINED when missing; needs a frame.
    Value& LocalSlot(const AstNode* node) {
        FrameVariables& variables = frames.back().variables;
        const VariableNode& variable = node->As<VariableNode>();
        return variable.nameId >= 0 ? variables.FindOrInsert(variable.nameId, variable.name, variable.slotHint)
                                    : variables.FindOrInsert(variable.name);
    }

public:
    const Value& FindGlobalValue(const std::string& name) const;
    Value* FindGlobalSlot(const std::string& name, bool insert);
    // The globals' storage, or null.
    DictStorage* GlobalStorage() const { return globals; }
    void SetGlobalValue(const std::string& name, Value value);

private:
    // True when the stack is within its safety margin (plus reserve bytes).
    bool StackNearlyExhausted(size_t reserve = 0) {
        if (!stackLimit) stackLimit = ThreadStackLimit();
        return static_cast<const char*>(__builtin_frame_address(0)) < stackLimit + reserve;
    }

    // Storage of the program frame's "__G__" (kept alive by that frame).
    DictStorage* globals = nullptr;
    Value programGlobals;  // the same DICT, read by other threads under a lock
    std::vector<std::vector<Value>> spareArguments;
    const char* stackLimit = nullptr;
    // Set by the depth guards: the steps unwinding from a too deep recursion
    // would each add a report of their own, hiding the one that matters.
    bool reportsSuppressed = false;
    // The stop signal of this thread's run (a flag that is never set outside
    // any run), and a share of that run.
    std::shared_ptr<ScriptRun> run_;
    const std::atomic<bool>* runStop_;
    // The run's mode is the general evaluation alone (specialised outside
    // any run).
    const bool generalOnly_;
    // Set when the run's stop ended this evaluation: nothing is reported.
    bool halted_ = false;
};

// An empty argument vector for one member call, taken from the spare ones
// and given back emptied, so that calls allocate nothing once warm.
class Interpreter::ArgumentList {
public:
    explicit ArgumentList(Interpreter& interpreter) : interpreter_(interpreter) {
        if (!interpreter_.spareArguments.empty()) {
            values_ = std::move(interpreter_.spareArguments.back());
            interpreter_.spareArguments.pop_back();
        }
    }
    ~ArgumentList() {
        constexpr size_t kSpareLists = 64;
        values_.clear();
        if (interpreter_.spareArguments.size() < kSpareLists) interpreter_.spareArguments.push_back(std::move(values_));
    }
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;

    std::vector<Value>& Values() { return values_; }

private:
    Interpreter& interpreter_;
    std::vector<Value> values_;
};

// A member name only "self" may reach: "__" and at least one more byte.
inline bool IsPrivateName(std::string_view name) { return name.size() >= 3 && name.starts_with("__"); }

// The most recently constructed Interpreter that is still alive, on any
// thread, or null. When it ends, the newest interpreter still alive takes
// its place, so it never names an ended interpreter.
extern std::atomic<Interpreter*> CurrentInterpreter;

// The globals DICT of CurrentInterpreter's program frame (shared storage),
// or UNDEFINED. Safe to call from any thread while interpreters start and
// end: prefer it to reading CurrentInterpreter's frames.
Value CurrentProgramGlobals();
