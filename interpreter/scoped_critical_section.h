#pragma once
// A lock guard for critical sections that may be absent.

#include <mutex>

#include "interpreter/run_control.h"

// Enters a critical section for its lifetime; a guard given none does
// nothing. Used with DataLock and with the other locks of the system.
template <class Section = std::recursive_mutex>
class ScopedCriticalSection {
public:
    explicit ScopedCriticalSection(Section* section) : section_(section) {
        if (!section_) return;
        section_->lock();
        NoteInnerLock(1);
    }
    ~ScopedCriticalSection() {
        if (!section_) return;
        NoteInnerLock(-1);
        section_->unlock();
    }
    ScopedCriticalSection(const ScopedCriticalSection&) = delete;
    ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

private:
    Section* section_;
};
