// The forms of instance members and of function values, chosen for the
// Compiler: member reads and writes through a plain variable, calls through
// a variable holding a function value, and the function values of
// definitions.

#include <string_view>
#include <type_traits>

#include "interpreter/compiled_forms.h"
#include "interpreter/lib.h"
#include "interpreter/make_value.h"
#include "interpreter/member_entry.h"
#include "interpreter/text_append.h"
#include "interpreter/value_attributes.h"

namespace forms {

namespace {

// The places a receiver variable lives in, found for reading and again
// for writing after the assigned value (which may change globals): a
// local's slot, or a global (CachedGlobal).
struct LocalReceiver {
    size_t slot;
    Value* Find(Interpreter& interpreter, const AstNode*) const {
        return &interpreter.frames.back().variables.At(slot);
    }
};

// receiver.name where receiver is a plain variable: the member's entry
// when EvalMember would read it without a report (an instance carrying at
// most a variable read, a name that is public or read through self, an
// entry that holds a value); null leaves the node to the general way.
template <class Place>
class MemberLookup {
public:
    MemberLookup(const AstNode* dot, Place place)
        : receiverNode_(dot->left()),
          receiverRead_(dot->left()->variableAttributes()),
          place_(place),
          entry_(dot->right()->memberKey()),
          refused_(IsPrivateName(dot->right()->token.text) && dot->left()->name() != "self") {}
    // The receiver when it is an instance whose member the name may be
    // read of, or null.
    [[gnu::always_inline]] const Value* Receiver(Interpreter& interpreter) const {
        const Value* receiver = place_.Find(interpreter, receiverNode_);
        if (!receiver || refused_) return nullptr;
        const uint64_t header = ValueAccess::Header(*receiver);
        if ((header & ~ValueAccess::kExtrasBits) != ValueAccess::kInstance) return nullptr;
        // A variable read's attributes come without an index path.
        if ((header & ValueAccess::kExtrasBits) != 0 && !receiver->CarriesAtMostAVariableRead()) return nullptr;
        return receiver->dict() ? receiver : nullptr;
    }
    [[gnu::always_inline]] const Value* Find(Interpreter& interpreter, const Value*& receiver) const {
        receiver = Receiver(interpreter);
        if (!receiver) return nullptr;
        const Value* entry = entry_.Find(receiver->dict()->pairs);
        // An UNDEFINED member is reported outside self.
        return entry && entry->type != ValueType::Undefined ? entry : nullptr;
    }
    // The pairs of the receiver when it is a local variable holding an
    // instance that carries at most a variable read and the name may be
    // read of: the common case, tested first. Null leaves it to Find and
    // Receiver.
    [[gnu::always_inline]] ValueMap* PlainPairs(Interpreter& interpreter) const {
        if constexpr (!std::is_same_v<Place, LocalReceiver>) {
            return nullptr;
        } else {
            const Value& receiver = Locals(interpreter).At(place_.slot);
            const uint64_t header = ValueAccess::Header(receiver);
            if (__builtin_expect(header != ValueAccess::kInstance, 0) &&
                ((header & ~ValueAccess::kExtrasBits) != ValueAccess::kInstance ||
                 !receiver.CarriesAtMostAVariableRead())) {
                return nullptr;
            }
            // Forms are made only for names that may be read (IsPlainMember),
            // and the header tells the payload.
            DictStorage* dict = ValueAccess::DictOf(receiver);
            return dict ? &dict->pairs : nullptr;
        }
    }
    const AstNode* ReceiverNode() const { return receiverNode_; }
    // The attributes a read of the receiver variable carries.
    const Value& ReceiverRead() const { return receiverRead_; }
    const Place& GetPlace() const { return place_; }
    const MemberEntry& Entry() const { return entry_; }

private:
    const AstNode* receiverNode_;
    const Value& receiverRead_;
    Place place_;
    MemberEntry entry_;
    bool refused_;
};

// Whether a value read from entry through a receiver that MemberLookup
// found carries exactly what the variable read of the receiver carries, the
// index path aside: when the entry carries no more than a variable read
// and owns no handle.
bool CarriesReceiverRead(const Value& entry) {
    return entry.CarriesAtMostAVariableRead() && entry.payload() != Value::Payload::Handle;
}

// receiver.name read, as EvalMember reads it.
template <class Place>
class MemberRead final : public Expression {
public:
    NERL_FORM(MemberRead)
    MemberRead(const AstNode* node, Place place)
        : Expression(node, Shape::Read),
          lookup_(node, place),
          carried_(
              LastingAttributesWithPath(node->left()->variableAttributes().attributes(), node->right()->memberKey())),
          carriedBits_(ExtrasBitsOf(carried_)) {}
    NumberKind NumberOf(Interpreter& interpreter, Number& number) const override {
        // The common case first: a plain receiver whose entry is where it was
        // (an UNDEFINED one gives no number, as a missing one).
        if (ValueMap* pairs = lookup_.PlainPairs(interpreter)) {
            if (const Value* entry = lookup_.Entry().Cached(*pairs)) return NumberIn(*entry, number);
        }
        return NumberFound(interpreter, number);
    }
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        // Without effects, a read needs no check for a stop.
        if (!interpreter.errorLog.empty()) return;
        const Value* receiver;
        const Value* entry = lookup_.Find(interpreter, receiver);
        if (entry && AssignPlainNumber<true>(out, *entry, carriedBits_)) return;
        if (!entry || !CarriesReceiverRead(*entry)) {
            HandOff(interpreter, out);
            return;
        }
        out.AssignSharing(*entry, carried_);
    }

private:
    [[gnu::noinline]] NumberKind NumberFound(Interpreter& interpreter, Number& number) const {
        const Value* receiver;
        const Value* entry = lookup_.Find(interpreter, receiver);
        return entry ? NumberIn(*entry, number) : NumberKind::None;
    }

    MemberLookup<Place> lookup_;
    // The receiver read's attributes with the name as index path.
    const Value& carried_;
    uint64_t carriedBits_;
};

// name = receiver.member for a local variable: what the member read gives,
// less the index path the assignment drops.
template <class Place>
class LocalFromMember final : public CompiledForm {
public:
    NERL_FORM(LocalFromMember)
    LocalFromMember(const AstNode* node, size_t slot, Place place, const CompiledForm* general)
        : CompiledForm(node),
          slot_(slot),
          lookup_(node->value(), place),
          general_(general),
          readBits_(ExtrasBitsOf(lookup_.ReceiverRead())) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        // The common case first: out bare, a plain receiver whose own entry is
        // the one remembered and holds a number.
        if (__builtin_expect(ValueAccess::Header(out) == 0 && interpreter.errorLog.empty(), 1)) {
            if (ValueMap* pairs = lookup_.PlainPairs(interpreter)) {
                const Value* entry = lookup_.Entry().Cached(*pairs);
                if (entry && AssignPlainNumber<true>(Locals(interpreter).At(slot_), *entry, readBits_)) return;
            }
        }
        RunInGeneral(interpreter, out);
    }

private:
    [[gnu::noinline]] void RunInGeneral(Interpreter& interpreter, Value& out) const {
        ValueReset(out);
        // Its effect stays in the frame: the error test is enough.
        if (!interpreter.errorLog.empty()) return;
        const Value* receiver;
        const Value* entry = lookup_.Find(interpreter, receiver);
        if (!entry) {
            general_->Run(interpreter, out);
            return;
        }
        Value& target = Locals(interpreter).At(slot_);
        if (AssignPlainNumber<true>(target, *entry, readBits_)) return;
        if (!CarriesReceiverRead(*entry)) {
            general_->Run(interpreter, out);
            return;
        }
        target.AssignSharing(*entry, lookup_.ReceiverRead());
    }

    size_t slot_;
    MemberLookup<Place> lookup_;
    // The assignment's own form, for the cases left to it.
    const CompiledForm* general_;
    uint64_t readBits_;
};

// The assigned value stored as EvalAssignment stores it, in the entry of
// the receiver variable as it is after the value was evaluated.
template <class Place>
void StoreMember(Interpreter& interpreter, const MemberLookup<Place>& lookup, Value& value, const NodeToken& token) {
    Value* root = lookup.GetPlace().Find(interpreter, lookup.ReceiverNode());
    if (root && (root->type == ValueType::Class || root->type == ValueType::Dict) && root->dict()) {
        lookup.Entry().Slot(root->dict()->pairs) = std::move(value);
    } else {
        const AstNode* receiverNode = lookup.ReceiverNode();
        interpreter.AssignThroughRoot(receiverNode->name(), receiverNode->isGlobal(), lookup.Entry().Key(), nullptr,
                                      value, token, receiverNode->nameId());
    }
}

// receiver.name = value, as EvalAssignment writes it: the target read
// (left to the general way when it would report), the value, then the
// entry of the receiver variable as it is after the value.
// kSelf: the receiver is named self.
template <class Place, bool kSelf>
class MemberAssignment final : public CompiledForm {
public:
    NERL_FORM(MemberAssignment)
    MemberAssignment(const AstNode* node, Place place, const Expression* value, int32_t valueSlot)
        : CompiledForm(node),
          lookup_(node->target(), place),
          value_(value),
          valueSlot_(valueSlot),
          valueRead_(valueSlot >= 0 ? &node->value()->variableAttributes() : nullptr),
          valueReadBits_(valueRead_ ? ExtrasBitsOf(*valueRead_) : 0) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        if (__builtin_expect(ValueAccess::Header(out) == 0 && interpreter.errorLog.empty() && !interpreter.MustStop(),
                             1) &&
            Plainly(interpreter)) {
            return;
        }
        RunInGeneral(interpreter, out);
    }

private:
    // The common cases, as RunInGeneral does them, with nothing done when
    // false: a plain receiver whose entry (through self, made when missing;
    // elsewhere its own entry holding a value) is a number or UNDEFINED
    // carrying at most a lasting block, assigned a local's number carrying
    // at most a variable read, or a pure expression's number.
    [[gnu::always_inline]] bool Plainly(Interpreter& interpreter) const {
        ValueMap* pairs = lookup_.PlainPairs(interpreter);
        if (!pairs) return false;
        if (valueSlot_ >= 0) {
            const Value& source = Locals(interpreter).At(static_cast<size_t>(valueSlot_));
            const uint64_t from = ValueAccess::Header(source);
            const uint64_t plain = from & ~ValueAccess::kExtrasBits;
            // The source first: through self, finding the target makes it.
            if (!IsPlainNumber(plain) || (from != plain && !source.CarriesAtMostAVariableRead())) return false;
            Value* target = Target(*pairs);
            return target && AssignPlainNumberTo(*target, source, plain, valueReadBits_);
        }
        return value_->GetShape() == Shape::Bare && PlainlyPure(interpreter, *pairs);
    }
    [[gnu::noinline]] bool PlainlyPure(Interpreter& interpreter, ValueMap& pairs) const {
        // Pure: nothing is evaluated or reported when no number comes, and
        // nothing the value reads changes with the entry made first.
        Number number;
        const NumberKind kind = value_->NumberOf(interpreter, number);
        if (kind == NumberKind::None) return false;
        Value* target = Target(pairs);
        if (!target) return false;
        // The target may carry a lasting block, which nothing counts: the
        // value's number, stored without extras, replaces it whole.
        const uint64_t to = ValueAccess::Header(*target);
        if (ValueAccess::PayloadOf(to) > static_cast<uint64_t>(Value::Payload::Real)) return false;
        if ((to & ValueAccess::kExtrasBits) != 0 &&
            ValueAccess::ExtrasOf(*target)->references.load(std::memory_order_relaxed) < ValueExtras::kLasting) {
            return false;
        }
        StoreBare(kind, number, *target);
        return true;
    }
    // The entry written: through self the receiver alone decides, and a
    // missing member is made; elsewhere only an own entry holding a value.
    Value* Target(ValueMap& pairs) const {
        if constexpr (kSelf) {
            return &lookup_.Entry().Slot(pairs);
        } else {
            Value* own = lookup_.Entry().FindOwn(pairs);
            return own && own->type != ValueType::Undefined ? own : nullptr;
        }
    }

    [[gnu::noinline]] void RunInGeneral(Interpreter& interpreter, Value& out) const {
        ValueReset(out);
        if (Ended(interpreter)) return;
        const Value* receiver = lookup_.Receiver(interpreter);
        // Through self a missing member reads as UNDEFINED and is made: the
        // receiver alone decides. Elsewhere the target is read first: an
        // entry of the instance's own that holds a value is written as found.
        Value* own = nullptr;
        if (receiver && !kSelf) {
            own = lookup_.Entry().FindOwn(receiver->dict()->pairs);
            if (own && own->type == ValueType::Undefined) own = nullptr;
            if (!own && !lookup_.Find(interpreter, receiver)) receiver = nullptr;
        }
        if (!receiver) {
            HandOff(interpreter, out);
            return;
        }
        // A local variable's value is read with nothing evaluated in between.
        if (valueSlot_ >= 0) {
            const Value& source = Locals(interpreter).At(static_cast<size_t>(valueSlot_));
            if (source.type != ValueType::Undefined && source.CarriesAtMostAVariableRead() &&
                source.payload() != Value::Payload::Handle) {
                Value& target = own ? *own : lookup_.Entry().Slot(receiver->dict()->pairs);
                if (!AssignPlainNumber(target, source, valueReadBits_)) target.AssignSharing(source, *valueRead_);
                return;
            }
        }
        Assign(interpreter, out);
        StoreMember(interpreter, lookup_, out, node_->token);
        ValueReset(out);
    }

    // The assigned value into out, without its index path.
    void Assign(Interpreter& interpreter, Value& out) const {
        if (valueSlot_ >= 0) {
            const Value& source = interpreter.frames.back().variables.At(static_cast<size_t>(valueSlot_));
            if (source.type != ValueType::Undefined) {
                out = source;
                MergeAttributes(out, *valueRead_);
                out.ClearIndexPath();
                return;
            }
        }
        Evaluate(interpreter, value_, out);
        out.ClearIndexPath();
    }

    MemberLookup<Place> lookup_;
    const Expression* value_;
    // The slot of a local variable assigned, or -1, and what a read of
    // that variable carries.
    int32_t valueSlot_;
    const Value* valueRead_;
    uint64_t valueReadBits_;
};

// receiver.name = receiver.name OP operand, with one local variable and
// one member on both sides and a pure operator: the member's number is
// combined in place, stored bare as the member assignment stores a pure
// operator's number. Anything else is the fallback's (an append's
// or the member assignment's).
class MemberUpdate final : public CompiledForm {
public:
    NERL_FORM(MemberUpdate)
    MemberUpdate(const AstNode* node, LocalReceiver place, const Expression* value, const CompiledForm* fallback)
        : CompiledForm(node), lookup_(node->target(), place), value_(value), fallback_(fallback) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        if (__builtin_expect(ValueAccess::Header(out) == 0 && interpreter.errorLog.empty() && !interpreter.MustStop(),
                             1) &&
            InPlace(interpreter)) {
            return;
        }
        fallback_->Run(interpreter, out);
    }

private:
    // False, with nothing done, unless the receiver's own entry holds a
    // number carrying at most a lasting block (which nothing counts) and the
    // operator gives a number with it.
    [[gnu::always_inline]] bool InPlace(Interpreter& interpreter) const {
        ValueMap* pairs = lookup_.PlainPairs(interpreter);
        if (!pairs) return false;
        Value* entry = lookup_.Entry().FindOwn(*pairs);
        if (!entry) return false;
        const uint64_t header = ValueAccess::Header(*entry);
        const uint64_t plain = header & ~ValueAccess::kExtrasBits;
        if (!IsPlainNumber(plain) || (header != plain && ValueAccess::ExtrasOf(*entry)->references.load(
                                                             std::memory_order_relaxed) < ValueExtras::kLasting)) {
            return false;
        }
        Number left;
        Number number;
        const NumberKind kind = value_->NumberWithLeft(interpreter, NumberIn(*entry, left), left, number);
        if (kind == NumberKind::None) return false;
        StoreBare(kind, number, *entry);
        return true;
    }

    MemberLookup<LocalReceiver> lookup_;
    const Expression* value_;
    const CompiledForm* fallback_;
};

// receiver.name = receiver.name + piece + ... for a local receiver: when
// it is a plain instance whose own entry holds text, AppendPieces from that
// text, the pieces by their forms, stored as the member assignment stores
// its value; anything else is the member assignment's form.
class MemberAppend final : public CompiledForm, AppendedPieces {
public:
    NERL_FORM(MemberAppend)
    MemberAppend(const AstNode* node, LocalReceiver place, std::vector<const AstNode*> levels,
                 std::vector<const Expression*> pieces, const CompiledForm* assignment)
        : CompiledForm(node),
          lookup_(node->target(), place),
          levels_(std::move(levels)),
          pieces_(std::move(pieces)),
          assignment_(assignment) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        if (ValueAccess::Header(out) == 0 && !Ended(interpreter)) {
            const Value* entry = Entry(interpreter);
            if (entry && entry->type == ValueType::String && entry->payload() == Value::Payload::Text &&
                interpreter.MayAppend()) {
                AppendPieces(
                    interpreter, *entry, levels_.data(), levels_.size(), *this, [&] { return Entry(interpreter); },
                    [&](Value&& value) {
                        StoreMember(interpreter, lookup_, value, node_->token);
                        ValueReset(value);
                    });
                return;
            }
        }
        assignment_->Run(interpreter, out);
    }

private:
    void Evaluate(Interpreter& interpreter, size_t position, Value& out) const override {
        forms::Evaluate(interpreter, pieces_[position], out);
    }
    Value* Entry(Interpreter& interpreter) const {
        ValueMap* pairs = lookup_.PlainPairs(interpreter);
        return pairs ? lookup_.Entry().FindOwn(*pairs) : nullptr;
    }

    MemberLookup<LocalReceiver> lookup_;
    // The Plus operators, outermost first, and the pieces' forms, innermost
    // first.
    std::vector<const AstNode*> levels_;
    std::vector<const Expression*> pieces_;
    const CompiledForm* assignment_;
};

// name without parentheses for a defined function or class: its function
// value, with the attributes made once.
class FunctionValue final : public Expression {
public:
    NERL_FORM(FunctionValue)
    explicit FunctionValue(const AstNode* node)
        : Expression(node, Shape::Read),
          definition_(node->definition()),
          carried_(Interpreter::FunctionValueAttributes(node->definition())) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        MakeFunctionValue(out, definition_, carried_);
    }

private:
    const AstNode* definition_;
    const Value& carried_;
};

// name(arguments) where the variable holds a function value that calls
// a function ("func" or "member"): the call as CallFunction makes it,
// with the variable's value never copied. Any other value is the
// general way's (it reports, instantiates or gives the value).
// A definition with a parameter slot for each argument, none left out,
// gets the arguments straight into its frame, as ExactCall passes them,
// when no argument has effects.
template <class Place>
class VariableCall final : public Expression {
public:
    NERL_FORM(VariableCall)
    VariableCall(const AstNode* node, Place place, std::vector<const Expression*> arguments)
        : Expression(node, Shape::Effects), place_(place), arguments_(std::move(arguments)) {
        for (size_t index = 0; index < arguments_.size() && inPlace_; ++index) {
            inPlace_ = arguments_[index]->Pure();
            if (inPlace_) passed_.push_back(Passed::Of(node->arguments()[index], arguments_[index]));
            if (inPlace_ && !passed_.back().Numeric()) numeric_ = false;
        }
        numeric_ = numeric_ && inPlace_;
    }
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        const Value& function = place_.Read(interpreter, node_);
        const Interpreter::FunctionKind kind = Interpreter::FunctionKindOf(function);
        if (function.type != ValueType::Handle || !function.handle() ||
            (kind != Interpreter::FunctionKind::Function && kind != Interpreter::FunctionKind::Member)) {
            HandOff(interpreter, out);
            return;
        }
        const auto* definition = static_cast<const AstNode*>(function.handle());
        if (definition->kind == NodeKind::EmptyNode) return;
        const NodeToken& token = node_->token;
        if (inPlace_ && definition->parameters().size() == passed_.size() &&
            definition->parameterSlots().size() == passed_.size()) {
            // The callee's numbers-alone form first, as a call by name tries it.
            if (numeric_ && definition->owner == node_->owner) {
                const auto* body = static_cast<const BodyForm*>(definition->compiledBody());
                if (body && body->Numbers() &&
                    CallWithNumbers(*body->Numbers(), interpreter, passed_.data(), passed_.size(), out)) {
                    return;
                }
            }
            InPlaceArguments<int32_t> binding{passed_.data(), definition->parameterSlots().data(), passed_.size(),
                                              definition, token};
            RunCall<CalleeBody::Function>(interpreter, node_->owner, definition, token, binding, out);
            return;
        }
        FormArguments binding(definition, arguments_, token);
        RunCall<CalleeBody::Function>(interpreter, node_->owner, definition, token, binding, out);
    }

private:
    Place place_;
    std::vector<const Expression*> arguments_;
    // The arguments as ExactCall passes them, and whether none has effects.
    std::vector<Passed> passed_;
    bool inPlace_ = true;
    // Every argument is a number got without effects, when there is one.
    bool numeric_ = true;
};

// receiver.name with a plain variable as receiver, no parentheses, no
// name of the instances' library and no private name outside self.
bool IsPlainMember(const AstNode* node) {
    if (!node || node->kind != NodeKind::OperatorNode || node->token.kind != TokenKind::Dot) return false;
    const AstNode* receiver = node->left();
    const AstNode* member = node->right();
    static const Lib_Class* const library = new Lib_Class;
    return receiver && member && receiver->kind == NodeKind::VariableNode && !receiver->isCall() &&
           receiver->arguments().empty() && member->arguments().empty() &&
           member->memberKey().type == ValueType::String && !library->methodCodes.contains(member->token.text) &&
           // A private name outside self is the general way's to report.
           !(IsPrivateName(member->token.text) && receiver->name() != "self") &&
           (receiver->isGlobal() || receiver->slotHint().load(std::memory_order_relaxed) >= 0);
}

size_t ReceiverSlot(const AstNode* receiver) {
    return static_cast<size_t>(receiver->slotHint().load(std::memory_order_relaxed));
}

// Whether read is a read of the member target, a member of a local
// variable, names.
bool ReadsMember(const AstNode* read, const AstNode* target) {
    return IsPlainMember(read) && read->right()->token.text == target->right()->token.text &&
           !read->left()->isGlobal() && read->left()->name() == target->left()->name() &&
           ReceiverSlot(read->left()) == ReceiverSlot(target->left());
}

// target = target OP operand for a member target of a local variable and
// a pure operator (whose left operand, the same member read, has a form).
bool IsUpdate(const AstNode* node, const Expression* value) {
    const AstNode* operation = node->value();
    return value->GetShape() == Shape::Bare && operation->kind == NodeKind::OperatorNode &&
           operation->token.kind != TokenKind::Not && ReadsMember(operation->left(), node->target());
}

// The form of target = target + piece + ... for a member target of a local
// variable, or null.
const CompiledForm* MemberAppendOf(Compiler& compiler, const AstNode* node, LocalReceiver place,
                                   const CompiledForm* assignment) {
    const AstNode* found[kMostAppendedPieces];
    const size_t count =
        AppendLevels(node->value(), found, [&](const AstNode* left) { return ReadsMember(left, node->target()); });
    if (count == 0) return nullptr;
    std::vector<const AstNode*> levels(found, found + count);
    std::vector<const Expression*> pieces;
    for (size_t position = 0; position < count; ++position) {
        const AstNode* piece = levels[count - 1 - position]->right();
        const Expression* form = compiler.ExpressionOf(piece);
        pieces.push_back(form ? form : compiler.Make<GeneralExpression>(piece));
    }
    return compiler.Make<MemberAppend>(node, place, std::move(levels), std::move(pieces), assignment);
}

const CompiledForm* MemberAssignmentOf(Compiler& compiler, const AstNode* node) {
    const AstNode* receiver = node->target()->left();
    // "__G__" names the program frame's globals wherever it is written.
    if (receiver->name() == "__G__") return nullptr;
    const Expression* value = compiler.ExpressionOf(node->value());
    // An append whose value has no form of its own is still an append.
    const AstNode* levels[kMostAppendedPieces];
    if (!value && !receiver->isGlobal() && AppendLevels(node->value(), levels, [&](const AstNode* left) {
                                               return ReadsMember(left, node->target());
                                           }) > 0) {
        value = compiler.Make<GeneralExpression>(node->value());
    }
    if (!value) return nullptr;
    const int32_t valueSlot = Compiler::LocalSlotOf(node->value());
    const bool self = receiver->name() == "self";
    if (receiver->isGlobal()) {
        if (self)
            return compiler.Make<MemberAssignment<CachedGlobal, true>>(node, CachedGlobal(receiver), value, valueSlot);
        return compiler.Make<MemberAssignment<CachedGlobal, false>>(node, CachedGlobal(receiver), value, valueSlot);
    }
    const LocalReceiver local{ReceiverSlot(receiver)};
    const CompiledForm* assignment =
        self ? static_cast<const CompiledForm*>(
                   compiler.Make<MemberAssignment<LocalReceiver, true>>(node, local, value, valueSlot))
             : compiler.Make<MemberAssignment<LocalReceiver, false>>(node, local, value, valueSlot);
    // An update whose member holds text is an append.
    const CompiledForm* append = MemberAppendOf(compiler, node, local, assignment);
    const CompiledForm* otherwise = append ? append : assignment;
    if (IsUpdate(node, value)) return compiler.Make<MemberUpdate>(node, local, value, otherwise);
    return otherwise;
}

// local = receiver.name: the read straight into the local's slot, with the
// core's assignment for what it leaves.
const CompiledForm* LocalFromMemberOf(Compiler& compiler, AstNode* node) {
    const AstNode* target = node->target();
    const int32_t slot = target->slotHint().load(std::memory_order_relaxed);
    if (target->isGlobal() || target->isCall() || !target->arguments().empty() || slot < 0) return nullptr;
    const CompiledForm* general = compiler.CoreStatement(node);
    if (!general) return nullptr;
    const AstNode* receiver = node->value()->left();
    if (receiver->isGlobal()) {
        return compiler.Make<LocalFromMember<CachedGlobal>>(node, static_cast<size_t>(slot), CachedGlobal(receiver),
                                                            general);
    }
    return compiler.Make<LocalFromMember<LocalReceiver>>(node, static_cast<size_t>(slot),
                                                         LocalReceiver{ReceiverSlot(receiver)}, general);
}

const Expression* VariableCallOf(Compiler& compiler, const AstNode* node) {
    if (!node->isGlobal() && node->slotHint().load(std::memory_order_relaxed) < 0) return nullptr;
    std::vector<const Expression*> arguments;
    for (const AstNode* argument : node->arguments()) {
        const Expression* form = ValueFormOf(compiler, argument);
        arguments.push_back(form ? form : compiler.Make<GeneralExpression>(argument));
    }
    if (node->isGlobal()) return compiler.Make<VariableCall<Global>>(node, Global{}, std::move(arguments));
    const auto slot = static_cast<size_t>(node->slotHint().load(std::memory_order_relaxed));
    return compiler.Make<VariableCall<Slot>>(node, Slot{slot}, std::move(arguments));
}

}  // namespace

const Expression* MemberExpression(Compiler& compiler, const AstNode* node) {
    switch (node->kind) {
        case NodeKind::OperatorNode:
            if (!IsPlainMember(node)) return nullptr;
            if (node->left()->isGlobal())
                return compiler.Make<MemberRead<CachedGlobal>>(node, CachedGlobal(node->left()));
            return compiler.Make<MemberRead<LocalReceiver>>(node, LocalReceiver{ReceiverSlot(node->left())});
        case NodeKind::VariableNode:
            return node->isCall() ? VariableCallOf(compiler, node) : nullptr;
        case NodeKind::CallNode:
            return node->definition() && node->noParens() ? compiler.Make<FunctionValue>(node) : nullptr;
        default:
            return nullptr;
    }
}

const CompiledForm* MemberStatement(Compiler& compiler, AstNode* node) {
    switch (node->kind) {
        case NodeKind::AssignNode:
            if (IsPlainMember(node->target())) return MemberAssignmentOf(compiler, node);
            if (node->target() && node->target()->kind == NodeKind::VariableNode && IsPlainMember(node->value())) {
                return LocalFromMemberOf(compiler, node);
            }
            return nullptr;
        case NodeKind::VariableNode:
            return node->isCall() ? compiler.ExpressionOf(node) : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace forms
