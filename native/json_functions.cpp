#include "native/native_functions.h"

// JSON import: not built yet, so every call answers NULL.
bool CallJsonFunction(std::vector<Value>&, Value&) { return false; }
