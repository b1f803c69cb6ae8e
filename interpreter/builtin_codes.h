#pragma once
// The codes of the built-in functions, which the prepare pass fixes on each
// built-in call (AstNode::Facts::builtin) so that a call finds its built-in
// without looking its name up.

#include <cstdint>
#include <string_view>

// The built-in functions; a name's code is its Builtin plus one.
enum class Builtin : uint8_t {
    Print,
    Sprintf,
    Printf,
    Globals,
    Arguments,
    Input,
    GetArgv,
    Copy,
    LoadLib,
    FreeLib,
    CallLib,
    CreateThread,
    CreateLock,
    Lock,
    Unlock,
    Len,
    Str,
    Int,
    Float,
    Type,
    Fun,
};

// A node the prepare pass has not seen, and a name that names no built-in.
inline constexpr uint8_t kBuiltinUndecided = 0;
inline constexpr uint8_t kNoBuiltin = 0xFF;

// The code of the built-in function name names (never kBuiltinUndecided),
// or kNoBuiltin.
uint8_t BuiltinCodeOf(std::string_view name);
