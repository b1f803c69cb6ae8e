#include "native/native_functions.h"

// The regex_ family: not built yet, so every call answers NULL.
bool CallRegexFunction(std::vector<Value>&, Value&) { return false; }
