#pragma once
// The entry of every native function a script reaches through
// _fun("name", arguments...).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/native_hook.h"

// A native function that a HANDLE value can carry (the host's
// "cfun_NativeFun"); _fun("cfun", handle, value) calls it. It owns its copy
// of the argument.
using NativeFun = Value (*)(Value);

// arguments[0] names the function, the rest are the script's arguments.
// Picks the function by exact name and argument count (the math_, regex_,
// set_ and sqlite_ families by prefix), runs it and leaves its answer in
// result, which the caller presets to NULL. True when a function took the
// call. Bad calls leave NULL (or the function's failure code) and report
// nothing.
bool DispatchNativeFunction(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);

// The function DispatchNativeFunction runs for every call of `name` with
// that many script arguments (a family's own dispatch for the math_, regex_
// and sqlite_ names), or null when none takes such a call.
NativeDispatchFunction ResolveNativeFunction(std::string_view name, size_t scriptArguments);

// Makes DispatchNativeFunction the interpreter's native dispatcher, and
// ResolveNativeFunction its resolver.
void InstallNativeFunctions();
