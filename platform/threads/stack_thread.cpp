/*
 * Starts pthreads with a stack of a chosen size and reads the calling thread's stack bounds.
 * StartStackThread checks the address-space budget, moves the work onto the heap and hands it to
 * the new thread through RunWork, which owns and deletes it. RunOnStackThread builds on
 * StartStackThread: it wraps the work so that any exception is caught on the new thread, joins it,
 * then rethrows the exception on the caller's thread. CurrentStackExtent is independent and
 * queries the calling thread's own attributes.
 */
#include "platform/threads/stack_thread.h"

#include <exception>
#include <memory>

#include "platform/memory/memory_budget.h"

namespace {

void* RunWork(void* raw) {
    // Takes ownership of the heap copy made by StartStackThread, so it is deleted when the entry
    // returns, also after a caught exception.
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(raw));
    try {
        (*work)();
    } catch (...) {
        // Nothing may escape a thread entry.
    }
    return nullptr;
}

}  // namespace

bool StartStackThread(std::size_t stackBytes, std::function<void()> work, pthread_t* joinable) {
    // A stack the process has no room for would be taken from the reserve.
    if (!AddressSpaceAllows(stackBytes)) return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    // Heap-held because the work must outlive this call; if any step below fails, job still owns
    // it and frees it on return.
    auto job = std::make_unique<std::function<void()>>(std::move(work));
    pthread_t thread;
    // The && chain stops at the first failure, e.g. a stack size below PTHREAD_STACK_MIN makes
    // setstacksize fail and no thread is created; detaching is only requested when no id is wanted
    // back.
    const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                         (joinable || pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0) &&
                         pthread_create(&thread, &attributes, RunWork, job.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return false;
    // Only after pthread_create succeeded, otherwise the thread and this function would both
    // delete it.
    job.release();  // the thread owns it now
    if (joinable) *joinable = thread;
    return true;
}

bool RunOnStackThread(std::size_t stackBytes, const std::function<void()>& work) {
    // Written by the new thread and read here only after pthread_join, which orders the two; the
    // lambda captures work and failure by reference, and both outlive the thread because this
    // function joins before returning.
    std::exception_ptr failure;
    pthread_t thread;
    const bool started = StartStackThread(
        stackBytes,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        &thread);
    if (!started) return false;
    pthread_join(thread, nullptr);
    if (failure) std::rethrow_exception(failure);
    return true;
}

StackExtent CurrentStackExtent() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return {};
    void* base = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    // base is the lowest address of the stack and the guard pages sit there; with 8 MiB and a 4
    // KiB guard, low is base + 4096 and size is 8 MiB - 4096.
    const bool known = pthread_attr_getstack(&attributes, &base, &size) == 0 &&
                       pthread_attr_getguardsize(&attributes, &guard) == 0 && base && size > guard;
    pthread_attr_destroy(&attributes);
    if (!known) return {};
    return {static_cast<const char*>(base) + guard, size - guard};
}
