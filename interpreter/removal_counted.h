#pragma once
// Ordered containers whose removals are counted, so that a position kept
// outside them can tell whether it is still valid.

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

// A std::map or std::set in key order whose removals are counted: the
// container's iteration, bounds and sizes, and the members that remove items
// (erase, clear, swap, assignment), each counting. Finding and inserting are
// the derived container's. The container itself is not reachable from
// outside, so that no removal goes uncounted.
template <class Container>
class RemovalCounted : public PositionTracked, protected Container {
 public:
  using typename Container::const_iterator;
  using typename Container::const_reverse_iterator;
  using typename Container::iterator;
  using typename Container::key_compare;
  using typename Container::key_type;
  using typename Container::reverse_iterator;
  using typename Container::size_type;
  using typename Container::value_type;

  using Container::begin;
  using Container::cbegin;
  using Container::cend;
  using Container::crbegin;
  using Container::crend;
  using Container::empty;
  using Container::end;
  using Container::equal_range;
  using Container::lower_bound;
  using Container::rbegin;
  using Container::rend;
  using Container::size;
  using Container::upper_bound;

  RemovalCounted() = default;
  RemovalCounted(const RemovalCounted&) = default;
  // The container made with its allocator, and a copy of other's made with
  // one.
  explicit RemovalCounted(const typename Container::allocator_type& allocator) : Container(allocator) {}
  RemovalCounted(const RemovalCounted& other, const typename Container::allocator_type& allocator)
      : PositionTracked(other), Container(other, allocator) {}
  RemovalCounted& operator=(const RemovalCounted& other) {
    if (this != &other) {
      PositionTracked::operator=(other);
      Container::operator=(other);
    }
    return *this;
  }

  iterator erase(const_iterator position) {
    NoteRemoval();
    return Container::erase(position);
  }
  iterator erase(const_iterator first, const_iterator last) {
    NoteRemoval();
    return Container::erase(first, last);
  }
  size_type erase(const key_type& key) {
    size_type removed = Container::erase(key);
    if (removed) NoteRemoval();
    return removed;
  }
  void clear() noexcept {
    NoteRemoval();
    Container::clear();
  }
  void swap(RemovalCounted& other) noexcept {
    NoteRemoval();
    other.NoteRemoval();
    Container::swap(other);
  }
};
