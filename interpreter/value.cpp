#include "interpreter/value.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "interpreter/host_hooks.h"
#include "interpreter/iterator_cell.h"
#include "interpreter/make_value.h"
#include "interpreter/program_context.h"
#include "interpreter/scoped_critical_section.h"
#include "interpreter/storage_registry.h"
#include "interpreter/value_attributes.h"
#include "interpreter/value_operators.h"

namespace {

// Holds a process-wide object that is constant-initialised (so it exists
// before any code runs) and never destroyed.
template <class T>
union NeverDestroyed {
    constexpr NeverDestroyed() : object() {}
    ~NeverDestroyed() {}
    T object;
};

constinit NeverDestroyed<Value> undefinedValueHolder;
constinit NeverDestroyed<RegistryLock> dataLockHolder;

struct Registries {
    StorageRegistry arrays;
    StorageRegistry dicts;
    StorageRegistry cells;
};

Registries& TheRegistries() {
    static Registries* registries = new Registries;
    return *registries;
}

// Storages whose last reference went, waiting on this thread to be freed.
// Freeing one may release nested storages; queueing them instead of freeing
// them at once keeps the stack flat for arbitrarily deep nesting. Plain
// pointers, so nothing here is destroyed at thread exit.
thread_local ArrayStorage* pendingArrays = nullptr;
thread_local DictStorage* pendingDicts = nullptr;
thread_local bool drainingFrees = false;

bool IsIteratorMarker(std::string_view name) {
    return name == "reverse_iterator" || name == "iterator" || name == "iterator_set";
}

bool HasIteratorMarker(const AttributeList& attributes) {
    for (const Attribute& attribute : attributes) {
        if (IsIteratorMarker(attribute.name)) return true;
    }
    return false;
}

// What a HANDLE with attributes owns a reference on.
enum class HandleOwner { None, Cell, Context };

HandleOwner OwnerOf(const AttributeList& attributes) {
    for (const Attribute& attribute : attributes) {
        if (std::string_view(attribute.name) == "func_type") return HandleOwner::Context;
        if (IsIteratorMarker(attribute.name)) return HandleOwner::Cell;
    }
    return HandleOwner::None;
}

// The same for a value's own attributes; a lasting block knows its owner.
HandleOwner OwnerOf(const Value& value) {
    const ValueExtras* extras = ValueAccess::ExtrasOf(value);
    if (extras && extras->references.load(std::memory_order_relaxed) >= ValueExtras::kLasting) {
        return static_cast<HandleOwner>(extras->lastingOwner);
    }
    return OwnerOf(value.attributes());
}

// A function value's handle is its definition node, which knows its context.
ProgramContext* ContextOf(const void* handle) { return static_cast<const AstNode*>(handle)->owner; }

// Not constinit: clang 14 cannot constant-initialise libstdc++'s
// std::string. It is initialised before any other static object instead.
[[gnu::init_priority(101)]] NeverDestroyed<std::string> emptyTextHolder;
constinit NeverDestroyed<AttributeList> emptyAttributesHolder;
constinit NeverDestroyed<IndexPath> emptyIndexPathHolder;

}  // namespace

namespace value_detail {
constinit const std::string& EmptyText = emptyTextHolder.object;
constinit const AttributeList& EmptyAttributes = emptyAttributesHolder.object;
constinit const IndexPath& EmptyIndexPath = emptyIndexPathHolder.object;
}  // namespace value_detail

constinit const Value& UndefinedValue = undefinedValueHolder.object;
constinit RegistryLock& DataLock = dataLockHolder.object;

// Birth, adoption and death of shared storage and iterator cells.
struct StorageLifetime {
    static ArrayStorage* NewArray(size_t count) {
        auto* storage = new ArrayStorage(count);
        TheRegistries().arrays.live_.fetch_add(1, std::memory_order_relaxed);
        return storage;
    }

    static DictStorage* NewDict() {
        auto* storage = new DictStorage;
        TheRegistries().dicts.live_.fetch_add(1, std::memory_order_relaxed);
        return storage;
    }

    // An instance's storage showing `shape`, with room after it for the
    // fields of the class's largest shape so far.
    static DictStorage* NewInstance(const InstanceShape& shape) {
        const uint32_t room = DictStorage::FieldRoomFor(shape.MostFields());
        if (room == 0) return NewDict();
        void* block = DictStorage::AllocateWithRoom(room);
        auto* storage = ::new (block) DictStorage;
        auto* fields = reinterpret_cast<Value*>(storage + 1);
        for (uint32_t slot = 0; slot < room; ++slot) new (fields + slot) Value();
        storage->pairs.ShowShape(shape, fields, room);
        TheRegistries().dicts.live_.fetch_add(1, std::memory_order_relaxed);
        return storage;
    }

    static IteratorCell* NewCell(IteratorCell position) {
        auto* cell = new IteratorCell(std::move(position));
        cell->references = 1;
        Register(TheRegistries().cells, cell, [cell] { delete cell; });
        TheRegistries().cells.live_.fetch_add(1, std::memory_order_relaxed);
        return cell;
    }

    // A storage is registered when a handle first names it. The flag is read
    // again by the last release, which a holder of a reference precedes.
    template <class Storage>
    static Value HandleOf(StorageRegistry& registry, const Storage* storage) {
        auto* named = const_cast<Storage*>(storage);
        if (named && !named->addressGiven) {
            ScopedCriticalSection guard(&DataLock);
            registry.Insert(named);
            named->addressGiven = true;
        }
        return MakePointerValue(storage);
    }

    // Takes one more reference on a registered storage unless its count has
    // already reached zero: its last release is then under way and only waits
    // for DataLock to unregister and free it, so it must not be revived.
    template <class Storage>
    static Storage* Adopt(const StorageRegistry& registry, const void* address) {
        ScopedCriticalSection guard(&DataLock);
        if (!registry.Has(address)) return nullptr;
        auto* storage = static_cast<Storage*>(const_cast<void*>(address));
        int32_t count = storage->references.load(std::memory_order_relaxed);
        while (count > 0 && !storage->references.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) {
        }
        return count > 0 ? storage : nullptr;
    }

    static void FreeArray(ArrayStorage* storage) noexcept {
        Forget(TheRegistries().arrays, storage);
        storage->nextToFree = pendingArrays;
        pendingArrays = storage;
        DrainFrees();
    }

    static void FreeDict(DictStorage* storage) noexcept {
        Forget(TheRegistries().dicts, storage);
        storage->nextToFree = pendingDicts;
        pendingDicts = storage;
        DrainFrees();
    }

    static void AddCellReference(void* handle) noexcept {
        ScopedCriticalSection guard(&DataLock);
        if (TheRegistries().cells.Has(handle)) ++static_cast<IteratorCell*>(handle)->references;
    }

    static void ReleaseCell(void* handle) noexcept {
        IteratorCell* dead = nullptr;
        {
            ScopedCriticalSection guard(&DataLock);
            StorageRegistry& cells = TheRegistries().cells;
            if (cells.Has(handle)) {
                auto* cell = static_cast<IteratorCell*>(handle);
                if (--cell->references == 0) {
                    cells.Erase(handle);
                    cells.live_.fetch_sub(1, std::memory_order_relaxed);
                    dead = cell;
                }
            }
        }
        delete dead;
    }

    static bool IsLiveCell(const void* handle) {
        ScopedCriticalSection guard(&DataLock);
        return TheRegistries().cells.Has(handle);
    }

    // The references to `dict` from its own entries and from the arrays
    // among them that nothing but those entries holds: all of them when
    // the answer is one less than its count.
    static int32_t ReferencesFromWithin(const DictStorage* dict) {
        // The arrays among the entries that hold the dict (a few as a rule),
        // with how many entries hold each and how often each holds the dict.
        struct Holder {
            const ArrayStorage* array;
            int32_t entries;
            int32_t holds;
        };
        std::vector<Holder> holders;
        int32_t within = 0;
        dict->pairs.ForEachShown([&](const Value&, const Value& held) {
            if (held.dict() == dict) ++within;
            const ArrayStorage* array = held.array();
            if (!array) return;
            auto seen = std::find_if(holders.begin(), holders.end(),
                                     [array](const Holder& known) { return known.array == array; });
            if (seen != holders.end()) {
                ++seen->entries;
                return;
            }
            const auto holds = std::count_if(array->elements.begin(), array->elements.end(),
                                             [dict](const Value& element) { return element.dict() == dict; });
            if (holds > 0) holders.push_back({array, 1, static_cast<int32_t>(holds)});
        });
        for (const Holder& holder : holders) {
            if (holder.array->references.load(std::memory_order_relaxed) == holder.entries) within += holder.holds;
        }
        return within;
    }

    static void ReleaseDictHeldByItself(Value& holder) {
        if (DictStorage* dict = holder.dict()) {
            const int32_t within = ReferencesFromWithin(dict);
            if (within > 0 && dict->references.load(std::memory_order_relaxed) == within + 1) dict->pairs.clear();
        }
        ValueReset(holder);
    }

    static bool Contains(const StorageRegistry& registry, const void* address) {
        ScopedCriticalSection guard(&DataLock);
        return registry.Has(address);
    }

    static size_t Size(const StorageRegistry& registry) { return registry.live_.load(std::memory_order_relaxed); }

private:
    template <class Discard>
    static void Register(StorageRegistry& registry, const void* address, Discard discard) {
        try {
            ScopedCriticalSection guard(&DataLock);
            registry.Insert(address);
        } catch (...) {
            discard();
            throw;
        }
    }

    template <class Storage>
    static void Forget(StorageRegistry& registry, const Storage* storage) noexcept {
        registry.live_.fetch_sub(1, std::memory_order_relaxed);
        if (!storage->addressGiven) return;
        ScopedCriticalSection guard(&DataLock);
        registry.Erase(storage);
    }

    static void Delete(DictStorage* storage) noexcept {
        const uint32_t room = storage->pairs.FieldRoom();
        if (room == 0) {
            delete storage;
            return;
        }
        // The fields' values were released with the map's shape.
        storage->~DictStorage();
        DictStorage::FreeWithRoom(storage, room);
    }

    // Frees queued storages until none is left; a nested call (from inside a
    // storage being freed) only queues.
    static void DrainFrees() noexcept {
        if (drainingFrees) return;
        drainingFrees = true;
        while (pendingArrays || pendingDicts) {
            if (pendingArrays) {
                ArrayStorage* storage = pendingArrays;
                pendingArrays = storage->nextToFree;
                delete storage;
            } else {
                DictStorage* storage = pendingDicts;
                pendingDicts = storage->nextToFree;
                Delete(storage);
            }
        }
        drainingFrees = false;
    }
};

namespace value_detail {

void FreeArray(ArrayStorage* storage) noexcept { StorageLifetime::FreeArray(storage); }

void FreeDict(DictStorage* storage) noexcept { StorageLifetime::FreeDict(storage); }

void FreeText(TextStorage* storage) noexcept { delete storage; }

void FreeExtras(ValueExtras* extras) noexcept { delete extras; }

void AddHandleReference(const Value& value) noexcept {
    switch (OwnerOf(value)) {
        case HandleOwner::Cell:
            StorageLifetime::AddCellReference(value.handle());
            break;
        case HandleOwner::Context:
            if (ProgramContext* context = ContextOf(value.handle())) context->AddValueReference();
            break;
        case HandleOwner::None:
            break;
    }
}

void ReleaseHandle(const Value& value) noexcept {
    switch (OwnerOf(value)) {
        case HandleOwner::Cell:
            StorageLifetime::ReleaseCell(value.handle());
            break;
        case HandleOwner::Context:
            if (ProgramContext* context = ContextOf(value.handle())) context->ReleaseValueReference();
            break;
        case HandleOwner::None:
            break;
    }
}

}  // namespace value_detail

std::string_view ValueTypeName(ValueType type) {
    static constexpr std::string_view names[] = {"UNDEFINED", "NULL", "STRING", "INT",  "FLOAT",
                                                 "ARRAY",     "DICT", "HANDLE", "CLASS"};
    auto index = static_cast<int32_t>(type);
    if (index < 0 || index >= static_cast<int32_t>(std::size(names))) return "UNKNOWN";
    return names[index];
}

bool Value::IsTruthy(const Value& value) { return !StopFlag.load(std::memory_order_relaxed) && ValueTruth(value); }

void Value::SetText(std::string bytes) {
    if (payload() == Payload::Text && Text()->references.load(std::memory_order_acquire) == 1) {
        Text()->bytes = std::move(bytes);
    } else {
        auto* storage = new TextStorage(std::move(bytes));
        ReleasePayload();
        SetTextStorage(storage);
    }
    type = ValueType::String;
}

std::string& Value::MutableText() {
    if (payload() != Payload::Text) {
        auto* storage = new TextStorage(std::string());
        ReleasePayload();
        SetTextStorage(storage);
    } else if (Text()->references.load(std::memory_order_acquire) != 1) {
        auto* storage = new TextStorage(Text()->bytes);
        ReleasePayload();
        SetTextStorage(storage);
    }
    type = ValueType::String;
    return Text()->bytes;
}

std::string Value::TakeText() {
    if (payload() != Payload::Text) return std::string();
    if (Text()->references.load(std::memory_order_acquire) != 1) return Text()->bytes;
    return std::move(Text()->bytes);
}

namespace {

// The text of the first attribute named name; lasting blocks know theirs.
const std::string* FirstAttributeText(const ValueExtras* extras, std::string_view name,
                                      const std::string* ValueExtras::*known) {
    if (!extras) return nullptr;
    if (extras->references.load(std::memory_order_relaxed) >= ValueExtras::kLasting) return extras->*known;
    const int index = FindAttribute(extras->attributes, name);
    return index < 0 ? nullptr : &extras->attributes[static_cast<size_t>(index)].text;
}

}  // namespace

const std::string* Value::FunctionType() const noexcept {
    return FirstAttributeText(Extras(), "func_type", &ValueExtras::functionType);
}

const std::string* Value::OriginName() const noexcept {
    return FirstAttributeText(Extras(), "name", &ValueExtras::originName);
}

IndexPath Value::TakeIndexPath() {
    ValueExtras* extras = Extras();
    if (!extras) return IndexPath();
    if (extras->references.load(std::memory_order_acquire) != 1) return extras->indexPath;
    IndexPath path = std::move(extras->indexPath);
    DropExtrasIfEmpty();
    return path;
}

ValueExtras& Value::OwnExtras() {
    ValueExtras* extras = Extras();
    if (!extras) {
        extras = new ValueExtras;
        SetExtras(extras);
    } else if (extras->references.load(std::memory_order_acquire) != 1) {
        auto* copy = new ValueExtras;
        copy->attributes = extras->attributes;
        copy->indexPath = extras->indexPath;
        SetExtras(copy);
        value_detail::DropExtras(extras);
        extras = copy;
    }
    return *extras;
}

// A value carries no block of empty extras, so that copying it stays cheap.
void Value::DropExtrasIfEmpty() noexcept {
    ValueExtras* extras = Extras();
    if (!extras || !extras->attributes.empty() || !extras->indexPath.empty()) return;
    SetExtras(nullptr);
    value_detail::DropExtras(extras);
}

AttributeList& Value::MutableAttributes() { return OwnExtras().attributes; }

IndexPath& Value::MutableIndexPath() { return OwnExtras().indexPath; }

void Value::ClearAttributes() noexcept {
    ValueExtras* extras = Extras();
    if (!extras || extras->attributes.empty()) return;
    // A counted handle owns nothing once its attributes are gone.
    if (payload() == Payload::Handle && pointer_) value_detail::ReleaseHandle(*this);
    if (extras->indexPath.empty()) {
        SetExtras(nullptr);
        value_detail::DropExtras(extras);
        return;
    }
    OwnExtras().attributes.clear();
}

void Value::AssignSharingInGeneral(const Value& source, const Value& lasting) noexcept {
    // The copy carries the lasting extras, which nothing counts, from the
    // start: only its payload is counted, as any copy's.
    Value copy;
    copy.integer_ = source.integer_;
    copy.signal = source.signal;
    copy.type = source.type;
    copy.SetTag(reinterpret_cast<uintptr_t>(lasting.Extras()) | static_cast<uint16_t>(source.payload()));
    AddRef(copy);
    *this = std::move(copy);
}

void Value::ClearExtrasIndexPath() noexcept {
    ValueExtras* extras = Extras();
    if (extras->indexPath.empty()) return;
    if (extras->attributes.empty()) {
        SetExtras(nullptr);
        value_detail::DropExtras(extras);
        return;
    }
    // Lasting blocks are not counted.
    if (extras->withoutPath) {
        SetExtras(const_cast<ValueExtras*>(extras->withoutPath));
        return;
    }
    OwnExtras().indexPath.clear();
}

void MakeArray(Value& value, int64_t count, const void* existing) {
    ArrayStorage* storage = nullptr;
    if (existing) {
        storage = StorageLifetime::Adopt<ArrayStorage>(ArrayRegistry(), existing);
    } else if (count >= 0) {
        storage = StorageLifetime::NewArray(static_cast<size_t>(count));
    }
    ValueAccess::SetPointer(value, Value::Payload::Array, storage);
    value.type = ValueType::Array;
}

void MakeDict(Value& value, const void* existing) {
    DictStorage* storage =
        existing ? StorageLifetime::Adopt<DictStorage>(DictRegistry(), existing) : StorageLifetime::NewDict();
    ValueAccess::SetPointer(value, Value::Payload::Dict, storage);
    value.type = ValueType::Dict;
}

void MakeInstance(Value& value, const InstanceShape& shape) {
    ValueAccess::SetPointer(value, Value::Payload::Dict, StorageLifetime::NewInstance(shape));
    value.type = ValueType::Class;
}

namespace {
// The rooms for field values, each with its block cache.
constexpr uint32_t kFieldRooms[] = {2, 4, 8, 16};
template <uint32_t kRoom>
using RoomCache = BlockCache<sizeof(DictStorage) + kRoom * sizeof(Value)>;
}  // namespace

uint32_t DictStorage::FieldRoomFor(uint32_t fields) noexcept {
    for (uint32_t room : kFieldRooms) {
        if (fields <= room) return room;
    }
    return 0;
}

void* DictStorage::AllocateWithRoom(uint32_t room) {
    switch (room) {
        case 2:
            return RoomCache<2>::Allocate();
        case 4:
            return RoomCache<4>::Allocate();
        case 8:
            return RoomCache<8>::Allocate();
        default:
            return RoomCache<16>::Allocate();
    }
}

void DictStorage::FreeWithRoom(void* block, uint32_t room) noexcept {
    switch (room) {
        case 2:
            RoomCache<2>::Free(block);
            break;
        case 4:
            RoomCache<4>::Free(block);
            break;
        case 8:
            RoomCache<8>::Free(block);
            break;
        default:
            RoomCache<16>::Free(block);
            break;
    }
}

void ReleaseDictHeldByItself(Value& holder) { StorageLifetime::ReleaseDictHeldByItself(holder); }

Value MakeStorageHandle(const ArrayStorage* storage) {
    return StorageLifetime::HandleOf(TheRegistries().arrays, storage);
}

Value MakeStorageHandle(const DictStorage* storage) {
    return StorageLifetime::HandleOf(TheRegistries().dicts, storage);
}

void MakeFunctionValue(Value& value, const void* definition, AttributeList attributes) {
    Value model;
    model.MutableAttributes() = std::move(attributes);
    MakeFunctionValue(value, definition, model);
}

void MakeFunctionValue(Value& value, const void* definition, const Value& model) {
    ValueAccess::SetPointer(value, Value::Payload::Empty, nullptr);
    value.ShareExtras(model);
    value.ClearIndexPath();
    ValueAccess::SetPointer(value, Value::Payload::Handle, definition);
    value.type = ValueType::Handle;
    value_detail::AddHandleReference(value);
}

void ValueMap::ShowShape(const InstanceShape& shape, Value* fields, uint32_t room) noexcept {
    if (ProgramContext* program = shape.Program()) program->AddValueReference();
    shape_ = &shape;
    fields_ = fields;
    fieldRoom_ = room;
}

void ValueMap::DropShape() noexcept {
    const InstanceShape* shape = shape_;
    shape_ = nullptr;
    for (uint32_t slot = 0; slot < shape->Fields(); ++slot) ValueReset(fields_[slot]);
    if (ProgramContext* program = shape->Program()) program->ReleaseValueReference();
}

void ValueMap::AddShown(const InstanceShape& shape, const Value* fields) {
    for (const InstanceShape::Entry& entry : shape.Entries()) {
        const Value& value = entry.field >= 0 ? fields[entry.field] : entry.method;
        Emplace(entry.key, std::piecewise_construct, std::forward_as_tuple(entry.key), std::forward_as_tuple(value));
    }
}

void ValueMap::OwnShape() {
    // Copies first: the map still shows the shape, and holds its program,
    // should a pair not be made.
    try {
        AddShown(*shape_, fields_);
    } catch (...) {
        DropNodes();
        throw;
    }
    DropShape();
}

void MakeIteratorHandle(Value& value, IteratorCell position, std::string_view marker) {
    if (!IsIteratorMarker(marker)) {
        throw std::invalid_argument("not an iterator marker: " + std::string(marker));
    }
    IteratorCell* cell = StorageLifetime::NewCell(std::move(position));
    ValueAccess::SetPointer(value, Value::Payload::Empty, nullptr);
    // The new cell's one reference is this value's: it is set with the marker.
    // A value carrying nothing else takes the marker's lasting block, which
    // reads through variables merge onto once for all.
    if (value.attributes().empty() && value.indexPath().empty()) {
        static const Value* const blocks[] = {&LastingAttributes({{"iterator", "1"}}),
                                              &LastingAttributes({{"reverse_iterator", "1"}}),
                                              &LastingAttributes({{"iterator_set", "1"}})};
        const auto block = std::find_if(std::begin(blocks), std::end(blocks), [&](const Value* candidate) {
            return candidate->attributes()[0].name == marker;
        });
        value.ShareExtras(**block);
    } else {
        AttributeText(value.MutableAttributes(), marker).assign(1, '1');
    }
    ValueAccess::SetPointer(value, Value::Payload::Handle, cell);
    value.type = ValueType::Handle;
}

IteratorCell* FindIteratorCell(const Value& value) {
    if (value.type != ValueType::Handle || !value.handle() || !HasIteratorMarker(value.attributes())) {
        return nullptr;
    }
    return StorageLifetime::IsLiveCell(value.handle()) ? static_cast<IteratorCell*>(value.handle()) : nullptr;
}

int FindAttribute(const AttributeList& list, std::string_view name) {
    for (size_t index = 0; index < list.size(); ++index) {
        if (list[index].name == name) return static_cast<int>(index);
    }
    return -1;
}

std::string& AttributeText(AttributeList& list, std::string_view name) {
    int index = FindAttribute(list, name);
    if (index >= 0) return list.MutableAt(static_cast<size_t>(index)).text;
    return list.emplace_back(Attribute{std::string(name), std::string()}).text;
}

namespace {

// True when merging `list` onto `current` gives exactly `list`: the names of
// `current` are, in order, the first names of `list`, and the names of
// `list` are distinct. Lets the common case (a value read again under
// another variable's name) share the list instead of building a new one.
bool MergeGivesList(const AttributeList& current, const AttributeList& list) {
    constexpr size_t kLongestChecked = 8;
    if (current.size() > list.size() || list.size() > kLongestChecked) return false;
    for (size_t index = 0; index < current.size(); ++index) {
        if (current[index].name != list[index].name) return false;
    }
    for (size_t later = 1; later < list.size(); ++later) {
        for (size_t earlier = 0; earlier < later; ++earlier) {
            if (list[earlier].name == list[later].name) return false;
        }
    }
    return true;
}

}  // namespace

namespace {

bool IsLasting(const ValueExtras* extras) {
    return extras && extras->references.load(std::memory_order_relaxed) >= ValueExtras::kLasting;
}

// Makes the extras of `made`, its own, a lasting block.
void MakeLastingModel(Value& made) {
    // Lasting extras by plain address: a Value keeps that address in two
    // pieces, which the leak checker does not see as a pointer.
    struct Held {
        std::mutex lock;
        std::vector<const ValueExtras*> extras;
    };
    static auto* held = new Held;
    const AttributeList& kept = made.attributes();
    ValueAccess::MakeLasting(
        made, made.indexPath().empty() && kept.size() == 2 && kept[0].name == "name" && kept[1].name == "global");
    {
        std::lock_guard<std::mutex> hold(held->lock);
        held->extras.push_back(ValueAccess::ExtrasOf(made));
    }
    const int functionType = FindAttribute(kept, "func_type");
    const int originName = FindAttribute(kept, "name");
    ValueAccess::ExtrasOf(made)->lastingOwner = static_cast<uint8_t>(OwnerOf(kept));
    ValueAccess::SetLastingTexts(made, functionType < 0 ? nullptr : &kept[static_cast<size_t>(functionType)].text,
                                 originName < 0 ? nullptr : &kept[static_cast<size_t>(originName)].text);
}

const Value& LastingModel(const AttributeList& attributes, const Value* pathKey) {
    struct Table {
        std::mutex lock;
        std::unordered_map<std::string, const Value*> models;
    };
    static auto* table = new Table;
    std::string key;
    for (const Attribute& attribute : attributes) {
        key.append(attribute.name).push_back('\0');
        key.append(attribute.text).push_back('\0');
    }
    const Value* plain = pathKey ? &LastingModel(attributes, nullptr) : nullptr;
    if (pathKey) key.append("\1").append(pathKey->text());
    std::lock_guard<std::mutex> hold(table->lock);
    const Value*& model = table->models[key];
    if (!model) {
        auto* made = new Value;
        made->MutableAttributes() = attributes;
        if (pathKey) made->MutableIndexPath().push_back(*pathKey);
        MakeLastingModel(*made);
        if (plain) ValueAccess::ExtrasOf(*made)->withoutPath = ValueAccess::ExtrasOf(*plain);
        model = made;
    }
    return *model;
}

// The attribute lists (and index path) that merging `from` onto `value`
// gives, without the handle's counting.
void MergeLists(Value& value, const Value& from) {
    const AttributeList& list = from.attributes();
    if (value.attributes().empty() || MergeGivesList(value.attributes(), list)) {
        if (value.indexPath().empty() && from.indexPath().empty()) {
            value.ShareExtras(from);
        } else {
            value.MutableAttributes() = list;
        }
        return;
    }
    // A merge that sets no new text keeps the value's own block (a lasting
    // one too: merging a read onto what it already carries makes nothing).
    const bool changes = std::any_of(list.begin(), list.end(), [&](const Attribute& attribute) {
        const int index = FindAttribute(value.attributes(), attribute.name);
        return index < 0 || value.attributes()[static_cast<size_t>(index)].text != attribute.text;
    });
    if (!changes) return;
    AttributeList& attributes = value.MutableAttributes();
    for (const Attribute& attribute : list) {
        int index = FindAttribute(attributes, attribute.name);
        if (index < 0) {
            attributes.push_back(attribute);
        } else if (attributes[static_cast<size_t>(index)].text != attribute.text) {
            attributes.MutableAt(static_cast<size_t>(index)).text = attribute.text;
        }
    }
}

}  // namespace

namespace {

// The lasting result of merging `from` onto `value` when both carry lasting
// blocks (a function value read through a variable, say), made at the first
// such merge; null for other values, or once a block has many merges.
const Value* LastingMergeOf(const Value& value, const Value& from) {
    constexpr size_t kMostMerges = 32;
    ValueExtras* mine = ValueAccess::ExtrasOf(value);
    const ValueExtras* theirs = ValueAccess::ExtrasOf(from);
    if (!IsLasting(mine) || !IsLasting(theirs)) return nullptr;
    using Merge = ValueExtras::LastingMerge;
    const Merge* first = mine->merges.load(std::memory_order_acquire);
    size_t count = 0;
    for (const Merge* merge = first; merge; merge = merge->next, ++count) {
        if (merge->from == theirs) return merge->result;
    }
    if (count >= kMostMerges) return nullptr;
    auto* made = new Value;
    made->ShareExtras(value);
    MergeLists(*made, from);
    if (!IsLasting(ValueAccess::ExtrasOf(*made))) MakeLastingModel(*made);
    auto* merge = new Merge{theirs, made, first};
    while (
        !mine->merges.compare_exchange_weak(merge->next, merge, std::memory_order_release, std::memory_order_acquire)) {
        // Another thread added merges meanwhile; when one of them is this one,
        // its result is the one and this thread's copy goes.
        for (const Merge* added = merge->next; added != first; added = added->next) {
            if (added->from == theirs) {
                delete merge;
                delete made;
                return added->result;
            }
        }
        first = merge->next;
    }
    return made;
}

}  // namespace

const Value& LastingAttributes(const AttributeList& attributes) { return LastingModel(attributes, nullptr); }

const Value& LastingAttributesWithPath(const AttributeList& attributes, const Value& key) {
    return LastingModel(attributes, &key);
}

namespace value_detail {

void MergeAttributesInGeneral(Value& value, const Value& from) {
    if (value.SharesExtrasWith(from)) return;
    const AttributeList& list = from.attributes();
    if (list.empty() || value.attributes().SharesItemsWith(list)) return;
    // A handle that gains an owning attribute here starts to own a reference
    // like every value carrying one, so its later release stays balanced.
    void* handle = value.handle();
    const HandleOwner before = handle ? OwnerOf(value) : HandleOwner::None;
    if (const Value* merged = LastingMergeOf(value, from)) {
        value.ShareExtras(*merged);
    } else {
        MergeLists(value, from);
    }
    if (handle && before != OwnerOf(value)) {
        value_detail::AddHandleReference(value);
        if (before == HandleOwner::Cell) StorageLifetime::ReleaseCell(handle);
        if (before == HandleOwner::Context) {
            if (ProgramContext* context = ContextOf(handle)) context->ReleaseValueReference();
        }
    }
}

}  // namespace value_detail

size_t StorageRegistry::SlotOf(const void* address) const {
    // Fibonacci hashing of the address without its alignment bits.
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address) >> 4);
    return static_cast<size_t>(bits * 0x9E3779B97F4A7C15ull) & (slots_.size() - 1);
}

bool StorageRegistry::Has(const void* address) const {
    if (!address || slots_.empty()) return false;
    for (size_t slot = SlotOf(address);; slot = (slot + 1) & (slots_.size() - 1)) {
        if (slots_[slot] == address) return true;
        if (!slots_[slot]) return false;
    }
}

void StorageRegistry::Insert(const void* address) {
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<const void*> old(std::max<size_t>(16, slots_.size() * 2), nullptr);
        old.swap(slots_);
        count_ = 0;
        for (const void* entry : old) {
            if (entry) Insert(entry);
        }
    }
    size_t slot = SlotOf(address);
    while (slots_[slot] && slots_[slot] != address) slot = (slot + 1) & (slots_.size() - 1);
    if (!slots_[slot]) {
        slots_[slot] = address;
        ++count_;
    }
}

void StorageRegistry::Erase(const void* address) noexcept {
    if (!Has(address)) return;
    size_t mask = slots_.size() - 1;
    size_t hole = SlotOf(address);
    while (slots_[hole] != address) hole = (hole + 1) & mask;
    // Shift later entries of the probe run back into the hole so that every
    // entry stays reachable from its home slot without tombstones.
    for (size_t next = (hole + 1) & mask; slots_[next]; next = (next + 1) & mask) {
        size_t home = SlotOf(slots_[next]);
        bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (movable) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = nullptr;
    --count_;
}

bool StorageRegistry::Contains(const void* address) const { return StorageLifetime::Contains(*this, address); }

size_t StorageRegistry::Size() const { return StorageLifetime::Size(*this); }

const StorageRegistry& ArrayRegistry() { return TheRegistries().arrays; }
const StorageRegistry& DictRegistry() { return TheRegistries().dicts; }
const StorageRegistry& HandleRegistry() { return TheRegistries().cells; }
