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
#include <iterator>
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

class ValueMap;

namespace value_detail {
// The links of a map's pairs in key order; the map's own link is the end.
struct MapLink {
  MapLink* next;
  MapLink* prev;
};
struct MapNode : MapLink {
  template <class Key, class... Arguments>
  explicit MapNode(Key&& key, Arguments&&... arguments)
      : pair(std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
             std::forward_as_tuple(std::forward<Arguments>(arguments)...)) {}
  std::pair<const Value, Value> pair;
};
}  // namespace value_detail

// A position among a ValueMap's pairs in key order. Moving it first puts
// pairs inserted out of order in their places.
template <bool kConst>
class MapPosition {
 public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = std::pair<const Value, Value>;
  using difference_type = std::ptrdiff_t;
  using pointer = std::conditional_t<kConst, const value_type*, value_type*>;
  using reference = std::conditional_t<kConst, const value_type&, value_type&>;

  MapPosition() = default;
  MapPosition(const ValueMap* map, value_detail::MapLink* link) noexcept : map_(map), link_(link) {}
  template <bool kOther>
    requires(kConst && !kOther)
  MapPosition(const MapPosition<kOther>& other) noexcept : map_(other.map_), link_(other.link_) {}

  reference operator*() const noexcept { return static_cast<value_detail::MapNode*>(link_)->pair; }
  pointer operator->() const noexcept { return &**this; }
  inline MapPosition& operator++() noexcept;
  inline MapPosition& operator--() noexcept;
  MapPosition operator++(int) noexcept {
    MapPosition before = *this;
    ++*this;
    return before;
  }
  MapPosition operator--(int) noexcept {
    MapPosition before = *this;
    --*this;
    return before;
  }
  friend bool operator==(const MapPosition& a, const MapPosition& b) noexcept { return a.link_ == b.link_; }

 private:
  template <bool>
  friend class MapPosition;
  friend class ValueMap;
  const ValueMap* map_ = nullptr;
  value_detail::MapLink* link_ = nullptr;
};

// A map from Value to Value in key order (ValueKeyLess) whose removals are
// counted. Its pairs live in nodes from the map's own pool and never move
// while they are in it, so a position or an entry's address stays valid
// until that pair is erased. The nodes form a list: a pair whose key comes
// after every other is appended in its place, any other joins an unordered
// tail that is put in order only when a position moves or the first pair
// is asked for, so that filling a map never walks it. Keys are found by a
// hash index once the map holds kIndexedFrom pairs, by a walk before.
//
// A map may show SharedMethods as its own entries (no own key equals one of
// theirs). Sizes and FindShown see them as they are; every other way in
// (positions, find, writing or erasing one of their keys) first makes them
// the map's own, so callers see one ordinary map.
class ValueMap : public PositionTracked {
  using Link = value_detail::MapLink;
  using Node = value_detail::MapNode;

 public:
  using key_type = Value;
  using mapped_type = Value;
  using value_type = std::pair<const Value, Value>;
  using size_type = size_t;
  using iterator = MapPosition<false>;
  using const_iterator = MapPosition<true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  // Smaller maps are found by a walk over their pairs.
  static constexpr size_t kIndexedFrom = 8;

  ValueMap() noexcept { end_.next = end_.prev = &end_; }
  ValueMap(const ValueMap& other) : ValueMap() {
    try {
      CopyPairs(other);
    } catch (...) {
      DropNodes();
      throw;
    }
  }
  ValueMap& operator=(const ValueMap& other) {
    if (this != &other) {
      DropNodes();
      NoteRemoval();
      CopyPairs(other);
    }
    return *this;
  }
  ~ValueMap() {
    DropNodes();
    ShowShared(nullptr);
  }

  iterator begin() { return {this, Own().Ordered().end_.next}; }
  const_iterator begin() const { return {this, Own().Ordered().end_.next}; }
  iterator end() noexcept { return {this, &end_}; }
  const_iterator end() const noexcept { return {this, const_cast<Link*>(&end_)}; }
  reverse_iterator rbegin() { return reverse_iterator(Own().end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(Own().end()); }
  // The reverse end is the first pair.
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  size_type size() const noexcept { return size_ + (shared_ ? shared_->entries.size() : 0); }
  bool empty() const noexcept { return size() == 0; }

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
    const Node* found = FindNode(key);
    if (found) return &found->pair.second;
    return shared_ ? shared_->Find(key) : nullptr;
  }
  const Value* FindShown(const Value& key) const {
    const Node* found = FindNode(key);
    if (found) return &found->pair.second;
    return shared_ ? shared_->Find(key) : nullptr;
  }
  // The own pairs only, which never hold a shown key: positions that make
  // nothing the map's own.
  iterator OwnBegin() { return {this, Ordered().end_.next}; }
  size_type OwnSize() const noexcept { return size_; }
  iterator FindOwn(const Value& key) { return At(FindNode(key)); }
  iterator FindOwn(std::string_view key) { return At(FindNode(key)); }
  // The own pair `steps` links after the first in list order when its key
  // is the STRING `key`, else end(): a guess, checked before it is given.
  iterator GuessOwn(size_t steps, const Value& key) noexcept {
    Link* at = end_.next;
    for (size_t step = 0; step < steps && at != &end_; ++step) at = at->next;
    if (at == &end_) return end();
    const Value& stored = static_cast<Node*>(at)->pair.first;
    const bool same = stored.type == ValueType::String && (&stored.text() == &key.text() || stored.text() == key.text());
    return same ? At(at) : end();
  }
  // How many links after the first in list order `position` is; `most`
  // when it is further than that.
  size_t StepsTo(const_iterator position, size_t most) const noexcept {
    size_t steps = 0;
    for (const Link* at = end_.next; steps < most && at != position.link_ && at != &end_; at = at->next) ++steps;
    return steps;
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
      if (Node* found = WalkFor(key)) return {At(found), false};
      Node* node = NewNode(std::forward<Key>(key), std::forward<Arguments>(arguments)...);
      if (size_ >= kIndexedFrom) BuildIndex();
      return {At(node), true};
    }
    const Value& probe = key;
    const uint64_t hash = ValueKeyHash(probe);
    const size_t slot = index_.Locate(hash, [&](const void* at) { return ValueKeySame(KeyAt(at), probe); });
    if (const void* found = index_.AddressAt(slot)) return {At(found), false};
    Node* node = NewNode(std::forward<Key>(key), std::forward<Arguments>(arguments)...);
    try {
      index_.InsertAt(slot, hash, node, HashOfNode);
    } catch (...) {
      DeleteNode(node);
      throw;
    }
    return {At(node), true};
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

  // Removes the pair at `position`; the position after it.
  iterator erase(const_iterator position) {
    Link* next = position.link_->next;
    Node* node = static_cast<Node*>(position.link_);
    if (index_.active()) index_.Erase(ValueKeyHash(node->pair.first), node, HashOfNode);
    NoteRemoval();
    DeleteNode(node);
    return {this, next};
  }
  iterator erase(iterator position) { return erase(const_iterator(position)); }
  size_type erase(const Value& key) {
    auto found = find(key);
    if (found == end()) return 0;
    erase(found);
    return 1;
  }
  void clear() noexcept {
    DropNodes();
    NoteRemoval();
    ShowShared(nullptr);
  }
  void swap(ValueMap& other) noexcept {
    NoteRemoval();
    other.NoteRemoval();
    nodes_.swap(other.nodes_);
    std::swap(end_, other.end_);
    Relink(other);
    other.Relink(*this);
    std::swap(unordered_, other.unordered_);
    std::swap(size_, other.size_);
    index_.swap(other.index_);
    std::swap(shared_, other.shared_);
  }

 private:
  template <bool>
  friend class MapPosition;

  // Makes the shared methods shown the map's own entries.
  ValueMap& Own() const {
    if (shared_) const_cast<ValueMap*>(this)->OwnShared();
    return *const_cast<ValueMap*>(this);
  }
  void OwnShared();
  // Puts the unordered tail in its places; the map then lists every pair
  // in key order. Positions and entries stay where they are.
  ValueMap& Ordered() const {
    if (unordered_) const_cast<ValueMap*>(this)->PlaceUnordered();
    return *const_cast<ValueMap*>(this);
  }
  void PlaceUnordered() noexcept;

  iterator At(const void* node) noexcept {
    return {this, node ? static_cast<Link*>(const_cast<Node*>(static_cast<const Node*>(node))) : &end_};
  }
  static const Value& KeyAt(const void* node) noexcept { return static_cast<const Node*>(node)->pair.first; }
  static uint64_t HashOfNode(const void* node) noexcept { return ValueKeyHash(KeyAt(node)); }

  const Node* FindNode(const Value& key) const {
    if (index_.active()) {
      return static_cast<const Node*>(
          index_.Find(ValueKeyHash(key), [&](const void* at) { return ValueKeySame(KeyAt(at), key); }));
    }
    return WalkFor(key);
  }
  const Node* FindNode(std::string_view key) const {
    const auto same = [&](const Value& stored) { return stored.type == ValueType::String && stored.text() == key; };
    if (index_.active()) {
      return static_cast<const Node*>(index_.Find(TextKeyHash(key), [&](const void* at) { return same(KeyAt(at)); }));
    }
    for (Link* at = end_.next; at != &end_; at = at->next) {
      if (same(static_cast<Node*>(at)->pair.first)) return static_cast<Node*>(at);
    }
    return nullptr;
  }
  Node* WalkFor(const Value& key) const {
    for (Link* at = end_.next; at != &end_; at = at->next) {
      if (ValueKeySame(static_cast<Node*>(at)->pair.first, key)) return static_cast<Node*>(at);
    }
    return nullptr;
  }

  static constexpr size_t kNodeSize = sizeof(Node);

  // A node for a key the map does not hold, linked last: in its place when
  // its key comes after the last, else at the unordered tail.
  template <class Key, class... Arguments>
  Node* NewNode(Key&& key, Arguments&&... arguments) {
    void* block = nodes_.Allocate<kNodeSize>();
    Node* node;
    try {
      node = new (block) Node(std::forward<Key>(key), std::forward<Arguments>(arguments)...);
    } catch (...) {
      nodes_.Free<kNodeSize>(block);
      throw;
    }
    Link* last = end_.prev;
    if (!unordered_ && last != &end_ && !ValueKeyLess(static_cast<Node*>(last)->pair.first, node->pair.first)) {
      unordered_ = node;
    }
    node->prev = last;
    node->next = &end_;
    last->next = node;
    end_.prev = node;
    ++size_;
    return node;
  }
  // Unlinks and frees a node (the index is the caller's).
  void DeleteNode(Node* node) noexcept {
    if (node == unordered_) unordered_ = node->next == &end_ ? nullptr : static_cast<Node*>(node->next);
    node->prev->next = node->next;
    node->next->prev = node->prev;
    --size_;
    node->~Node();
    nodes_.Free<kNodeSize>(node);
  }
  // Frees every node and the index, leaving an empty list.
  void DropNodes() noexcept {
    index_.Clear();
    for (Link* at = end_.next; at != &end_;) {
      Node* node = static_cast<Node*>(at);
      at = at->next;
      node->~Node();
      nodes_.Free<kNodeSize>(node);
    }
    end_.next = end_.prev = &end_;
    unordered_ = nullptr;
    size_ = 0;
  }
  // Appends copies of `other`'s pairs, in order, and shows what it shows.
  void CopyPairs(const ValueMap& other) {
    for (const auto& [key, value] : other.Ordered().OwnPairs()) NewNode(key, value);
    ShowShared(other.shared_);
    if (size_ >= kIndexedFrom) BuildIndex();
  }
  // The own pairs in list order, for copying.
  struct OwnRange {
    const ValueMap* map;
    const_iterator begin() const { return {map, map->end_.next}; }
    const_iterator end() const { return map->end(); }
  };
  OwnRange OwnPairs() const { return {this}; }
  // After the end links moved between maps: the first and last pairs point
  // at this map's end again.
  void Relink(const ValueMap& from) noexcept {
    if (end_.next == &from.end_) {
      end_.next = end_.prev = &end_;
    } else {
      end_.next->prev = &end_;
      end_.prev->next = &end_;
    }
  }
  // An index that cannot be built leaves the map found by walking.
  void BuildIndex() {
    try {
      for (Link* at = end_.next; at != &end_; at = at->next) index_.Insert(HashOfNode(at), static_cast<Node*>(at), HashOfNode);
    } catch (...) {
      index_.Clear();
      throw;
    }
  }

  NodePool nodes_;
  Link end_;
  // The first pair of the unordered tail, or null when the list is in order.
  Node* unordered_ = nullptr;
  size_t size_ = 0;
  HashIndex index_;
  const SharedMethods* shared_ = nullptr;
};

template <bool kConst>
MapPosition<kConst>& MapPosition<kConst>::operator++() noexcept {
  map_->Ordered();
  link_ = link_->next;
  return *this;
}

template <bool kConst>
MapPosition<kConst>& MapPosition<kConst>::operator--() noexcept {
  map_->Ordered();
  link_ = link_->prev;
  return *this;
}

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
  // The signal, the type and the packed word as one number: 0 for a bare
  // UNDEFINED, kPlainInt and kPlainReal for a number carrying nothing else.
  static uint64_t Header(const Value& value) noexcept {
    return static_cast<uint64_t>(value.signal) | static_cast<uint64_t>(value.type) << 8 |
           static_cast<uint64_t>(value.tagLow_) << 16 | static_cast<uint64_t>(value.tagHigh_) << 32;
  }
  // The same without the extras' address.
  static uint64_t HeaderWithoutExtras(const Value& value) noexcept {
    return static_cast<uint64_t>(value.signal) | static_cast<uint64_t>(value.type) << 8 |
           static_cast<uint64_t>(value.tagLow_ & Value::kPayloadMask) << 16;
  }
  static constexpr uint64_t kPlainInt =
      static_cast<uint64_t>(ValueType::Int) << 8 | static_cast<uint64_t>(Value::Payload::Int) << 16;
  static constexpr uint64_t kPlainReal =
      static_cast<uint64_t>(ValueType::Float) << 8 | static_cast<uint64_t>(Value::Payload::Real) << 16;
  // The extras' address in a header, and the payload kind.
  static constexpr uint64_t kExtrasBits = ~uint64_t{0} << 19;
  static constexpr uint64_t PayloadOf(uint64_t header) noexcept { return header >> 16 & Value::kPayloadMask; }
  // Makes target a copy of a number whose header is kPlainInt or
  // kPlainReal carrying `extras` (the bits of a lasting block, or 0); only
  // for a target whose payload is a number or empty and whose extras are
  // lasting or none: nothing is counted.
  static void SetLastingNumber(Value& target, const Value& source, uint64_t header, uint64_t extras) noexcept {
    target.integer_ = source.integer_;
    const uint64_t tag = header | extras;
    target.signal = static_cast<FlowSignal>(tag & 0xFF);
    target.type = static_cast<ValueType>(tag >> 8 & 0xFF);
    target.tagLow_ = static_cast<uint16_t>(tag >> 16);
    target.tagHigh_ = static_cast<uint32_t>(tag >> 32);
  }
  // The number of a value whose header is kPlainInt (kPlainReal), to change
  // in place.
  static int64_t& PlainInteger(Value& value) noexcept { return value.integer_; }
  static double& PlainReal(Value& value) noexcept { return value.real_; }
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
