// The forms of built-in calls, chosen for the Compiler: _len, and _fun with
// its arguments evaluated by their forms and, for a name written as a text,
// its native function found once.

#include <atomic>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/compiled_forms.h"
#include "interpreter/native_hook.h"

namespace forms {
namespace {

// _len(local): the count read in place, a bare INT; the general call for
// a value without one, which reports it.
class LocalLength final : public BareExpression {
public:
    LocalLength(const AstNode* node, size_t slot) : BareExpression(node), slot_(slot) {}
    NumberKind NumberOf(Interpreter& interpreter, Number& number) const override {
        return Interpreter::LengthOf(Locals(interpreter).At(slot_), number.integer) ? NumberKind::Int
                                                                                    : NumberKind::None;
    }

private:
    size_t slot_;
};

// _len(value) for any other argument: its value by its form.
class Length final : public Expression {
public:
    Length(const AstNode* node, const Expression* argument) : Expression(node, Shape::Effects), argument_(argument) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        Value value;
        Evaluate(interpreter, argument_, value);
        interpreter.BuiltinLength(value, node_->token, out);
    }

private:
    const Expression* argument_;
};

// _fun(name, arguments...) as the general call makes it: every argument
// evaluated in order into a spare list (each UNDEFINED once the run has
// ended), then the native function run on them. A name written as a text
// has its function found when the form is made, if the native library is
// there by then; any other name is looked up by the dispatcher at each
// call.
class NativeCall final : public Expression {
public:
    NativeCall(const AstNode* node, std::vector<const Expression*> arguments)
        : Expression(node, Shape::Effects), arguments_(std::move(arguments)) {
        const AstNode* name = node->arguments()[0];
        const NativeResolveFunction resolve = NativeFunctionResolver.load(std::memory_order_acquire);
        if (resolve && name->kind == NodeKind::StringNode && name->stringLiteral().type == ValueType::String) {
            name_ = &name->stringLiteral();
            entry_ = resolve(name_->text(), arguments_.size() - 1);
        }
    }
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        out.type = ValueType::Null;
        Interpreter::ArgumentList list(interpreter);
        std::vector<Value>& values = list.Values();
        values.reserve(arguments_.size());
        // A name written as a text is that text, as its evaluation gives it.
        if (name_) values.push_back(*name_);
        for (size_t index = name_ ? 1 : 0; index < arguments_.size(); ++index) {
            Value& value = values.emplace_back();
            if (!Ended(interpreter)) Evaluate(interpreter, arguments_[index], value);
        }
        if (name_) {
            interpreter.RunNativeFunction(entry_, values, out);
        } else if (const NativeDispatchFunction dispatch = NativeFunctionDispatcher.load(std::memory_order_acquire)) {
            interpreter.RunNativeFunction(dispatch, values, out);
        }
    }

private:
    std::vector<const Expression*> arguments_;
    // A name written as a text, whose function entry_ is found once; null
    // when none takes it.
    const Value* name_ = nullptr;
    NativeDispatchFunction entry_ = nullptr;
};

}  // namespace

const Expression* BuiltinExpression(Compiler& compiler, const AstNode* node) {
    if (node->kind != NodeKind::BuiltinCallNode) return nullptr;
    const std::string_view name = node->token.text;
    const NodeList& arguments = node->arguments();
    if (name == "_len" && arguments.size() == 1) {
        const int32_t slot = Compiler::LocalSlotOf(arguments[0]);
        if (slot >= 0) return compiler.Make<LocalLength>(node, static_cast<size_t>(slot));
        const Expression* argument = compiler.ExpressionOf(arguments[0]);
        return argument ? compiler.Make<Length>(node, argument) : nullptr;
    }
    if (name == "_fun" && !arguments.empty()) {
        std::vector<const Expression*> forms;
        for (const AstNode* argument : arguments) {
            const Expression* form = ValueFormOf(compiler, argument);
            forms.push_back(form ? form : compiler.Make<GeneralExpression>(argument));
        }
        return compiler.Make<NativeCall>(node, std::move(forms));
    }
    return nullptr;
}

}  // namespace forms
