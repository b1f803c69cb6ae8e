#pragma once
// The building blocks of the compiled forms, for the units that add forms
// (compiled*.cpp): the numbers pure expressions give, the expression forms
// and their shapes, the places of variables, the operands read in place,
// and the Compiler that chooses every form, asking the choosers in the
// order of form_table.h. Each unit keeps its own forms in an unnamed
// namespace.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interpreter/ast.h"
#include "interpreter/call_sequence.h"
#include "interpreter/compiled.h"
#include "interpreter/form_table.h"
#include "interpreter/interpreter.h"
#include "interpreter/program_context.h"
#include "interpreter/value_attributes.h"
#include "interpreter/value_operators.h"

inline void CompiledForm::HandOff(Interpreter& interpreter, Value& out) const {
    site_->HandedOff();
    interpreter.Eval(node_, out);
}

namespace forms {

// What a pure expression gave: no number (the general evaluation's case),
// an INT or a FLOAT.
enum class NumberKind : uint8_t { None, Int, Real };
// The INT or the FLOAT, as the NumberKind beside it tells.
struct Number {
    int64_t integer;
    double floating;
};
// The INT or FLOAT a stored value holds; None for any other value.
inline NumberKind NumberIn(const Value& stored, Number& number) {
    if (stored.type == ValueType::Int) {
        number.integer = stored.integer();
        return NumberKind::Int;
    }
    if (stored.type == ValueType::Float) {
        number.floating = stored.real();
        return NumberKind::Real;
    }
    return NumberKind::None;
}

// As Eval's first check: true once the run is in error or must stop
// (then every step returns at once).
inline bool Ended(Interpreter& interpreter) { return !interpreter.errorLog.empty() || interpreter.Stopping(); }

// True once the run is in error or halted. The forms whose effects stay in
// their own frame take only this test: a stop is noticed, and halts the run,
// at the back-edges of loops, at calls and at every general step.
inline bool InError(const Interpreter& interpreter) { return !interpreter.errorLog.empty(); }

// The variables of the frame the running body uses.
inline FrameVariables& Locals(Interpreter& interpreter) { return interpreter.frames.back().variables; }

[[gnu::cold, gnu::noinline]] inline void ResetOutOfLine(Value& value) { ValueReset(value); }
// ValueReset, for values that are a bare UNDEFINED as a rule.
inline void Clear(Value& value) {
    if (__builtin_expect(ValueAccess::Header(value) != 0, 0)) ResetOutOfLine(value);
}

// Whether a value is a number carrying nothing else.
[[gnu::always_inline]] inline bool IsPlainNumber(uint64_t header) {
    return header == ValueAccess::kPlainInt || header == ValueAccess::kPlainReal;
}
// The extras bits of a lasting block (or none), as headers hold them.
inline uint64_t ExtrasBitsOf(const Value& lasting) { return ValueAccess::Header(lasting) & ValueAccess::kExtrasBits; }

// target.AssignSharing(source, lasting) where nothing is counted: source a
// number carrying nothing (or, with kSourceMayCarryARead, a variable read's
// lasting block), target a number or nothing carrying nothing or the
// lasting block whose bits are `lastingBits`. False, with nothing done, for
// anything else.
// Its second half, for a source already found to be a number whose header
// without extras is `plain`.
[[gnu::always_inline]] inline bool AssignPlainNumberTo(Value& target, const Value& source, uint64_t plain,
                                                       uint64_t lastingBits) {
    const uint64_t to = ValueAccess::Header(target);
    const uint64_t toExtras = to & ValueAccess::kExtrasBits;
    if ((toExtras != 0 && toExtras != lastingBits) ||
        ValueAccess::PayloadOf(to) > static_cast<uint64_t>(Value::Payload::Real)) {
        return false;
    }
    ValueAccess::SetLastingNumber(target, source, plain, lastingBits);
    return true;
}
template <bool kSourceMayCarryARead = false>
[[gnu::always_inline]] inline bool AssignPlainNumber(Value& target, const Value& source, uint64_t lastingBits) {
    uint64_t from = ValueAccess::Header(source);
    if constexpr (kSourceMayCarryARead) {
        if ((from & ValueAccess::kExtrasBits) != 0 && !source.CarriesAtMostAVariableRead()) return false;
        from &= ~ValueAccess::kExtrasBits;
    }
    return IsPlainNumber(from) && AssignPlainNumberTo(target, source, from, lastingBits);
}

[[gnu::always_inline]] inline void Store(NumberKind kind, const Number& number, Value& out) {
    if (kind == NumberKind::Real) {
        out.SetReal(number.floating);
    } else {
        out.SetInteger(number.integer);
    }
}

// The same into a target that is a number or nothing carrying at most a
// lasting block (which nothing counts): the bare number replaces it whole.
inline void StoreBare(NumberKind kind, const Number& number, Value& target) {
    ValueAccess::Forget(target);
    target.signal = FlowSignal::None;
    Store(kind, number, target);
}

// The truth of a number of that kind (not None).
inline bool TruthOf(NumberKind kind, const Number& number) {
    return kind == NumberKind::Real ? number.floating != 0.0 : number.integer != 0;
}

inline double AsDouble(NumberKind kind, const Number& number) {
    return kind == NumberKind::Real ? number.floating : static_cast<double>(number.integer);
}

// The value operators on numbers as the general operators give them
// without a report: on two INTs (false where they report), and on any
// other pair of numbers in double (None where they report).
struct Add {
    static constexpr bool kTexts = false;
    static bool Integers(int64_t a, int64_t b, int64_t& result) {
        return Interpreter::CombineIntegers(TokenKind::Plus, a, b, result);
    }
    static NumberKind Reals(double a, double b, Number& result) {
        result.floating = a + b;
        return NumberKind::Real;
    }
};
struct Subtract {
    static constexpr bool kTexts = false;
    static bool Integers(int64_t a, int64_t b, int64_t& result) {
        return Interpreter::CombineIntegers(TokenKind::Minus, a, b, result);
    }
    static NumberKind Reals(double a, double b, Number& result) {
        result.floating = a - b;
        return NumberKind::Real;
    }
};
struct Multiply {
    static constexpr bool kTexts = false;
    static bool Integers(int64_t a, int64_t b, int64_t& result) {
        return Interpreter::CombineIntegers(TokenKind::Star, a, b, result);
    }
    static NumberKind Reals(double a, double b, Number& result) {
        result.floating = a * b;
        return NumberKind::Real;
    }
};
struct Divide {
    static constexpr bool kTexts = false;
    static bool Integers(int64_t a, int64_t b, int64_t& result) {
        return Interpreter::CombineIntegers(TokenKind::Slash, a, b, result);
    }
    static NumberKind Reals(double a, double b, Number& result) {
        result.floating = a / b;
        return NumberKind::Real;
    }
};
struct Modulo {
    static constexpr bool kTexts = false;
    static bool Integers(int64_t a, int64_t b, int64_t& result) {
        return Interpreter::CombineIntegers(TokenKind::Percent, a, b, result);
    }
    static NumberKind Reals(double, double, Number&) { return NumberKind::None; }
};
// The comparisons and logical operators give INT 1 or 0.
template <TokenKind kKind>
struct Test {
    // The comparisons compare two STRINGs too.
    static constexpr bool kTexts = kKind != TokenKind::AndAnd && kKind != TokenKind::OrOr;
    static bool Texts(const std::string& left, const std::string& right) { return CompareTextsAs<kKind>(left, right); }
    static bool Integers(int64_t a, int64_t b, int64_t& result) {
        return Interpreter::CombineIntegers(kKind, a, b, result);
    }
    static NumberKind Reals(double a, double b, Number& result) {
        switch (kKind) {
            case TokenKind::EqualEqual:
                result.integer = a == b;
                break;
            case TokenKind::NotEqual:
                result.integer = a != b;
                break;
            case TokenKind::Greater:
                result.integer = a > b;
                break;
            case TokenKind::Less:
                result.integer = a < b;
                break;
            case TokenKind::GreaterEqual:
                result.integer = a >= b;
                break;
            case TokenKind::LessEqual:
                result.integer = a <= b;
                break;
            case TokenKind::AndAnd:
                result.integer = a != 0.0 && b != 0.0;
                break;
            default:
                result.integer = a != 0.0 || b != 0.0;
                break;
        }
        return NumberKind::Int;
    }
};

// Operation over two numbers of those kinds, neither None.
template <class Operation>
[[gnu::always_inline]] inline NumberKind Combine(NumberKind leftKind, const Number& left, NumberKind rightKind,
                                                 const Number& right, Number& number) {
    if (leftKind == NumberKind::Int && rightKind == NumberKind::Int) {
        return Operation::Integers(left.integer, right.integer, number.integer) ? NumberKind::Int : NumberKind::None;
    }
    return Operation::Reals(AsDouble(leftKind, left), AsDouble(rightKind, right), number);
}

// What Eval's value of an expression is made of.
enum class Shape {
    // A variable read: without effects; its value carries the read's
    // attributes.
    Read,
    // Literals and operators over operands without effects: a bare INT or
    // FLOAT whenever NumberOf gives one.
    Bare,
    // Anything with effects (a call somewhere).
    Effects,
};

class Expression : public CompiledForm {
public:
    Expression(const AstNode* node, Shape shape) : CompiledForm(node), shape_(shape) {}
    Shape GetShape() const { return shape_; }
    bool Pure() const { return shape_ != Shape::Effects; }
    // For a pure expression, when Eval would give it an INT or a FLOAT
    // without a report: that number. None otherwise, with nothing
    // evaluated or reported.
    virtual NumberKind NumberOf(Interpreter&, Number&) const { return NumberKind::None; }
    // For a pure operator over two numbers: NumberOf with `left` in place of
    // its left operand's number (None for any other expression).
    virtual NumberKind NumberWithLeft(Interpreter&, NumberKind, const Number&, Number&) const {
        return NumberKind::None;
    }
    // For a pure expression that reads a stored value in place (a variable,
    // an element): that value where it is there to read without a report,
    // else null.
    virtual const Value* Stored(Interpreter&) const { return nullptr; }
    // Run's fallback, for a pass whose guard the caller asked and found
    // refusing (NumberOf gave None): Run without asking it again.
    virtual void Fallback(Interpreter& interpreter, Value& out) const { Run(interpreter, out); }
    // Whether ValueWithoutPath may give the expression's value.
    bool CopiesStored() const { return copiesStored_; }
    // Eval's value of the expression with its index path dropped (which
    // whoever asks for it drops), made in out (UNDEFINED) without the
    // general evaluation; false, with nothing done, where that must make it.
    virtual bool ValueWithoutPath(Interpreter&, Value&) const { return false; }
    // Whether Run makes a pure expression's value without the general
    // evaluation where NumberOf gives no number, so that an assignment of it
    // runs it.
    bool MakesItsValue() const { return makesItsValue_; }

protected:
    // Set by the forms whose ValueWithoutPath gives values.
    bool copiesStored_ = false;
    bool makesItsValue_ = false;

private:
    Shape shape_;
};

// A pure expression that is not a variable read: its number, or the
// general evaluation of its node. Its guard is NumberOf giving a number;
// once it refused, the next passes hand off at once (FormSite).
class BareExpression : public Expression {
public:
    explicit BareExpression(const AstNode* node) : Expression(node, Shape::Bare) {}
    void Run(Interpreter& interpreter, Value& out) const final {
        ValueReset(out);
        Number number;
        NumberKind kind;
        // Without effects, a pure expression needs no check for a stop.
        if (interpreter.errorLog.empty() && Site().AsksGuard()) {
            if ((kind = NumberOf(interpreter, number)) != NumberKind::None) {
                Store(kind, number, out);
                return;
            }
            Site().Refused();
        }
        // A read whose index path nothing reads is copied without one.
        if (node_->facts.indexPathUnread && copiesStored_ && ValueWithoutPath(interpreter, out)) return;
        HandOff(interpreter, out);
    }
    void Fallback(Interpreter& interpreter, Value& out) const final {
        Site().Refused();
        ValueReset(out);
        HandOff(interpreter, out);
    }
};

// Runs the expression into out, which is UNDEFINED: a bare number is stored
// straight, as BareExpression::Run stores it.
[[gnu::always_inline]] inline void Evaluate(Interpreter& interpreter, const Expression* expression, Value& out) {
    if (expression->GetShape() == Shape::Bare && !InError(interpreter)) {
        Number number;
        const NumberKind kind = expression->NumberOf(interpreter, number);
        if (kind != NumberKind::None) {
            Store(kind, number, out);
            return;
        }
        expression->Fallback(interpreter, out);
        return;
    }
    expression->Run(interpreter, out);
}

class Literal final : public BareExpression {
public:
    NERL_FORM(Literal)
    Literal(const AstNode* node, NumberKind kind, Number number) : BareExpression(node), kind_(kind), number_(number) {}
    NumberKind NumberOf(Interpreter&, Number& number) const override {
        number = number_;
        return kind_;
    }

private:
    NumberKind kind_;
    Number number_;
};

// Copies source, a number carrying at most a variable read's attributes,
// into target with the attributes read carries (a variable read's), as
// assigning source and merging read onto it give. False, with nothing
// changed, for any other value.
inline bool CopyNumberRead(Value& target, const Value& source, const Value& read) {
    if (source.signal != FlowSignal::None || !source.CarriesAtMostAVariableRead() || !read.HasExtras() ||
        !read.CarriesAtMostAVariableRead()) {
        return false;
    }
    if (source.payload() == Value::Payload::Int && source.type == ValueType::Int) {
        target.SetInteger(source.integer());
    } else if (source.payload() == Value::Payload::Real && source.type == ValueType::Float) {
        target.SetReal(source.real());
    } else {
        return false;
    }
    target.signal = FlowSignal::None;
    target.ShareExtras(read);
    return true;
}

// source's record as it is into target, which owns nothing: what source
// owns goes with it, for a source forgotten next or left to the caller.
[[gnu::always_inline]] inline void TakeRecord(Value& target, const Value& source) {
    ValueAccess::SetLastingNumber(target, source, ValueAccess::Header(source), 0);
}

// The lasting block a copy of source carries once MergeAttributes has
// merged `read` (a variable read's lasting block) onto it, as
// AfterVariableRead finds it: read itself, or a function value's block
// with the read. Null, for the general merge, for a source with a signal or
// other extras. Neither carries an index path.
[[gnu::always_inline]] inline const Value* CarriedAfterRead(const Value& source, const Value& read) {
    const ValueExtras* theirs = ValueAccess::ExtrasOf(read);
    if (source.signal != FlowSignal::None || !theirs || !theirs->variableRead) return nullptr;
    return AfterVariableRead(ValueAccess::ExtrasOf(source), read);
}

// target becomes a copy of source with `read` merged onto it, as copying
// and MergeAttributes make it: true, unless CarriedAfterRead leaves it to
// them (then nothing is done).
[[gnu::always_inline]] inline bool CopyWithRead(Value& target, const Value& source, const Value& read) {
    const Value* carried = CarriedAfterRead(source, read);
    if (!carried) return false;
    const uint64_t header = ValueAccess::HeaderWithoutExtras(source) | ExtrasBitsOf(*carried);
    // A target holding that copy already stays as it is.
    if (ValueAccess::Pointer(target) == ValueAccess::Pointer(source) && ValueAccess::Header(target) == header) {
        return true;
    }
    // The old value goes after the copy is counted.
    Value old;
    TakeRecord(old, target);
    ValueAccess::CopyWithHeader(target, source, header);
    return true;
}

// A variable read as EvalIdentifier reads it, from where Place finds it.
template <class Place>
class VariableRead final : public Expression {
public:
    NERL_FORM(VariableRead)
    VariableRead(const AstNode* node, Place place) : Expression(node, Shape::Read), place_(place) {}
    NumberKind NumberOf(Interpreter& interpreter, Number& number) const override {
        return NumberIn(place_.Read(interpreter, node_), number);
    }
    const Value* Stored(Interpreter& interpreter) const override {
        const Value& stored = place_.Read(interpreter, node_);
        return stored.type == ValueType::Undefined ? nullptr : &stored;
    }
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (!interpreter.errorLog.empty()) return;
        const Value& stored = place_.Read(interpreter, node_);
        if (CopyNumberRead(out, stored, node_->variableAttributes())) return;
        if (stored.type != ValueType::Undefined && CopyWithRead(out, stored, node_->variableAttributes())) return;
        out = stored;
        if (out.type == ValueType::Undefined)
            interpreter.ReportError(node_->name() + " is undefined.\r\n", node_->token);
        MergeAttributes(out, node_->variableAttributes());
    }

private:
    Place place_;
};

// The arguments of a call evaluated by their forms in the caller's frame,
// then the defaults of the parameters they leave out, bound as the general
// call binds them (a binding of RunCall). An argument without a value, or
// one too many, is reported.
class FormArguments {
public:
    FormArguments(const AstNode* definition, const std::vector<const Expression*>& arguments, const NodeToken& token)
        : definition_(definition), arguments_(arguments), token_(token) {}
    bool BeforeFrame(Interpreter& interpreter) {
        for (const Expression* argument : arguments_) {
            Value& value = values_.Add();
            if (!argument->CopiesStored() || !argument->ValueWithoutPath(interpreter, value)) {
                argument->Run(interpreter, value);
            }
            if (value.type == ValueType::Undefined) {
                interpreter.ReportArgumentValue(definition_, token_);
                return false;
            }
            value.ClearIndexPath();
        }
        const size_t parameters = definition_->parameters().size();
        if (arguments_.size() > parameters) {
            interpreter.ReportError("argument number error for " + definition_->name() + "\r\n", token_);
            return false;
        }
        for (size_t parameter = arguments_.size(); parameter < parameters; ++parameter) {
            if (!interpreter.EvaluateDefault(definition_, parameter, token_, values_)) return false;
        }
        return true;
    }
    bool IntoFrame(Interpreter& interpreter, FrameVariables& variables) {
        interpreter.BindParameters(definition_, values_, variables);
        return true;
    }

private:
    const AstNode* definition_;
    const std::vector<const Expression*>& arguments_;
    const NodeToken& token_;
    ParameterValues values_;
};

// The places of variables. Function, method and class bodies and main
// run in the frame their layout made, where each local has its slot;
// globals live in the globals DICT.
struct Slot {
    size_t slot;
    const Value& Read(Interpreter& interpreter, const AstNode*) const { return Locals(interpreter).At(slot); }
    Value& Write(Interpreter& interpreter, const AstNode*) const { return Locals(interpreter).At(slot); }
};
struct Global {
    const Value& Read(Interpreter& interpreter, const AstNode* node) const {
        return interpreter.FindGlobalValue(node->name());
    }
};

// The operands of a pure operator: any pure form, or read in place: a
// local variable's slot, a literal.
// Stored gives the value an operand reads in place, as Expression::Stored.
struct FormOperand {
    const Expression* form;
    NumberKind Get(Interpreter& interpreter, Number& number) const { return form->NumberOf(interpreter, number); }
    const Value* Stored(Interpreter& interpreter) const { return form->Stored(interpreter); }
};
struct SlotOperand {
    size_t slot;
    NumberKind Get(Interpreter& interpreter, Number& number) const {
        return NumberIn(Locals(interpreter).At(slot), number);
    }
    const Value* Stored(Interpreter& interpreter) const { return &Locals(interpreter).At(slot); }
};
struct LiteralOperand {
    NumberKind kind;
    Number number;
    NumberKind Get(Interpreter&, Number& out) const {
        out = number;
        return kind;
    }
    const Value* Stored(Interpreter&) const { return nullptr; }
};

// Functions of numbers alone (compiled_numbers.cpp): a call with number
// arguments runs one on plain numbers, without values or frames.
class NumberFunction;
// The arguments of such a call, each a number.
struct NumberArguments {
    static constexpr size_t kMost = 8;
    Number values[kMost];
    NumberKind kinds[kMost] = {};
};
// The call as the general call makes it: true with its value in out; false,
// with nothing done, when the general call must be made instead.
bool CallNumberFunction(const NumberFunction& function, Interpreter& interpreter, const NumberArguments& arguments,
                        Value& out);
// A call of a defined function or class with an argument for each
// parameter.
inline bool IsExactCall(const AstNode* node) {
    const AstNode* definition = node->definition();
    return definition && !node->noParens() &&
           (definition->kind == NodeKind::FunctionDefNode || definition->kind == NodeKind::ClassDefNode) &&
           node->arguments().size() == definition->parameters().size() &&
           definition->parameterSlots().size() == definition->parameters().size();
}

// A statement evaluated the general way, inside a compiled list.
class General final : public CompiledForm {
public:
    NERL_FORM(General)
    explicit General(const AstNode* node) : CompiledForm(node) {}
    void Run(Interpreter& interpreter, Value& out) const override { HandOff(interpreter, out); }
};

// An expression the compiler covers by no form of its own: the general
// evaluation of its node.
class GeneralExpression final : public Expression {
public:
    NERL_FORM(GeneralExpression)
    static constexpr bool kShownWhereMade = true;
    explicit GeneralExpression(const AstNode* node) : Expression(node, Shape::Effects) {}
    void Run(Interpreter& interpreter, Value& out) const override { HandOff(interpreter, out); }
};

// The general evaluation of a statement as the fallback of its form.
class GeneralFallback final : public CompiledForm {
public:
    NERL_FORM(GeneralFallback)
    explicit GeneralFallback(const AstNode* node) : CompiledForm(node) {}
    void Run(Interpreter& interpreter, Value& out) const override { HandOff(interpreter, out); }
};

// A list of statements with a form for each.
using Statements = std::vector<const CompiledForm*>;

// Chooses the forms: each shape it covers, and where a variable lives.
// Every statement list of a body is compiled; a statement outside the
// shapes has no form (AstNode::compiled stays null) and is evaluated the
// general way, for good.
class Compiler {
public:
    // Counts a step in pauses for each statement and expression; once they
    // see the run stopped, statements and expressions get no forms.
    // With show, it keeps the forms it chooses for ShownForms.
    Compiler(ProgramContext& context, PausingWork& pauses, bool show)
        : context_(context), pauses_(pauses), showing_(show) {}

    // A function definition's statements, and its body's form.
    void CompileFunction(AstNode* definition);

    // Gives every statement of the list, and of the lists nested in them,
    // its form where it has one; answers a form for each (General where
    // there is none).
    Statements CompileStatements(const NodeList& statements);

    // The form of an expression, or null outside the shapes covered. Deep
    // nesting stays the general evaluation's, which reports it.
    const Expression* ExpressionOf(const AstNode* node);

    // A new form, owned by the program's context with its site.
    template <class Form, class... Arguments>
    const Form* Make(Arguments&&... arguments) {
        return Build<Form>(std::forward<Arguments>(arguments)...);
    }
    // The same, still to be finished by the compiler.
    template <class Form, class... Arguments>
    Form* Build(Arguments&&... arguments) {
        Form* form = context_.MakeForm<Form>(std::forward<Arguments>(arguments)...);
        // A form made outside the choosers (kShownWhereMade) is shown with
        // the form using it.
        if constexpr (requires { Form::kShownWhereMade; }) {
            if (showing_) pending_->push_back(form);
        }
        if constexpr (requires { typename Form::SiteState; }) {
            static_cast<CompiledForm*>(form)->site_ = context_.MakeState<StatefulSite<typename Form::SiteState>>();
        } else {
            static_cast<CompiledForm*>(form)->site_ = context_.MakeState<FormSite>();
        }
        return form;
    }

    // The forms chosen for the nodes, each node's once, in no set order:
    // a statement's, a body's, and an expression's that a form chosen uses.
    // Empty unless the compiler shows forms.
    std::vector<const CompiledForm*> ShownForms() const;

    // The slot of a local variable read, or -1.
    static int32_t LocalSlotOf(const AstNode* node);

    // The core's own form of a statement, or null.
    const CompiledForm* CoreStatement(AstNode* node);
    // The core's own form of an expression, or null.
    const Expression* NestedExpressionOf(const AstNode* node);
    // The form of name = value for a variable name, value the value's form;
    // null when it has none.
    const CompiledForm* AssignmentOf(AstNode* node, const Expression* value);
    // The form of name = name + piece + ... for a variable name, general the
    // form of what it does not cover; null for any other assignment.
    const CompiledForm* TextAppendOf(AstNode* node, const CompiledForm* general);

    // The definition as a function of numbers alone, made once; null when
    // its statements do more than such a function does.
    const NumberFunction* NumberFunctionOf(const AstNode* definition);

private:
    // The form of a call with an argument for each of the callee's
    // parameters (function or class), or null for any other call.
    const Expression* ExactCallOf(const AstNode* node, const std::vector<const Expression*>& arguments);
    const CompiledForm* Statement(AstNode* node);
    // The first form the choosers give for the node. Under show, it and the
    // forms made for it go to `shown`; those a refusing chooser made are
    // dropped.
    template <class Form, class Chooser, size_t kCount, class Node>
    const Form* FirstChosen(const Chooser (&choosers)[kCount], Node* node, std::vector<const CompiledForm*>* shown);
    const Expression* PureOperatorOf(const AstNode* node, const Expression* left, const Expression* right);
    template <class Operation>
    const Expression* OperandsOf(const AstNode* node, const Expression* left, const Expression* right);
    template <class Operation, class Left>
    const Expression* RightOperandOf(const AstNode* node, Left left, const Expression* right);

    ProgramContext& context_;
    PausingWork& pauses_;
    int depth_ = 0;
    std::unordered_map<const AstNode*, const NumberFunction*> numberFunctions_;
    // Under show: the forms chosen for whole statements and bodies, and
    // where the expression forms being chosen go (kept once the form that
    // uses them is chosen, dropped with a node left general).
    bool showing_;
    std::vector<const CompiledForm*> shown_;
    std::vector<const CompiledForm*>* pending_ = &shown_;
};

// A read of a local variable whose attributes are a variable read's
// alone: a number in the slot carrying at most a read's attributes is
// copied with this read's, as VariableRead gives it.
struct LocalNumberRead {
    int32_t source = -1;
    // The extras bits of the read's lasting block.
    uint64_t readBits = 0;

    static LocalNumberRead Of(const AstNode* node) {
        if (!node || node->kind != NodeKind::VariableNode) return {};
        const Value& read = node->variableAttributes();
        if (!read.HasExtras() || !read.CarriesAtMostAVariableRead()) return {};
        return {Compiler::LocalSlotOf(node), ExtrasBitsOf(read)};
    }
    // The read into target, which is UNDEFINED; false, with nothing done,
    // when the slot holds anything else or the run is in error.
    [[gnu::always_inline]] bool Into(Interpreter& interpreter, Value& target) const {
        if (source < 0 || InError(interpreter)) return false;
        return AssignPlainNumber<true>(target, Locals(interpreter).At(static_cast<size_t>(source)), readBits);
    }
};

// One argument of a call with an argument for each parameter: its form;
// a number literal's number, stored straight; a local variable's number,
// copied from slot to slot.
struct Passed {
    const Expression* form = nullptr;
    NumberKind literal = NumberKind::None;
    Number number{};
    LocalNumberRead local;
    // The form copies a stored value (Expression::ValueWithoutPath).
    bool copies = false;

    // The argument node given, whose form is form.
    static Passed Of(const AstNode* given, const Expression* form) {
        Passed argument;
        argument.form = form;
        argument.copies = form->CopiesStored();
        if (given->kind == NodeKind::NumberNode) {
            argument.literal = given->numberType() == 0 ? NumberKind::Int : NumberKind::Real;
            argument.number =
                given->numberType() == 0 ? Number{given->integerValue(), 0.0} : Number{0, given->realValue()};
        }
        argument.local = LocalNumberRead::Of(given);
        return argument;
    }
    // Whether the argument gives its number without a form's steps, or by
    // a pure form's.
    bool Numeric() const { return literal != NumberKind::None || local.source >= 0 || form->GetShape() == Shape::Bare; }
};

// Evaluates the argument into target, an UNDEFINED slot, as the call
// binds it (index path emptied); false when it gives UNDEFINED.
[[gnu::always_inline]] inline bool Pass(Interpreter& interpreter, const Passed& argument, Value& target) {
    if (argument.literal != NumberKind::None) {
        Store(argument.literal, argument.number, target);
        return true;
    }
    if (argument.local.Into(interpreter, target)) return true;
    if (argument.copies && argument.form->ValueWithoutPath(interpreter, target)) {
        return target.type != ValueType::Undefined;
    }
    Evaluate(interpreter, argument.form, target);
    if (target.HasExtras()) target.ClearIndexPath();
    return target.type != ValueType::Undefined;
}

// The call made by the callee's numbers-alone form, with an argument for
// each parameter, each a number got without effects: true with its value
// in out; false, with nothing done, where the call must be made with
// frames.
inline bool CallWithNumbers(const NumberFunction& function, Interpreter& interpreter, const Passed* arguments,
                            size_t count, Value& out) {
    if (InError(interpreter)) return false;
    NumberArguments numbers;
    for (size_t index = 0; index < count; ++index) {
        const Passed& argument = arguments[index];
        NumberKind& kind = numbers.kinds[index];
        if (argument.literal != NumberKind::None) {
            kind = argument.literal;
            numbers.values[index] = argument.number;
            continue;
        }
        if (argument.local.source >= 0) {
            const Value& stored = Locals(interpreter).At(static_cast<size_t>(argument.local.source));
            if (stored.signal != FlowSignal::None || !stored.CarriesAtMostAVariableRead()) return false;
            kind = NumberIn(stored, numbers.values[index]);
        } else {
            kind = argument.form->NumberOf(interpreter, numbers.values[index]);
        }
        if (kind == NumberKind::None) return false;
    }
    return CallNumberFunction(function, interpreter, numbers, out);
}

// An argument for each parameter, none with effects, each evaluated by
// Pass straight into its slot of the callee's ready frame (a binding of
// RunCall). SlotIndex is the slots' type.
template <class SlotIndex>
struct InPlaceArguments {
    const Passed* passed;
    const SlotIndex* slots;
    size_t count;
    const AstNode* definition;
    const NodeToken& token;

    bool BeforeFrame(Interpreter&) { return true; }
    [[gnu::always_inline]] bool IntoFrame(Interpreter& interpreter, FrameVariables& variables) {
        for (size_t index = 0; index < count; ++index) {
            if (!Pass(interpreter, passed[index], variables.At(static_cast<size_t>(slots[index])))) {
                interpreter.ReportArgumentValue(definition, token);
                return false;
            }
        }
        return true;
    }
};

// The same for N arguments some of which have effects: each is evaluated
// by Pass into a temporary in the caller's frame, and the temporaries are
// moved into the callee's.
template <size_t N>
struct EvaluatedArguments {
    const Passed* passed;
    const size_t* slots;
    const AstNode* definition;
    const NodeToken& token;
    Value values[N > 0 ? N : 1] = {};

    bool BeforeFrame(Interpreter& interpreter) {
        for (size_t index = 0; index < N; ++index) {
            if (!Pass(interpreter, passed[index], values[index])) {
                interpreter.ReportArgumentValue(definition, token);
                return false;
            }
        }
        return true;
    }
    bool IntoFrame(Interpreter&, FrameVariables& variables) {
        for (size_t index = 0; index < N; ++index) variables.At(slots[index]) = std::move(values[index]);
        return true;
    }
};

// The form of a class definition's body, its statements' forms given
// (compiled_classes.cpp).
const CompiledForm* ClassBodyOf(Compiler& compiler, const AstNode* definition, Statements statements);
// The form of an argument or of a value written: a text literal's too
// (compiled_containers.cpp).
const Expression* ValueFormOf(Compiler& compiler, const AstNode* node);

}  // namespace forms
