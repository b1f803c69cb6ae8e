#pragma once
// Calls into native shared libraries (_loadlib, _calllib, _freelib). A
// library takes its arguments through a parameter record that it creates
// and fills through its own exports, and answers with a counted list of
// typed items. A loaded module is one handle in the table of native objects,
// the same for every load of it while it stays loaded, so a
// freed or foreign handle is refused instead of used.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/program_context.h"
#include "interpreter/value.h"

enum class NativeItemType : int32_t { Int = 1, String = 2, Float = 3, Pointer = 4 };

// The layouts a library builds: 16 bytes each, little-endian.
struct NativeResultItem {
    const void* data;
    int32_t length;  // bytes of a String item
    int32_t type;    // a NativeItemType; others read as UNDEFINED
};

struct NativeResult {
    int32_t count;
    const NativeResultItem* items;
};

static_assert(sizeof(NativeResultItem) == 16 && sizeof(NativeResult) == 16);

// Loads the library at path (RTLD_NOW, local symbols) and answers its
// HANDLE: the one its module already has when it is loaded, with the load
// counted. A path with a folder makes that folder the one tried first for
// later bare names. A HANDLE carrying null when it cannot be loaded.
Value LoadNativeLibrary(const std::string& path);

// Unloads one load of the module that handle names; the handle dies with
// the last. Anything else is left alone.
void FreeNativeLibrary(const Value& handle);

// The work of _calllib on its evaluated arguments (module handle, export
// name, the call's arguments); result is preset to NULL by the caller. The
// contract's own exports (create_params, add_*, delete_params) are no
// function names.
// Function values among the arguments are passed as opaque pointers that
// NativeCallbackEntry accepts while their context is alive. The library runs
// outside the interpreter lock. False when the call stopped before reaching
// the library.
bool CallLibraryFunction(const std::vector<Value>& arguments, Value& result);

// Handed to libraries as their way back into the script: the record holds
// a function pointer item (type Pointer) then String arguments. Safe to call
// from any thread, during the call or later.
extern "C" void NativeCallbackEntry(const NativeResult* record);
