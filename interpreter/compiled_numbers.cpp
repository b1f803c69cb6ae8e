// Functions of numbers alone: definitions whose statements compute INTs
// and FLOATs in their own locals, test them, loop and call such functions.
// A call with number arguments runs one on plain numbers, without values
// or frames. Whatever the numbers alone cannot give (a value of another
// kind, a local read before it is set, a report, a call too deep) ends that
// run: the call is made the general way instead, which gives the value or
// the report, and the function's calls are made the general way from then
// on. Nothing such a function does is seen outside it but its value, so
// running the general call after an ended run changes nothing.

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "interpreter/compiled_forms.h"
#include "interpreter/interpreter.h"

namespace forms {
namespace {

// The locals of one call: the definition's slots, each a number or unset
// (NumberKind::None), and what its return gave.
struct NumberFrame {
    static constexpr size_t kMostLocals = 16;
    Number values[kMostLocals];
    NumberKind kinds[kMostLocals];
    Number result;
    NumberKind resultKind;
};

// One run from a general call down: the calls in progress below it, and
// the read attributes of the value the last return gave (a local read's),
// which the outermost call's value carries.
struct NumberRun {
    Interpreter& interpreter;
    size_t depth;
    const Value* carried = nullptr;
};

// What a statement leaves to the statements after it: go on, or end the
// loop's pass, the loop, the call (Return) or the whole run (Ended).
enum class Flow : uint8_t { Next, Continue, Break, Return, Ended };

// The forms of this file give the general evaluation of their nodes as
// every form does; their own ways are Of and Do.
class NumberExpression : public CompiledForm {
public:
    NERL_FORM(NumberExpression)
    using CompiledForm::CompiledForm;
    void Run(Interpreter& interpreter, Value& out) const final { HandOff(interpreter, out); }
    // The number the expression gives in the frame; None ends the run.
    virtual NumberKind Of(NumberRun& run, NumberFrame& frame, Number& number) const = 0;
};

class NumberStatement : public CompiledForm {
public:
    NERL_FORM(NumberStatement)
    using CompiledForm::CompiledForm;
    void Run(Interpreter& interpreter, Value& out) const final { HandOff(interpreter, out); }
    virtual Flow Do(NumberRun& run, NumberFrame& frame) const = 0;
};

using NumberStatements = std::vector<const NumberStatement*>;

[[gnu::always_inline]] inline Flow DoAll(const NumberStatements& statements, NumberRun& run, NumberFrame& frame) {
    for (const NumberStatement* statement : statements) {
        const Flow flow = statement->Do(run, frame);
        if (flow != Flow::Next) return flow;
    }
    return Flow::Next;
}

// Operands: a literal, a local read in place, or any number expression.
struct ConstantOperand {
    NumberKind kind;
    Number number;
    NumberKind Get(NumberRun&, NumberFrame&, Number& out) const {
        out = number;
        return kind;
    }
};
struct LocalOperand {
    size_t slot;
    NumberKind Get(NumberRun&, NumberFrame& frame, Number& out) const {
        out = frame.values[slot];
        return frame.kinds[slot];
    }
};
struct ExpressionOperand {
    const NumberExpression* form;
    NumberKind Get(NumberRun& run, NumberFrame& frame, Number& out) const { return form->Of(run, frame, out); }
};

template <class Operand>
class Leaf final : public NumberExpression {
public:
    Leaf(const AstNode* node, Operand operand) : NumberExpression(node), operand_(operand) {}
    NumberKind Of(NumberRun& run, NumberFrame& frame, Number& number) const override {
        return operand_.Get(run, frame, number);
    }

private:
    Operand operand_;
};

// The value operators of the compiled forms (compiled.cpp's PureOperator
// gives the same numbers): None where the general operator would report or
// give anything but a number.
template <class Operation, class Left, class Right>
class Operator final : public NumberExpression {
public:
    Operator(const AstNode* node, Left left, Right right) : NumberExpression(node), left_(left), right_(right) {}
    NumberKind Of(NumberRun& run, NumberFrame& frame, Number& number) const override {
        Number left;
        const NumberKind leftKind = left_.Get(run, frame, left);
        if (leftKind == NumberKind::None) return leftKind;
        Number right;
        const NumberKind rightKind = right_.Get(run, frame, right);
        if (rightKind == NumberKind::None) return rightKind;
        return Combine<Operation>(leftKind, left, rightKind, right, number);
    }

private:
    Left left_;
    Right right_;
};

class Not final : public NumberExpression {
public:
    Not(const AstNode* node, const NumberExpression* operand) : NumberExpression(node), operand_(operand) {}
    NumberKind Of(NumberRun& run, NumberFrame& frame, Number& number) const override {
        Number operand;
        const NumberKind kind = operand_->Of(run, frame, operand);
        if (kind == NumberKind::None) return kind;
        number.integer = TruthOf(kind, operand) ? 0 : 1;
        return NumberKind::Int;
    }

private:
    const NumberExpression* operand_;
};

}  // namespace

// A function of numbers alone: its locals' count, its parameters' slots
// and its statements. Calls stop trying it once a run of it has ended.
class NumberFunction final : public CompiledForm {
public:
    NERL_FORM(NumberFunction)
    // Whether calls still try the form: not once a run of it has ended.
    struct SiteState {
        bool tried = true;
    };
    explicit NumberFunction(const AstNode* definition)
        : CompiledForm(definition), locals_(definition->localIds().size()) {
        for (const int32_t slot : definition->parameterSlots()) parameterSlots_.push_back(static_cast<size_t>(slot));
    }
    void Run(Interpreter& interpreter, Value& out) const override { HandOff(interpreter, out); }

    bool Tried() const { return Kept<SiteState>().tried; }
    void StopTrying() const { Kept<SiteState>().tried = false; }
    void SetStatements(NumberStatements statements) { statements_ = std::move(statements); }
    size_t Locals() const { return locals_; }
    size_t Parameters() const { return parameterSlots_.size(); }

    // A frame with its locals unset.
    static void Lay(NumberFrame& frame) { std::memset(frame.kinds, 0, sizeof frame.kinds); }
    void Bind(NumberFrame& frame, size_t parameter, NumberKind kind, const Number& number) const {
        frame.kinds[parameterSlots_[parameter]] = kind;
        frame.values[parameterSlots_[parameter]] = number;
    }

    // The call's checkpoint and depth check as a general call takes them,
    // then the statements in the bound frame: the number returned, or None.
    NumberKind Enter(NumberRun& run, NumberFrame& frame, Number& number) const {
        Interpreter& interpreter = run.interpreter;
        if (!Tried() || !interpreter.RoomForCall(run.depth)) return NumberKind::None;
        interpreter.Checkpoint();
        if (!interpreter.errorLog.empty()) return NumberKind::None;
        ++run.depth;
        const Flow flow = DoAll(statements_, run, frame);
        --run.depth;
        if (flow != Flow::Return) return NumberKind::None;
        number = frame.result;
        return frame.resultKind;
    }

private:
    size_t locals_;
    std::vector<size_t> parameterSlots_;
    NumberStatements statements_;
};

namespace {

// A call of a function of numbers alone with N arguments, evaluated in
// the caller's frame into the callee's.
template <size_t N>
class Call final : public NumberExpression {
public:
    Call(const AstNode* node, const NumberFunction* callee, const std::vector<const NumberExpression*>& arguments)
        : NumberExpression(node), callee_(callee) {
        std::copy(arguments.begin(), arguments.end(), arguments_);
    }
    NumberKind Of(NumberRun& run, NumberFrame& frame, Number& number) const override {
        NumberFrame called;
        NumberFunction::Lay(called);
        for (size_t index = 0; index < N; ++index) {
            Number argument;
            const NumberKind kind = arguments_[index]->Of(run, frame, argument);
            if (kind == NumberKind::None) return kind;
            callee_->Bind(called, index, kind, argument);
        }
        return callee_->Enter(run, called, number);
    }

private:
    const NumberFunction* callee_;
    const NumberExpression* arguments_[N > 0 ? N : 1];
};

class Assignment final : public NumberStatement {
public:
    Assignment(const AstNode* node, size_t slot, const NumberExpression* value)
        : NumberStatement(node), slot_(slot), value_(value) {}
    Flow Do(NumberRun& run, NumberFrame& frame) const override {
        Number number;
        const NumberKind kind = value_->Of(run, frame, number);
        if (kind == NumberKind::None) return Flow::Ended;
        frame.values[slot_] = number;
        frame.kinds[slot_] = kind;
        return Flow::Next;
    }

private:
    size_t slot_;
    const NumberExpression* value_;
};

// return value; carried is the read attributes its value carries when it
// is a local read, else null.
class Return final : public NumberStatement {
public:
    Return(const AstNode* node, const NumberExpression* value, const Value* carried)
        : NumberStatement(node), value_(value), carried_(carried) {}
    Flow Do(NumberRun& run, NumberFrame& frame) const override {
        frame.resultKind = value_->Of(run, frame, frame.result);
        if (frame.resultKind == NumberKind::None) return Flow::Ended;
        run.carried = carried_;
        return Flow::Return;
    }

private:
    const NumberExpression* value_;
    const Value* carried_;
};

// A condition's truth; None ends the run.
inline NumberKind Truth(const NumberExpression* condition, NumberRun& run, NumberFrame& frame, bool& truth) {
    Number number;
    const NumberKind kind = condition->Of(run, frame, number);
    truth = TruthOf(kind, number);
    return kind;
}

class If final : public NumberStatement {
public:
    If(const AstNode* node, const NumberExpression* condition, NumberStatements whenTrue, NumberStatements whenFalse)
        : NumberStatement(node),
          condition_(condition),
          whenTrue_(std::move(whenTrue)),
          whenFalse_(std::move(whenFalse)) {}
    Flow Do(NumberRun& run, NumberFrame& frame) const override {
        bool truth;
        if (Truth(condition_, run, frame, truth) == NumberKind::None) return Flow::Ended;
        return DoAll(truth ? whenTrue_ : whenFalse_, run, frame);
    }

private:
    const NumberExpression* condition_;
    NumberStatements whenTrue_;
    NumberStatements whenFalse_;
};

// while and for: the back-edge's checkpoint follows each condition that
// holds, as in the general loop.
class Loop final : public NumberStatement {
public:
    Loop(const AstNode* node, NumberStatements init, const NumberExpression* condition, NumberStatements body,
         NumberStatements steps)
        : NumberStatement(node),
          init_(std::move(init)),
          condition_(condition),
          body_(std::move(body)),
          steps_(std::move(steps)) {}
    Flow Do(NumberRun& run, NumberFrame& frame) const override {
        Flow flow = DoAll(init_, run, frame);
        if (flow != Flow::Next) return flow;
        for (;;) {
            bool truth;
            if (Truth(condition_, run, frame, truth) == NumberKind::None) return Flow::Ended;
            if (!truth) return Flow::Next;
            run.interpreter.Checkpoint();
            if (!run.interpreter.errorLog.empty()) return Flow::Ended;
            flow = DoAll(body_, run, frame);
            if (flow == Flow::Break) return Flow::Next;
            if (flow == Flow::Return || flow == Flow::Ended) return flow;
            flow = DoAll(steps_, run, frame);
            if (flow != Flow::Next) return flow;
        }
    }

private:
    NumberStatements init_;
    const NumberExpression* condition_;
    NumberStatements body_;
    NumberStatements steps_;
};

template <Flow kFlow>
class Jump final : public NumberStatement {
public:
    using NumberStatement::NumberStatement;
    Flow Do(NumberRun&, NumberFrame&) const override { return kFlow; }
};

// Picks the forms of one definition's statements, or finds them outside
// the shapes above.
class NumberCompiler {
public:
    NumberCompiler(Compiler& compiler, const AstNode* definition) : compiler_(compiler), definition_(definition) {}

    bool StatementsOf(const NodeList& statements, NumberStatements& list) {
        for (const AstNode* statement : statements) {
            if (!statement || statement->kind == NodeKind::EmptyNode) continue;
            if (statement->kind == NodeKind::BlockNode) {
                if (!StatementsOf(statement->statements(), list)) return false;
                continue;
            }
            const NumberStatement* form = StatementOf(statement);
            if (!form) return false;
            list.push_back(form);
        }
        return true;
    }

private:
    static constexpr int kMostNesting = 64;

    // The slot of a local read or assigned, or -1.
    int32_t SlotOf(const AstNode* node) const {
        const int32_t slot = Compiler::LocalSlotOf(node);
        return slot >= 0 && static_cast<size_t>(slot) < definition_->localIds().size() ? slot : -1;
    }
    // The read attributes a local read's value carries, or null when its
    // value is not a number carrying them alone.
    static const Value* ReadOf(const AstNode* node) {
        const Value& read = node->variableAttributes();
        return read.HasExtras() && read.CarriesAtMostAVariableRead() ? &read : nullptr;
    }

    const NumberStatement* StatementOf(const AstNode* node) {
        switch (node->kind) {
            case NodeKind::AssignNode: {
                const int32_t slot = SlotOf(node->target());
                const NumberExpression* value = slot >= 0 ? ExpressionOf(node->value()) : nullptr;
                return value ? compiler_.Make<Assignment>(node, static_cast<size_t>(slot), value) : nullptr;
            }
            case NodeKind::ReturnNode: {
                const NumberExpression* value = ExpressionOf(node->value());
                if (!value) return nullptr;
                return compiler_.Make<Return>(node, value,
                                              SlotOf(node->value()) >= 0 ? ReadOf(node->value()) : nullptr);
            }
            case NodeKind::IfNode: {
                NumberStatements whenTrue;
                NumberStatements whenFalse;
                const NumberExpression* condition = ExpressionOf(node->condition());
                if (!condition || !StatementsOf(node->thenBody(), whenTrue) ||
                    !StatementsOf(node->elseBody(), whenFalse)) {
                    return nullptr;
                }
                return compiler_.Make<If>(node, condition, std::move(whenTrue), std::move(whenFalse));
            }
            case NodeKind::WhileNode:
            case NodeKind::ForNode: {
                NumberStatements init;
                NumberStatements body;
                NumberStatements steps;
                const NumberExpression* condition = ExpressionOf(node->condition());
                if (!condition || !StatementsOf(node->init(), init) || !StatementsOf(node->body(), body) ||
                    !StatementsOf(node->step(), steps)) {
                    return nullptr;
                }
                return compiler_.Make<Loop>(node, std::move(init), condition, std::move(body), std::move(steps));
            }
            case NodeKind::BreakNode:
                return compiler_.Make<Jump<Flow::Break>>(node);
            case NodeKind::ContinueNode:
                return compiler_.Make<Jump<Flow::Continue>>(node);
            default:
                return nullptr;
        }
    }

    const NumberExpression* ExpressionOf(const AstNode* node) {
        if (!node || depth_ >= kMostNesting) return nullptr;
        ++depth_;
        const NumberExpression* form = NestedExpressionOf(node);
        --depth_;
        return form;
    }

    const NumberExpression* NestedExpressionOf(const AstNode* node) {
        switch (node->kind) {
            case NodeKind::NumberNode:
            case NodeKind::BoolNode:
                return compiler_.Make<Leaf<ConstantOperand>>(node, ConstantOf(node));
            case NodeKind::VariableNode: {
                const int32_t slot = SlotOf(node);
                if (slot < 0 || !ReadOf(node)) return nullptr;
                return compiler_.Make<Leaf<LocalOperand>>(node, LocalOperand{static_cast<size_t>(slot)});
            }
            case NodeKind::OperatorNode: {
                if (node->token.kind == TokenKind::Not) {
                    const NumberExpression* operand = ExpressionOf(node->right());
                    return operand ? compiler_.Make<Not>(node, operand) : nullptr;
                }
                switch (node->token.kind) {
                    case TokenKind::Plus:
                        return OperatorOf<Add>(node);
                    case TokenKind::Minus:
                        return OperatorOf<Subtract>(node);
                    case TokenKind::Star:
                        return OperatorOf<Multiply>(node);
                    case TokenKind::Slash:
                        return OperatorOf<Divide>(node);
                    case TokenKind::Percent:
                        return OperatorOf<Modulo>(node);
                    case TokenKind::EqualEqual:
                        return OperatorOf<Test<TokenKind::EqualEqual>>(node);
                    case TokenKind::NotEqual:
                        return OperatorOf<Test<TokenKind::NotEqual>>(node);
                    case TokenKind::Greater:
                        return OperatorOf<Test<TokenKind::Greater>>(node);
                    case TokenKind::Less:
                        return OperatorOf<Test<TokenKind::Less>>(node);
                    case TokenKind::GreaterEqual:
                        return OperatorOf<Test<TokenKind::GreaterEqual>>(node);
                    case TokenKind::LessEqual:
                        return OperatorOf<Test<TokenKind::LessEqual>>(node);
                    case TokenKind::AndAnd:
                        return OperatorOf<Test<TokenKind::AndAnd>>(node);
                    case TokenKind::OrOr:
                        return OperatorOf<Test<TokenKind::OrOr>>(node);
                    default:
                        return nullptr;
                }
            }
            case NodeKind::CallNode: {
                const AstNode* definition = node->definition();
                if (!IsExactCall(node) || definition->kind != NodeKind::FunctionDefNode ||
                    definition->owner != node->owner) {
                    return nullptr;
                }
                const NumberFunction* callee = compiler_.NumberFunctionOf(definition);
                if (!callee) return nullptr;
                std::vector<const NumberExpression*> arguments;
                for (const AstNode* argument : node->arguments()) {
                    const NumberExpression* form = ExpressionOf(argument);
                    if (!form) return nullptr;
                    arguments.push_back(form);
                }
                switch (arguments.size()) {
                    case 0:
                        return compiler_.Make<Call<0>>(node, callee, arguments);
                    case 1:
                        return compiler_.Make<Call<1>>(node, callee, arguments);
                    case 2:
                        return compiler_.Make<Call<2>>(node, callee, arguments);
                    case 3:
                        return compiler_.Make<Call<3>>(node, callee, arguments);
                    case 4:
                        return compiler_.Make<Call<4>>(node, callee, arguments);
                    case 5:
                        return compiler_.Make<Call<5>>(node, callee, arguments);
                    case 6:
                        return compiler_.Make<Call<6>>(node, callee, arguments);
                    case 7:
                        return compiler_.Make<Call<7>>(node, callee, arguments);
                    default:
                        return compiler_.Make<Call<8>>(node, callee, arguments);
                }
            }
            default:
                return nullptr;
        }
    }

    static ConstantOperand ConstantOf(const AstNode* node) {
        if (node->kind == NodeKind::BoolNode) return {NumberKind::Int, Number{node->boolValue() ? 1 : 0, 0.0}};
        if (node->numberType() == 0) return {NumberKind::Int, Number{node->integerValue(), 0.0}};
        return {NumberKind::Real, Number{0, node->realValue()}};
    }

    template <class Operation>
    const NumberExpression* OperatorOf(const AstNode* node) {
        const AstNode* left = node->left();
        const int32_t leftSlot = left ? SlotOf(left) : -1;
        if (leftSlot >= 0 && ReadOf(left)) return RightOf<Operation>(node, LocalOperand{static_cast<size_t>(leftSlot)});
        const NumberExpression* form = ExpressionOf(left);
        return form ? RightOf<Operation>(node, ExpressionOperand{form}) : nullptr;
    }
    template <class Operation, class Left>
    const NumberExpression* RightOf(const AstNode* node, Left left) {
        const AstNode* right = node->right();
        if (!right) return nullptr;
        const int32_t rightSlot = SlotOf(right);
        if (rightSlot >= 0 && ReadOf(right)) {
            return compiler_.Make<Operator<Operation, Left, LocalOperand>>(
                node, left, LocalOperand{static_cast<size_t>(rightSlot)});
        }
        if (right->kind == NodeKind::NumberNode) {
            return compiler_.Make<Operator<Operation, Left, ConstantOperand>>(node, left, ConstantOf(right));
        }
        const NumberExpression* form = ExpressionOf(right);
        return form ? compiler_.Make<Operator<Operation, Left, ExpressionOperand>>(node, left, ExpressionOperand{form})
                    : nullptr;
    }

    Compiler& compiler_;
    const AstNode* definition_;
    int depth_ = 0;
};

}  // namespace

const NumberFunction* Compiler::NumberFunctionOf(const AstNode* definition) {
    const auto known = numberFunctions_.find(definition);
    if (known != numberFunctions_.end()) return known->second;
    if (definition->localIds().size() > NumberFrame::kMostLocals ||
        definition->parameters().size() > NumberArguments::kMost) {
        numberFunctions_.emplace(definition, nullptr);
        return nullptr;
    }
    // Known before its statements are, for the calls among them.
    NumberFunction* function = Build<NumberFunction>(definition);
    numberFunctions_.emplace(definition, function);
    NumberStatements statements;
    if (!NumberCompiler(*this, definition).StatementsOf(definition->body(), statements)) {
        // Calls made of it while its statements were being chosen end their
        // runs in it.
        function->StopTrying();
        numberFunctions_[definition] = nullptr;
        return nullptr;
    }
    function->SetStatements(std::move(statements));
    return function;
}

bool CallNumberFunction(const NumberFunction& function, Interpreter& interpreter, const NumberArguments& arguments,
                        Value& out) {
    if (!function.Tried() || !interpreter.errorLog.empty()) return false;
    NumberFrame frame;
    NumberFunction::Lay(frame);
    for (size_t parameter = 0; parameter < function.Parameters(); ++parameter) {
        function.Bind(frame, parameter, arguments.kinds[parameter], arguments.values[parameter]);
    }
    NumberRun run{interpreter, interpreter.frames.size()};
    Number number;
    const NumberKind kind = function.Enter(run, frame, number);
    if (kind == NumberKind::None) {
        // A stop is the general call's to see; anything else would end the
        // next run the same way.
        if (interpreter.errorLog.empty()) function.StopTrying();
        return false;
    }
    ValueReset(out);
    Store(kind, number, out);
    if (run.carried) out.ShareExtras(*run.carried);
    return true;
}

}  // namespace forms
