// The form of text concatenation, chosen for the Compiler: left + right
// with operands of any kind, made as the general + makes it (two numbers
// add, a text joins a text or a number's text), the operands read in place
// where they are stored or written.

#include "interpreter/compiled_forms.h"
#include "interpreter/value_operators.h"

namespace forms {
namespace {

// One operand, as the general + reads it.
struct Operand {
    // Effects is also the default, and it stays so when no form could be made for the operand.
    enum class Kind : uint8_t { Slot, Text, Number, Pure, Effects };
    Kind kind = Kind::Effects;
    const AstNode* node = nullptr;
    size_t slot = 0;
    const Value* text = nullptr;
    NumberKind literal = NumberKind::None;
    Number number{};
    const Expression* form = nullptr;

    // Tries a local slot first, then a string or number literal, else asks the compiler for a
    // form. A null form leaves Kind::Effects with no form, which Made reports as failure.
    static Operand Of(Compiler& compiler, const AstNode* node) {
        Operand operand;
        operand.node = node;
        const int32_t slot = Compiler::LocalSlotOf(node);
        if (slot >= 0) {
            operand.kind = Kind::Slot;
            operand.slot = static_cast<size_t>(slot);
        } else if (node->kind == NodeKind::StringNode) {
            operand.kind = Kind::Text;
            operand.text = &node->stringLiteral();
        } else if (node->kind == NodeKind::NumberNode) {
            operand.kind = Kind::Number;
            // numberType 0 marks an integer literal and any other value a real one; the unused
            // half of Number stays zero.
            operand.literal = node->numberType() == 0 ? NumberKind::Int : NumberKind::Real;
            operand.number = node->numberType() == 0 ? Number{node->integerValue(), 0.0} : Number{0, node->realValue()};
        } else {
            operand.form = compiler.ExpressionOf(node);
            if (!operand.form) return operand;
            operand.kind = operand.form->Pure() ? Kind::Pure : Kind::Effects;
        }
        return operand;
    }
    // False only when the operand fell through to the compiler and got no form back.
    bool Made() const { return kind != Kind::Effects || form; }

    // The operand's number without effects; None for any other value.
    template <Kind kKind>
    [[gnu::always_inline]] NumberKind Get(Interpreter& interpreter, Number& out) const {
        // Text and Effects operands give None without being read or evaluated, so callers fall
        // back to Read.
        if constexpr (kKind == Kind::Slot) return NumberIn(Locals(interpreter).At(slot), out);
        if constexpr (kKind == Kind::Number) {
            out = number;
            return literal;
        }
        if constexpr (kKind == Kind::Pure) return form->NumberOf(interpreter, out);
        return NumberKind::None;
    }

    // The operand's value as the general + reads it: where it is stored, a
    // text written, or made in scratch (UNDEFINED once the run has ended).
    template <Kind kKind>
    const Value* Read(Interpreter& interpreter, Value& scratch) const {
        // After the run has ended nothing is read or evaluated. A Slot holding UNDEFINED is
        // reported, yet still returned.
        if (Ended(interpreter)) return &UndefinedValue;
        if constexpr (kKind == Kind::Slot) {
            const Value& stored = Locals(interpreter).At(slot);
            if (stored.type == ValueType::Undefined)
                interpreter.ReportError(node->name() + " is undefined.\r\n", node->token);
            return &stored;
        }
        if constexpr (kKind == Kind::Text) return text;
        if constexpr (kKind == Kind::Number) {
            Store(literal, number, scratch);
            return &scratch;
        }
        if constexpr (kKind == Kind::Pure) {
            // A pure form with no stored value falls through to be evaluated into scratch, as an
            // Effects form is.
            if (const Value* stored = form->Stored(interpreter)) return stored;
        }
        Evaluate(interpreter, form, scratch);
        return &scratch;
    }
};

constexpr bool IsPure(Operand::Kind kind) { return kind != Operand::Kind::Effects; }

// left + right. Without effects in either operand, two numbers give a bare
// number as the pure operators give it.
template <Operand::Kind kLeft, Operand::Kind kRight>
class TextSum final : public Expression {
public:
    // Only when both operands are pure may Run try the bare number sum first; the expression's
    // shape follows the same test.
    static constexpr bool kPure = IsPure(kLeft) && IsPure(kRight);

    TextSum(const AstNode* node, Operand left, Operand right)
        : Expression(node, kPure ? Shape::Bare : Shape::Effects), left_(left), right_(right) {
        makesItsValue_ = true;
    }
    NumberKind NumberOf(Interpreter& interpreter, Number& number) const override {
        Number left{};
        const NumberKind leftKind = left_.template Get<kLeft>(interpreter, left);
        // A non-number left stops here, before the right operand is read.
        if (leftKind == NumberKind::None) return leftKind;
        return NumberWithLeft(interpreter, leftKind, left, number);
    }
    NumberKind NumberWithLeft(Interpreter& interpreter, NumberKind leftKind, const Number& left,
                              Number& number) const override {
        Number right;
        const NumberKind rightKind = right_.template Get<kRight>(interpreter, right);
        if (rightKind == NumberKind::None) return rightKind;
        // For example, the literals 2 and 3 reach Combine<Add> as two Int kinds with their
        // numbers.
        return Combine<Add>(leftKind, left, rightKind, right, number);
    }
    void Run(Interpreter& interpreter, Value& out) const override {
        // out is reset first, so an ended run leaves it reset.
        ValueReset(out);
        if (Ended(interpreter)) return;
        if constexpr (kPure) {
            Number number;
            // If either operand is not a number, both are read again below as Values through the
            // general path.
            const NumberKind kind = NumberOf(interpreter, number);
            if (kind != NumberKind::None) {
                Store(kind, number, out);
                return;
            }
        }
        Value leftScratch;
        const Value* left = left_.template Read<kLeft>(interpreter, leftScratch);
        // The right operand may change what a stored left operand refers to.
        if (!IsPure(kRight) && left != &leftScratch) {
            leftScratch = *left;
            left = &leftScratch;
        }
        Value rightScratch;
        const Value& right = *right_.template Read<kRight>(interpreter, rightScratch);
        int64_t integer;
        if (left->type == ValueType::Int && right.type == ValueType::Int &&
            Interpreter::CombineIntegers(TokenKind::Plus, left->integer(), right.integer(), integer)) {
            out.SetInteger(integer);
            return;
        }
        // A sum made here grows in place.
        if (left == &leftScratch && AppendToText(leftScratch, right)) {
            out = std::move(leftScratch);
            return;
        }
        out = ValueAdd(*left, right);
        // ValueAdd marks operands it cannot add with OperandError, which is reported at the +
        // token.
        if (out.signal == FlowSignal::OperandError) interpreter.ReportError("unsupported operand type", node_->token);
    }

private:
    Operand left_;
    Operand right_;
};

}  // namespace

// Returns null for anything but a + node with both operands, or when either operand cannot be
// made.
const Expression* TextExpression(Compiler& compiler, const AstNode* node) {
    if (node->kind != NodeKind::OperatorNode || node->token.kind != TokenKind::Plus || !node->left() ||
        !node->right()) {
        return nullptr;
    }
    const Operand left = Operand::Of(compiler, node->left());
    if (!left.Made()) return nullptr;
    const Operand right = Operand::Of(compiler, node->right());
    if (!right.Made()) return nullptr;
    using Kind = Operand::Kind;
    // Dispatches on the right operand's kind at run time so each of the 25 kind pairs gets its own
    // TextSum instance, which reads its operands with no switch at run time.
    const auto withRight = [&]<Kind kLeft>() -> const Expression* {
        switch (right.kind) {
            case Kind::Slot:
                return compiler.Make<TextSum<kLeft, Kind::Slot>>(node, left, right);
            case Kind::Text:
                return compiler.Make<TextSum<kLeft, Kind::Text>>(node, left, right);
            case Kind::Number:
                return compiler.Make<TextSum<kLeft, Kind::Number>>(node, left, right);
            case Kind::Pure:
                return compiler.Make<TextSum<kLeft, Kind::Pure>>(node, left, right);
            case Kind::Effects:
                break;
        }
        return compiler.Make<TextSum<kLeft, Kind::Effects>>(node, left, right);
    };
    switch (left.kind) {
        case Kind::Slot:
            return withRight.template operator()<Kind::Slot>();
        case Kind::Text:
            return withRight.template operator()<Kind::Text>();
        case Kind::Number:
            return withRight.template operator()<Kind::Number>();
        case Kind::Pure:
            return withRight.template operator()<Kind::Pure>();
        case Kind::Effects:
            break;
    }
    return withRight.template operator()<Kind::Effects>();
}

}  // namespace forms
