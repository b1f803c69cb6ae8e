#include "native/native_functions.h"

// The set_ family: not built yet, so every call answers NULL.
bool CallSetFunction(std::vector<Value>&, Value&) { return false; }
