/*
 * Defines both hook pointers; each stays null until the library sets it.
 */
#include "interpreter/native_hook.h"

std::atomic<NativeDispatchFunction> NativeFunctionDispatcher{nullptr};
std::atomic<NativeResolveFunction> NativeFunctionResolver{nullptr};
