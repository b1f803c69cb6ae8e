#pragma once
// The one sequence every call of a defined function, method or class
// takes, for the general evaluation and the compiled forms alike. Each
// caller finds its callee its own way and plugs in how the arguments (and
// a method's self) are bound; the steps around them are these alone.

#include <cstdint>
#include <memory>

#include "interpreter/interpreter.h"

// What a call runs in the callee's frame once its parameters are bound:
// Defined is a function or a class, as the definition's kind tells.
enum class CalleeBody : uint8_t { Function, Method, Class, Defined };

// The callee's statements in its frame, entered: a function's value is the
// one returned or UNDEFINED, a method's the one returned or out as it was,
// a class's the instance made.
template <CalleeBody kBody>
[[gnu::always_inline]] inline void RunCalleeBody(Interpreter& interpreter, const AstNode* definition, Value& out) {
    if constexpr (kBody == CalleeBody::Function) {
        interpreter.RunFunctionBody(definition, out);
    } else if constexpr (kBody == CalleeBody::Method) {
        interpreter.RunMethodBody(definition, out);
    } else if constexpr (kBody == CalleeBody::Class) {
        interpreter.RunClassBody(definition, out);
    } else if (definition->kind == NodeKind::ClassDefNode) {
        interpreter.RunClassBody(definition, out);
    } else {
        interpreter.RunFunctionBody(definition, out);
    }
}

// The kind of the callee's frame.
template <CalleeBody kBody>
[[gnu::always_inline]] inline const char* CalleeFrameKind(const AstNode* definition) {
    if constexpr (kBody == CalleeBody::Defined) {
        return definition->kind == NodeKind::ClassDefNode ? "class" : "function";
    } else {
        return kBody == CalleeBody::Class ? "class" : "function";
    }
}

// A call of definition at token, made by code of the program `caller`
// (null when not known): the definition's program kept alive for the call
// when it is another; the call's checkpoint (a stop halts the run there) and depth
// check (Interpreter::EnterCall); the binding's steps in the caller's frame
// (arguments that may change anything, defaults); the callee's frame made
// ready beside the caller's, the binding's steps into it (arguments without
// effects evaluated straight into their slots, the others moved there,
// self); the frame entered, the body run and the frame ended. With
// kBindFirst the steps into the frame come before the checkpoint (a method
// call, whose arguments are values before the method is entered).
//
// The binding reports what it fails on: BeforeFrame(interpreter) and
// IntoFrame(interpreter, variables) answer false to end the call there
// (the ready frame is abandoned then).
template <CalleeBody kBody, bool kBindFirst = false, class Binding>
[[gnu::always_inline]] inline void RunCall(Interpreter& interpreter, const ProgramContext* caller,
                                           const AstNode* definition, const NodeToken& token, Binding& binding,
                                           Value& out) {
    // The arguments may change the value the callee was found in: it may
    // hold the only reference to a nested run's definitions. Running code
    // keeps its own program alive.
    std::shared_ptr<ProgramContext> keep;
    if (__builtin_expect(definition->owner != caller, 0)) keep = interpreter.KeepDefinitionAlive(definition);
    if (!kBindFirst && !interpreter.EnterCall(definition, token)) return;
    if (!binding.BeforeFrame(interpreter)) return;
    FrameStack& frames = interpreter.frames;
    const FrameNode& frame = definition->As<FrameNode>();
    FrameVariables& variables = frames
                                    .Next(frame.name, CalleeFrameKind<kBody>(definition), 2, frame.layoutSerial,
                                          frame.localIds, frame.localNames)
                                    .variables;
    if (!binding.IntoFrame(interpreter, variables) || (kBindFirst && !interpreter.EnterCall(definition, token))) {
        frames.Abandon();
        return;
    }
    frames.Enter();
    const EnteredFrame entered(frames);
    RunCalleeBody<kBody>(interpreter, definition, out);
}
