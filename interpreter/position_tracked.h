#pragma once
// What lets a position kept outside a container tell whether it is still
// valid.

#include <atomic>
#include <cstdint>

// Bookkeeping that lets a position kept outside an ordered container (an
// IteratorCell, a member cache) tell whether it is still valid: a serial
// number that no other container ever gets, and a stamp of the container's
// removals. Inserting never invalidates a position, so only removals change
// the stamp. Stamps come from the same count as serials: no two containers,
// and no two removal states of one container, ever share one, so a stamp
// alone tells both which container and whether it lost an entry since.
class PositionTracked {
public:
    uint64_t Serial() const { return serial_; }
    // The container's removal stamp: changed by every removal.
    uint64_t Removals() const { return stamp_; }

protected:
    PositionTracked() : serial_(NextSerial()), stamp_(serial_) {}
    PositionTracked(const PositionTracked&) : serial_(NextSerial()), stamp_(serial_) {}
    PositionTracked& operator=(const PositionTracked&) {
        NoteRemoval();
        return *this;
    }
    void NoteRemoval() { stamp_ = NextSerial(); }

private:
    static uint64_t NextSerial() {
        static std::atomic<uint64_t> counter{0};
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    uint64_t serial_;
    uint64_t stamp_;
};
