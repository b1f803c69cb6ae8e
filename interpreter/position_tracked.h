#pragma once
// What lets a position kept outside a container tell whether it is still
// valid.

#include <atomic>
#include <cstdint>

// Bookkeeping that lets a position kept outside an ordered container (an
// IteratorCell) tell whether it is still valid: a serial number that no other
// container ever gets, and a count of removals. Inserting never invalidates
// a position, so only removals are counted.
class PositionTracked {
 public:
  uint64_t Serial() const { return serial_; }
  uint64_t Removals() const { return removals_; }

 protected:
  PositionTracked() : serial_(NextSerial()) {}
  PositionTracked(const PositionTracked&) : serial_(NextSerial()) {}
  PositionTracked& operator=(const PositionTracked&) {
    NoteRemoval();
    return *this;
  }
  void NoteRemoval() { ++removals_; }

 private:
  static uint64_t NextSerial() {
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  uint64_t serial_;
  uint64_t removals_ = 0;
};
