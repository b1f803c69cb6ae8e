// Functions, classes and member calls: function values, argument binding,
// class instantiation, methods and the private-member rule.

#include <iterator>
#include <string_view>

#include "interpreter/call_sequence.h"
#include "interpreter/host_hooks.h"
#include "interpreter/interpreter.h"
#include "interpreter/make_value.h"
#include "interpreter/statement_flow.h"
#include "interpreter/value_attributes.h"

namespace {

using FunctionKind = Interpreter::FunctionKind;

FunctionKind KindOf(const Value& value) { return Interpreter::FunctionKindOf(value); }

// The default expression of parameter position; a method's "self" has none.
const AstNode* DefaultOf(const AstNode* definition, size_t parameter) {
    // Defaults belong to the last parameters. For parameters (a, b, c) with one default, offset is
    // 2: position 2 gets defaults[0], and positions 0 and 1 get null.
    const size_t offset = definition->parameters().size() - definition->defaults().size();
    // The second test also gives null for a position past the defaults' end, so callers may ask
    // about any parameter index.
    if (parameter < offset || parameter - offset >= definition->defaults().size()) return nullptr;
    return definition->defaults()[parameter - offset];
}

// The frame slot resolved at parse time is used when the definition has one for this position.
// Otherwise the variable is found or inserted by its id, when an id exists for the position, or
// else by its name.
Value& ParameterSlot(FrameVariables& variables, const AstNode* definition, size_t parameter) {
    if (parameter < definition->parameterSlots().size()) {
        return variables.At(static_cast<size_t>(definition->parameterSlots()[parameter]));
    }
    const std::string& name = definition->parameters()[parameter];
    return parameter < definition->parameterIds().size()
               ? variables.FindOrInsert(definition->parameterIds()[parameter], name)
               : variables.FindOrInsert(name);
}

// A method's "self": its first parameter.
Value& SelfSlot(FrameVariables& variables, const AstNode* method) {
    // The resolved first slot is taken only when its local id is kSelfId. Any other layout falls
    // back to a lookup by kSelfId that inserts "self" if it is missing.
    const std::vector<int32_t>& slots = method->parameterSlots();
    if (!slots.empty() && method->localIds()[static_cast<size_t>(slots[0])] == kSelfId) {
        return variables.At(static_cast<size_t>(slots[0]));
    }
    return variables.FindOrInsert(kSelfId, "self");
}

const NodeList& NoArguments() {
    // Allocated once and never deleted, so the returned reference stays valid for the whole run.
    // It stands in for empty parentheses in CallInstanceMember.
    static const NodeList* none = new NodeList;
    return *none;
}

}  // namespace

const Value& MemberAttributes() {
    // Built on first use and shared by every member function value that DefineMember stores.
    // FunctionKindOf maps its "member" to FunctionKind::Member.
    static const Value& model = LastingAttributes({{"func_type", "member"}});
    return model;
}

Interpreter::FunctionKind Interpreter::FunctionKindOf(const Value& value) {
    // A value without a func_type gives None. A func_type text other than the three known ones
    // gives Other, which CallThroughVariable treats as a plain value.
    const std::string* type = value.FunctionType();
    if (!type) return FunctionKind::None;
    const std::string_view text = *type;
    if (text == "member") return FunctionKind::Member;
    if (text == "func") return FunctionKind::Function;
    if (text == "class") return FunctionKind::Class;
    return FunctionKind::Other;
}

const Value& Interpreter::FunctionValueAttributes(const AstNode* definition) {
    const char* kind = definition->kind == NodeKind::ClassDefNode ? "class" : "func";
    return LastingAttributes(
        {{"func_type", kind},
         {"func_info", definition->token.text + "[line_" + std::to_string(definition->token.line) + "]"}});
}

void Interpreter::ReportCallTooDeep(const AstNode* definition, const NodeToken& token) {
    ReportDepthExceeded("call depth limit exceeded for " + definition->name() + "\r\n", token);
}

void Interpreter::ReportArgumentValue(const AstNode* definition, const NodeToken& token) {
    ReportError("argument value error for " + definition->name() + "\r\n", token);
}

bool Interpreter::EvaluateDefault(const AstNode* definition, size_t parameter, const NodeToken& token,
                                  ParameterValues& values) {
    // The slot is added before evaluation, so it stays in values even on failure. Any UNDEFINED
    // result is reported with the one message, which names both a missing default and a failed
    // one.
    Value& value = values.Add();
    Eval(DefaultOf(definition, parameter), value);
    if (value.type == ValueType::Undefined) {
        ReportError("no default argument or default argument value error for " + definition->name() + "\r\n", token);
        return false;
    }
    return true;
}

bool Interpreter::EvaluateArguments(const AstNode* definition, const NodeList& argumentNodes, const NodeToken& token,
                                    ParameterValues& values) {
    const std::vector<std::string>& parameters = definition->parameters();
    // Each argument takes a new slot in order. An integer result skips evaluation, and other
    // values lose their index path so the parameter does not refer back to where it was read.
    for (const AstNode* argumentNode : argumentNodes) {
        Value& argument = values.Add();
        int64_t integer;
        if (IntegerResult(argumentNode, integer)) {
            argument.SetInteger(integer);
            continue;
        }
        EvalValue(argumentNode, argument);
        if (argument.type == ValueType::Undefined) {
            ReportArgumentValue(definition, token);
            return false;
        }
        argument.ClearIndexPath();
    }
    // The count is checked only after every argument has been evaluated. With parameters (a, b)
    // and three arguments, all three run before the error is reported.
    if (argumentNodes.size() > parameters.size()) {
        ReportError("argument number error for " + definition->name() + "\r\n", token);
        return false;
    }
    // Missing trailing parameters take their defaults in order, still in the caller's frame. For
    // (a, b=1, c=2) with one argument, defaults for b and c are evaluated.
    for (size_t parameter = argumentNodes.size(); parameter < parameters.size(); ++parameter) {
        if (!EvaluateDefault(definition, parameter, token, values)) return false;
    }
    return true;
}

void Interpreter::BindParameters(const AstNode* definition, ParameterValues& values, FrameVariables& variables,
                                 size_t firstParameter) {
    // Value i goes to parameter firstParameter + i and is moved out of values. CallMethod passes 1
    // + given so that defaults land after self and the given arguments.
    for (size_t index = 0; index < values.size(); ++index) {
        ParameterSlot(variables, definition, firstParameter + index) = std::move(values[index]);
    }
}

void Interpreter::BindIntegerArguments(const AstNode* definition, const IntegerArguments& arguments,
                                       FrameVariables& variables) {
    // Relies on EvaluateIntegerArguments having required one slot per parameter. A carried
    // attribute value, when present, is shared onto the slot as a variable read would give it.
    for (size_t index = 0; index < definition->parameterSlots().size(); ++index) {
        Value& slot = variables.At(static_cast<size_t>(definition->parameterSlots()[index]));
        slot.SetInteger(arguments.values[index]);
        if (arguments.carried[index]) slot.ShareExtras(*arguments.carried[index]);
    }
}

void Interpreter::EvalFunctionNode(const AstNode* node, Value& out) {
    const AstNode* definition = node->definition();
    // A node with no definition leaves out untouched.
    if (!definition) return;
    // Without parentheses the node names the function, so its value is a function value instead of
    // a call.
    if (!node->noParens()) {
        if (definition->kind == NodeKind::ClassDefNode) {
            InstantiateClass(definition, node->arguments(), node->token, out);
        } else {
            CallFunction(definition, node->arguments(), node->token, out);
        }
        return;
    }
    MakeFunctionValue(out, definition, FunctionValueAttributes(definition));
}

void Interpreter::CallThroughVariable(const AstNode* node, Value& out) {
    // On entry out holds the variable's value. Only a HANDLE can be called.
    if (out.type != ValueType::Handle) {
        ReportError(node->name() + " is not a function\r\n", node->token);
        return;
    }
    const auto* definition = static_cast<const AstNode*>(out.handle());
    const FunctionKind kind = KindOf(out);
    // A plain HANDLE is the expression's value.
    if (kind != FunctionKind::Function && kind != FunctionKind::Member && kind != FunctionKind::Class) return;
    // The value may be the only one that keeps the definition alive.
    const Value function = std::move(out);
    // The call resets out, so the moved copy keeps the definition's value alive until the call
    // returns.
    if (kind == FunctionKind::Class) {
        InstantiateClass(definition, node->arguments(), node->token, out);
    } else {
        CallFunction(definition, node->arguments(), node->token, out);
    }
}

bool Interpreter::EvaluateIntegerArguments(const AstNode* definition, const NodeList& argumentNodes,
                                           IntegerArguments& arguments) {
    // The INT path applies only when every parameter is given, every parameter has a slot, the
    // count fits IntegerArguments::kMost, no error is logged yet and the interpreter is not in
    // general-only mode. A false answer sends the caller to EvaluateArguments for all the
    // arguments.
    const size_t count = argumentNodes.size();
    if (count != definition->parameters().size() ||
        definition->parameterSlots().size() != definition->parameters().size() || count > IntegerArguments::kMost ||
        !errorLog.empty() || generalOnly_) {
        return false;
    }
    for (size_t index = 0; index < count; ++index) {
        const AstNode* node = argumentNodes[index];
        arguments.carried[index] = nullptr;
        if (IntegerResult(node, arguments.values[index])) continue;
        // Besides integer results, only a plain variable read qualifies; calls and indexed reads
        // fall back.
        if (!node || node->kind != NodeKind::VariableNode || node->isCall()) return false;
        // What Eval gives for a variable holding an INT with no attributes of
        // its own beyond a variable read: the INT and this read's attributes.
        const Value& stored = node->isGlobal() ? FindGlobalValue(node->name()) : LocalValue(node);
        if (stored.type != ValueType::Int || !stored.CarriesAtMostAVariableRead() ||
            !node->variableAttributes().CarriesAtMostAVariableRead()) {
            return false;
        }
        arguments.values[index] = stored.integer();
        // The read's attributes are kept by pointer and applied by BindIntegerArguments when the
        // slot is bound.
        arguments.carried[index] = &node->variableAttributes();
    }
    return true;
}

void Interpreter::CallFunction(const AstNode* definition, const NodeList& argumentNodes, const NodeToken& token,
                               Value& out) {
    // out is reset before the check, so a missing or empty definition leaves it reset with no
    // report.
    ValueReset(out);
    if (definition && definition->kind != NodeKind::EmptyNode)
        CallWithArgumentNodes(definition, argumentNodes, token, out);
}

void Interpreter::InstantiateClass(const AstNode* definition, const NodeList& argumentNodes, const NodeToken& token,
                                   Value& out) {
    // Same steps as CallFunction. RunCall<Defined> chooses the class or function body by the
    // definition's kind.
    ValueReset(out);
    if (definition && definition->kind != NodeKind::EmptyNode)
        CallWithArgumentNodes(definition, argumentNodes, token, out);
}

void Interpreter::CallWithArgumentNodes(const AstNode* definition, const NodeList& argumentNodes,
                                        const NodeToken& token, Value& out) {
    // The arguments evaluated in the caller's frame, the INT way where every
    // one is an INT (a function's alone), and bound into the callee's.
    struct Binding {
        const AstNode* definition;
        const NodeList& nodes;
        const NodeToken& token;
        bool integral = false;
        IntegerArguments integers{};
        ParameterValues values{};

        bool BeforeFrame(Interpreter& interpreter) {
            // Classes always take the general path, even when every argument is an INT.
            integral = definition->kind == NodeKind::FunctionDefNode &&
                       interpreter.EvaluateIntegerArguments(definition, nodes, integers);
            return integral || interpreter.EvaluateArguments(definition, nodes, token, values);
        }
        bool IntoFrame(Interpreter& interpreter, FrameVariables& variables) {
            if (integral) {
                interpreter.BindIntegerArguments(definition, integers, variables);
            } else {
                interpreter.BindParameters(definition, values, variables);
            }
            return true;
        }
    } binding{definition, argumentNodes, token};
    // The caller's program is this interpreter's own, so a definition from another program is kept
    // alive for the call.
    RunCall<CalleeBody::Defined>(*this, program.context.get(), definition, token, binding, out);
}

void Interpreter::RunFunctionStatements(const AstNode* definition, Value& out) {
    for (const AstNode* statement : definition->body()) {
        Execute(statement, out);
        // A return (Leave) keeps its value and clears the signal. A break or continue outside a
        // loop is reported and the value reset. Falling off the end also resets out.
        switch (EndOf(StatementList::Body, out.signal)) {
            case StatementEnd::Next:
                continue;
            case StatementEnd::Leave:
                out.signal = FlowSignal::None;
                return;
            default:
                ReportMisplacedSignal(statement);
                ValueReset(out);
                return;
        }
    }
    ValueReset(out);
}

void Interpreter::ReportMisplacedSignal(const AstNode* statement) {
    ReportError("break/continue is not in loop", statement->token);
}

void Interpreter::RunClassBody(const AstNode* definition, Value& out) {
    // A compiled class body, when the compiler made one, replaces every step below.
    if (const CompiledForm* body = definition->compiledClassBody()) {
        body->Run(*this, out);
        return;
    }
    // RunCall has already entered the callee's frame, so self is created there. It is made a dict
    // and then retyped as a Class instance, and MoveSelfOut then gives it to out.
    Value& instance = CurrentFrameRef().variables.FindOrInsert(kSelfId, "self");
    MakeDict(instance);
    instance.type = ValueType::Class;
    for (const AstNode* statement : definition->body()) {
        Execute(statement, out);
        if (EndsClassBody(definition, statement, out)) break;
    }
    MoveSelfOut(out);
}

bool Interpreter::EndsClassBodyOnSignal(const AstNode* definition, const AstNode* statement, Value& out) {
    // Returning true ends the class body. A return with a value other than UNDEFINED or null is
    // reported but still ends it, and so does a misplaced break or continue.
    switch (EndOf(StatementList::Body, out.signal)) {
        case StatementEnd::Next:
            return false;
        case StatementEnd::Leave:
            out.signal = FlowSignal::None;
            if (out.type != ValueType::Undefined && out.type != ValueType::Null) {
                ReportError("class " + definition->name() + " cannot return non-null type \r\n", definition->token);
            }
            return true;
        default:
            ReportMisplacedSignal(statement);
            return true;
    }
}

void Interpreter::DefineMember(const AstNode* node, Value& out) {
    // Only dotted names define members. "Shape.area" stores under the key "area", and a name
    // without a dot is ignored.
    const size_t dot = node->name().rfind('.');
    if (dot == std::string::npos || frames.empty()) return;
    Value* self = CurrentFrameRef().variables.Find(kSelfId);
    // Members go only into a dict-backed self in the current frame, as RunClassBody creates for an
    // instance.
    if (!self || (self->type != ValueType::Dict && self->type != ValueType::Class) || !self->dict()) return;
    // The key, the part of the name after the last ".", is made when the
    // parse ends.
    const Value& key = node->memberKey().type == ValueType::String
                           ? node->memberKey()
                           : Value(std::string_view(node->name()).substr(dot + 1));
    // try_emplace reuses an existing key, so a redefined member replaces the earlier function
    // value.
    Value& method = self->dict()->pairs.try_emplace(key).first->second;
    ValueReset(method);
    MakeFunctionValue(method, node, MemberAttributes());
}

const Value* Interpreter::PlainReceiver(const AstNode* receiverNode) {
    // Only a plain variable read is served from storage. An unset variable gives null, leaving the
    // general Eval to report it.
    if (generalOnly_ || receiverNode->kind != NodeKind::VariableNode || receiverNode->isCall()) return nullptr;
    const Value& stored = receiverNode->isGlobal() ? FindGlobalValue(receiverNode->name()) : LocalValue(receiverNode);
    return stored.type == ValueType::Undefined ? nullptr : &stored;
}

void Interpreter::EvalMember(const AstNode* receiverNode, const AstNode* memberNode, Value& out) {
    out.type = ValueType::Null;
    Value receiver;
    if (const Value* stored = PlainReceiver(receiverNode)) {
        // The stored value is copied, and the read's attributes are merged onto the copy unless
        // the receiver is a library object.
        receiver = *stored;
        if (!IsLibraryReceiver(*stored)) MergeAttributes(receiver, receiverNode->variableAttributes());
    } else {
        Eval(receiverNode, receiver);
    }
    CallMember(receiverNode, memberNode, receiver, out);
}

void Interpreter::CallMember(const AstNode* receiverNode, const AstNode* memberNode, Value& receiver, Value& out) {
    out.type = ValueType::Null;
    ArgumentList list(*this);
    std::vector<Value>& arguments = list.Values();
    // Every argument is evaluated before dispatch, for any receiver type. Unlike
    // EvaluateArguments, an UNDEFINED result is not reported here.
    for (const AstNode* argument : memberNode->arguments()) {
        Value& value = arguments.emplace_back();
        int64_t integer;
        if (IntegerResult(argument, integer)) {
            value.SetInteger(integer);
        } else {
            EvalValue(argument, value);
        }
    }
    const std::string& name = memberNode->token.text;
    const NodeToken& token = memberNode->token;
    switch (receiver.type) {
        case ValueType::String:
            if (!stringLibrary.CallMethod(name, receiver, arguments, out)) {
                ReportError(stringLibrary.lastError, token);
            }
            return;
        case ValueType::Array:
            if (!arrayLibrary.CallArrayMethod(name, receiver, arguments, out)) {
                ReportError(arrayLibrary.lastError, token);
            }
            return;
        case ValueType::Dict:
            if (!dictLibrary.CallMethod(name, receiver, arguments, out)) {
                ReportError(dictLibrary.lastError, token);
            }
            return;
        case ValueType::Class:
            // The library's names all begin with "_".
            if (name.starts_with('_')) {
                if (classLibrary.CallMethod(name, receiver, arguments, out)) return;
                if (!classLibrary.lastError.empty()) {
                    ReportError(classLibrary.lastError, token);
                    return;
                }
            }
            CallInstanceMember(memberNode, receiver, arguments, out);
            return;
        default:
            ReportError("Object [" + receiverNode->token.text + "] not found function name [" + name + "]\r\n", token);
            return;
    }
}

void Interpreter::CallInstanceMember(const AstNode* memberNode, Value& receiver, std::vector<Value>& arguments,
                                     Value& out) {
    const std::string& name = memberNode->token.text;
    const NodeToken& token = memberNode->token;
    const std::string* origin = receiver.OriginName();
    // The receiver counts as self only when it was read straight from the variable "self", with an
    // empty index path.
    const bool isSelf = origin && std::string_view(*origin) == "self" && receiver.indexPath().empty();

    // No argument nodes means a member read, not a call. Reads through self skip the private check
    // and may give UNDEFINED without a report.
    if (memberNode->arguments().empty()) {
        Value member;
        ReadIndex(receiver, memberNode->memberKey().type == ValueType::String ? memberNode->memberKey() : Value(name),
                  member);
        if (isSelf) {
            out = std::move(member);
        } else if (IsPrivateName(name)) {
            ReportError("cannot access private member [" + name + "]\r\n", token);
        } else if (member.type != ValueType::Undefined) {
            out = std::move(member);
        } else {
            ReportError("not found member [" + name + "]\r\n", token);
        }
        return;
    }

    // The member must be a non-null HANDLE with a func_type. A plain field reached with
    // parentheses is reported as not found.
    const Value* function = receiver.dict() ? FindMember(memberNode, receiver.dict()->pairs) : nullptr;
    const FunctionKind kind = function ? KindOf(*function) : FunctionKind::None;
    if (!function || function->type != ValueType::Handle || !function->handle() || kind == FunctionKind::None) {
        ReportError("not found class function name [" + name + "]\r\n", token);
        return;
    }
    if (!isSelf && IsPrivateName(name)) {
        ReportError("cannot access private function [" + name + "]\r\n", token);
        return;
    }
    const auto* definition = static_cast<const AstNode*>(function->handle());
    // Empty parentheses hold one null entry: they pass nothing.
    const NodeList& argumentNodes =
        memberNode->arguments().size() == 1 && !memberNode->arguments()[0] ? NoArguments() : memberNode->arguments();
    // Function and class members are called from the argument nodes, as a direct call would be. A
    // member method takes the values CallMember already evaluated.
    if (kind == FunctionKind::Function) {
        CallFunction(definition, argumentNodes, token, out);
    } else if (kind == FunctionKind::Class) {
        InstantiateClass(definition, argumentNodes, token, out);
    } else {
        CallMethod(definition, receiver, arguments, token, out);
    }
}

void Interpreter::CallMethod(const AstNode* definition, Value& receiver, std::vector<Value>& arguments,
                             const NodeToken& token, Value& out) {
    // A first value of UNDEFINED means nothing is bound. A single UNDEFINED value also counts as
    // zero arguments in the parameter check.
    const bool noArguments = arguments.empty() || arguments[0].type == ValueType::Undefined;
    const size_t count = arguments.size() == 1 && arguments[0].type == ValueType::Undefined ? 0 : arguments.size();
    const std::vector<std::string>& parameters = definition->parameters();
    // One parameter is reserved for self. A method (self, a) accepts at most one argument.
    if (parameters.size() < count + 1) {
        ReportError("argument number error for [" + definition->name() + "]\r\n", token);
        return;
    }
    // The parameters after self: the arguments given, then defaults, which
    // are evaluated in the caller's frame.
    struct Binding {
        const AstNode* definition;
        const NodeToken& token;
        Value& receiver;
        std::vector<Value>& arguments;
        size_t given;
        ParameterValues defaults{};

        // Defaults for the parameters after self and the given arguments are evaluated in the
        // caller's frame, before the callee's frame is made.
        bool BeforeFrame(Interpreter& interpreter) {
            for (size_t parameter = 1 + given; parameter < definition->parameters().size(); ++parameter) {
                if (!interpreter.EvaluateDefault(definition, parameter, token, defaults)) return false;
            }
            return true;
        }
        bool IntoFrame(Interpreter& interpreter, FrameVariables& variables) {
            Value& self = SelfSlot(variables, definition);
            // The caller's receiver is moved into self, so it is left moved-from. Its index path
            // is cleared as other arguments' paths are.
            self = std::move(receiver);
            self.ClearIndexPath();
            for (size_t parameter = 1; parameter <= given; ++parameter) {
                Value& slot = ParameterSlot(variables, definition, parameter);
                slot = std::move(arguments[parameter - 1]);
                slot.ClearIndexPath();
            }
            // Defaults are bound starting at position 1 + given, after the moved arguments.
            interpreter.BindParameters(definition, defaults, variables, 1 + given);
            return true;
        }
    } binding{definition, token, receiver, arguments,
              noArguments ? 0 : std::min(arguments.size(), parameters.size() - 1)};
    RunCall<CalleeBody::Method>(*this, program.context.get(), definition, token, binding, out);
}

void Interpreter::RunMethodStatements(const AstNode* definition, Value& out) {
    // Statements run into a separate value, so out keeps what it held unless a return replaces it.
    // After a misplaced break or continue, out is also left as it was.
    Value result;
    for (const AstNode* statement : definition->body()) {
        Execute(statement, result);
        switch (EndOf(StatementList::Body, result.signal)) {
            case StatementEnd::Next:
                continue;
            case StatementEnd::Leave:
                out = std::move(result);
                out.signal = FlowSignal::None;
                return;
            default:
                ReportMisplacedSignal(statement);
                return;
        }
    }
}
