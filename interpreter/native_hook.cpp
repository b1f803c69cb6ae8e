#include "interpreter/native_hook.h"

std::atomic<NativeDispatchFunction> NativeFunctionDispatcher{nullptr};
