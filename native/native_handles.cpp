#include "native/native_handles.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Entry {
    NativeHandleKind kind;
    std::shared_ptr<void> owner;
};

std::mutex TableLock;

std::unordered_map<const void*, Entry>& Table() {
    // Never destroyed: objects left open by scripts live for the rest of the
    // process, and exit-time destructors must not race with late users.
    static auto* table = new std::unordered_map<const void*, Entry>();
    return *table;
}

}  // namespace

void RegisterNativeHandle(void* object, NativeHandleKind kind, void (*close)(void*)) {
    std::shared_ptr<void> owner(object, [close](void* pointer) {
        if (close) close(pointer);
    });
    std::lock_guard guard(TableLock);
    Table().insert_or_assign(object, Entry{kind, std::move(owner)});
}

std::shared_ptr<void> FindNativeHandle(const void* object, NativeHandleKind kind) {
    if (!object) return nullptr;
    std::lock_guard guard(TableLock);
    const auto found = Table().find(object);
    if (found == Table().end() || found->second.kind != kind) return nullptr;
    return found->second.owner;
}

bool ReleaseNativeHandle(const void* object, NativeHandleKind kind) {
    std::shared_ptr<void> owner;  // closes the object outside the table lock
    {
        std::lock_guard guard(TableLock);
        const auto found = Table().find(object);
        if (found == Table().end() || found->second.kind != kind) return false;
        owner = std::move(found->second.owner);
        Table().erase(found);
    }
    return true;
}
