#pragma once
// The process-wide table of live native objects that scripts hold as HANDLE
// values: files, sockets, sets, databases, libraries, script locks and native
// functions. A HANDLE names its object by a token that is issued once and
// never again, not by the object's address, so a closed handle stays dead
// even when a newer object gets the same address. Before a function uses a
// HANDLE it asks this table for a live object of the kind it expects;
// anything else (a closed object, another kind, a GUI id, a script function)
// is refused quietly.
//
// Every registered object is held by a shared owner. A function that uses an
// object keeps the owner returned by FindNativeHandle for the length of the
// use, so an object released by another thread meanwhile is closed only when
// that use has ended.

#include <memory>

#include "interpreter/value.h"

enum class NativeHandleKind { File, Socket, Set, Database, Library, ScriptLock, NativeFunction };

class ScriptRun;

// Enters a live object and answers the new HANDLE that names it; it belongs
// to the calling thread's run. `close`
// runs once, after the object has been released and the last use has ended;
// null means the object needs no closing.
Value MakeNativeHandle(void* object, NativeHandleKind kind, void (*close)(void*));

// The owner of the live object of that kind that handle names, or null.
std::shared_ptr<void> FindNativeHandle(const Value& handle, NativeHandleKind kind);

// The live object of that kind that handle names, or null, without taking
// its owner: for a caller that holds the interpreter lock for the whole use,
// of a kind whose objects are released only under that lock (sets). Each
// thread remembers its last hits, good until any handle is released.
void* FindLockedNativeObject(const Value& handle, NativeHandleKind kind);

// Removes the object of that kind that handle names; true when it was live.
// Of several threads releasing one handle, exactly one succeeds.
bool ReleaseNativeHandle(const Value& handle, NativeHandleKind kind);

// Releases the files, sockets, databases and sets the run still holds, each
// closed once its last use has ended. Called under the interpreter lock (a
// set holds Values). Libraries stay loaded, as their own threads may still
// run their code; script locks go with their program context.
void ReleaseRunHandles(const ScriptRun* run);
