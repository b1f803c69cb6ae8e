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

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "interpreter/attribute_list.h"
#include "interpreter/block_cache.h"
#include "interpreter/hash_index.h"
#include "interpreter/node_pool.h"
#include "interpreter/key_order.h"
#include "interpreter/removal_counted.h"
#include "interpreter/shared_list.h"
#include "interpreter/value_type.h"

struct Value;
struct ArrayStorage;
struct DictStorage;

// The chain of index values that led from a named variable to a value read
// through indexing (a[i][j] carries [i, j]); used by indexed assignment.
using IndexPath = SharedList<Value>;

// The bytes of a STRING value, shared by its copies until one of them
// changes them (copy on write).
struct TextStorage {
  explicit TextStorage(std::string initial) : bytes(std::move(initial)) {}
  explicit TextStorage(std::string_view initial) : bytes(initial) {}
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
  explicit Value(std::string_view value) : type(ValueType::String) { SetTextStorage(new TextStorage(value)); }
  explicit Value(const char* value) : Value(std::string_view(value)) {}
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
  void ClearIndexPath() noexcept {
    if (HasExtras() && !indexPath().empty()) ClearExtrasIndexPath();
  }
  bool HasExtras() const noexcept { return Extras() != nullptr; }
  // True without extras or with just a variable read's lasting block: what
  // merging a variable read onto replaces whole.
  bool CarriesAtMostAVariableRead() const noexcept;
  // True when both values carry the same extras block (or none).
  bool SharesExtrasWith(const Value& other) const noexcept { return Extras() == other.Extras(); }
  // Carries (a share of) `other`'s extras instead of its own.
  void ShareExtras(const Value& other) noexcept;
  // Becomes a copy of `source` that carries the extras of `lasting` (a
  // block made by LastingAttributes, or none) in place of its own.
  [[gnu::always_inline]] void AssignSharing(const Value& source, const Value& lasting) noexcept;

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
  void AssignSharingInGeneral(const Value& source, const Value& lasting) noexcept;
  // Makes the extras this value's own (a new block when it has none).
  ValueExtras& OwnExtras();
  void DropExtrasIfEmpty() noexcept;
  void ClearExtrasIndexPath() noexcept;

  uint16_t tagLow_ = 0;
  uint32_t tagHigh_ = 0;
};

static_assert(sizeof(Value) == 16, "a Value is two words");

// The key order of dicts and sets, a strict weak order: the type tag first;
// then INT and FLOAT by value (every NaN after +inf, all NaNs equivalent);
// STRING by unsigned bytes, a prefix before the longer text; ARRAY, DICT,
// CLASS and HANDLE by storage (or handle) address; all UNDEFINED values are
// one key, and all NULL values another. INT 1 and FLOAT 1.0 are two keys.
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

// Methods that the instances of one class show among their members without
// holding them: an instance's map points to them (ValueMap::ShowShared)
// until it needs entries of its own. Made by the compiled forms of a class
// body and kept with its program; these function values count no reference
// on the program, the maps that show them do.
struct SharedMethods {
  SharedMethods() = default;
  SharedMethods(const SharedMethods&) = delete;
  SharedMethods& operator=(const SharedMethods&) = delete;
  ~SharedMethods();
  // These entries with `key` bound to a method value of `definition` (a
  // FunctionDefNode) carrying `attributes`, replacing an entry of that key.
  SharedMethods(const SharedMethods* before, const Value& key, const void* definition, const Value& attributes);

  // The method value of a STRING key, or null.
  const Value* Find(std::string_view name) const noexcept {
    for (const auto& [key, method] : entries) {
      if (key.text() == name) return &method;
    }
    return nullptr;
  }
  const Value* Find(const Value& key) const noexcept {
    return key.type == ValueType::String ? Find(std::string_view(key.text())) : nullptr;
  }
  // A definition node of the entries (all of one program).
  const void* Definition() const noexcept { return entries.front().second.handle(); }

  // Distinct STRING keys in key order.
  std::vector<std::pair<Value, Value>> entries;
};

namespace value_detail {
// A map begins or stops showing `methods`: it holds their program alive.
void HoldShared(const SharedMethods& methods) noexcept;
void LetGoShared(const SharedMethods& methods) noexcept;
}  // namespace value_detail

// The pool of a ValueMap's tree nodes, made before the tree and gone after it.
struct NodePoolHolder {
  NodePool nodes_;
};

// A std::map<Value, Value> in key order whose removals are counted, with a
// hash index beside the order once it holds kIndexedFrom pairs: finding a
// key, and inserting one, hash once instead of walking the tree. Iteration,
// positions and bounds are the tree's. Everything that changes the set of
// keys goes through the members below, which keep the index. The tree's
// nodes come from the map's own pool.
//
// A map may show SharedMethods as its own entries (no own key equals one of
// theirs). Sizes and FindShown see them as they are; every other way in
// (positions, find, bounds, writing or erasing one of their keys) first
// makes them the map's own, so callers see one ordinary map.
class ValueMap : private NodePoolHolder,
                 public RemovalCounted<std::map<Value, Value, ValueKeyOrder, PoolAllocator<std::pair<const Value, Value>>>> {
  using Map = std::map<Value, Value, ValueKeyOrder, PoolAllocator<std::pair<const Value, Value>>>;
  using Counted = RemovalCounted<Map>;

 public:
  using typename Map::mapped_type;

  iterator begin() { return Own().Map::begin(); }
  const_iterator begin() const { return Own().Map::begin(); }
  const_iterator cbegin() const { return begin(); }
  reverse_iterator rbegin() { return Own().Map::rbegin(); }
  const_reverse_iterator rbegin() const { return Own().Map::rbegin(); }
  const_reverse_iterator crbegin() const { return rbegin(); }
  // The reverse end is the first pair.
  reverse_iterator rend() { return Own().Map::rend(); }
  const_reverse_iterator rend() const { return Own().Map::rend(); }
  const_reverse_iterator crend() const { return rend(); }
  template <class Key>
  auto lower_bound(const Key& key) { return Own().Map::lower_bound(key); }
  template <class Key>
  auto lower_bound(const Key& key) const { return Own().Map::lower_bound(key); }
  template <class Key>
  auto upper_bound(const Key& key) { return Own().Map::upper_bound(key); }
  template <class Key>
  auto upper_bound(const Key& key) const { return Own().Map::upper_bound(key); }
  template <class Key>
  auto equal_range(const Key& key) { return Own().Map::equal_range(key); }
  template <class Key>
  auto equal_range(const Key& key) const { return Own().Map::equal_range(key); }
  size_type size() const noexcept { return Map::size() + (shared_ ? shared_->entries.size() : 0); }
  bool empty() const noexcept { return size() == 0; }

  // Smaller maps are found through the tree alone.
  static constexpr size_t kIndexedFrom = 8;

  ValueMap() : Counted(Map::allocator_type(&nodes_)) {}
  ValueMap(const ValueMap& other) : Counted(other, Map::allocator_type(&nodes_)), shared_(other.shared_) {
    if (shared_) value_detail::HoldShared(*shared_);
    BuildIndex();
  }
  ValueMap& operator=(const ValueMap& other) {
    if (this != &other) {
      Counted::operator=(other);
      index_.Clear();
      ShowShared(other.shared_);
      BuildIndex();
    }
    return *this;
  }
  ~ValueMap() { ShowShared(nullptr); }

  // The shared methods the map shows, or null.
  const SharedMethods* Shared() const noexcept { return shared_; }
  // Shows `methods` in place of those shown now; their keys must not be
  // the map's own.
  void ShowShared(const SharedMethods* methods) noexcept {
    if (methods == shared_) return;
    if (methods) value_detail::HoldShared(*methods);
    if (shared_) value_detail::LetGoShared(*shared_);
    shared_ = methods;
  }
  // The value of a key, the map's own or shown: for reading only, and
  // making nothing the map's own.
  const Value* FindShown(std::string_view key) const {
    auto found = const_cast<ValueMap*>(this)->FindOwn(key);
    if (found != end()) return &found->second;
    return shared_ ? shared_->Find(key) : nullptr;
  }
  const Value* FindShown(const Value& key) const {
    auto found = const_cast<ValueMap*>(this)->FindOwn(key);
    if (found != end()) return &found->second;
    return shared_ ? shared_->Find(key) : nullptr;
  }
  // The own pairs only, which never hold a shown key: positions that make
  // nothing the map's own.
  iterator OwnBegin() { return Map::begin(); }
  size_type OwnSize() const noexcept { return Map::size(); }
  iterator FindOwn(const Value& key) {
    if (!index_.active()) return Map::find(key);
    const void* node = index_.Find(ValueKeyHash(key), [&](const void* at) { return ValueKeySame(KeyAt(at), key); });
    return node ? At(node) : end();
  }
  iterator FindOwn(std::string_view key) {
    if (!index_.active()) return Map::find(key);
    const void* node = index_.Find(TextKeyHash(key), [&](const void* at) {
      const Value& stored = KeyAt(at);
      return stored.type == ValueType::String && stored.text() == key;
    });
    return node ? At(node) : end();
  }
  iterator find(const Value& key) { return Own().FindOwn(key); }
  const_iterator find(const Value& key) const { return Own().FindOwn(key); }
  iterator find(std::string_view key) { return Own().FindOwn(key); }
  const_iterator find(std::string_view key) const { return Own().FindOwn(key); }
  bool contains(const Value& key) const { return FindShown(key) != nullptr; }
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
    if (shared_ && shared_->Find(key)) Own();
    if (!index_.active()) {
      auto placed = Map::try_emplace(std::forward<Key>(key), std::forward<Arguments>(arguments)...);
      if (placed.second && Map::size() >= kIndexedFrom) BuildIndex();
      return placed;
    }
    const uint64_t hash = ValueKeyHash(key);
    const size_t slot = index_.Locate(hash, [&](const void* at) { return ValueKeySame(KeyAt(at), key); });
    if (const void* node = index_.AddressAt(slot)) return {At(node), false};
    // New keys often come in ascending order: the end is tried first.
    auto placed = Map::emplace_hint(end(), std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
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
    Unindex(position);
    return Counted::erase(position);
  }
  iterator erase(iterator position) { return erase(const_iterator(position)); }
  iterator erase(const_iterator first, const_iterator last) {
    for (auto at = first; at != last; ++at) Unindex(at);
    return Counted::erase(first, last);
  }
  size_type erase(const Value& key) {
    auto found = find(key);
    if (found == end()) return 0;
    erase(found);
    return 1;
  }
  void clear() noexcept {
    index_.Clear();
    Counted::clear();
    ShowShared(nullptr);
  }
  void swap(ValueMap& other) noexcept {
    Counted::swap(other);
    nodes_.swap(other.nodes_);
    index_.swap(other.index_);
    std::swap(shared_, other.shared_);
  }

 private:
  // Makes the shared methods shown the map's own entries.
  ValueMap& Own() const {
    if (shared_) const_cast<ValueMap*>(this)->OwnShared();
    return *const_cast<ValueMap*>(this);
  }
  void OwnShared();
  static const void* NodeOf(const_iterator position) noexcept { return std::bit_cast<const void*>(position); }
  static iterator At(const void* node) noexcept { return std::bit_cast<iterator>(node); }
  static const Value& KeyAt(const void* node) noexcept { return At(node)->first; }
  static uint64_t HashOfNode(const void* node) noexcept { return ValueKeyHash(KeyAt(node)); }
  void Unindex(const_iterator position) {
    if (index_.active()) index_.Erase(ValueKeyHash(position->first), NodeOf(position), HashOfNode);
  }
  void BuildIndex() {
    if (Map::size() < kIndexedFrom) return;
    for (auto at = Map::begin(); at != end(); ++at) index_.Insert(ValueKeyHash(at->first), NodeOf(at), HashOfNode);
  }

  HashIndex index_;
  const SharedMethods* shared_ = nullptr;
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
  // A lasting block with an index path: the lasting block of the same
  // attributes alone, which dropping the path gives.
  const ValueExtras* withoutPath = nullptr;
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

inline void Value::AssignSharing(const Value& source, const Value& lasting) noexcept {
  const ValueExtras* mine = Extras();
  const ValueExtras* theirs = lasting.Extras();
  const auto uncounted = [](const ValueExtras* extras) {
    return !extras || extras->references.load(std::memory_order_relaxed) >= ValueExtras::kLasting;
  };
  // Scalars with uncounted extras: nothing to count on either side.
  if (payload() < Payload::Text && source.payload() < Payload::Text && uncounted(mine) && uncounted(theirs)) {
    integer_ = source.integer_;
    signal = source.signal;
    type = source.type;
    SetTag(reinterpret_cast<uintptr_t>(theirs) | static_cast<uint16_t>(source.payload()));
    return;
  }
  AssignSharingInGeneral(source, lasting);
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
  if (value.payload() >= Value::Payload::Text) value.DropPayloadReference();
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
  // Numbers hold no reference.
  if (payload() >= Payload::Text) DropPayloadReference();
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
  // Empties `value` without dropping what it owns: for values made without
  // taking their references.
  static void Forget(Value& value) noexcept {
    value.tagLow_ = 0;
    value.tagHigh_ = 0;
    value.type = ValueType::Undefined;
  }
  static void SetLastingTexts(Value& value, const std::string* functionType, const std::string* originName) noexcept {
    value.Extras()->functionType = functionType;
    value.Extras()->originName = originName;
  }
};

// The shared UNDEFINED value that lookups finding nothing return; created
// before any code runs and never destroyed.
extern const Value& UndefinedValue;
