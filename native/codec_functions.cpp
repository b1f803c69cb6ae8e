#include "native/native_functions.h"

// URL escaping, encryption, MD5 and Base64: not built yet, so every call answers NULL.
bool CallCodecFunction(std::vector<Value>&, Value&) { return false; }
