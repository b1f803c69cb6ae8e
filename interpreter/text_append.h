#pragma once
// Text appends, target = target + piece + ... for a variable or a member
// target holding text: the one rule of both evaluations, which grows the
// target's own text instead of building a new one whenever nothing else
// shares it, so that a text built piece by piece costs its length.

#include <cstddef>
#include <new>
#include <utility>

#include "interpreter/ast.h"
#include "interpreter/interpreter.h"
#include "interpreter/value_operators.h"

// The pieces of an append: Evaluate gives the one at position (0 the
// innermost), as the operators read it.
class AppendedPieces {
public:
    virtual void Evaluate(Interpreter& interpreter, size_t position, Value& out) const = 0;

protected:
    ~AppendedPieces() = default;
};

inline constexpr size_t kMostAppendedPieces = 32;

// The Plus operators down the left side of value into levels, outermost
// first, when at most kMostAppendedPieces of them lead to a node that
// names the target (as `names` tells): their count, else 0.
template <class Names>
size_t AppendLevels(const AstNode* value, const AstNode** levels, Names names) {
    size_t count = 0;
    const AstNode* left = value;
    while (left && left->kind == NodeKind::OperatorNode && left->token.kind == TokenKind::Plus &&
           count < kMostAppendedPieces) {
        levels[count++] = left;
        left = left->left();
    }
    return count > 0 && left && names(left) ? count : 0;
}

// The steps of an append once the target's text is read into `read` (the
// left operand as the operators read it, before the pieces, which may
// change the target): the pieces evaluated in order, then appended to the
// text find() gives (the target's value, or null) when that is still the
// text read, copied first only when another value shares it; else to the
// text read, which store(Value&&) stores as the assignment stores its
// value. A piece that is neither text nor a number, or a report, leaves the
// rest to the operators' own way, their reports at the levels' tokens.
template <class Find, class Store>
void AppendPieces(Interpreter& interpreter, Value read, const AstNode* const* levels, size_t count,
                  const AppendedPieces& pieces, Find find, Store store) {
    // The pieces' values, made as they are evaluated.
    struct Values {
        alignas(Value) unsigned char bytes[kMostAppendedPieces * sizeof(Value)];
        size_t made = 0;
        Value& operator[](size_t position) { return reinterpret_cast<Value*>(bytes)[position]; }
        Value& Make() { return *new (&(*this)[made++]) Value(); }
        ~Values() {
            for (size_t position = 0; position < made; ++position) (*this)[position].~Value();
        }
    } values;
    size_t evaluated = 0;
    bool appendable = true;
    while (appendable && evaluated < count) {
        pieces.Evaluate(interpreter, evaluated, values.Make());
        const Value& piece = values[evaluated++];
        appendable = interpreter.errorLog.empty() && (piece.type == ValueType::String || piece.type == ValueType::Int ||
                                                      piece.type == ValueType::Float);
    }
    if (appendable) {
        Value* target = find();
        Value* sum = &read;
        if (target && target->payload() == Value::Payload::Text &&
            ValueAccess::Pointer(*target) == ValueAccess::Pointer(read)) {
            ValueReset(read);
            sum = target;
        }
        for (size_t position = 0; position < count; ++position) AppendToText(*sum, values[position]);
        if (sum != target) store(std::move(read));
        return;
    }
    // The sum is never an INT here, as it starts from text.
    Value sum = std::move(read);
    for (size_t position = 0; position < count; ++position) {
        if (position >= evaluated) pieces.Evaluate(interpreter, position, values.Make());
        sum = ValueAdd(sum, values[position]);
        if (sum.signal == FlowSignal::OperandError) {
            interpreter.ReportError("unsupported operand type", levels[count - 1 - position]->token);
        }
    }
    sum.ClearIndexPath();
    store(std::move(sum));
}
