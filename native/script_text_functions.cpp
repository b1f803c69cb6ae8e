#include "native/native_functions.h"

// Running script text and page templates: not built yet, so every call
// answers NULL.
bool CallScriptTextFunction(std::vector<Value>&, Value&, const std::string&) { return false; }
