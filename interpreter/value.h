#pragma once
// The interpreter's one value record and the shared storage behind it.
//
// A Value is passed, returned and stored by value everywhere. Integers and
// doubles live inside the record; text, arrays, dicts and class instances
// live in heap storage shared by every Value that points to it.
//
// Counting rules, in short:
//  - A text, array or dict payload always owns one reference on its
//    storage, and so do a value's extras. Copying a Value adds one (a single
//    atomic increment, no lock), destroying, reassigning or resetting it
//    drops one; the storage and everything in it is freed when the last
//    reference goes.
//  - The registries answer which storage is alive, so that a raw storage
//    address (a `_getptr` handle) can be turned back into a Value safely:
//    MakeArray/MakeDict with an `existing` address adopt it only while it is
//    registered and still referenced; a freed address gives "no storage".
//  - A HANDLE owns a reference only when it carries an IteratorCell, i.e.
//    when it was made by MakeIteratorHandle (or copied from such a value)
//    and so carries one of the iterator marker attributes, or when it is a
//    function value (made by MakeFunctionValue, carrying "func_type"): it
//    then keeps the ProgramContext of its definition alive. Every other
//    HANDLE (native function, GUI id, storage identity, native object) is
//    copied and destroyed without any counting.
//  - Payloads are set only through the setters, the Make* functions,
//    ValueReset, assignment or swap; `type` and `signal` are plain fields.
//  - Contents of storage are not locked: scripts that share a container
//    across threads serialise with their own script locks. Only the counts
//    and registries are thread-safe.
//  - Reference counting does not collect cycles: an array that contains
//    itself is never freed.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "interpreter/block_cache.h"
#include "interpreter/hash_index.h"
#include "interpreter/run_control.h"

// Tags of the dynamic types; the numbers are part of the ordering of keys
// and of sorting. ValueTypeName gives the texts that `_type` shows.
enum class ValueType : uint8_t {
  Undefined = 0,
  Null = 1,
  String = 2,
  Int = 3,
  Float = 4,
  Array = 5,
  Dict = 6,
  Handle = 7,
  Class = 8,
};

// "UNDEFINED", "NULL", "STRING", "INT", "FLOAT", "ARRAY", "DICT", "HANDLE",
// "CLASS", or "UNKNOWN" for any other tag.
std::string_view ValueTypeName(ValueType type);

// Control flow travelling outward with a value. OperandError marks the result
// of an operator that does not support its operand types.
enum class FlowSignal : uint8_t {
  None = 0,
  Break = 1,
  Return = 2,
  Continue = 3,
  OperandError = 4,
};

// An ordered list that shares its items between copies until one of them is
// changed (copy on write). Copying costs one atomic increment, an empty list
// costs nothing. Reading is through the const interface; every change goes
// through a mutating member, which first makes the items this list's own.
// A reference returned by MutableAt is valid until the list is next copied
// or changed.
template <class T>
class SharedList {
 public:
  constexpr SharedList() noexcept = default;
  SharedList(std::initializer_list<T> items) {
    if (items.size() != 0) block_ = new Block(std::vector<T>(items));
  }
  SharedList(const SharedList& other) noexcept : block_(other.block_) {
    if (block_) block_->references.fetch_add(1, std::memory_order_relaxed);
  }
  SharedList(SharedList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedList& operator=(const SharedList& other) noexcept {
    SharedList(other).swap(*this);
    return *this;
  }
  SharedList& operator=(SharedList&& other) noexcept {
    SharedList(std::move(other)).swap(*this);
    return *this;
  }
  ~SharedList() { Drop(); }

  void swap(SharedList& other) noexcept { std::swap(block_, other.block_); }

  size_t size() const noexcept { return block_ ? block_->items.size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  const T& operator[](size_t index) const { return block_->items[index]; }
  const T& front() const { return block_->items.front(); }
  const T& back() const { return block_->items.back(); }
  const T* begin() const noexcept { return block_ ? block_->items.data() : nullptr; }
  const T* end() const noexcept { return block_ ? block_->items.data() + block_->items.size() : nullptr; }
  // True when both lists use the same items (a copy not changed since).
  bool SharesItemsWith(const SharedList& other) const noexcept { return block_ == other.block_; }

  T& MutableAt(size_t index) { return Owned()[index]; }
  void push_back(T item) { Owned().push_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return Owned().emplace_back(std::forward<Args>(args)...);
  }
  void pop_back() { Owned().pop_back(); }
  void clear() noexcept {
    Drop();
    block_ = nullptr;
  }

 private:
  struct Block {
    explicit Block(std::vector<T> initial) : items(std::move(initial)) {}
    std::atomic<int32_t> references{1};
    std::vector<T> items;
    static void* operator new(size_t size) { return CachedNew<Block>(size); }
    static void operator delete(void* block, size_t size) noexcept { CachedDelete<Block>(block, size); }
  };

  std::vector<T>& Owned() {
    if (!block_) {
      block_ = new Block({});
    } else if (block_->references.load(std::memory_order_acquire) != 1) {
      Block* copy = new Block(block_->items);
      Drop();
      block_ = copy;
    }
    return block_->items;
  }
  void Drop() noexcept {
    if (block_ && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
  }

  Block* block_ = nullptr;
};

// One (name, text) pair riding on a value. Names in use: "name", "global",
// "func_type", "func_info", "iterator", "reverse_iterator", "iterator_set".
struct Attribute {
  std::string name;
  std::string text;
};

// A value's attributes. Names match by exact bytes; the first match wins.
// Build a list that many values carry (the "name"/"global" pair of one
// variable read, say) once and assign it: values then share it for free.
using AttributeList = SharedList<Attribute>;

struct Value;
struct ArrayStorage;
struct DictStorage;
struct IteratorCell;

// The chain of index values that led from a named variable to a value read
// through indexing (a[i][j] carries [i, j]); used by indexed assignment.
using IndexPath = SharedList<Value>;

// The bytes of a STRING value, shared by its copies until one of them
// changes them (copy on write).
struct TextStorage {
  explicit TextStorage(std::string initial) : bytes(std::move(initial)) {}
  std::atomic<int32_t> references{1};
  std::string bytes;

  // Texts come and go at a high rate: their blocks are cached.
  static void* operator new(size_t size) { return CachedNew<TextStorage>(size); }
  static void operator delete(void* block, size_t size) noexcept { CachedDelete<TextStorage>(block, size); }
};

// What a few values carry besides their payload: attributes and an index
// path. Shared by the copies of a value until one of them changes it.
struct ValueExtras;

// One record of 16 bytes: a payload of 8 (an integer, a double, or a pointer
// to counted storage), the signal, the type, and a packed word holding the
// payload's kind and the address of the value's extras, if any.
struct Value {
  // What the payload holds; it decides what copying and releasing do, so
  // `type` can be rewritten freely (an INT made a boolean, a DICT a CLASS).
  enum class Payload : uint8_t { Empty = 0, Int, Real, Text, Array, Dict, Handle };

 private:
  union {
    int64_t integer_ = 0;
    double real_;
    void* pointer_;
  };

 public:
  FlowSignal signal = FlowSignal::None;
  ValueType type = ValueType::Undefined;

  // UNDEFINED, signal None, no payload, no extras.
  constexpr Value() noexcept = default;
  // A STRING holding a copy of the text.
  explicit Value(std::string value) : type(ValueType::String) { SetTextStorage(new TextStorage(std::move(value))); }
  explicit Value(std::string_view value) : Value(std::string(value)) {}
  explicit Value(const char* value) : Value(std::string(value)) {}
  // An INT (also from bool, char and the unsigned types).
  template <class I>
    requires std::is_integral_v<I>
  explicit Value(I value) : integer_(static_cast<int64_t>(value)), type(ValueType::Int), tagLow_(kIntTag) {}

  Value(const Value& other) noexcept;
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  ~Value();

  void swap(Value& other) noexcept;

  // ---- Reading: each gives the empty or zero answer when the payload is of
  // another kind.
  Payload payload() const noexcept { return static_cast<Payload>(tagLow_ & kPayloadMask); }
  int64_t integer() const noexcept { return payload() == Payload::Int ? integer_ : 0; }
  double real() const noexcept { return payload() == Payload::Real ? real_ : 0.0; }
  const std::string& text() const noexcept;
  // HANDLE: an untyped pointer or a GUI id.
  void* handle() const noexcept { return payload() == Payload::Handle ? pointer_ : nullptr; }
  // ARRAY: shared storage, or null for none.
  ArrayStorage* array() const noexcept {
    return payload() == Payload::Array ? static_cast<ArrayStorage*>(pointer_) : nullptr;
  }
  // DICT and CLASS: shared storage, or null for none.
  DictStorage* dict() const noexcept { return payload() == Payload::Dict ? static_cast<DictStorage*>(pointer_) : nullptr; }
  const AttributeList& attributes() const noexcept;
  // The text of the first "func_type" attribute, or null.
  const std::string* FunctionType() const noexcept;
  // The text of the first "name" attribute (the variable the value was read
  // from), or null.
  const std::string* OriginName() const noexcept;
  // The chain of index values that led from a named variable to a value
  // read through indexing.
  const IndexPath& indexPath() const noexcept;

  // ---- Writing: each setter releases the old payload, sets the type it
  // names and keeps signal and extras.
  void SetInteger(int64_t number) noexcept;
  void SetReal(double number) noexcept;
  void SetText(std::string bytes);
  // The STRING's bytes, this value's own, to change in place; makes the
  // value a STRING (empty unless it held text).
  std::string& MutableText();
  // The text, moved out when this value alone holds it.
  std::string TakeText();
  // The index path, moved out when this value alone holds its extras.
  IndexPath TakeIndexPath();
  // The extras, this value's own, to change in place. Changing the
  // attributes of a counted HANDLE changes what it owns: use
  // MergeAttributes or the Make* functions for those.
  AttributeList& MutableAttributes();
  IndexPath& MutableIndexPath();
  void ClearAttributes() noexcept;
  void ClearIndexPath() noexcept;
  bool HasExtras() const noexcept { return Extras() != nullptr; }
  // True without extras or with just a variable read's lasting block: what
  // merging a variable read onto replaces whole.
  bool CarriesAtMostAVariableRead() const noexcept;
  // True when both values carry the same extras block (or none).
  bool SharesExtrasWith(const Value& other) const noexcept { return Extras() == other.Extras(); }
  // Carries (a share of) `other`'s extras instead of its own.
  void ShareExtras(const Value& other) noexcept;

  ArrayStorage* GetArray() const { return array(); }
  DictStorage* GetDict() const { return dict(); }
  int64_t GetInteger() const { return integer(); }
  void* GetHandle() const { return handle(); }

  // The truth of a condition: false whenever StopFlag is set, so that every
  // loop ends at its next test after a stop; otherwise ValueTruth.
  static bool IsTruthy(const Value& value);

 private:
  friend void AddRef(const Value& value) noexcept;
  friend void Release(const Value& value) noexcept;
  friend void ValueReset(Value& value) noexcept;
  friend void MergeAttributes(Value& value, const Value& from);
  friend struct ValueAccess;

  static constexpr uint16_t kPayloadMask = 7;
  static constexpr uint16_t kIntTag = static_cast<uint16_t>(Payload::Int);

  // The packed word: the extras' address (8-aligned, below 2^48 as every
  // user-space address here) with the payload kind in its low three bits.
  uint64_t Tag() const noexcept { return static_cast<uint64_t>(tagHigh_) << 16 | tagLow_; }
  void SetTag(uint64_t tag) noexcept {
    tagLow_ = static_cast<uint16_t>(tag);
    tagHigh_ = static_cast<uint32_t>(tag >> 16);
  }
  ValueExtras* Extras() const noexcept { return reinterpret_cast<ValueExtras*>(Tag() & ~uint64_t{kPayloadMask}); }
  void SetExtras(ValueExtras* extras) noexcept;
  void SetPayloadKind(Payload kind) noexcept {
    tagLow_ = static_cast<uint16_t>((tagLow_ & ~kPayloadMask) | static_cast<uint16_t>(kind));
  }
  TextStorage* Text() const noexcept { return static_cast<TextStorage*>(pointer_); }
  void SetTextStorage(TextStorage* storage) noexcept {
    pointer_ = storage;
    SetPayloadKind(Payload::Text);
  }
  // False for a scalar or empty payload without extras: nothing to count.
  bool OwnsAnything() const noexcept {
    return tagHigh_ != 0 || (tagLow_ & ~kPayloadMask) != 0 || payload() >= Payload::Text;
  }
  void DropPayloadReference() const noexcept;
  // Drops the payload's references and leaves it Empty; keeps the extras.
  void ReleasePayload() noexcept;
  // Makes the extras this value's own (a new block when it has none).
  ValueExtras& OwnExtras();
  void DropExtrasIfEmpty() noexcept;

  uint16_t tagLow_ = 0;
  uint32_t tagHigh_ = 0;
};

static_assert(sizeof(Value) == 16, "a Value is two words");

// The key order of dicts and sets, a strict weak order: the type tag first;
// then INT and FLOAT by value (every NaN after +inf, all NaNs equivalent);
// STRING by unsigned bytes, a prefix before the longer text; ARRAY, DICT,
// CLASS and HANDLE by storage (or handle) address; all UNDEFINED values are
// one key, and all NULL values another. INT 1 and FLOAT 1.0 are two keys.
inline bool FloatOrderLess(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// Byte order of texts; short keys (member names, dict keys) are compared
// here, a word at a time, rather than through a library call.
namespace value_detail {
// The first of the words at a and b that differ decides; equal words go on.
template <class Word>
inline int CompareWordAt(const char* a, const char* b) {
  Word left;
  Word right;
  std::memcpy(&left, a, sizeof left);
  std::memcpy(&right, b, sizeof right);
  if (left == right) return 0;
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof(Word) == 8) {
      left = __builtin_bswap64(left);
      right = __builtin_bswap64(right);
    } else {
      left = __builtin_bswap32(left);
      right = __builtin_bswap32(right);
    }
  }
  return left < right ? -1 : 1;
}
}  // namespace value_detail

inline bool TextLess(std::string_view a, std::string_view b) {
  using value_detail::CompareWordAt;
  constexpr size_t kInlineCompare = 32;
  const size_t common = std::min(a.size(), b.size());
  if (common > kInlineCompare) return a < b;
  int order = 0;
  if (common >= sizeof(uint64_t)) {
    // Whole words, then the last word again where the text ends inside one:
    // its bytes before the end were found equal already.
    size_t index = 0;
    for (; order == 0 && index + sizeof(uint64_t) <= common; index += sizeof(uint64_t)) {
      order = CompareWordAt<uint64_t>(a.data() + index, b.data() + index);
    }
    if (order == 0 && index < common) {
      order = CompareWordAt<uint64_t>(a.data() + common - sizeof(uint64_t), b.data() + common - sizeof(uint64_t));
    }
  } else if (common >= sizeof(uint32_t)) {
    order = CompareWordAt<uint32_t>(a.data(), b.data());
    if (order == 0) {
      order = CompareWordAt<uint32_t>(a.data() + common - sizeof(uint32_t), b.data() + common - sizeof(uint32_t));
    }
  } else {
    for (size_t index = 0; order == 0 && index < common; ++index) {
      if (a[index] != b[index]) {
        order = static_cast<unsigned char>(a[index]) < static_cast<unsigned char>(b[index]) ? -1 : 1;
      }
    }
  }
  return order != 0 ? order < 0 : a.size() < b.size();
}

inline bool ValueKeyLess(const Value& a, const Value& b) {
  if (a.type != b.type) return a.type < b.type;
  switch (a.type) {
    case ValueType::String: return TextLess(a.text(), b.text());
    case ValueType::Int: return a.integer() < b.integer();
    case ValueType::Float: return FloatOrderLess(a.real(), b.real());
    case ValueType::Array: return std::less<const void*>()(a.array(), b.array());
    case ValueType::Dict:
    case ValueType::Class: return std::less<const void*>()(a.dict(), b.dict());
    case ValueType::Handle: return std::less<const void*>()(a.handle(), b.handle());
    default: return false;
  }
}

// A hash that agrees with ValueKeyLess: keys equivalent under it hash alike
// (every NaN alike, 0.0 and -0.0 alike, containers by address).
namespace value_detail {
inline uint64_t MixKeyHash(uint64_t bits, ValueType type) noexcept {
  bits ^= static_cast<uint64_t>(type) << 56;
  bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9ULL;
  bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebULL;
  return bits ^ (bits >> 31);
}
}  // namespace value_detail

inline uint64_t TextKeyHash(std::string_view text) noexcept {
  return value_detail::MixKeyHash(std::hash<std::string_view>()(text), ValueType::String);
}

inline uint64_t ValueKeyHash(const Value& key) noexcept {
  uint64_t bits = 0;
  switch (key.type) {
    case ValueType::String: return TextKeyHash(key.text());
    case ValueType::Int: bits = static_cast<uint64_t>(key.integer()); break;
    case ValueType::Float: {
      const double real = key.real();
      bits = std::isnan(real) ? 1 : real == 0.0 ? 0 : std::bit_cast<uint64_t>(real);
      break;
    }
    case ValueType::Array: bits = reinterpret_cast<uintptr_t>(key.array()); break;
    case ValueType::Dict:
    case ValueType::Class: bits = reinterpret_cast<uintptr_t>(key.dict()); break;
    case ValueType::Handle: bits = reinterpret_cast<uintptr_t>(key.handle()); break;
    default: break;
  }
  return value_detail::MixKeyHash(bits, key.type);
}

// True when neither key orders before the other under ValueKeyLess.
inline bool ValueKeySame(const Value& a, const Value& b) noexcept {
  if (a.type != b.type) return false;
  switch (a.type) {
    case ValueType::String: return a.text() == b.text();
    case ValueType::Int: return a.integer() == b.integer();
    case ValueType::Float: {
      const double left = a.real();
      const double right = b.real();
      return left == right || (std::isnan(left) && std::isnan(right));
    }
    case ValueType::Array: return a.array() == b.array();
    case ValueType::Dict:
    case ValueType::Class: return a.dict() == b.dict();
    case ValueType::Handle: return a.handle() == b.handle();
    default: return true;
  }
}

// Also compares a value with a STRING key given as text, so that a lookup by
// name (a member, a global) builds no Value.
struct ValueKeyOrder {
  using is_transparent = void;
  bool operator()(const Value& a, const Value& b) const { return ValueKeyLess(a, b); }
  bool operator()(const Value& a, std::string_view b) const {
    return a.type != ValueType::String ? a.type < ValueType::String : TextLess(a.text(), b);
  }
  bool operator()(std::string_view a, const Value& b) const {
    return b.type != ValueType::String ? ValueType::String < b.type : TextLess(a, b.text());
  }
};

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

// A std::map<Value, Value> in key order whose removals are counted, with a
// hash index beside the order once it holds kIndexedFrom pairs: finding a
// key, and inserting one, hash once instead of walking the tree. Iteration,
// positions and bounds are the tree's. Everything that changes the set of
// keys goes through the wrappers below, which keep the index and count the
// removals; that is why the map itself is not reachable.
class ValueMap : public PositionTracked,
                 private std::map<Value, Value, ValueKeyOrder, CachedAllocator<std::pair<const Value, Value>>> {
  using Base = std::map<Value, Value, ValueKeyOrder, CachedAllocator<std::pair<const Value, Value>>>;

 public:
  using Base::const_iterator;
  using Base::const_reverse_iterator;
  using Base::iterator;
  using Base::key_compare;
  using Base::key_type;
  using Base::mapped_type;
  using Base::reverse_iterator;
  using Base::size_type;
  using Base::value_type;

  using Base::begin;
  using Base::cbegin;
  using Base::cend;
  using Base::crbegin;
  using Base::crend;
  using Base::empty;
  using Base::end;
  using Base::equal_range;
  using Base::lower_bound;
  using Base::rbegin;
  using Base::rend;
  using Base::size;
  using Base::upper_bound;

  // Smaller maps are found through the tree alone.
  static constexpr size_t kIndexedFrom = 8;

  ValueMap() = default;
  ValueMap(const ValueMap& other) : PositionTracked(other), Base(other) { BuildIndex(); }
  ValueMap& operator=(const ValueMap& other) {
    if (this != &other) {
      PositionTracked::operator=(other);
      Base::operator=(other);
      index_.Clear();
      BuildIndex();
    }
    return *this;
  }

  iterator find(const Value& key) {
    if (!index_.active()) return Base::find(key);
    const void* node = index_.Find(ValueKeyHash(key), [&](const void* at) { return ValueKeySame(KeyAt(at), key); });
    return node ? At(node) : end();
  }
  const_iterator find(const Value& key) const { return const_cast<ValueMap*>(this)->find(key); }
  iterator find(std::string_view key) {
    if (!index_.active()) return Base::find(key);
    const void* node = index_.Find(TextKeyHash(key), [&](const void* at) {
      const Value& stored = KeyAt(at);
      return stored.type == ValueType::String && stored.text() == key;
    });
    return node ? At(node) : end();
  }
  const_iterator find(std::string_view key) const { return const_cast<ValueMap*>(this)->find(key); }
  bool contains(const Value& key) const { return find(key) != end(); }
  size_type count(const Value& key) const { return contains(key) ? 1 : 0; }
  Value& at(const Value& key) {
    auto found = find(key);
    if (found == end()) throw std::out_of_range("ValueMap::at: no such key");
    return found->second;
  }
  const Value& at(const Value& key) const { return const_cast<ValueMap*>(this)->at(key); }

  // The pair of `key`, made with a value from `arguments` when there is none.
  template <class Key, class... Arguments>
  std::pair<iterator, bool> try_emplace(Key&& key, Arguments&&... arguments) {
    if (!index_.active()) {
      auto placed = Base::try_emplace(std::forward<Key>(key), std::forward<Arguments>(arguments)...);
      if (placed.second && size() >= kIndexedFrom) BuildIndex();
      return placed;
    }
    const uint64_t hash = ValueKeyHash(key);
    const size_t slot = index_.Locate(hash, [&](const void* at) { return ValueKeySame(KeyAt(at), key); });
    if (const void* node = index_.AddressAt(slot)) return {At(node), false};
    // New keys often come in ascending order: the end is tried first.
    auto placed = Base::emplace_hint(end(), std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
                                     std::forward_as_tuple(std::forward<Arguments>(arguments)...));
    index_.InsertAt(slot, hash, NodeOf(placed), HashOfNode);
    return {placed, true};
  }
  template <class Key, class Mapped>
  std::pair<iterator, bool> emplace(Key&& key, Mapped&& mapped) {
    return try_emplace(std::forward<Key>(key), std::forward<Mapped>(mapped));
  }
  template <class Key, class Mapped>
  std::pair<iterator, bool> insert_or_assign(Key&& key, Mapped&& mapped) {
    auto placed = try_emplace(std::forward<Key>(key));
    placed.first->second = std::forward<Mapped>(mapped);
    return placed;
  }
  Value& operator[](const Value& key) { return try_emplace(key).first->second; }
  Value& operator[](Value&& key) { return try_emplace(std::move(key)).first->second; }

  iterator erase(const_iterator position) {
    NoteRemoval();
    Unindex(position);
    return Base::erase(position);
  }
  iterator erase(iterator position) { return erase(const_iterator(position)); }
  iterator erase(const_iterator first, const_iterator last) {
    NoteRemoval();
    for (auto at = first; at != last; ++at) Unindex(at);
    return Base::erase(first, last);
  }
  size_type erase(const Value& key) {
    auto found = find(key);
    if (found == end()) return 0;
    erase(found);
    return 1;
  }
  void clear() noexcept {
    NoteRemoval();
    index_.Clear();
    Base::clear();
  }
  void swap(ValueMap& other) noexcept {
    NoteRemoval();
    other.NoteRemoval();
    Base::swap(other);
    index_.swap(other.index_);
  }

 private:
  static const void* NodeOf(const_iterator position) noexcept { return std::bit_cast<const void*>(position); }
  static iterator At(const void* node) noexcept { return std::bit_cast<iterator>(node); }
  static const Value& KeyAt(const void* node) noexcept { return At(node)->first; }
  static uint64_t HashOfNode(const void* node) noexcept { return ValueKeyHash(KeyAt(node)); }
  void Unindex(const_iterator position) {
    if (index_.active()) index_.Erase(ValueKeyHash(position->first), NodeOf(position), HashOfNode);
  }
  void BuildIndex() {
    if (size() < kIndexedFrom) return;
    for (auto at = begin(); at != end(); ++at) index_.Insert(ValueKeyHash(at->first), NodeOf(at), HashOfNode);
  }

  HashIndex index_;
};

// A std::set<Value> in key order whose removals are counted, for ordered
// sets of values; the same rules as ValueMap.
class ValueSet : public PositionTracked, private std::set<Value, ValueKeyOrder> {
  using Base = std::set<Value, ValueKeyOrder>;

 public:
  using Base::const_iterator;
  using Base::const_reverse_iterator;
  using Base::iterator;
  using Base::key_compare;
  using Base::key_type;
  using Base::reverse_iterator;
  using Base::size_type;
  using Base::value_type;

  using Base::begin;
  using Base::cbegin;
  using Base::cend;
  using Base::contains;
  using Base::count;
  using Base::crbegin;
  using Base::crend;
  using Base::emplace;
  using Base::emplace_hint;
  using Base::empty;
  using Base::end;
  using Base::equal_range;
  using Base::find;
  using Base::insert;
  using Base::lower_bound;
  using Base::rbegin;
  using Base::rend;
  using Base::size;
  using Base::upper_bound;

  ValueSet() = default;
  ValueSet(const ValueSet&) = default;
  ValueSet& operator=(const ValueSet& other) {
    if (this != &other) {
      PositionTracked::operator=(other);
      Base::operator=(other);
    }
    return *this;
  }

  iterator erase(const_iterator position) {
    NoteRemoval();
    return Base::erase(position);
  }
  iterator erase(const_iterator first, const_iterator last) {
    NoteRemoval();
    return Base::erase(first, last);
  }
  size_type erase(const Value& key) {
    size_type removed = Base::erase(key);
    if (removed) NoteRemoval();
    return removed;
  }
  void clear() noexcept {
    NoteRemoval();
    Base::clear();
  }
  void swap(ValueSet& other) noexcept {
    NoteRemoval();
    other.NoteRemoval();
    Base::swap(other);
  }
};

// The shared element sequence of ARRAY values, indexed from 0. Made only by
// MakeArray (or MakeArrayValue) and freed by the last Release.
struct ArrayStorage {
  std::vector<Value> elements;

  ArrayStorage(const ArrayStorage&) = delete;
  ArrayStorage& operator=(const ArrayStorage&) = delete;

 private:
  friend struct StorageLifetime;
  explicit ArrayStorage(size_t count) : elements(count) {}
  ~ArrayStorage() = default;
  static void* operator new(size_t size) { return CachedNew<ArrayStorage>(size); }
  static void operator delete(void* block, size_t size) noexcept { CachedDelete<ArrayStorage>(block, size); }

  std::atomic<int32_t> references{1};
  ArrayStorage* nextToFree = nullptr;  // links storages waiting to be freed

  friend struct Value;
  friend void AddRef(const Value& value) noexcept;
  friend void Release(const Value& value) noexcept;
};

// The shared pairs of DICT and CLASS values, ordered by ValueKeyLess. Made
// only by MakeDict (or MakeDictValue) and freed by the last Release.
struct DictStorage {
  ValueMap pairs;

  DictStorage(const DictStorage&) = delete;
  DictStorage& operator=(const DictStorage&) = delete;

 private:
  friend struct StorageLifetime;
  DictStorage() = default;
  ~DictStorage() = default;
  static void* operator new(size_t size) { return CachedNew<DictStorage>(size); }
  static void operator delete(void* block, size_t size) noexcept { CachedDelete<DictStorage>(block, size); }

  std::atomic<int32_t> references{1};
  DictStorage* nextToFree = nullptr;

  friend struct Value;
  friend void AddRef(const Value& value) noexcept;
  friend void Release(const Value& value) noexcept;
};

// One position in a dict's pairs or in a ValueSet, owned by the HANDLE values
// that MakeIteratorHandle made (and their copies). Every copy of such a
// handle shares the one cell, so moving it moves every copy. The cell holds
// no reference on its container and never dereferences it on its own:
//
//   make:    MakeIteratorHandle(result, MakePositionCell(dict->pairs, it), "iterator");
//   find:    IteratorCell* cell = FindIteratorCell(argument);   // null: not an iterator
//   read:    if (auto it = ResolvePosition(*cell, dict->pairs)) { ... *it ... }
//            (nullopt: the cell belongs to another or a freed container, or
//            its pair was removed or the container cleared: it is stale and
//            must give NULL / do nothing)
//   move:    MovePosition(*cell, dict->pairs, next);
//
// The container passed to these calls must itself be live (the receiving
// dict, or a set the caller has checked); only the cell's own record of its
// container may be stale. `end()` is a position like any other and stays
// valid through removals. The cell keeps a copy of its key, so a container
// used as a key stays alive while an iterator stands on it.
enum class IteratorKind : int32_t { Dict = 0, Set = 1 };

struct IteratorCell {
  IteratorKind kind = IteratorKind::Dict;
  // Identity of the container, compared only, never dereferenced (it may be
  // gone): its address and its serial number.
  const void* container = nullptr;
  uint64_t containerSerial = 0;
  bool atEnd = true;
  // The key (set element) at the position when not at the end, to find the
  // position again after removals elsewhere in the container.
  Value key;
  // The container's iterator, trusted while the container's removal count is
  // still `removalsSeen`.
  uint64_t removalsSeen = 0;
  ValueMap::iterator dictPosition{};
  ValueSet::iterator setPosition{};

 private:
  friend struct StorageLifetime;
  int32_t references = 0;  // guarded by DataLock
};

struct ValueExtras {
  // Blocks made by LastingAttributes start at this count and are never
  // counted or freed.
  static constexpr int32_t kLasting = 1 << 30;
  static void* operator new(size_t size) { return CachedNew<ValueExtras>(size); }
  static void operator delete(void* block, size_t size) noexcept { CachedDelete<ValueExtras>(block, size); }
  std::atomic<int32_t> references{1};
  // A lasting block of exactly ("name", ...), ("global", ...): what a
  // variable read carries.
  bool variableRead = false;
  // What a HANDLE carrying a lasting block owns a reference on.
  uint8_t lastingOwner = 0;
  // A lasting block's first "func_type" and "name" texts, or null.
  const std::string* functionType = nullptr;
  const std::string* originName = nullptr;
  // A lasting block's merges with other lasting blocks, each made once.
  struct LastingMerge;
  std::atomic<const LastingMerge*> merges{nullptr};
  AttributeList attributes;
  IndexPath indexPath;
};

// ---- Counting (see the rules at the top) -------------------------------

namespace value_detail {
void FreeArray(ArrayStorage* storage) noexcept;
void FreeDict(DictStorage* storage) noexcept;
void AddHandleReference(const Value& value) noexcept;
void ReleaseHandle(const Value& value) noexcept;
void FreeText(TextStorage* storage) noexcept;
void FreeExtras(ValueExtras* extras) noexcept;

inline void RetainExtras(ValueExtras* extras) noexcept {
  if (extras->references.load(std::memory_order_relaxed) < ValueExtras::kLasting) {
    extras->references.fetch_add(1, std::memory_order_relaxed);
  }
}

inline void DropExtras(ValueExtras* extras) noexcept {
  if (extras->references.load(std::memory_order_relaxed) < ValueExtras::kLasting &&
      extras->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    FreeExtras(extras);
  }
}
extern const std::string& EmptyText;
extern const AttributeList& EmptyAttributes;
extern const IndexPath& EmptyIndexPath;
}  // namespace value_detail

inline void Value::SetExtras(ValueExtras* extras) noexcept {
  const auto address = reinterpret_cast<uintptr_t>(extras);
  if (address >> 48 != 0 || (address & kPayloadMask) != 0) std::abort();
  SetTag(address | (tagLow_ & kPayloadMask));
}

inline bool Value::CarriesAtMostAVariableRead() const noexcept {
  const ValueExtras* extras = Extras();
  return !extras || extras->variableRead;
}

inline void Value::ShareExtras(const Value& other) noexcept {
  ValueExtras* mine = Extras();
  ValueExtras* theirs = other.Extras();
  if (mine == theirs) return;
  if (theirs) value_detail::RetainExtras(theirs);
  SetExtras(theirs);
  if (mine) value_detail::DropExtras(mine);
}

// Adds the references a new copy of `value` owns. Returns at once for a
// scalar without extras; anything counted is one atomic increment.
inline void AddRef(const Value& value) noexcept {
  if (!value.OwnsAnything()) return;
  switch (value.payload()) {
    case Value::Payload::Text: value.Text()->references.fetch_add(1, std::memory_order_relaxed); break;
    case Value::Payload::Array:
      if (ArrayStorage* array = value.array()) array->references.fetch_add(1, std::memory_order_relaxed);
      break;
    case Value::Payload::Dict:
      if (DictStorage* dict = value.dict()) dict->references.fetch_add(1, std::memory_order_relaxed);
      break;
    case Value::Payload::Handle:
      if (value.pointer_ && value.Extras() && !value.Extras()->attributes.empty()) {
        value_detail::AddHandleReference(value);
      }
      break;
    default: break;
  }
  if (ValueExtras* extras = value.Extras()) value_detail::RetainExtras(extras);
}

// Drops the references `value` owns, freeing storage whose last reference
// goes. Does not clear the pointers: only for code that clears them next (as
// ValueReset, the destructor and assignment do).
inline void Release(const Value& value) noexcept {
  if (!value.OwnsAnything()) return;
  value.DropPayloadReference();
  if (ValueExtras* extras = value.Extras()) value_detail::DropExtras(extras);
}

inline void Value::DropPayloadReference() const noexcept {
  switch (payload()) {
    case Payload::Text:
      if (Text()->references.fetch_sub(1, std::memory_order_acq_rel) == 1) value_detail::FreeText(Text());
      break;
    case Payload::Array:
      if (ArrayStorage* storage = array();
          storage && storage->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        value_detail::FreeArray(storage);
      }
      break;
    case Payload::Dict:
      if (DictStorage* storage = dict(); storage && storage->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        value_detail::FreeDict(storage);
      }
      break;
    case Payload::Handle:
      // Whether a handle owns a reference depends on its attributes.
      if (pointer_ && Extras() && !Extras()->attributes.empty()) value_detail::ReleaseHandle(*this);
      break;
    default: break;
  }
}

inline Value::Value(const Value& other) noexcept
    : integer_(other.integer_), signal(other.signal), type(other.type), tagLow_(other.tagLow_),
      tagHigh_(other.tagHigh_) {
  AddRef(*this);
}

// Steals the payload and extras; `other` is left UNDEFINED.
inline Value::Value(Value&& other) noexcept
    : integer_(other.integer_), signal(other.signal), type(other.type), tagLow_(other.tagLow_),
      tagHigh_(other.tagHigh_) {
  other.signal = FlowSignal::None;
  other.type = ValueType::Undefined;
  other.tagLow_ = 0;
  other.tagHigh_ = 0;
}

// The old contents are released only after `other` is copied, so assigning
// an element of storage that only this value keeps alive is safe.
inline Value& Value::operator=(const Value& other) noexcept {
  if (!OwnsAnything()) {  // nothing to let go: a plain copy
    integer_ = other.integer_;
    signal = other.signal;
    type = other.type;
    tagLow_ = other.tagLow_;
    tagHigh_ = other.tagHigh_;
    AddRef(*this);
    return *this;
  }
  Value(other).swap(*this);
  return *this;
}

inline Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  if (!OwnsAnything()) {
    integer_ = other.integer_;
    signal = other.signal;
    type = other.type;
    tagLow_ = other.tagLow_;
    tagHigh_ = other.tagHigh_;
    other.signal = FlowSignal::None;
    other.type = ValueType::Undefined;
    other.tagLow_ = 0;
    other.tagHigh_ = 0;
    return *this;
  }
  Value(std::move(other)).swap(*this);
  return *this;
}

inline Value::~Value() { Release(*this); }

inline void Value::swap(Value& other) noexcept {
  std::swap(integer_, other.integer_);
  std::swap(signal, other.signal);
  std::swap(type, other.type);
  std::swap(tagLow_, other.tagLow_);
  std::swap(tagHigh_, other.tagHigh_);
}

inline void swap(Value& a, Value& b) noexcept { a.swap(b); }

// Release, then signal None, type UNDEFINED, no payload and no extras.
inline void ValueReset(Value& value) noexcept {
  Release(value);
  value.signal = FlowSignal::None;
  value.type = ValueType::Undefined;
  value.tagLow_ = 0;
  value.tagHigh_ = 0;
}

inline const std::string& Value::text() const noexcept {
  return payload() == Payload::Text ? Text()->bytes : value_detail::EmptyText;
}

inline const AttributeList& Value::attributes() const noexcept {
  const ValueExtras* extras = Extras();
  return extras ? extras->attributes : value_detail::EmptyAttributes;
}

inline const IndexPath& Value::indexPath() const noexcept {
  const ValueExtras* extras = Extras();
  return extras ? extras->indexPath : value_detail::EmptyIndexPath;
}

inline void Value::ReleasePayload() noexcept {
  DropPayloadReference();
  SetPayloadKind(Payload::Empty);
  integer_ = 0;
}

inline void Value::SetInteger(int64_t number) noexcept {
  ReleasePayload();
  integer_ = number;
  SetPayloadKind(Payload::Int);
  type = ValueType::Int;
}

inline void Value::SetReal(double number) noexcept {
  ReleasePayload();
  real_ = number;
  SetPayloadKind(Payload::Real);
  type = ValueType::Float;
}

// Sets the payloads only the value code itself sets.
struct ValueAccess {
  static void SetPointer(Value& value, Value::Payload kind, const void* pointer) noexcept {
    value.ReleasePayload();
    value.pointer_ = const_cast<void*>(pointer);
    value.SetPayloadKind(kind);
  }
  static void MakeLasting(Value& value, bool variableRead) noexcept {
    value.Extras()->references.store(ValueExtras::kLasting, std::memory_order_relaxed);
    value.Extras()->variableRead = variableRead;
  }
  static ValueExtras* ExtrasOf(const Value& value) noexcept { return value.Extras(); }
  static void SetLastingTexts(Value& value, const std::string* functionType, const std::string* originName) noexcept {
    value.Extras()->functionType = functionType;
    value.Extras()->originName = originName;
  }
};

// ---- Making values -----------------------------------------------------
// The Make* functions release what `value` held as its payload and keep its
// signal and extras.

// Makes `value` an ARRAY. With `existing` (a storage address, a `_getptr`
// handle say): shares that storage, one more reference, when it is still a
// live array storage, otherwise no storage. Without: `count` UNDEFINED
// elements, or no storage when `count` is negative. An ARRAY without storage
// is what callers turn into NULL. Too large a count throws the platform's
// length or allocation error.
void MakeArray(Value& value, int64_t count, const void* existing = nullptr);

// Makes `value` a DICT: with `existing`, shares it while it is a live dict
// storage (no storage otherwise); without, a new empty dict. Callers that
// build a class instance set the type to CLASS afterwards.
void MakeDict(Value& value, const void* existing = nullptr);

// Makes `value` a function value: a HANDLE carrying `definition` (a
// FunctionDefNode or ClassDefNode of a live context) with `attributes`,
// which name its "func_type", in place of its extras. It keeps that context
// alive.
void MakeFunctionValue(Value& value, const void* definition, AttributeList attributes);
// The same with the attributes (and nothing else) of `model`, shared.
void MakeFunctionValue(Value& value, const void* definition, const Value& model);

// Makes `value` a HANDLE owning a new IteratorCell at `position`, with the
// marker attribute ("iterator", "reverse_iterator" or "iterator_set") set to
// "1". Any other marker throws std::invalid_argument.
void MakeIteratorHandle(Value& value, IteratorCell position, std::string_view marker);

// The IteratorCell that `value` owns, or null when it is not an iterator
// handle (no marker, or a handle that is no live cell).
IteratorCell* FindIteratorCell(const Value& value);

inline Value MakeStringValue(std::string text) { return Value(std::move(text)); }
inline Value MakeIntValue(int64_t number) { return Value(number); }
inline Value MakeFloatValue(double number) {
  Value result;
  result.SetReal(number);
  return result;
}
inline Value MakeNullValue() {
  Value result;
  result.type = ValueType::Null;
  return result;
}
// A HANDLE carrying a pointer, or a GUI object's id, uncounted.
inline Value MakePointerValue(const void* pointer) {
  Value result;
  ValueAccess::SetPointer(result, Value::Payload::Handle, pointer);
  result.type = ValueType::Handle;
  return result;
}
inline Value MakePointerValue(int64_t id) {
  return MakePointerValue(reinterpret_cast<const void*>(static_cast<intptr_t>(id)));
}
inline Value MakeArrayValue(int64_t count = 0) {
  Value result;
  MakeArray(result, count);
  return result;
}
inline Value MakeDictValue() {
  Value result;
  MakeDict(result);
  return result;
}

// ---- Iterator positions --------------------------------------------------
// Container is ValueMap (a dict's `pairs`) or ValueSet.

template <class Container>
void MovePosition(IteratorCell& cell, const Container& container, typename Container::iterator position) {
  cell.kind = std::is_same_v<Container, ValueMap> ? IteratorKind::Dict : IteratorKind::Set;
  cell.container = &container;
  cell.containerSerial = container.Serial();
  cell.removalsSeen = container.Removals();
  cell.atEnd = position == container.end();
  if (cell.atEnd) {
    ValueReset(cell.key);
  } else if constexpr (std::is_same_v<Container, ValueMap>) {
    cell.key = position->first;
  } else {
    cell.key = *position;
  }
  if constexpr (std::is_same_v<Container, ValueMap>) {
    cell.dictPosition = position;
  } else {
    cell.setPosition = position;
  }
}

template <class Container>
IteratorCell MakePositionCell(const Container& container, typename Container::iterator position) {
  IteratorCell cell;
  MovePosition(cell, container, position);
  return cell;
}

// The position `cell` designates in `container` (possibly end()), or nullopt
// when the cell is stale or belongs to another container.
template <class Container>
std::optional<typename Container::iterator> ResolvePosition(IteratorCell& cell, Container& container) {
  constexpr bool isMap = std::is_same_v<Container, ValueMap>;
  if (cell.kind != (isMap ? IteratorKind::Dict : IteratorKind::Set) || cell.container != &container ||
      cell.containerSerial != container.Serial()) {
    return std::nullopt;
  }
  if (cell.atEnd) return container.end();
  if (cell.removalsSeen != container.Removals()) {
    auto found = container.find(cell.key);
    if (found == container.end()) return std::nullopt;
    cell.removalsSeen = container.Removals();
    if constexpr (isMap) {
      cell.dictPosition = found;
    } else {
      cell.setPosition = found;
    }
  }
  if constexpr (isMap) {
    return cell.dictPosition;
  } else {
    return cell.setPosition;
  }
}

// ---- Attributes ----------------------------------------------------------

// Index of the first pair named `name`, or -1.
int FindAttribute(const AttributeList& list, std::string_view name);

// The text of the first pair named `name`, appending (name, "") when there is
// none. The reference is valid until the list is next copied or changed.
std::string& AttributeText(AttributeList& list, std::string_view name);

// A value carrying just `attributes` in extras that are never counted or
// freed, the same for every equal list: the model that every read of one
// variable, or every function value of one definition, shares at no cost.
// Kept for the process, like the names of variables.
const Value& LastingAttributes(const AttributeList& attributes);
// The same with the index path [key] (a STRING) as well: what a member read
// through a variable carries.
const Value& LastingAttributesWithPath(const AttributeList& attributes, const Value& key);

// An empty list becomes (a share of) the attributes of `from`; otherwise each
// pair of them, in order, sets the text of its name: existing names in
// place, new names appended. A value without extras and a `from` without an
// index path share one extras block.
namespace value_detail {
void MergeAttributesInGeneral(Value& value, const Value& from);
}

// The common case inline: a variable read onto a value that carries nothing
// or another variable read, and owns no handle, takes the read's block.
inline void MergeAttributes(Value& value, const Value& from) {
  const ValueExtras* theirs = from.Extras();
  if (theirs && theirs->variableRead && value.payload() != Value::Payload::Handle) {
    const ValueExtras* mine = value.Extras();
    if (!mine || mine->variableRead) {
      value.ShareExtras(from);
      return;
    }
  }
  value_detail::MergeAttributesInGeneral(value, from);
}

// ---- Process-wide objects ------------------------------------------------
// Created before any code runs and never destroyed, so that threads still
// running at exit can release values safely.

// The shared UNDEFINED value that lookups finding nothing return.
extern const Value& UndefinedValue;

// The re-entrant lock of every registry operation. Copies of plain values
// never take it.
extern std::recursive_mutex& DataLock;

// Which storage is alive: the addresses of live ArrayStorage, DictStorage
// and IteratorCell objects. Queries take DataLock.
class StorageRegistry {
 public:
  bool Contains(const void* address) const;
  size_t Size() const;

 private:
  friend struct StorageLifetime;
  // An open-addressing set of addresses (linear probing, null marks a free
  // slot), so that entering and removing storage allocates nothing.
  bool Has(const void* address) const;
  void Insert(const void* address);
  void Erase(const void* address) noexcept;
  size_t SlotOf(const void* address) const;

  std::vector<const void*> slots_;
  size_t count_ = 0;
};

const StorageRegistry& ArrayRegistry();
const StorageRegistry& DictRegistry();
const StorageRegistry& HandleRegistry();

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
