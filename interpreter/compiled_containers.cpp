// The forms of arrays, dicts, strings and their library methods, chosen for the Compiler.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/compiled_forms.h"
#include "interpreter/lib.h"
#include "interpreter/text_append.h"
#include "interpreter/value_operators.h"

namespace forms {
namespace {

bool IsPlainVariable(const AstNode* node) {
    return node && node->kind == NodeKind::VariableNode && !node->isCall() && node->arguments().empty();
}
bool IsIndexing(const AstNode* node) {
    return node && node->kind == NodeKind::OperatorNode && node->token.kind == TokenKind::LeftBracket && node->left() &&
           node->right();
}

// Whether a value is an ARRAY with array storage or none, signal None.
[[gnu::always_inline]] inline bool IsArrayHeader(const Value& value) {
    return (ValueAccess::Header(value) & ~ValueAccess::kExtrasBits) == ValueAccess::kArray;
}

bool IsLibraryReceiver(const Value& value) {
    return value.type == ValueType::String || value.type == ValueType::Array || value.type == ValueType::Dict;
}

// A text literal, as an argument or a value written: the literal's text,
// shared (a count change), as the general evaluation gives it. It has no
// number.
class TextLiteral final : public Expression {
public:
    NERL_FORM(TextLiteral)
    static constexpr bool kShownWhereMade = true;
    explicit TextLiteral(const AstNode* node) : Expression(node, Shape::Bare), text_(node->stringLiteral()) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (!Ended(interpreter)) out = text_;
    }

private:
    const Value& text_;
};

// An index computed without effects: a local's stored value as it is, a
// number from a pure form, a text literal, or a text (a literal or a local)
// joined with a number, as text + number joins them.
struct IndexKey {
    enum class Kind : uint8_t { Slot, Number, Text, Joined };
    Kind kind;
    size_t slot = 0;
    // Number: the index; Joined: the number joined to the text.
    const Expression* number = nullptr;
    // Text, and Joined with a literal text.
    const Value* text = nullptr;
    // Joined: the whole index, for a local that holds no text.
    const Expression* whole = nullptr;
    // Number: the form reads a stored value in place (Expression::Stored).
    bool readsStored = false;

    // The key itself, for a write; false where the general evaluation must
    // read it (an unset local, a form without a number).
    bool Get(Interpreter& interpreter, Value& key) const {
        switch (kind) {
            case Kind::Slot: {
                const Value& stored = interpreter.frames.back().variables.At(slot);
                if (stored.type == ValueType::Undefined) return false;
                key = stored;
                return true;
            }
            case Kind::Text:
                key = *text;
                return true;
            default: {
                std::string joined;
                const Expression* form = Joined(interpreter, joined);
                if (!form) {
                    key = Value(std::move(joined));
                    return true;
                }
                Number value;
                const NumberKind found = form->NumberOf(interpreter, value);
                if (found == NumberKind::None) return false;
                Store(found, value, key);
                return true;
            }
        }
    }

    // A local's key as its slot holds it; null for a key of another kind or
    // an unset local.
    const Value* Stored(Interpreter& interpreter) const {
        if (kind != Kind::Slot) return nullptr;
        const Value& stored = interpreter.frames.back().variables.At(slot);
        return stored.type == ValueType::Undefined ? nullptr : &stored;
    }

    // What a form knows of its key's kind when it is made: a local's or a
    // pure form's position, or any kind (found by the key's own).
    enum class Known : uint8_t { Slot, Number, Any };
    static Known KnownOf(Kind kind) {
        return kind == Kind::Slot ? Known::Slot : kind == Kind::Number ? Known::Number : Known::Any;
    }

    // The stored element the key selects in container, or null where there
    // is none or the general evaluation must read it. An array's element by
    // a local's or a pure form's position is found inline.
    template <Known kKnown = Known::Any>
    [[gnu::always_inline]] const Value* In(Interpreter& interpreter, const Value& container) const {
        // An array with a signal is the general evaluation's.
        if (!IsArrayHeader(container)) return InOther(interpreter, container);
        const auto* array = static_cast<const ArrayStorage*>(ValueAccess::Pointer(container));
        int64_t position;
        if (!array || !Position<kKnown>(interpreter, position)) return nullptr;
        // A negative position is outside too.
        if (static_cast<uint64_t>(position) >= array->elements.size()) return nullptr;
        return &array->elements[static_cast<size_t>(position)];
    }

private:
    template <Known kKnown>
    [[gnu::always_inline]] bool Position(Interpreter& interpreter, int64_t& position) const {
        if (kKnown == Known::Slot || (kKnown == Known::Any && kind == Kind::Slot)) {
            // An INT with a signal is the general evaluation's.
            const Value& stored = Locals(interpreter).At(slot);
            position = ValueAccess::PlainInteger(stored);
            return (ValueAccess::Header(stored) & ~ValueAccess::kExtrasBits) == ValueAccess::kPlainInt;
        }
        if (kKnown == Known::Any && kind != Kind::Number) return JoinedPosition(interpreter, position);
        Number value;
        if (number->NumberOf(interpreter, value) != NumberKind::Int) return false;
        position = value.integer;
        return true;
    }

    // A text key is no position; text joined with a number neither.
    [[gnu::noinline]] bool JoinedPosition(Interpreter& interpreter, int64_t& position) const {
        if (kind != Kind::Joined) return false;
        const Value& prefix = text ? *text : Locals(interpreter).At(slot);
        Number value;
        if (prefix.type == ValueType::String || whole->NumberOf(interpreter, value) != NumberKind::Int) return false;
        position = value.integer;
        return true;
    }

    // In for a container that is no array: a dict's or an instance's entry.
    [[gnu::noinline]] const Value* InOther(Interpreter& interpreter, const Value& container) const {
        if (container.type != ValueType::Dict && container.type != ValueType::Class) return nullptr;
        const DictStorage* dict = container.dict();
        if (!dict) return nullptr;
        const Value* found = nullptr;
        switch (kind) {
            case Kind::Slot: {
                const Value& stored = Locals(interpreter).At(slot);
                if (stored.type == ValueType::Undefined) return nullptr;
                found = dict->pairs.FindShown(stored);
                break;
            }
            case Kind::Text:
                found = dict->pairs.FindShown(*text);
                break;
            default: {
                // A key read in place (a variable, an element of another
                // container) is looked up as it is stored.
                if (readsStored) {
                    const Value* stored = number->Stored(interpreter);
                    if (!stored || stored->signal != FlowSignal::None) return nullptr;
                    found = dict->pairs.FindShown(*stored);
                    break;
                }
                std::string joined;
                const Expression* form = Joined(interpreter, joined);
                if (!form) {
                    found = dict->pairs.FindShown(std::string_view(joined));
                    break;
                }
                Number value;
                const NumberKind got = form->NumberOf(interpreter, value);
                if (got == NumberKind::None) return nullptr;
                Value key;
                Store(got, value, key);
                found = dict->pairs.FindShown(key);
                break;
            }
        }
        return found;
    }

    // A Number key, and a Joined one whose local holds no text: the form
    // that gives its number. Null for a Joined key that is text: then
    // `joined` holds it, or nothing when the number is missing (the form of
    // the whole, which gives none, is answered then).
    const Expression* Joined(Interpreter& interpreter, std::string& joined) const {
        if (kind == Kind::Number) return number;
        const Value& prefix = text ? *text : interpreter.frames.back().variables.At(slot);
        if (prefix.type != ValueType::String) return whole;
        Number value;
        const NumberKind got = number->NumberOf(interpreter, value);
        if (got == NumberKind::None) return whole;
        joined = prefix.text();
        joined += got == NumberKind::Int ? IntegerText(value.integer) : FloatText(value.floating);
        return nullptr;
    }
};

// The value a write stores or an append adds, as the general evaluation
// gives it without its index path; a number bare (what it would carry
// besides is never seen: a number is no container to write through).
void EvaluateWritten(Interpreter& interpreter, const Expression* form, Value& value) {
    if (form->CopiesStored() && form->ValueWithoutPath(interpreter, value)) return;
    Number number;
    NumberKind kind;
    if (form->Pure() && (kind = form->NumberOf(interpreter, number)) != NumberKind::None) {
        Store(kind, number, value);
        return;
    }
    form->Run(interpreter, value);
    value.ClearIndexPath();
}

// name[index]...[index] read without copying: the stored element.
class ElementRead : public BareExpression {
public:
    using BareExpression::BareExpression;
    // The element in its container, or null where the general evaluation
    // must read it.
    virtual const Value* Element(Interpreter& interpreter) const = 0;
};

// Where a container is read from: a local's slot, a global, or an
// element read. Read gives what a read of the container carries (a
// variable read's lasting block) when it is known, else null.
struct SlotContainer {
    size_t slot;
    const Value* read = nullptr;
    const Value* Find(Interpreter& interpreter) const { return &interpreter.frames.back().variables.At(slot); }
    const Value* Read() const { return read; }
};
struct GlobalContainer {
    const std::string* name;
    const Value* read = nullptr;
    const Value* Find(Interpreter& interpreter) const { return &interpreter.FindGlobalValue(*name); }
    const Value* Read() const { return read; }
};
struct ElementContainer {
    const ElementRead* read;
    const Value* Find(Interpreter& interpreter) const { return read->Element(interpreter); }
    const Value* Read() const { return nullptr; }
};

// A read through kKnown's key (IndexKey::Known) in a container.
template <class Container, IndexKey::Known kKnown>
class IndexRead final : public ElementRead {
public:
    NERL_FORM(IndexRead)
    IndexRead(const AstNode* node, Container container, IndexKey key)
        : ElementRead(node), container_(container), key_(key) {
        copiesStored_ = true;
    }
    const Value* Element(Interpreter& interpreter) const override { return Find(interpreter); }
    [[gnu::always_inline]] const Value* Find(Interpreter& interpreter) const {
        const Value* container = container_.Find(interpreter);
        return container ? key_.In<kKnown>(interpreter, *container) : nullptr;
    }
    NumberKind NumberOf(Interpreter& interpreter, Number& number) const override {
        const Value* element = Find(interpreter);
        return element ? NumberIn(*element, number) : NumberKind::None;
    }
    const Value* Stored(Interpreter& interpreter) const override { return Find(interpreter); }
    // A number bare, as NumberOf gives it; any other element copied whole,
    // its payload counted, with the container's attributes merged onto it
    // (the container's own carrying at most a variable read: then its
    // read's alone).
    bool ValueWithoutPath(Interpreter& interpreter, Value& out) const override {
        if (InError(interpreter)) return false;
        const Value* container = container_.Find(interpreter);
        if (!container) return false;
        const Value* element = key_.template In<kKnown>(interpreter, *container);
        if (!element) return false;
        Number number;
        const NumberKind kind = NumberIn(*element, number);
        if (kind != NumberKind::None) {
            Store(kind, number, out);
            return true;
        }
        const Value* read = container_.Read();
        return read && container->CarriesAtMostAVariableRead() && CopyWithRead(out, *element, *read);
    }

private:
    Container container_;
    IndexKey key_;
};

// A container that is a local's element read: found inline.
template <IndexKey::Known kKnown>
struct LocalElementContainer {
    const IndexRead<SlotContainer, kKnown>* read;
    const Value* Find(Interpreter& interpreter) const { return read->Find(interpreter); }
    const Value* Read() const { return nullptr; }
};

// Calls make with IndexKey::Known's constant for the key's kind.
template <class Make>
auto WithKnown(const IndexKey& key, Make&& make) {
    switch (IndexKey::KnownOf(key.kind)) {
        case IndexKey::Known::Slot:
            return make(std::integral_constant<IndexKey::Known, IndexKey::Known::Slot>{});
        case IndexKey::Known::Number:
            return make(std::integral_constant<IndexKey::Known, IndexKey::Known::Number>{});
        default:
            return make(std::integral_constant<IndexKey::Known, IndexKey::Known::Any>{});
    }
}

// A member call whose receiver is no text, array or dict: the class's form
// of the node where it has one, else the general evaluation.
void Otherwise(Interpreter& interpreter, const CompiledForm& form, const Expression* otherwise, Value& out) {
    if (otherwise) {
        otherwise->Run(interpreter, out);
    } else {
        form.HandOff(interpreter, out);
    }
}

// receiver.size() of a text, an array or a dict: a number without
// effects. Any other receiver's call (an instance's own size method) is
// made as the class's form or the general evaluation makes it.
template <class Container>
class SizeRead final : public Expression {
public:
    NERL_FORM(SizeRead)
    SizeRead(const AstNode* node, Container container, const Expression* otherwise)
        : Expression(node, Shape::Bare), container_(container), otherwise_(otherwise) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (!interpreter.errorLog.empty()) return;
        Number number;
        const NumberKind kind = NumberOf(interpreter, number);
        if (kind != NumberKind::None) {
            Store(kind, number, out);
            return;
        }
        Otherwise(interpreter, *this, otherwise_, out);
    }
    NumberKind NumberOf(Interpreter& interpreter, Number& number) const override {
        const Value* receiver = container_.Find(interpreter);
        if (!receiver) return NumberKind::None;
        switch (receiver->type) {
            case ValueType::String:
                number.integer = static_cast<int64_t>(receiver->text().size());
                return NumberKind::Int;
            case ValueType::Array:
                if (!receiver->array()) return NumberKind::None;
                number.integer = static_cast<int64_t>(receiver->array()->elements.size());
                return NumberKind::Int;
            case ValueType::Dict:
                if (!receiver->dict()) return NumberKind::None;
                number.integer = static_cast<int64_t>(receiver->dict()->pairs.size());
                return NumberKind::Int;
            default:
                return NumberKind::None;
        }
    }

private:
    Container container_;
    const Expression* otherwise_;
};

// receiver.append(value) of an array.
template <class Container>
class Append final : public Expression {
public:
    NERL_FORM(Append)
    Append(const AstNode* node, Container container, const Expression* argument, const Expression* otherwise)
        : Expression(node, Shape::Effects), container_(container), argument_(argument), otherwise_(otherwise) {}
    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        const Value* receiver = container_.Find(interpreter);
        if (!receiver || receiver->type != ValueType::Array || !receiver->array()) {
            Otherwise(interpreter, *this, otherwise_, out);
            return;
        }
        Number number;
        NumberKind kind;
        if (argument_->Pure() && (kind = argument_->NumberOf(interpreter, number)) != NumberKind::None) {
            Store(kind, number, receiver->array()->elements.emplace_back());
            out.type = ValueType::Null;
            return;
        }
        Value value;
        // An element copied runs no code.
        if (argument_->CopiesStored() && argument_->ValueWithoutPath(interpreter, value)) {
            receiver->array()->elements.push_back(std::move(value));
            out.type = ValueType::Null;
            return;
        }
        // An argument that runs code (a call, or the general evaluation a pure
        // form falls back to, such as an instance's own size()) may change what
        // the receiver variable holds: the array is held first, as the general
        // call holds it. A variable read runs none.
        Value held;
        if (argument_->GetShape() != Shape::Read) held = *receiver;
        ArrayStorage& array = held.array() ? *held.array() : *receiver->array();
        argument_->Run(interpreter, value);
        value.ClearIndexPath();
        value.signal = FlowSignal::None;
        array.elements.push_back(std::move(value));
        out.type = ValueType::Null;
    }

private:
    Container container_;
    const Expression* argument_;
    const Expression* otherwise_;
};

// The receiver of a library call, held: the arguments, and a method that
// runs outside the interpreter lock, may change what the variable holds.
// False when the receiver is no text, array or dict: then the call has
// been made the general way.
template <class Container>
bool Receive(const Container& container, Interpreter& interpreter, const CompiledForm& form,
             const Expression* otherwise, Value& receiver, Value& out) {
    const Value* stored = container.Find(interpreter);
    if (!stored || !IsLibraryReceiver(*stored)) {
        Otherwise(interpreter, form, otherwise, out);
        return false;
    }
    receiver = *stored;
    return true;
}

// A receiver that is any other expression: its value, evaluated once.
struct FormReceiver {
    const Expression* form;
};
bool Receive(const FormReceiver& container, Interpreter& interpreter, const CompiledForm& form, const Expression*,
             Value& receiver, Value& out) {
    container.form->Run(interpreter, receiver);
    if (IsLibraryReceiver(receiver)) return true;
    interpreter.CallMember(form.Node()->left(), form.Node()->right(), receiver, out);
    return false;
}

// receiver.name(arguments) of a text, an array or a dict, as EvalMember
// calls its library: the method's code found once for each receiver type.
template <class Container>
class LibraryCall final : public Expression {
    static constexpr int32_t kUnknown = -1;
    static constexpr int32_t kAbsent = -2;

public:
    NERL_FORM(LibraryCall)
    // The method's code for each receiver type (text, array, dict), once
    // looked up: kAbsent when the library has none.
    struct SiteState {
        int32_t codes[3] = {kUnknown, kUnknown, kUnknown};
    };
    LibraryCall(const AstNode* node, Container container, std::vector<const Expression*> arguments,
                const Expression* otherwise)
        : Expression(node, Shape::Effects),
          container_(container),
          arguments_(std::move(arguments)),
          otherwise_(otherwise) {}

    void Run(Interpreter& interpreter, Value& out) const override {
        ValueReset(out);
        if (Ended(interpreter)) return;
        Value receiver;
        if (!Receive(container_, interpreter, *this, otherwise_, receiver, out)) return;
        out.type = ValueType::Null;
        Interpreter::ArgumentList list(interpreter);
        std::vector<Value>& arguments = list.Values();
        // Empty parentheses pass one UNDEFINED argument.
        if (arguments_.empty()) arguments.emplace_back();
        for (const Expression* argument : arguments_) {
            Value& value = arguments.emplace_back();
            Number number;
            NumberKind kind;
            if (argument->Pure() && (kind = argument->NumberOf(interpreter, number)) != NumberKind::None) {
                Store(kind, number, value);
            } else {
                argument->Run(interpreter, value);
            }
        }
        const std::string& name = node_->right()->token.text;
        Lib& library = receiver.type == ValueType::String  ? static_cast<Lib&>(interpreter.stringLibrary)
                       : receiver.type == ValueType::Array ? static_cast<Lib&>(interpreter.arrayLibrary)
                                                           : static_cast<Lib&>(interpreter.dictLibrary);
        MethodCode code;
        bool done;
        if (!CodeFor(library, receiver.type, code)) {
            done = receiver.type == ValueType::Array
                       ? interpreter.arrayLibrary.CallArrayMethod(name, receiver, arguments, out)
                       : library.CallMethod(name, receiver, arguments, out);
        } else if (receiver.type == ValueType::String) {
            done = interpreter.stringLibrary.CallCode(code, receiver, arguments, out);
        } else if (receiver.type == ValueType::Array) {
            done = interpreter.arrayLibrary.CallCode(code, receiver, arguments, out);
        } else {
            done = interpreter.dictLibrary.CallCode(code, receiver, arguments, out);
        }
        if (!done) interpreter.ReportError(library.lastError, node_->right()->token);
    }

private:
    // The code of the method's name in the library of a receiver type,
    // looked up once; false when the library has no such method.
    bool CodeFor(const Lib& library, ValueType type, MethodCode& code) const {
        int32_t& cached = Kept<SiteState>().codes[type == ValueType::String ? 0 : type == ValueType::Array ? 1 : 2];
        int32_t known = cached;
        if (known == kUnknown) {
            auto found = library.methodCodes.find(node_->right()->token.text);
            known = found == library.methodCodes.end() ? kAbsent : static_cast<int32_t>(found->second);
            cached = known;
        }
        code = static_cast<MethodCode>(known);
        return known != kAbsent;
    }

    Container container_;
    std::vector<const Expression*> arguments_;
    const Expression* otherwise_;
};

// Where an indexed write starts: a local's slot or a global.
struct SlotRoot {
    size_t slot;
    Value* Find(Interpreter& interpreter) const { return &interpreter.frames.back().variables.At(slot); }
};
struct GlobalRoot {
    const std::string* name;
    Value* Find(Interpreter& interpreter) const { return interpreter.FindGlobalSlot(*name, false); }
};

// name[index]...[index] = value, as EvalAssignment and AssignThroughRoot
// do it: the kLevels indexes, then the value, then the write where the
// variable leads by then. kFirst and kLast are what the form knows of the
// first key and the last (IndexKey::Known). An append to the element that
// gives no number is the general evaluation's, which grows the element's
// text in place.
template <class Root, size_t kLevels, IndexKey::Known kFirst, IndexKey::Known kLast>
class IndexAssignment final : public CompiledForm {
public:
    NERL_FORM(IndexAssignment)
    IndexAssignment(const AstNode* node, const AstNode* root, Root place, std::span<const IndexKey> keys,
                    const Expression* value)
        : CompiledForm(node), root_(root), place_(place), value_(value) {
        for (size_t level = 0; level < kLevels; ++level) keys_[level] = keys[level];
        const AstNode* levels[kMostAppendedPieces];
        append_ = Interpreter::PlaceAppendLevels(node, levels) > 0;
    }

    void Run(Interpreter& interpreter, Value& out) const override {
        Clear(out);
        if (Ended(interpreter)) return;
        if (value_->Pure() && WriteNumber(interpreter)) return;
        WriteValue(interpreter, out);
    }

private:
    // The rest of Run, out of line: any value, the write through stored
    // containers, or the general write.
    [[gnu::noinline]] void WriteValue(Interpreter& interpreter, Value& out) const {
        // An unset root is reported by the read; a root carrying an index
        // path of its own starts the write elsewhere.
        const Value* root = place_.Find(interpreter);
        if (append_ || !root || root->type == ValueType::Undefined || !root->indexPath().empty()) {
            HandOff(interpreter, out);
            return;
        }
        Value keys[kLevels];
        for (size_t level = 0; level < kLevels; ++level) {
            if (!keys_[level].Get(interpreter, keys[level])) {
                HandOff(interpreter, out);
                return;
            }
        }
        Value value;
        EvaluateWritten(interpreter, value_, value);
        if (!Write(interpreter, keys, value)) {
            Value target;
            IndexPath& path = target.MutableIndexPath();
            for (size_t level = 0; level < kLevels; ++level) path.push_back(keys[level]);
            interpreter.AssignThroughRoot(root_->name(), root_->isGlobal(), keys[0], kLevels == 1 ? nullptr : &target,
                                          value, node_->token, root_->nameId());
        }
        ValueReset(out);
    }

    // A number written where the indexes lead through stored containers,
    // with a value without effects, so that nothing changes meanwhile; false
    // with nothing written where the rest of Run must make the write (as
    // for a root carrying an index path).
    bool WriteNumber(Interpreter& interpreter) const {
        const Value* place = place_.Find(interpreter);
        if (!place || (place->HasExtras() && !place->indexPath().empty())) return false;
        Number number;
        const NumberKind kind = value_->NumberOf(interpreter, number);
        if (kind == NumberKind::None) return false;
        constexpr size_t kEnd = kLevels - 1;
        for (size_t level = 0; level < kEnd; ++level) {
            place =
                level == 0 ? keys_[0].template In<kFirst>(interpreter, *place) : keys_[level].In(interpreter, *place);
            if (!place) return false;
        }
        Value* target = const_cast<Value*>(place);
        if (!IsArrayHeader(*target)) return WriteNumberInDict(interpreter, kind, number, *target);
        // A position outside, or one that is no INT, is the general write's
        // (it may report).
        Value* element = const_cast<Value*>(keys_[kEnd].template In<kLast>(interpreter, *target));
        if (!element) return false;
        StoreNumber(kind, number, *element);
        return true;
    }

    // WriteNumber's last level in a container that is no array.
    [[gnu::noinline]] bool WriteNumberInDict(Interpreter& interpreter, NumberKind kind, const Number& number,
                                             Value& target) const {
        constexpr size_t kEnd = kLevels - 1;
        if ((target.type != ValueType::Dict && target.type != ValueType::Class) || !target.dict()) return false;
        // A local key goes into the map from its slot; a new pair is made
        // holding the number.
        Value key;
        const Value* given = keys_[kEnd].Stored(interpreter);
        if (!given) {
            if (!keys_[kEnd].Get(interpreter, key)) return false;
            given = &key;
        }
        Value made;
        Store(kind, number, made);
        auto placed = target.dict()->pairs.try_emplace(*given, std::move(made));
        if (!placed.second) StoreNumber(kind, number, placed.first->second);
        return true;
    }

    [[gnu::always_inline]] static void StoreNumber(NumberKind kind, const Number& number, Value& place) {
        // A number carrying nothing changes in place.
        const uint64_t header = ValueAccess::Header(place);
        if (kind == NumberKind::Int && header == ValueAccess::kPlainInt) {
            ValueAccess::PlainInteger(place) = number.integer;
            return;
        }
        if (kind == NumberKind::Real && header == ValueAccess::kPlainReal) {
            ValueAccess::PlainReal(place) = number.floating;
            return;
        }
        ReplaceWithNumber(kind, number, place);
    }
    [[gnu::noinline]] static void ReplaceWithNumber(NumberKind kind, const Number& number, Value& place) {
        if (place.HasExtras() || place.signal != FlowSignal::None) ValueReset(place);
        Store(kind, number, place);
    }

    // The write through stored containers alone; false where the general
    // write must make it (a missing level, a text, a report).
    bool Write(Interpreter& interpreter, const Value* keys, Value& value) const {
        Value* place = place_.Find(interpreter);
        if (!place) return false;
        constexpr size_t kEnd = kLevels - 1;
        for (size_t level = 0; level < kEnd; ++level) {
            place = StoredElement(*place, keys[level]);
            if (!place) return false;
        }
        const Value& key = keys[kEnd];
        if (place->type == ValueType::Dict || place->type == ValueType::Class) {
            if (!place->dict()) return false;
            place->dict()->pairs.try_emplace(key).first->second = std::move(value);
            return true;
        }
        if (place->type != ValueType::Array || !place->array()) return false;
        std::vector<Value>& elements = place->array()->elements;
        // Below the first level a position that is not an INT writes nothing.
        if (key.type != ValueType::Int) return kEnd > 0;
        if (key.integer() >= 0 && static_cast<uint64_t>(key.integer()) < elements.size()) {
            elements[static_cast<size_t>(key.integer())] = std::move(value);
        }
        return true;
    }

    // A level on the way: an entry that is there, or an element inside.
    static Value* StoredElement(Value& container, const Value& key) {
        if (container.type == ValueType::Dict || container.type == ValueType::Class) {
            if (!container.dict()) return nullptr;
            auto found = container.dict()->pairs.find(key);
            return found == container.dict()->pairs.end() ? nullptr : &found->second;
        }
        if (container.type != ValueType::Array || !container.array() || key.type != ValueType::Int) return nullptr;
        std::vector<Value>& elements = container.array()->elements;
        if (key.integer() < 0 || static_cast<uint64_t>(key.integer()) >= elements.size()) return nullptr;
        return &elements[static_cast<size_t>(key.integer())];
    }

    const AstNode* root_;
    Root place_;
    IndexKey keys_[kLevels];
    const Expression* value_;
    // Whether the value is an append to the element written.
    bool append_ = false;
};

bool KeyOf(Compiler& compiler, const AstNode* index, IndexKey& key) {
    if (!index) return false;
    if (index->kind == NodeKind::StringNode) {
        key.kind = IndexKey::Kind::Text;
        key.text = &index->stringLiteral();
        return true;
    }
    const int32_t slot = Compiler::LocalSlotOf(index);
    if (slot >= 0) {
        key.kind = IndexKey::Kind::Slot;
        key.slot = static_cast<size_t>(slot);
        return true;
    }
    // text + number, the text a literal or a local.
    if (index->kind == NodeKind::OperatorNode && index->token.kind == TokenKind::Plus && index->left() &&
        index->right()) {
        const AstNode* text = index->left();
        const int32_t textSlot = Compiler::LocalSlotOf(text);
        const Expression* number = compiler.ExpressionOf(index->right());
        if ((text->kind == NodeKind::StringNode || textSlot >= 0) && number && number->Pure()) {
            key.kind = IndexKey::Kind::Joined;
            key.number = number;
            if (text->kind == NodeKind::StringNode) {
                key.text = &text->stringLiteral();
            } else {
                key.slot = static_cast<size_t>(textSlot);
                key.whole = compiler.ExpressionOf(index);
                if (!key.whole || !key.whole->Pure()) return false;
            }
            return true;
        }
    }
    const Expression* form = compiler.ExpressionOf(index);
    if (!form || !form->Pure()) return false;
    key.kind = IndexKey::Kind::Number;
    key.number = form;
    key.readsStored = form->CopiesStored() || form->GetShape() == Shape::Read;
    return true;
}

// container[key]: the read through the key's kind.
template <class Container>
const Expression* IndexReadIn(Compiler& compiler, const AstNode* node, Container container, const IndexKey& key) {
    return WithKnown(key, [&](auto known) -> const Expression* {
        return compiler.Make<IndexRead<Container, decltype(known)::value>>(node, container, key);
    });
}

// name[i]...: the element read, where the container is a variable or
// another such read and the index has no effects. A local's element read
// is the container of name[i][j] inline.
const Expression* IndexReadOf(Compiler& compiler, const AstNode* node) {
    IndexKey key;
    if (!KeyOf(compiler, node->right(), key)) return nullptr;
    const AstNode* container = node->left();
    if (IsPlainVariable(container)) {
        const Value* read = &container->variableAttributes();
        if (container->isGlobal()) return IndexReadIn(compiler, node, GlobalContainer{&container->name(), read}, key);
        const int32_t slot = container->slotHint().load(std::memory_order_relaxed);
        if (slot < 0) return nullptr;
        return IndexReadIn(compiler, node, SlotContainer{static_cast<size_t>(slot), read}, key);
    }
    if (!IsIndexing(container)) return nullptr;
    IndexKey innerKey;
    const AstNode* local = container->left();
    const int32_t slot =
        IsPlainVariable(local) && !local->isGlobal() ? local->slotHint().load(std::memory_order_relaxed) : -1;
    if (slot >= 0 && KeyOf(compiler, container->right(), innerKey)) {
        return WithKnown(innerKey, [&](auto known) -> const Expression* {
            constexpr IndexKey::Known kInner = decltype(known)::value;
            const SlotContainer row{static_cast<size_t>(slot)};
            const auto* inner = compiler.Make<IndexRead<SlotContainer, kInner>>(container, row, innerKey);
            return IndexReadIn(compiler, node, LocalElementContainer<kInner>{inner}, key);
        });
    }
    const auto* inner = dynamic_cast<const ElementRead*>(compiler.ExpressionOf(container));
    return inner ? IndexReadIn(compiler, node, ElementContainer{inner}, key) : nullptr;
}

// The forms of a member call's arguments; none for empty parentheses.
bool ArgumentsOf(Compiler& compiler, const AstNode* member, std::vector<const Expression*>& arguments) {
    if (member->arguments().size() == 1 && !member->arguments()[0]) return true;
    for (const AstNode* argument : member->arguments()) {
        const Expression* form = ValueFormOf(compiler, argument);
        if (!form) return false;
        arguments.push_back(form);
    }
    return true;
}

// Whether a text, an array or a dict has a method of the name.
bool IsLibraryMethod(const std::string& name) {
    static const Lib_String* const strings = new Lib_String;
    static const Lib_Array* const arrays = new Lib_Array;
    static const Lib_Dict* const dicts = new Lib_Dict;
    return strings->methodCodes.contains(name) || arrays->methodCodes.contains(name) ||
           dicts->methodCodes.contains(name);
}

// A name no library has is left to the class's form of the call, which
// leaves any other receiver to the general evaluation.
template <class Container>
const Expression* MethodOf(Compiler& compiler, const AstNode* node, Container container) {
    const AstNode* member = node->right();
    const std::string& name = member->token.text;
    if (!IsLibraryMethod(name)) return nullptr;
    const bool none = member->arguments().size() == 1 && !member->arguments()[0];
    std::vector<const Expression*> arguments;
    if (!ArgumentsOf(compiler, member, arguments)) return nullptr;
    const Expression* otherwise = ClassExpression(compiler, node);
    if (name == "size" && none) return compiler.Make<SizeRead<Container>>(node, container, otherwise);
    if (name == "append" && arguments.size() == 1) {
        return compiler.Make<Append<Container>>(node, container, arguments[0], otherwise);
    }
    return compiler.Make<LibraryCall<Container>>(node, container, std::move(arguments), otherwise);
}

// receiver.name(arguments), where the receiver is a variable or an element
// read: what a text, an array or a dict does with it.
const Expression* MethodCallOf(Compiler& compiler, const AstNode* node) {
    const AstNode* member = node->right();
    if (!member || member->kind != NodeKind::MemberNode || !member->isCall() || member->arguments().empty())
        return nullptr;
    const AstNode* receiver = node->left();
    if (IsPlainVariable(receiver)) {
        if (receiver->isGlobal()) return MethodOf(compiler, node, GlobalContainer{&receiver->name()});
        const int32_t slot = receiver->slotHint().load(std::memory_order_relaxed);
        return slot < 0 ? nullptr : MethodOf(compiler, node, SlotContainer{static_cast<size_t>(slot)});
    }
    const Expression* form = compiler.ExpressionOf(receiver);
    if (!form) return nullptr;
    if (const auto* inner = dynamic_cast<const ElementRead*>(form))
        return MethodOf(compiler, node, ElementContainer{inner});
    std::vector<const Expression*> arguments;
    if (!ArgumentsOf(compiler, node->right(), arguments)) return nullptr;
    return compiler.Make<LibraryCall<FormReceiver>>(node, FormReceiver{form}, std::move(arguments), nullptr);
}

// name[i]...[j] = value.
template <class Root>
const CompiledForm* IndexAssignmentOf(Compiler& compiler, AstNode* node, const AstNode* root, Root place,
                                      std::span<const IndexKey> keys, const Expression* value) {
    using Known = IndexKey::Known;
    switch (keys.size()) {
        case 1:
            return WithKnown(keys[0], [&](auto last) -> const CompiledForm* {
                return compiler.Make<IndexAssignment<Root, 1, decltype(last)::value, decltype(last)::value>>(
                    node, root, place, keys, value);
            });
        case 2:
            return WithKnown(keys[0], [&](auto first) -> const CompiledForm* {
                return WithKnown(keys[1], [&](auto last) -> const CompiledForm* {
                    return compiler.Make<IndexAssignment<Root, 2, decltype(first)::value, decltype(last)::value>>(
                        node, root, place, keys, value);
                });
            });
        case 3:
            return compiler.Make<IndexAssignment<Root, 3, Known::Any, Known::Any>>(node, root, place, keys, value);
        case 4:
            return compiler.Make<IndexAssignment<Root, 4, Known::Any, Known::Any>>(node, root, place, keys, value);
        default:
            return nullptr;
    }
}

const CompiledForm* IndexAssignmentOf(Compiler& compiler, AstNode* node) {
    constexpr size_t kMostLevels = 4;
    // The keys from the innermost, filled in from the end.
    IndexKey found[kMostLevels];
    size_t count = 0;
    const AstNode* target = node->target();
    while (IsIndexing(target)) {
        if (count == kMostLevels || !KeyOf(compiler, target->right(), found[kMostLevels - 1 - count])) return nullptr;
        ++count;
        target = target->left();
    }
    const std::span<const IndexKey> keys(found + kMostLevels - count, count);
    // "__G__" names the program frame's globals wherever it is written.
    if (keys.empty() || !IsPlainVariable(target) || target->name() == "__G__") return nullptr;
    const Expression* value = ValueFormOf(compiler, node->value());
    if (!value) return nullptr;
    if (target->isGlobal()) return IndexAssignmentOf(compiler, node, target, GlobalRoot{&target->name()}, keys, value);
    const int32_t slot = target->slotHint().load(std::memory_order_relaxed);
    if (slot < 0) return nullptr;
    return IndexAssignmentOf(compiler, node, target, SlotRoot{static_cast<size_t>(slot)}, keys, value);
}

}  // namespace

const Expression* ValueFormOf(Compiler& compiler, const AstNode* node) {
    if (node && node->kind == NodeKind::StringNode) return compiler.Make<TextLiteral>(node);
    return compiler.ExpressionOf(node);
}

const Expression* ContainerExpression(Compiler& compiler, const AstNode* node) {
    if (node->kind != NodeKind::OperatorNode) return nullptr;
    if (IsIndexing(node)) return IndexReadOf(compiler, node);
    if (node->token.kind == TokenKind::Dot) return MethodCallOf(compiler, node);
    return nullptr;
}

const CompiledForm* ContainerStatement(Compiler& compiler, AstNode* node) {
    if (node->kind == NodeKind::AssignNode && IsIndexing(node->target())) return IndexAssignmentOf(compiler, node);
    return nullptr;
}

}  // namespace forms
