#pragma once
// A run without the editor (the headless driver), started without Qt, SDL or
// libcurl: they are loaded, with the GUI bindings, from a library of their
// own when the script first asks for an operation that is not a host
// command. The operations that need no window then answer as in the editor
// (the clipboard and the screen only where a display exists); windows,
// controls and dialogs cannot be made and give their failure results.

#include <cstddef>
#include <functional>

// Runs `run` on a thread of its own with `stackBytes` of stack; this thread
// waits, and serves as the UI thread once the GUI bindings are loaded.
// Returns once `run` has returned; false when its thread could not be
// started. Once per process.
bool RunWithoutEditor(int& argc, char** argv, size_t stackBytes, const std::function<void()>& run);
