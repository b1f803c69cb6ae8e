#include "native/native_functions.h"

// The sqlite_ family: not built yet, so every call answers NULL.
bool CallSqliteFunction(std::vector<Value>&, Value&) { return false; }
