#pragma once
// The language core depends on nothing but the standard library, so the
// built-in _fun reaches the native function library through this pointer.

#include <atomic>
#include <string>
#include <vector>

#include "interpreter/value.h"

// Set by the native function library; while unset, _fun answers NULL.
using NativeDispatchFunction = bool (*)(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
extern std::atomic<NativeDispatchFunction> NativeFunctionDispatcher;
