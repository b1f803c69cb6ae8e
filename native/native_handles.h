#pragma once
// The process-wide table of live native objects that scripts hold as HANDLE
// values. A HANDLE carries an untyped pointer, so before a native function
// uses one it asks this table whether the pointer names a live object of the
// kind it expects; anything else (a closed stream, a socket given to a file
// function, a GUI id, a script function) is refused quietly.
//
// Every registered object is held by a shared owner. A function that uses an
// object keeps the owner returned by FindNativeHandle for the length of the
// use, so an object released by another thread meanwhile is closed only when
// that use has ended.

#include <memory>

enum class NativeHandleKind { File, Socket, Set, Database, Library, ScriptLock, NativeFunction };

// Enters a live object. `close` runs once, after the object has been released
// and the last use has ended; null means the object needs no closing.
void RegisterNativeHandle(void* object, NativeHandleKind kind, void (*close)(void*));

// The owner of a live object of that kind, or null.
std::shared_ptr<void> FindNativeHandle(const void* object, NativeHandleKind kind);

// Removes a live object of that kind from the table; true when it was there.
// Of several threads releasing one object, exactly one succeeds.
bool ReleaseNativeHandle(const void* object, NativeHandleKind kind);
