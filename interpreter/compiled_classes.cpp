// The forms of classes, their instances and methods, chosen for the
// Compiler: a class body makes its instance show the class's shapes, its
// method definitions bind their methods in the shape, method calls on an
// instance keep the method they found, and instantiations by name evaluate
// their arguments by their forms.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/compiled_forms.h"
#include "interpreter/make_value.h"
#include "interpreter/member_entry.h"
#include "interpreter/value_attributes.h"

namespace forms {

namespace {

// A method definition among a class body's statements: DefineMember's
// effect, where the instance being made shows a shape, by showing the
// shape with the method bound (the step from the last shape kept).
class InstallMethod final : public CompiledForm {
public:
    // node's member key is a STRING.
    explicit InstallMethod(const AstNode* node) : CompiledForm(node) {}

    void Run(Interpreter& interpreter, Value& out) const override {
        if (!Ended(interpreter) && Show(interpreter)) {
            Clear(out);
            return;
        }
        interpreter.Eval(node_, out);
    }

private:
    // False, with nothing done, for an instance that holds pairs or a field
    // of the method's name, or a shape of another program's class.
    bool Show(Interpreter& interpreter) const {
        // Only a class body runs the form: it has a frame.
        const Value* self = Locals(interpreter).Find(kSelfId, selfHint_);
        if (!self || (ValueAccess::Header(*self) & ~ValueAccess::kExtrasBits) != ValueAccess::kInstance) return false;
        DictStorage* dict = ValueAccess::DictOf(*self);
        if (!dict) return false;
        ValueMap& pairs = dict->pairs;
        const InstanceShape* shape = pairs.Shape();
        if (__builtin_expect(shape == from_, 1) && shape) return pairs.Become(*to_);
        return Step(pairs);
    }
    [[gnu::noinline]] bool Step(ValueMap& pairs) const {
        const InstanceShape* shape = pairs.Shape();
        if (!shape || shape->Program() != node_->owner) return false;
        const InstanceShape::Entry* entry = shape->Find(node_->memberKey());
        if (entry && entry->field >= 0) return false;
        const InstanceShape* next = shape->WithMethod(node_->memberKey(), node_, MemberAttributes());
        if (!next || !pairs.Become(*next)) return false;
        from_ = shape;
        to_ = next;
        return true;
    }

    // The last step made: from that shape to the next.
    mutable const InstanceShape* from_ = nullptr;
    mutable const InstanceShape* to_ = nullptr;
    mutable std::atomic<int32_t> selfHint_{0};
};

// A class body as RunClassBody runs it, its instance made to show the
// class's first shape.
class ClassBody final : public CompiledForm {
public:
    ClassBody(const AstNode* definition, Statements statements)
        : CompiledForm(definition), statements_(std::move(statements)), shape_(definition->owner) {}

    void Run(Interpreter& interpreter, Value& out) const override {
        MakeInstance(Locals(interpreter).FindOrInsert(kSelfId, "self", selfHint_), shape_);
        for (const CompiledForm* statement : statements_) {
            statement->Run(interpreter, out);
            if (interpreter.EndsClassBody(node_, statement->Node(), out)) break;
        }
        interpreter.MoveSelfOut(out);
        if (DictStorage* dict = out.dict(); dict && !dict->pairs.Shape()) NoteFieldsOf(dict->pairs);
    }

private:
    // An instance that took pairs: the class's next instances are given
    // room for as many fields (methods are none of them).
    [[gnu::cold, gnu::noinline]] void NoteFieldsOf(ValueMap& pairs) const {
        uint32_t fields = 0;
        for (auto at = pairs.OwnBegin(); at != pairs.end(); ++at) {
            const std::string* type = at->second.FunctionType();
            if (!type || *type != "member") ++fields;
        }
        shape_.NoteFields(fields);
    }

    Statements statements_;
    InstanceShape shape_;
    mutable std::atomic<int32_t> selfHint_{0};
};

// receiver.name(arguments) on a variable: what EvalMember does for an
// instance, with the method it found last kept while the instance shows
// the same shape. Any other receiver is the general evaluation's.
// A method with a parameter for each argument after "self" runs in a frame
// made ready beside the caller's, as ExactCall makes it: arguments without
// effects, which cannot change what the call finds, are evaluated straight
// into it after the method is found; the others into temporaries first.
template <class Place>
class MethodCall final : public Expression {
public:
    MethodCall(const AstNode* node, Place place, std::vector<const Expression*> arguments)
        : Expression(node, Shape::Effects),
          place_(place),
          receiverRead_(node->left()->variableAttributes()),
          arguments_(std::move(arguments)),
          given_(arguments_.size() == 1 && !arguments_[0] ? 0 : arguments_.size()) {
        for (size_t index = 0; index < given_; ++index) {
            if (!arguments_[index] || !arguments_[index]->Pure()) {
                inPlace_ = false;
                continue;
            }
            passed_.push_back(Passed::Of(node->right()->arguments()[index], arguments_[index]));
        }
    }
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        const AstNode* receiverNode = node_->left();
        const Value& stored = place_.Read(interpreter, receiverNode);
        const uint64_t header = ValueAccess::Header(stored);
        // An instance carrying at most a variable read's attributes, or
        // others without an index path.
        if ((header & ~ValueAccess::kExtrasBits) != ValueAccess::kInstance || !ValueAccess::DictOf(stored) ||
            ((header & ValueAccess::kExtrasBits) != 0 && !stored.CarriesAtMostAVariableRead() &&
             !stored.indexPath().empty())) {
            interpreter.Eval(node_, out);
            return;
        }
        out.type = ValueType::Null;
        if (inPlace_) {
            CallInPlace(interpreter, stored, out);
            return;
        }
        Value receiver = stored;
        MergeAttributes(receiver, receiverRead_);
        if (given_ <= kMostExact && arguments_[0]) {
            RunGiven(interpreter, receiver, out);
            return;
        }
        Interpreter::ArgumentList list(interpreter);
        std::vector<Value>& arguments = list.Values();
        for (const Expression* argument : arguments_) {
            Value& value = arguments.emplace_back();
            // Empty parentheses hold no expression: one UNDEFINED argument.
            if (argument) argument->Run(interpreter, value);
        }
        Call(interpreter, Method(receiver.dict()->pairs).definition, receiver, arguments, out);
    }

private:
    static constexpr size_t kMostExact = 4;

    // A method the instance holds under the name, and whether the call
    // gives each of its parameters after "self" an argument, every one in
    // its slot.
    struct Resolved {
        const AstNode* definition = nullptr;
        bool exact = false;
        size_t selfSlot = 0;
    };

    void Call(Interpreter& interpreter, const AstNode* definition, Value& receiver, std::vector<Value>& arguments,
              Value& out) const {
        const AstNode* memberNode = node_->right();
        if (definition) {
            interpreter.CallMethod(definition, receiver, arguments, memberNode->token, out);
        } else {
            interpreter.CallInstanceMember(memberNode, receiver, arguments, out);
        }
    }

    // The call with every argument without effects: the method found first,
    // then the receiver, as a read of the variable gives it, and the
    // arguments written into the method's frame.
    void CallInPlace(Interpreter& interpreter, const Value& stored, Value& out) const {
        const Resolved method = Method(stored.dict()->pairs);
        if (!method.exact) {
            CallInGeneral(interpreter, stored, method.definition, out);
            return;
        }
        ReadyBinding binding{*this, stored, method.definition->template As<DefinitionNode>(), method.selfSlot};
        RunCall<CalleeBody::Method, true>(interpreter, node_->owner, method.definition, node_->right()->token, binding,
                                          out);
        if (binding.gaveUp) Call(interpreter, method.definition, binding.gaveUp->first, binding.gaveUp->second, out);
    }

    // CallInPlace's binding: self and the arguments written straight into
    // the ready frame. A first argument without a value passes none: the
    // receiver and arguments are taken back for the general call.
    struct ReadyBinding {
        const MethodCall& call;
        const Value& stored;
        const DefinitionNode& definition;
        size_t selfSlot;
        // The receiver and arguments taken back.
        std::optional<std::pair<Value, std::vector<Value>>> gaveUp{};

        bool BeforeFrame(Interpreter&) { return true; }
        bool IntoFrame(Interpreter& interpreter, FrameVariables& variables) {
            Value& self = variables.At(selfSlot);
            self = stored;
            // A read's attributes over at most another read's replace them.
            if (call.readShared_ && self.CarriesAtMostAVariableRead()) {
                self.ShareExtras(call.receiverRead_);
            } else {
                MergeAttributes(self, call.receiverRead_);
                if (self.HasExtras()) self.ClearIndexPath();
            }
            const size_t given = call.given_;
            for (size_t index = 0; index < given; ++index) {
                Pass(interpreter, call.passed_[index],
                     variables.At(static_cast<size_t>(definition.parameterSlots[index + 1])));
            }
            if (given == 0 ||
                variables.At(static_cast<size_t>(definition.parameterSlots[1])).type != ValueType::Undefined) {
                return true;
            }
            GiveUp(variables);
            return false;
        }
        [[gnu::cold, gnu::noinline]] void GiveUp(FrameVariables& variables) {
            gaveUp.emplace(std::move(variables.At(selfSlot)), std::vector<Value>());
            for (size_t index = 0; index < call.given_; ++index) {
                gaveUp->second.push_back(
                    std::move(variables.At(static_cast<size_t>(definition.parameterSlots[index + 1]))));
            }
        }
    };

    // CallInPlace for a method it does not call exactly: the general call
    // with the arguments as values.
    [[gnu::noinline]] void CallInGeneral(Interpreter& interpreter, const Value& stored, const AstNode* definition,
                                         Value& out) const {
        Value receiver = stored;
        MergeAttributes(receiver, receiverRead_);
        Interpreter::ArgumentList list(interpreter);
        std::vector<Value>& arguments = list.Values();
        if (given_ == 0) arguments.emplace_back();
        for (size_t index = 0; index < given_; ++index) arguments_[index]->Run(interpreter, arguments.emplace_back());
        Call(interpreter, definition, receiver, arguments, out);
    }

    // The call with at most kMostExact arguments written, each evaluated
    // into a value on the stack.
    void RunGiven(Interpreter& interpreter, Value& receiver, Value& out) const {
        GivenBinding binding{*this, receiver};
        for (size_t index = 0; index < given_; ++index) arguments_[index]->Run(interpreter, binding.values[index]);
        const Resolved method = Method(receiver.dict()->pairs);
        if (method.exact && binding.values[0].type != ValueType::Undefined) {
            binding.definition = &method.definition->template As<DefinitionNode>();
            binding.selfSlot = method.selfSlot;
            RunCall<CalleeBody::Method>(interpreter, node_->owner, method.definition, node_->right()->token, binding,
                                        out);
            return;
        }
        Interpreter::ArgumentList list(interpreter);
        std::vector<Value>& arguments = list.Values();
        for (size_t index = 0; index < given_; ++index) arguments.push_back(std::move(binding.values[index]));
        Call(interpreter, method.definition, receiver, arguments, out);
    }

    // RunGiven's binding: the receiver and the arguments' values moved into
    // the method's frame.
    struct GivenBinding {
        const MethodCall& call;
        Value& receiver;
        Value values[kMostExact] = {};
        const DefinitionNode* definition = nullptr;
        size_t selfSlot = 0;

        bool BeforeFrame(Interpreter&) { return true; }
        bool IntoFrame(Interpreter&, FrameVariables& variables) {
            Value& self = variables.At(selfSlot);
            self = std::move(receiver);
            if (self.HasExtras()) self.ClearIndexPath();
            for (size_t index = 0; index < call.given_; ++index) {
                Value& slot = variables.At(static_cast<size_t>(definition->parameterSlots[index + 1]));
                slot = std::move(values[index]);
                if (slot.HasExtras()) slot.ClearIndexPath();
            }
            return true;
        }
    };

    Resolved Method(const ValueMap& pairs) const {
        const InstanceShape* shape = pairs.Shape();
        if (shape && shape == shape_) return cached_;
        const std::string& name = node_->right()->token.text;
        const Value* found = pairs.FindShown(name);
        const std::string* type = found ? found->FunctionType() : nullptr;
        if (!type || found->type != ValueType::Handle || !found->handle() || *type != "member") return {};
        Resolved method;
        method.definition = static_cast<const AstNode*>(found->handle());
        const std::vector<int32_t>& slots = method.definition->parameterSlots();
        if (slots.size() == method.definition->parameters().size() && slots.size() == given_ + 1 &&
            method.definition->localIds()[static_cast<size_t>(slots[0])] == kSelfId) {
            method.exact = true;
            method.selfSlot = static_cast<size_t>(slots[0]);
        }
        // A method of the shape stays while the instance shows it; a field's
        // value may change.
        if (shape && found == &shape->Find(name)->method) {
            shape_ = shape;
            cached_ = method;
        }
        return method;
    }

    Place place_;
    // The attributes a read of the receiver variable carries, and whether
    // they are a variable read's alone.
    const Value& receiverRead_;
    bool readShared_ = receiverRead_.HasExtras() && receiverRead_.CarriesAtMostAVariableRead();
    std::vector<const Expression*> arguments_;
    // The arguments written: none for empty parentheses.
    size_t given_;
    // Every argument is without effects; each is passed as passed_ tells.
    bool inPlace_ = true;
    std::vector<Passed> passed_;
    mutable const InstanceShape* shape_ = nullptr;
    mutable Resolved cached_;
};

// The class whose body lists `method` among its own statements, or null.
const AstNode* ClassOf(const AstNode* method) {
    const size_t dot = method->name().rfind('.');
    if (dot == std::string::npos || !method->owner) return nullptr;
    auto found = method->owner->definitions.find(method->name().substr(0, dot));
    if (found == method->owner->definitions.end() || found->second->kind != NodeKind::ClassDefNode) return nullptr;
    for (const AstNode* statement : found->second->body()) {
        if (statement == method) return found->second;
    }
    return nullptr;
}

// receiver.name(arguments) with a variable as receiver and a name the
// instance library does not know (its names begin with "_").
const Expression* MethodCallOf(Compiler& compiler, const AstNode* node) {
    const AstNode* receiver = node->left();
    const AstNode* member = node->right();
    if (!receiver || !member || member->arguments().empty() || member->token.text.starts_with('_') ||
        receiver->kind != NodeKind::VariableNode || receiver->isCall() || !receiver->arguments().empty()) {
        return nullptr;
    }
    std::vector<const Expression*> arguments;
    for (const AstNode* argument : member->arguments()) {
        if (!argument) {
            arguments.push_back(nullptr);
            continue;
        }
        const Expression* form = ValueFormOf(compiler, argument);
        if (!form) return nullptr;
        arguments.push_back(form);
    }
    if (receiver->isGlobal())
        return compiler.Make<MethodCall<CachedGlobal>>(node, CachedGlobal(receiver), std::move(arguments));
    const int32_t slot = receiver->slotHint().load(std::memory_order_relaxed);
    if (slot < 0) return nullptr;
    return compiler.Make<MethodCall<Slot>>(node, Slot{static_cast<size_t>(slot)}, std::move(arguments));
}

}  // namespace

const Expression* ClassExpression(Compiler& compiler, const AstNode* node) {
    return node->kind == NodeKind::OperatorNode && node->token.kind == TokenKind::Dot ? MethodCallOf(compiler, node)
                                                                                      : nullptr;
}

const CompiledForm* ClassStatement(Compiler& compiler, AstNode* node) {
    // A method definition among a class body's own statements.
    if (node->kind != NodeKind::FunctionDefNode || node->memberKey().type != ValueType::String || !ClassOf(node)) {
        return nullptr;
    }
    return compiler.Make<InstallMethod>(node);
}

const CompiledForm* ClassBodyOf(Compiler& compiler, const AstNode* definition, Statements statements) {
    return compiler.Make<ClassBody>(definition, std::move(statements));
}

}  // namespace forms
