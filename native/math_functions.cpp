#include "native/native_functions.h"

// The math_ family: not built yet, so every call answers NULL.
bool CallMathFunction(std::vector<Value>&, Value&) { return false; }
