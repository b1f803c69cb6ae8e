#pragma once
// The language core depends on nothing but the standard library, so the
// built-in _fun reaches the native function library through these pointers.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/value.h"

// Set by the native function library; while unset, _fun answers NULL.
using NativeDispatchFunction = bool (*)(std::vector<Value>& arguments, Value& result, const std::string& scriptFolder);
extern std::atomic<NativeDispatchFunction> NativeFunctionDispatcher;

// The function the dispatcher runs for every call of `name` with that many
// script arguments, found once for a call whose name is fixed; null when
// no function takes such a call (it answers NULL). Set with the dispatcher.
using NativeResolveFunction = NativeDispatchFunction (*)(std::string_view name, size_t scriptArguments);
extern std::atomic<NativeResolveFunction> NativeFunctionResolver;
