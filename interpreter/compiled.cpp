// The core's forms (numbers, variables, operators, calls of defined
// functions, assignment to a variable, if, while, for and return), and the
// Compiler that chooses every form: its own shapes here, the other areas'
// through their choosers (compiled_forms.h).

#include "interpreter/compiled.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "interpreter/compiled_forms.h"
#include "interpreter/evaluation_mode.h"
#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/program_context.h"
#include "interpreter/statement_flow.h"
#include "interpreter/text_append.h"
#include "interpreter/value_attributes.h"
#include "interpreter/value_operators.h"

namespace forms {
namespace {

class Not final : public BareExpression {
public:
    NERL_FORM(Not)
    Not(const AstNode* node, const Expression* operand) : BareExpression(node), operand_(operand) {}
    NumberKind NumberOf(Interpreter& interpreter, Number& number) const override {
        Number operand;
        const NumberKind kind = operand_->NumberOf(interpreter, operand);
        if (kind == NumberKind::None) return kind;
        number.integer = TruthOf(kind, operand) ? 0 : 1;
        return NumberKind::Int;
    }

private:
    const Expression* operand_;
};

// null, as a value.
class NullLiteral final : public Expression {
public:
    NERL_FORM(NullLiteral)
    explicit NullLiteral(const AstNode* node) : Expression(node, Shape::Bare) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (!Ended(interpreter)) out.type = ValueType::Null;
    }
};

// local == null and local != null: whether the local holds NULL, a bare
// INT; an unset local is the general evaluation's, which reports it.
class NullTest final : public BareExpression {
public:
    NERL_FORM(NullTest)
    NullTest(const AstNode* node, size_t slot)
        : BareExpression(node), slot_(slot), equal_(node->token.kind == TokenKind::EqualEqual) {}
    NumberKind NumberOf(Interpreter& interpreter, Number& number) const override {
        const ValueType type = Locals(interpreter).At(slot_).type;
        if (type == ValueType::Undefined) return NumberKind::None;
        number.integer = (type == ValueType::Null) == equal_ ? 1 : 0;
        return NumberKind::Int;
    }

private:
    size_t slot_;
    bool equal_;
};

// A value operator over two pure operands.
template <class Operation, class Left, class Right>
class PureOperator final : public BareExpression {
public:
    NERL_FORM(PureOperator)
    PureOperator(const AstNode* node, Left left, Right right) : BareExpression(node), left_(left), right_(right) {}
    NumberKind NumberOf(Interpreter& interpreter, Number& number) const override {
        Number left{};
        const NumberKind leftKind = left_.Get(interpreter, left);
        if (leftKind == NumberKind::None) {
            if constexpr (Operation::kTexts) return CompareTexts(interpreter, number);
            return leftKind;
        }
        return WithRight(interpreter, leftKind, left, number);
    }
    NumberKind NumberWithLeft(Interpreter& interpreter, NumberKind leftKind, const Number& left,
                              Number& number) const override {
        return WithRight(interpreter, leftKind, left, number);
    }

private:
    // The left operand's number combined with the right's.
    [[gnu::always_inline]] NumberKind WithRight(Interpreter& interpreter, NumberKind leftKind, const Number& left,
                                                Number& number) const {
        Number right;
        const NumberKind rightKind = right_.Get(interpreter, right);
        if (rightKind == NumberKind::None) return rightKind;
        return Combine<Operation>(leftKind, left, rightKind, right, number);
    }

    // A comparison of two STRINGs read in place.
    [[gnu::noinline]] NumberKind CompareTexts(Interpreter& interpreter, Number& number) const {
        const Value* left = left_.Stored(interpreter);
        if (!left || ValueAccess::HeaderWithoutExtras(*left) != kText) return NumberKind::None;
        const Value* right = right_.Stored(interpreter);
        if (!right || ValueAccess::HeaderWithoutExtras(*right) != kText) return NumberKind::None;
        number.integer = Operation::Texts(TextOf(*left), TextOf(*right));
        return NumberKind::Int;
    }

    // The bytes of a value whose header says kText.
    static const std::string& TextOf(const Value& text) {
        return static_cast<const TextStorage*>(ValueAccess::Pointer(text))->bytes;
    }
    // A STRING with text storage, signal None.
    static constexpr uint64_t kText =
        static_cast<uint64_t>(ValueType::String) << 8 | static_cast<uint64_t>(Value::Payload::Text) << 16;

    Left left_;
    Right right_;
};

// A value operator with effects in an operand: both operands evaluated
// in order, then applied as EvalOperator applies them. With one operand
// without effects, that one gives its INT without a value and the other's
// value is made in out; two INTs combine where the general operator gives
// the INT without a report. Anything else takes the operands as values.
class Operator final : public Expression {
public:
    NERL_FORM(Operator)
    Operator(const AstNode* node, const Expression* left, const Expression* right)
        : Expression(node, Shape::Effects), kind_(node->token.kind), left_(left), right_(right) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        Number number;
        int64_t left;
        int64_t right;
        if (left_->Pure()) {
            if (left_->NumberOf(interpreter, number) != NumberKind::Int) {
                RunValues(interpreter, out);
                return;
            }
            left = number.integer;
            right_->Run(interpreter, out);
            if (out.type != ValueType::Int) {
                ApplyAfter(interpreter, Value(left), out);
                return;
            }
            right = out.integer();
        } else if (right_->Pure()) {
            left_->Run(interpreter, out);
            if (out.type != ValueType::Int || InError(interpreter) ||
                right_->NumberOf(interpreter, number) != NumberKind::Int) {
                ApplyBefore(interpreter, out);
                return;
            }
            left = out.integer();
            right = number.integer;
        } else {
            RunValues(interpreter, out);
            return;
        }
        int64_t integer;
        if (!Interpreter::CombineIntegers(kind_, left, right, integer)) {
            ValueReset(out);
            Apply(interpreter, Value(left), Value(right), out);
            return;
        }
        // out holds an operand's INT: it becomes the result, carrying nothing.
        if (ValueAccess::Header(out) == ValueAccess::kPlainInt) {
            ValueAccess::PlainInteger(out) = integer;
            return;
        }
        ValueReset(out);
        out.SetInteger(integer);
    }

private:
    // Both operands as values, in order.
    [[gnu::noinline]] void RunValues(Interpreter& interpreter, Value& out) const {
        Value left;
        left_->Run(interpreter, left);
        Value right;
        right_->Run(interpreter, right);
        Apply(interpreter, left, right, out);
    }
    // The left operand's INT with the right one's value, made in out.
    [[gnu::noinline]] void ApplyAfter(Interpreter& interpreter, const Value& left, Value& out) const {
        const Value right = std::move(out);
        Apply(interpreter, left, right, out);
    }
    // The left operand's value, made in out, with the right one's.
    [[gnu::noinline]] void ApplyBefore(Interpreter& interpreter, Value& out) const {
        const Value left = std::move(out);
        Value right;
        right_->Run(interpreter, right);
        Apply(interpreter, left, right, out);
    }
    // The operator over the operands' values into out, which is UNDEFINED.
    void Apply(Interpreter& interpreter, const Value& left, const Value& right, Value& out) const {
        int64_t integer;
        if (left.type == ValueType::Int && right.type == ValueType::Int &&
            Interpreter::CombineIntegers(kind_, left.integer(), right.integer(), integer)) {
            out.SetInteger(integer);
            return;
        }
        out = ApplyValueOperator(kind_, left, right);
        if (out.signal == FlowSignal::OperandError) interpreter.ReportError("unsupported operand type", node_->token);
    }

    TokenKind kind_;
    const Expression* left_;
    const Expression* right_;
};

// A call of a defined function or an instantiation of a class, as
// CallFunction and InstantiateClass make them, the arguments evaluated by
// their forms.
class Call final : public Expression {
public:
    NERL_FORM(Call)
    Call(const AstNode* node, std::vector<const Expression*> arguments)
        : Expression(node, Shape::Effects), definition_(node->definition()), arguments_(std::move(arguments)) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        FormArguments binding(definition_, arguments_, node_->token);
        RunCall<CalleeBody::Defined>(interpreter, node_->owner, definition_, node_->token, binding, out);
    }

private:
    const AstNode* definition_;
    std::vector<const Expression*> arguments_;
};

// A call of a defined function, or an instantiation of a class, with an
// argument for each of its N parameters, as CallFunction and
// InstantiateClass make them. Arguments without effects are evaluated
// straight into the callee's frame, made ready beside the caller's; the
// others into temporaries moved there after the last.
template <size_t N>
class ExactCall final : public Expression {
public:
    NERL_FORM(ExactCall)
    ExactCall(const AstNode* node, const std::vector<const Expression*>& arguments, const NumberFunction* numbers)
        : Expression(node, Shape::Effects), definition_(node->definition()), numbers_(numbers) {
        for (size_t index = 0; index < N; ++index) {
            Passed& argument = arguments_[index];
            argument = Passed::Of(node->arguments()[index], arguments[index]);
            slots_[index] = static_cast<size_t>(definition_->parameterSlots()[index]);
            if (!argument.form->Pure()) inPlace_ = false;
            if (!argument.Numeric()) numbers_ = nullptr;
        }
    }
    void Run(Interpreter& interpreter, Value& out) const override {
        if (numbers_ && CallWithNumbers(*numbers_, interpreter, arguments_, N, out)) return;
        Clear(out);
        if (InError(interpreter)) return;
        if (inPlace_) {
            InPlaceArguments<size_t> binding{arguments_, slots_, N, definition_, node_->token};
            RunCall<CalleeBody::Defined>(interpreter, node_->owner, definition_, node_->token, binding, out);
        } else {
            EvaluatedArguments<N> binding{arguments_, slots_, definition_, node_->token};
            RunCall<CalleeBody::Defined>(interpreter, node_->owner, definition_, node_->token, binding, out);
        }
    }

private:
    const AstNode* definition_;
    Passed arguments_[N > 0 ? N : 1];
    // The callee's slot of each argument.
    size_t slots_[N > 0 ? N : 1];
    // No argument has effects.
    bool inPlace_ = true;
    // The callee as a function of numbers alone, or null: tried first when
    // every argument is a number got without effects.
    const NumberFunction* numbers_;
};

// return and return value.
class Return final : public CompiledForm {
public:
    NERL_FORM(Return)
    Return(const AstNode* node, const Expression* value)
        : CompiledForm(node), value_(value), local_(LocalNumberRead::Of(node->value())) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        if (Give(interpreter, out)) out.signal = FlowSignal::Return;
    }
    // Run's value without the signal: false (out UNDEFINED) once the run
    // has ended, when nothing is returned.
    [[gnu::always_inline]] bool Give(Interpreter& interpreter, Value& out) const {
        ValueReset(out);
        if (Ended(interpreter)) return false;
        GiveValue(interpreter, out);
        return true;
    }
    // The value returned, into out (UNDEFINED), without the signal; for a
    // run that has not ended.
    [[gnu::always_inline]] void GiveValue(Interpreter& interpreter, Value& out) const {
        if (value_ && !local_.Into(interpreter, out)) Evaluate(interpreter, value_, out);
        out.signal = FlowSignal::None;
    }

private:
    const Expression* value_;
    LocalNumberRead local_;
};

// A function's statements as RunFunctionBody runs them.
// A return among them ends the body with its value, or, once the run has
// ended, with UNDEFINED, as the statements after it would leave it.
class FunctionBody final : public BodyForm {
public:
    NERL_FORM(FunctionBody)
    FunctionBody(const AstNode* node, std::vector<const CompiledForm*> statements)
        : BodyForm(node), statements_(std::move(statements)) {
        for (const CompiledForm* statement : statements_) returns_.push_back(dynamic_cast<const Return*>(statement));
    }
    void Run(Interpreter& interpreter, Value& out) const override {
        for (size_t index = 0; index < statements_.size(); ++index) {
            if (const Return* given = returns_[index]) {
                given->Give(interpreter, out);
                return;
            }
            statements_[index]->Run(interpreter, out);
            if (__builtin_expect(out.signal != FlowSignal::None, 0)) {
                switch (EndOf(StatementList::Body, out.signal)) {
                    case StatementEnd::Next:
                        break;
                    case StatementEnd::Leave:
                        out.signal = FlowSignal::None;
                        return;
                    default:
                        interpreter.ReportMisplacedSignal(statements_[index]->Node());
                        ValueReset(out);
                        return;
                }
            }
        }
        ValueReset(out);
    }
    void RunAsMethod(Interpreter& interpreter, Value& out) const override {
        Value result;
        for (size_t index = 0; index < statements_.size(); ++index) {
            if (const Return* given = returns_[index]) {
                if (Ended(interpreter)) return;
                ValueReset(out);
                given->GiveValue(interpreter, out);
                return;
            }
            statements_[index]->Run(interpreter, result);
            if (__builtin_expect(result.signal != FlowSignal::None, 0)) {
                switch (EndOf(StatementList::Body, result.signal)) {
                    case StatementEnd::Next:
                        break;
                    case StatementEnd::Leave:
                        out = std::move(result);
                        out.signal = FlowSignal::None;
                        return;
                    default:
                        interpreter.ReportMisplacedSignal(statements_[index]->Node());
                        return;
                }
            }
        }
    }

private:
    std::vector<const CompiledForm*> statements_;
    // The statements that are returns, null for the others.
    std::vector<const Return*> returns_;
};

// A function's statements when they are one return: FunctionBody's steps
// for it, without the walk over a list.
class ReturnBody final : public BodyForm {
public:
    NERL_FORM(ReturnBody)
    ReturnBody(const AstNode* node, const Return* only) : BodyForm(node), only_(only) {}
    void Run(Interpreter& interpreter, Value& out) const override { only_->Give(interpreter, out); }
    void RunAsMethod(Interpreter& interpreter, Value& out) const override {
        if (Ended(interpreter)) return;
        ValueReset(out);
        only_->GiveValue(interpreter, out);
    }

private:
    const Return* only_;
};

// name = value for a local variable, as EvalAssignment does it. A pure
// value that gives no number is the fallback's (an append's, or the general
// evaluation's). Its guard, the value's NumberOf, is its own way: it asks
// it on every pass.
class Assignment final : public CompiledForm {
public:
    NERL_FORM(Assignment)
    Assignment(const AstNode* node, Slot place, const Expression* value, const CompiledForm* fallback)
        : CompiledForm(node), place_(place), value_(value), fallback_(fallback) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        Clear(out);
        if (InError(interpreter)) return;
        const AstNode* target = node_->target();
        if (value_->GetShape() == Shape::Bare) {
            Number number;
            const NumberKind kind = value_->NumberOf(interpreter, number);
            if (kind == NumberKind::Int) {
                Value& slot = place_.Write(interpreter, target);
                // A number that carries nothing else just takes the new number.
                if (ValueAccess::Header(slot) == ValueAccess::kPlainInt) {
                    ValueAccess::PlainInteger(slot) = number.integer;
                    return;
                }
                ValueReset(slot);
                slot.SetInteger(number.integer);
                return;
            }
            if (kind == NumberKind::Real) {
                Value& slot = place_.Write(interpreter, target);
                if (ValueAccess::Header(slot) == ValueAccess::kPlainReal) {
                    ValueAccess::PlainReal(slot) = number.floating;
                    return;
                }
                ValueReset(slot);
                slot.SetReal(number.floating);
                return;
            }
            if (fallback_) {
                Site().NoteRefusal();
                fallback_->Run(interpreter, out);
                return;
            }
        }
        value_->Run(interpreter, out);
        out.ClearIndexPath();
        place_.Write(interpreter, target) = std::move(out);
        ValueReset(out);
    }

private:
    Slot place_;
    const Expression* value_;
    const CompiledForm* fallback_;
};

// name = value for a local variable and a value copied from where it is
// stored (an element read), as Assignment stores it; the fallback's where
// the copy is not made, and for the next passes after.
class StoredAssignment final : public CompiledForm {
public:
    NERL_FORM(StoredAssignment)
    StoredAssignment(const AstNode* node, Slot place, const Expression* value, const CompiledForm* fallback)
        : CompiledForm(node), place_(place), value_(value), fallback_(fallback) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        Clear(out);
        if (!Site().AsksGuard()) {
            fallback_->Run(interpreter, out);
            return;
        }
        if (!value_->ValueWithoutPath(interpreter, out)) {
            Site().Refused();
            fallback_->Run(interpreter, out);
            return;
        }
        // The new value takes the place whole; the old one goes after it.
        Value& place = place_.Write(interpreter, node_->target());
        Value old;
        TakeRecord(old, place);
        TakeRecord(place, out);
        ValueAccess::Forget(out);
    }

private:
    Slot place_;
    const Expression* value_;
    const CompiledForm* fallback_;
};

// name = other for two local variables: the value copied straight from
// slot to slot, with what a read of other carries, as Assignment gives it.
class Copy final : public CompiledForm {
public:
    NERL_FORM(Copy)
    Copy(const AstNode* node, Slot place, size_t source, const CompiledForm* fallback)
        : CompiledForm(node),
          place_(place),
          source_(source),
          fallback_(fallback),
          read_(node->value()->variableAttributes()),
          readBits_(ExtrasBitsOf(read_)) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        FrameVariables& variables = Locals(interpreter);
        // A number carrying nothing over a number or nothing: the number and
        // the read's lasting attributes, with nothing to count.
        if (!InError(interpreter) && AssignPlainNumber(variables.At(place_.slot), variables.At(source_), readBits_)) {
            Clear(out);
            return;
        }
        RunFallback(interpreter, out);
    }
    // Whether a copy for this read may take its lasting attributes as they
    // stand: a variable read's own, and another variable than the target.
    static bool Fits(const AstNode* node, size_t slot, size_t source) {
        const Value& read = node->value()->variableAttributes();
        return slot != source && read.HasExtras() && read.CarriesAtMostAVariableRead();
    }

private:
    [[gnu::noinline]] void RunFallback(Interpreter& interpreter, Value& out) const {
        FrameVariables& variables = Locals(interpreter);
        const Value& source = variables.At(source_);
        Value& target = variables.At(place_.slot);
        Clear(out);
        if (InError(interpreter)) return;
        // An unset source is reported by the read.
        if (source.type == ValueType::Undefined) {
            fallback_->Run(interpreter, out);
            return;
        }
        // Any other value: its copy with the read merged on.
        if (CopyWithRead(target, source, read_)) return;
        target = source;
        MergeAttributes(target, read_);
        target.ClearIndexPath();
    }

    Slot place_;
    size_t source_;
    // The assignment's own form, for the cases left to it.
    const CompiledForm* fallback_;
    // What a read of the source carries, and its extras' bits.
    const Value& read_;
    uint64_t readBits_;
};

// name = name + k and name = name - k (so name++ and name--) for a local
// variable and an INT literal k: a plain INT steps in place, as Assignment
// stores the sum; anything else is left to Assignment.
class Step final : public CompiledForm {
public:
    NERL_FORM(Step)
    Step(const AstNode* node, Slot place, uint64_t step, const CompiledForm* fallback)
        : CompiledForm(node), place_(place), step_(step), fallback_(fallback) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        if (!StepInPlace(interpreter)) {
            fallback_->Run(interpreter, out);
            return;
        }
        Clear(out);
    }
    // The step made in place on a plain INT; false, with nothing done, for
    // anything the assignment's form is left.
    [[gnu::always_inline]] bool StepInPlace(Interpreter& interpreter) const {
        Value& slot = Locals(interpreter).At(place_.slot);
        if (ValueAccess::Header(slot) != ValueAccess::kPlainInt || InError(interpreter)) return false;
        int64_t& number = ValueAccess::PlainInteger(slot);
        number = static_cast<int64_t>(static_cast<uint64_t>(number) + step_);
        return true;
    }

private:
    Slot place_;
    // Added with wrap-around: k, or 0 - k for a minus.
    uint64_t step_;
    const CompiledForm* fallback_;
};

// name = value for a global, a pure value that gives no number left to
// the fallback as in Assignment.
class GlobalAssignment final : public CompiledForm {
public:
    NERL_FORM(GlobalAssignment)
    GlobalAssignment(const AstNode* node, const Expression* value, const CompiledForm* fallback)
        : CompiledForm(node), value_(value), fallback_(fallback) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        const std::string& name = node_->target()->name();
        if (value_->CopiesStored() && value_->ValueWithoutPath(interpreter, out)) {
            interpreter.SetGlobalValue(name, std::move(out));
            ValueReset(out);
            return;
        }
        if (value_->GetShape() == Shape::Bare) {
            Number number;
            const NumberKind kind = value_->NumberOf(interpreter, number);
            if (kind != NumberKind::None) {
                if (Value* slot = interpreter.FindGlobalSlot(name, true)) {
                    ValueReset(*slot);
                    Store(kind, number, *slot);
                }
                return;
            }
            fallback_->Run(interpreter, out);
            return;
        }
        value_->Run(interpreter, out);
        out.ClearIndexPath();
        interpreter.SetGlobalValue(name, std::move(out));
        ValueReset(out);
    }

private:
    const Expression* value_;
    const CompiledForm* fallback_;
};

// name = name + piece + ... for a variable: the interpreter's append, the
// pieces by their forms; a variable holding no text takes the
// assignment's own form.
class TextAppend final : public CompiledForm, AppendedPieces {
public:
    NERL_FORM(TextAppend)
    TextAppend(const AstNode* node, std::vector<const AstNode*> levels, std::vector<const Expression*> pieces,
               const CompiledForm* fallback)
        : CompiledForm(node),
          levels_(std::move(levels)),
          pieces_(std::move(pieces)),
          fallback_(fallback),
          slot_(Compiler::LocalSlotOf(node->target())) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        // A local holding a number is the assignment's at once.
        if ((slot_ < 0 || Locals(interpreter).At(static_cast<size_t>(slot_)).type == ValueType::String) &&
            !Ended(interpreter) && Site().AsksGuard()) {
            if (interpreter.AppendToVariable(node_->target(), levels_.data(), levels_.size(), *this)) {
                Clear(out);
                return;
            }
            Site().Refused();
        }
        fallback_->Run(interpreter, out);
    }

private:
    void Evaluate(Interpreter& interpreter, size_t position, Value& out) const override {
        forms::Evaluate(interpreter, pieces_[position], out);
    }

    // The Plus operators, outermost first, and the pieces' forms, innermost
    // first.
    std::vector<const AstNode*> levels_;
    std::vector<const Expression*> pieces_;
    const CompiledForm* fallback_;
    // The target's slot when it is a local, else -1.
    int32_t slot_;
};

// The conditions of loops: Holds gives the truth as ConditionHolds gives
// it before its test for a stop, which the back-edge's checkpoint makes.
// Any condition, by its form:
struct FormCondition {
    const Expression* form;
    bool Holds(Interpreter& interpreter, Value& scratch) const {
        Number number;
        NumberKind kind;
        if (form->Pure() && !InError(interpreter) && (kind = form->NumberOf(interpreter, number)) != NumberKind::None) {
            return TruthOf(kind, number);
        }
        return HoldsByFallback(interpreter, scratch);
    }
    // The value's truth, where no number gives it: the form's fallback
    // once NumberOf was asked.
    [[gnu::noinline]] bool HoldsByFallback(Interpreter& interpreter, Value& scratch) const {
        if (form->Pure() && !InError(interpreter)) {
            form->Fallback(interpreter, scratch);
        } else {
            form->Run(interpreter, scratch);
        }
        return Value::IsTruthy(scratch);
    }
};
// The right operand of a comparison read in place: an INT literal or a
// local variable holding an INT.
struct IntegerLiteral {
    int64_t value;
    bool Get(FrameVariables&, int64_t& number) const {
        number = value;
        return true;
    }
};
struct IntegerSlot {
    size_t slot;
    bool Get(FrameVariables& variables, int64_t& number) const {
        const Value& stored = variables.At(slot);
        number = stored.integer();
        return stored.type == ValueType::Int;
    }
};
// local OP right for a comparison OP: two INTs compared in place, any
// other operands by the condition's form.
template <TokenKind kKind, class Right>
struct Comparison {
    size_t slot;
    Right right;
    FormCondition whole;
    bool Holds(Interpreter& interpreter, Value& scratch) const {
        FrameVariables& variables = Locals(interpreter);
        const Value& left = variables.At(slot);
        int64_t other;
        if (left.type == ValueType::Int && right.Get(variables, other) && !InError(interpreter)) {
            const int64_t number = left.integer();
            switch (kKind) {
                case TokenKind::EqualEqual:
                    return number == other;
                case TokenKind::NotEqual:
                    return number != other;
                case TokenKind::Greater:
                    return number > other;
                case TokenKind::Less:
                    return number < other;
                case TokenKind::GreaterEqual:
                    return number >= other;
                default:
                    return number <= other;
            }
        }
        return whole.Holds(interpreter, scratch);
    }
};

// Whether a loop makes another pass: its condition holds and the run goes
// on past the back-edge's checkpoint, which halts it once it must stop.
template <class Condition>
[[gnu::always_inline]] inline bool Again(Interpreter& interpreter, const Condition& condition, Value& scratch) {
    if (!condition.Holds(interpreter, scratch)) return false;
    interpreter.Checkpoint();
    return !InError(interpreter);
}

// The steps of a loop after each pass: none (while), a list of
// statements, or local++ (local += k and the like) made in place.
struct NoSteps {
    void Run(Interpreter&, Value&) const {}
};
struct FormSteps {
    Statements list;
    void Run(Interpreter& interpreter, Value& out) const {
        for (const CompiledForm* statement : list) statement->Run(interpreter, out);
    }
};
struct SlotStep {
    const Step* step;
    [[gnu::always_inline]] void Run(Interpreter& interpreter, Value& out) const {
        if (step->StepInPlace(interpreter)) {
            Clear(out);
            return;
        }
        step->Run(interpreter, out);
    }
};

// A loop body of one statement, run without walking a list.
using OneStatement = std::array<const CompiledForm*, 1>;

// while and for: the initial statements, then passes while the condition
// holds, each the body and the steps.
template <class Condition, class Steps, class Body>
class Loop final : public CompiledForm {
public:
    NERL_FORM(Loop)
    Loop(const AstNode* node, Statements init, Condition condition, Body body, Steps steps)
        : CompiledForm(node),
          init_(std::move(init)),
          condition_(std::move(condition)),
          body_(std::move(body)),
          steps_(std::move(steps)) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        for (const CompiledForm* statement : init_) statement->Run(interpreter, out);
        while (Again(interpreter, condition_, out)) {
            if (!RunLoopPass(body_, out, [&](const CompiledForm* statement) { statement->Run(interpreter, out); })) {
                return;
            }
            steps_.Run(interpreter, out);
        }
        ValueReset(out);
    }

private:
    Statements init_;
    Condition condition_;
    Body body_;
    Steps steps_;
};

// if and else: the condition as ConditionHolds gives it, false once the
// run must stop.
template <class Condition>
class If final : public CompiledForm {
public:
    NERL_FORM(If)
    If(const AstNode* node, Condition condition, Statements whenTrue, Statements whenFalse)
        : CompiledForm(node),
          condition_(std::move(condition)),
          whenTrue_(std::move(whenTrue)),
          whenFalse_(std::move(whenFalse)) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        Clear(out);
        if (Ended(interpreter)) return;
        const Statements& body = condition_.Holds(interpreter, out) && !interpreter.Stopping() ? whenTrue_ : whenFalse_;
        for (const CompiledForm* statement : body) {
            statement->Run(interpreter, out);
            if (EndOf(StatementList::Branch, out.signal) != StatementEnd::Next) return;
        }
        ValueReset(out);
    }

private:
    Condition condition_;
    Statements whenTrue_;
    Statements whenFalse_;
};

// Gives make the condition of test (whose form is form): compared in place
// where it compares a local variable with an INT literal or another local,
// else by its form; answers what make answers.
template <class Make>
const CompiledForm* WithCondition(const AstNode* test, const Expression* form, Make make) {
    const FormCondition whole{form};
    const int32_t slot = test->kind == NodeKind::OperatorNode ? Compiler::LocalSlotOf(test->left()) : -1;
    if (slot < 0) return make(whole);
    const auto compare = [&]<TokenKind kKind>() -> const CompiledForm* {
        const AstNode* right = test->right();
        const int32_t rightSlot = Compiler::LocalSlotOf(right);
        if (rightSlot >= 0) {
            return make(
                Comparison<kKind, IntegerSlot>{static_cast<size_t>(slot), {static_cast<size_t>(rightSlot)}, whole});
        }
        if (right && right->kind == NodeKind::NumberNode && right->numberType() == 0) {
            return make(Comparison<kKind, IntegerLiteral>{static_cast<size_t>(slot), {right->integerValue()}, whole});
        }
        return make(whole);
    };
    switch (test->token.kind) {
        case TokenKind::EqualEqual:
            return compare.template operator()<TokenKind::EqualEqual>();
        case TokenKind::NotEqual:
            return compare.template operator()<TokenKind::NotEqual>();
        case TokenKind::Greater:
            return compare.template operator()<TokenKind::Greater>();
        case TokenKind::Less:
            return compare.template operator()<TokenKind::Less>();
        case TokenKind::GreaterEqual:
            return compare.template operator()<TokenKind::GreaterEqual>();
        case TokenKind::LessEqual:
            return compare.template operator()<TokenKind::LessEqual>();
        default:
            return make(whole);
    }
}

template <class Steps>
const CompiledForm* MakeLoop(Compiler& compiler, const AstNode* node, Statements init, const Expression* condition,
                             Statements body, Steps steps) {
    return WithCondition(node->condition(), condition, [&](auto test) -> const CompiledForm* {
        if (body.size() == 1) {
            return compiler.Make<Loop<decltype(test), Steps, OneStatement>>(
                node, std::move(init), std::move(test), OneStatement{body.front()}, std::move(steps));
        }
        return compiler.Make<Loop<decltype(test), Steps, Statements>>(node, std::move(init), std::move(test),
                                                                      std::move(body), std::move(steps));
    });
}

// The loop with its steps made in place where they are one local++ or
// the like.
const CompiledForm* MakeLoop(Compiler& compiler, const AstNode* node, Statements init, const Expression* condition,
                             Statements body, Statements steps) {
    if (steps.empty()) return MakeLoop(compiler, node, std::move(init), condition, std::move(body), NoSteps{});
    if (steps.size() == 1) {
        if (const Step* step = dynamic_cast<const Step*>(steps.front())) {
            return MakeLoop(compiler, node, std::move(init), condition, std::move(body), SlotStep{step});
        }
    }
    return MakeLoop(compiler, node, std::move(init), condition, std::move(body), FormSteps{std::move(steps)});
}

}  // namespace

void Compiler::CompileFunction(AstNode* definition) {
    Statements statements = CompileStatements(definition->body());
    if (definition->kind == NodeKind::ClassDefNode) {
        definition->compiledClassBody() = ClassBodyOf(*this, definition, std::move(statements));
        if (showing_) shown_.push_back(definition->compiledClassBody());
        return;
    }
    if (definition->kind != NodeKind::FunctionDefNode) return;
    const Return* only = statements.size() == 1 ? dynamic_cast<const Return*>(statements.front()) : nullptr;
    BodyForm* body = only ? static_cast<BodyForm*>(Build<ReturnBody>(definition, only))
                          : Build<FunctionBody>(definition, std::move(statements));
    // Calls through function values find it there.
    body->SetNumbers(NumberFunctionOf(definition));
    definition->compiledBody() = body;
    if (showing_) shown_.push_back(body);
}

Statements Compiler::CompileStatements(const NodeList& statements) {
    Statements list;
    for (AstNode* statement : statements) {
        if (pauses_.Stopped()) break;
        // An empty statement only resets the value, which every compiled
        // list resets or overwrites after it anyway.
        if (!statement || statement->kind == NodeKind::EmptyNode) continue;
        if (statement->kind == NodeKind::BlockNode) CompileStatements(statement->statements());
        statement->compiled = Statement(statement);
        list.push_back(statement->compiled ? statement->compiled : Make<General>(statement));
        if (showing_ && !statement->compiled) shown_.push_back(list.back());
    }
    return list;
}

template <class Form, class Chooser, size_t kCount, class Node>
const Form* Compiler::FirstChosen(const Chooser (&choosers)[kCount], Node* node,
                                  std::vector<const CompiledForm*>* shown) {
    std::vector<const CompiledForm*> inner;
    std::vector<const CompiledForm*>* outer = pending_;
    const Form* form = nullptr;
    for (const Chooser chooser : choosers) {
        if (showing_) {
            inner.clear();
            pending_ = &inner;
        }
        if ((form = chooser(*this, node))) break;
    }
    pending_ = outer;
    if (form && showing_) {
        shown->insert(shown->end(), inner.begin(), inner.end());
        shown->push_back(form);
    }
    return form;
}

// A statement's nested lists are the statements' own (shown at once); its
// expressions are shown with its form.
const CompiledForm* Compiler::Statement(AstNode* node) {
    return FirstChosen<CompiledForm>(kStatementChoosers, node, &shown_);
}

const Expression* Compiler::ExpressionOf(const AstNode* node) {
    constexpr int kMostNesting = 64;
    if (!node || depth_ >= kMostNesting || pauses_.Stopped()) return nullptr;
    ++depth_;
    const Expression* form = FirstChosen<Expression>(kExpressionChoosers, node, pending_);
    --depth_;
    return form;
}

const CompiledForm* CoreStatement(Compiler& compiler, AstNode* node) { return compiler.CoreStatement(node); }

const Expression* CoreExpression(Compiler& compiler, const AstNode* node) { return compiler.NestedExpressionOf(node); }

const CompiledForm* Compiler::CoreStatement(AstNode* node) {
    switch (node->kind) {
        case NodeKind::AssignNode: {
            const AstNode* target = node->target();
            if (!target || target->kind != NodeKind::VariableNode || target->isCall() || !target->arguments().empty()) {
                return nullptr;
            }
            const Expression* value = ExpressionOf(node->value());
            // A value with effects is an append's first; a pure one gives its
            // number first (AssignmentOf).
            if (!value || !value->Pure()) {
                const CompiledForm* assignment = AssignmentOf(node, value);
                const CompiledForm* append = TextAppendOf(node, assignment ? assignment : Make<GeneralFallback>(node));
                return append ? append : assignment;
            }
            return AssignmentOf(node, value);
        }
        case NodeKind::ReturnNode: {
            if (!node->value()) return Make<Return>(node, nullptr);
            const Expression* value = ExpressionOf(node->value());
            return value ? Make<Return>(node, value) : nullptr;
        }
        case NodeKind::IfNode: {
            Statements whenTrue = CompileStatements(node->thenBody());
            Statements whenFalse = CompileStatements(node->elseBody());
            const Expression* condition = ExpressionOf(node->condition());
            if (!condition) return nullptr;
            return WithCondition(node->condition(), condition, [&](auto test) -> const CompiledForm* {
                return Make<If<decltype(test)>>(node, std::move(test), std::move(whenTrue), std::move(whenFalse));
            });
        }
        case NodeKind::WhileNode: {
            Statements body = CompileStatements(node->body());
            const Expression* condition = ExpressionOf(node->condition());
            return condition ? MakeLoop(*this, node, {}, condition, std::move(body), Statements{}) : nullptr;
        }
        case NodeKind::ForNode: {
            Statements init = CompileStatements(node->init());
            Statements body = CompileStatements(node->body());
            Statements step = CompileStatements(node->step());
            const Expression* condition = ExpressionOf(node->condition());
            return condition ? MakeLoop(*this, node, std::move(init), condition, std::move(body), std::move(step))
                             : nullptr;
        }
        case NodeKind::CallNode:
        case NodeKind::OperatorNode:
        case NodeKind::BuiltinCallNode:
            return ExpressionOf(node);
        default:
            return nullptr;
    }
}

const CompiledForm* Compiler::AssignmentOf(AstNode* node, const Expression* value) {
    const AstNode* target = node->target();
    if (!value) return nullptr;
    const CompiledForm* fallback = nullptr;
    const CompiledForm* append = nullptr;
    if (value->Pure()) {
        const CompiledForm* general = Make<GeneralFallback>(node);
        append = TextAppendOf(node, general);
        fallback = append ? append : general;
    }
    if (target->isGlobal()) return Make<GlobalAssignment>(node, value, fallback);
    const int32_t slot = target->slotHint().load(std::memory_order_relaxed);
    if (slot < 0) return nullptr;
    if (fallback && value->CopiesStored()) {
        return Make<StoredAssignment>(node, Slot{static_cast<size_t>(slot)}, value, fallback);
    }
    // A value that makes itself where it gives no number is stored as it is
    // made, unless the assignment appends.
    const CompiledForm* assignment = Make<Assignment>(node, Slot{static_cast<size_t>(slot)}, value,
                                                      append || !value->MakesItsValue() ? fallback : nullptr);
    const AstNode* sum = node->value();
    if (sum->kind == NodeKind::OperatorNode &&
        (sum->token.kind == TokenKind::Plus || sum->token.kind == TokenKind::Minus) &&
        LocalSlotOf(sum->left()) == slot && sum->right() && sum->right()->kind == NodeKind::NumberNode &&
        sum->right()->numberType() == 0) {
        const auto step = static_cast<uint64_t>(sum->right()->integerValue());
        return Make<Step>(node, Slot{static_cast<size_t>(slot)}, sum->token.kind == TokenKind::Plus ? step : 0 - step,
                          assignment);
    }
    const int32_t source = LocalSlotOf(node->value());
    if (source < 0 || !Copy::Fits(node, static_cast<size_t>(slot), static_cast<size_t>(source))) return assignment;
    return Make<Copy>(node, Slot{static_cast<size_t>(slot)}, static_cast<size_t>(source), assignment);
}

const CompiledForm* Compiler::TextAppendOf(AstNode* node, const CompiledForm* fallback) {
    const AstNode* found[kMostAppendedPieces];
    const size_t count = Interpreter::VariableAppendLevels(node, found);
    if (count == 0) return nullptr;
    std::vector<const AstNode*> levels(found, found + count);
    std::vector<const Expression*> pieces;
    for (size_t position = 0; position < count; ++position) {
        const AstNode* piece = levels[count - 1 - position]->right();
        const Expression* form = ValueFormOf(*this, piece);
        pieces.push_back(form ? form : Make<GeneralExpression>(piece));
    }
    return Make<TextAppend>(node, std::move(levels), std::move(pieces), fallback);
}

const Expression* Compiler::NestedExpressionOf(const AstNode* node) {
    switch (node->kind) {
        case NodeKind::NumberNode:
            return node->numberType() == 0 ? Make<Literal>(node, NumberKind::Int, Number{node->integerValue(), 0.0})
                                           : Make<Literal>(node, NumberKind::Real, Number{0, node->realValue()});
        case NodeKind::BoolNode:
            return Make<Literal>(node, NumberKind::Int, Number{node->boolValue() ? 1 : 0, 0.0});
        case NodeKind::NullNode:
            return Make<NullLiteral>(node);
        case NodeKind::VariableNode: {
            if (node->isCall() || !node->arguments().empty()) return nullptr;
            if (node->isGlobal()) return Make<VariableRead<Global>>(node, Global{});
            const int32_t slot = node->slotHint().load(std::memory_order_relaxed);
            return slot < 0 ? nullptr : Make<VariableRead<Slot>>(node, Slot{static_cast<size_t>(slot)});
        }
        case NodeKind::OperatorNode: {
            const TokenKind kind = node->token.kind;
            if (kind == TokenKind::Not) {
                const Expression* operand = ExpressionOf(node->right());
                return operand && operand->Pure() ? Make<Not>(node, operand) : nullptr;
            }
            // Sums are TextExpression's, which their operands' forms failed.
            if (!IsValueOperator(kind) || kind == TokenKind::Plus) return nullptr;
            const int32_t tested = LocalSlotOf(node->left());
            if ((kind == TokenKind::EqualEqual || kind == TokenKind::NotEqual) && tested >= 0 && node->right() &&
                node->right()->kind == NodeKind::NullNode) {
                return Make<NullTest>(node, static_cast<size_t>(tested));
            }
            // Operands read in place get no form of their own unless the
            // operator has effects.
            const bool leftInPlace = LocalSlotOf(node->left()) >= 0;
            const bool rightInPlace =
                LocalSlotOf(node->right()) >= 0 || (node->right() && node->right()->kind == NodeKind::NumberNode);
            const Expression* left = leftInPlace ? nullptr : ExpressionOf(node->left());
            if (!leftInPlace && !left) return nullptr;
            const Expression* right = rightInPlace ? nullptr : ExpressionOf(node->right());
            if (!rightInPlace && !right) return nullptr;
            if ((leftInPlace || left->Pure()) && (rightInPlace || right->Pure()))
                return PureOperatorOf(node, left, right);
            if (leftInPlace) left = ExpressionOf(node->left());
            if (rightInPlace) right = ExpressionOf(node->right());
            return left && right ? Make<Operator>(node, left, right) : nullptr;
        }
        case NodeKind::CallNode: {
            const AstNode* definition = node->definition();
            if (!definition || node->noParens() ||
                (definition->kind != NodeKind::FunctionDefNode && definition->kind != NodeKind::ClassDefNode)) {
                return nullptr;
            }
            std::vector<const Expression*> arguments;
            for (const AstNode* argument : node->arguments()) {
                const Expression* form = ValueFormOf(*this, argument);
                if (!form) return nullptr;
                arguments.push_back(form);
            }
            if (const Expression* exact = ExactCallOf(node, arguments)) return exact;
            return Make<Call>(node, std::move(arguments));
        }
        default:
            return nullptr;
    }
}

const Expression* Compiler::ExactCallOf(const AstNode* node, const std::vector<const Expression*>& arguments) {
    if (!IsExactCall(node)) return nullptr;
    const AstNode* definition = node->definition();
    const NumberFunction* numbers = definition->kind == NodeKind::FunctionDefNode && definition->owner == node->owner
                                        ? NumberFunctionOf(definition)
                                        : nullptr;
    switch (arguments.size()) {
        case 0:
            return Make<ExactCall<0>>(node, arguments, numbers);
        case 1:
            return Make<ExactCall<1>>(node, arguments, numbers);
        case 2:
            return Make<ExactCall<2>>(node, arguments, numbers);
        case 3:
            return Make<ExactCall<3>>(node, arguments, numbers);
        case 4:
            return Make<ExactCall<4>>(node, arguments, numbers);
        default:
            return nullptr;
    }
}

const Expression* Compiler::PureOperatorOf(const AstNode* node, const Expression* left, const Expression* right) {
    switch (node->token.kind) {
        case TokenKind::Minus:
            return OperandsOf<Subtract>(node, left, right);
        case TokenKind::Star:
            return OperandsOf<Multiply>(node, left, right);
        case TokenKind::Slash:
            return OperandsOf<Divide>(node, left, right);
        case TokenKind::Percent:
            return OperandsOf<Modulo>(node, left, right);
        case TokenKind::EqualEqual:
            return OperandsOf<Test<TokenKind::EqualEqual>>(node, left, right);
        case TokenKind::NotEqual:
            return OperandsOf<Test<TokenKind::NotEqual>>(node, left, right);
        case TokenKind::Greater:
            return OperandsOf<Test<TokenKind::Greater>>(node, left, right);
        case TokenKind::Less:
            return OperandsOf<Test<TokenKind::Less>>(node, left, right);
        case TokenKind::GreaterEqual:
            return OperandsOf<Test<TokenKind::GreaterEqual>>(node, left, right);
        case TokenKind::LessEqual:
            return OperandsOf<Test<TokenKind::LessEqual>>(node, left, right);
        case TokenKind::AndAnd:
            return OperandsOf<Test<TokenKind::AndAnd>>(node, left, right);
        default:
            return OperandsOf<Test<TokenKind::OrOr>>(node, left, right);
    }
}

// The operands read in place where they are a local variable (left and
// right) or a literal (right).
template <class Operation>
const Expression* Compiler::OperandsOf(const AstNode* node, const Expression* left, const Expression* right) {
    const int32_t leftSlot = LocalSlotOf(node->left());
    if (leftSlot >= 0) return RightOperandOf<Operation>(node, SlotOperand{static_cast<size_t>(leftSlot)}, right);
    return RightOperandOf<Operation>(node, FormOperand{left}, right);
}

template <class Operation, class Left>
const Expression* Compiler::RightOperandOf(const AstNode* node, Left left, const Expression* right) {
    const AstNode* operand = node->right();
    const int32_t rightSlot = LocalSlotOf(operand);
    if (rightSlot >= 0) {
        return Make<PureOperator<Operation, Left, SlotOperand>>(node, left,
                                                                SlotOperand{static_cast<size_t>(rightSlot)});
    }
    if (operand->kind == NodeKind::NumberNode) {
        const LiteralOperand literal = operand->numberType() == 0
                                           ? LiteralOperand{NumberKind::Int, Number{operand->integerValue(), 0.0}}
                                           : LiteralOperand{NumberKind::Real, Number{0, operand->realValue()}};
        return Make<PureOperator<Operation, Left, LiteralOperand>>(node, left, literal);
    }
    return Make<PureOperator<Operation, Left, FormOperand>>(node, left, FormOperand{right});
}

int32_t Compiler::LocalSlotOf(const AstNode* node) {
    if (!node || node->kind != NodeKind::VariableNode || node->isCall() || node->isGlobal() ||
        !node->arguments().empty())
        return -1;
    return node->slotHint().load(std::memory_order_relaxed);
}

}  // namespace forms

void CompileProgram(ProgramContext& context, const std::vector<AstNode*>& definitions, const AstNode* program,
                    PausingWork& pauses) {
    if (context.run && context.run->Mode() == EvaluationMode::General) return;
    forms::Compiler compiler(context, pauses, ShowFormsFromEnvironment());
    for (AstNode* definition : definitions) compiler.CompileFunction(definition);
    if (program && program->mainBody() && program->mainBody()->block()) {
        compiler.CompileStatements(program->mainBody()->block()->statements());
    }
    ShowForms(context, compiler.ShownForms());
}
