#pragma once
// The GUI bindings as a library of their own, loaded by a host that starts
// without Qt (the headless driver) when a script first asks for a GUI
// operation. The library's one entry point takes over the calling thread
// (the process's main thread) as the UI thread of a windowless application.

// What the host gives the entry point.
struct GuiPluginHost {
    int* argc;
    char** argv;
    void* context;
    // Called on the entry's thread once the bindings are installed and the
    // UI thread is served; `quit` (callable from any thread) then makes the
    // entry return.
    void (*ready)(void* context, void (*quit)());
};

// Returns once `quit` was called.
using GuiPluginEntry = void (*)(const GuiPluginHost* host);

// The entry point's name in the library.
inline constexpr const char* GuiPluginEntryName = "NerlServeGuiWithoutEditor";
