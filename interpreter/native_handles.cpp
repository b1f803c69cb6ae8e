#include "interpreter/native_handles.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "interpreter/make_value.h"
#include "interpreter/script_run.h"

namespace {

struct Entry {
    NativeHandleKind kind;
    std::shared_ptr<void> owner;
    const ScriptRun* run;
};

// Tokens have bit 48 set and bit 47 clear: no user-space address and no GUI
// id looks like one, and the count never wraps in a process's life.
constexpr uintptr_t FirstToken = uintptr_t{1} << 48;

std::mutex TableLock;
uintptr_t NextToken = FirstToken;
// Counts the releases, under TableLock: a hit remembered before the latest
// release may name an object gone since.
std::atomic<uint64_t> Releases{0};

// A thread's last hits, by the low bits of their tokens: a few objects used
// in turn each keep theirs.
struct LastHit {
    uintptr_t token = 0;
    NativeHandleKind kind{};
    uint64_t releases = 0;
    void* object = nullptr;
};
constexpr size_t kLastHits = 8;
thread_local LastHit LastHits[kLastHits];

std::unordered_map<uintptr_t, Entry>& Table() {
    // Never destroyed: objects left open by scripts live for the rest of the
    // process, and exit-time destructors must not race with late users.
    static auto* table = new std::unordered_map<uintptr_t, Entry>();
    return *table;
}

uintptr_t TokenOf(const Value& handle) {
    return handle.type == ValueType::Handle ? reinterpret_cast<uintptr_t>(handle.handle()) : 0;
}

}  // namespace

Value MakeNativeHandle(void* object, NativeHandleKind kind, void (*close)(void*)) {
    std::shared_ptr<void> owner(object, [close](void* pointer) {
        if (close) close(pointer);
    });
    uintptr_t token;
    {
        std::lock_guard guard(TableLock);
        token = NextToken++;
        Table().emplace(token, Entry{kind, std::move(owner), CurrentRun()});
    }
    return MakePointerValue(reinterpret_cast<const void*>(token));
}

std::shared_ptr<void> FindNativeHandle(const Value& handle, NativeHandleKind kind) {
    std::lock_guard guard(TableLock);
    const auto found = Table().find(TokenOf(handle));
    if (found == Table().end() || found->second.kind != kind) return nullptr;
    return found->second.owner;
}

void* FindLockedNativeObject(const Value& handle, NativeHandleKind kind) {
    const uintptr_t token = TokenOf(handle);
    LastHit& last = LastHits[token % kLastHits];
    if (token != 0 && token == last.token && kind == last.kind &&
        Releases.load(std::memory_order_acquire) == last.releases) {
        return last.object;
    }
    std::lock_guard guard(TableLock);
    const auto found = Table().find(token);
    if (found == Table().end() || found->second.kind != kind) return nullptr;
    last = {token, kind, Releases.load(std::memory_order_relaxed), found->second.owner.get()};
    return last.object;
}

bool ReleaseNativeHandle(const Value& handle, NativeHandleKind kind) {
    std::shared_ptr<void> owner;  // closes the object outside the table lock
    {
        std::lock_guard guard(TableLock);
        const auto found = Table().find(TokenOf(handle));
        if (found == Table().end() || found->second.kind != kind) return false;
        owner = std::move(found->second.owner);
        Table().erase(found);
        Releases.fetch_add(1, std::memory_order_release);
    }
    return true;
}

void ReleaseRunHandles(const ScriptRun* run) {
    std::vector<std::shared_ptr<void>> owners;  // closes the objects outside the table lock
    if (!run) return;
    std::lock_guard guard(TableLock);
    for (auto entry = Table().begin(); entry != Table().end();) {
        const NativeHandleKind kind = entry->second.kind;
        const bool closes = kind == NativeHandleKind::File || kind == NativeHandleKind::Socket ||
                            kind == NativeHandleKind::Database || kind == NativeHandleKind::Set;
        if (entry->second.run == run && closes) {
            owners.push_back(std::move(entry->second.owner));
            entry = Table().erase(entry);
            Releases.fetch_add(1, std::memory_order_release);
        } else {
            ++entry;
        }
    }
}
