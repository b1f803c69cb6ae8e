#include "native/native_functions.h"

// Sockets: not built yet, so every call answers NULL.
bool CallSocketFunction(std::vector<Value>&, Value&) { return false; }
