// libFuzzer target: decodes the input as a sequence of operations on dicts
// and sets (ValueMap, ValueSet) with INT and STRING keys, makes each also on
// a std::map or std::set, and stops the program where the two differ.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "interpreter/value.h"
#include "interpreter/value_map.h"
#include "interpreter/value_set.h"

namespace {

// Aborting turns a mismatch into a crash that libFuzzer records, and the failing condition is
// printed as text first.
#define CHECK(condition)                                                                       \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

// The input, read a byte at a time; zeros once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    // Reading past the end gives 0 rather than failing. For example, TextKeys::Read on used-up
    // input yields an empty key, since 0 % 5 is 0.
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    // Read position, from 0 to size_.
    std::size_t at_ = 0;
};

// Keys from a small range, so that operations meet the same keys again.
struct IntKeys {
    using Key = std::int64_t;
    // The byte is sign-extended through int8_t, so keys fall in -128..127. For example, 0xff
    // becomes -1 and 0x80 becomes -128.
    static Key Read(Bytes& bytes) { return static_cast<std::int8_t>(bytes.Next()); }
    static Value Make(Key key) { return Value(key); }
    static Key Of(const Value& value) { return value.integer(); }
};
// Short texts over NUL, "a", "b" and 0xff: byte order, not char order.
struct TextKeys {
    using Key = std::string;
    // One byte gives the length (0 to 4), then one byte per unit picks from units. For example,
    // bytes 2, 1, 3 give "a\xff". std::string compares chars as unsigned, so the model places
    // "\xff" after "b".
    static Key Read(Bytes& bytes) {
        static const char units[] = {'\0', 'a', 'b', '\xff'};
        std::string key(bytes.Next() % 5, '\0');
        for (char& unit : key) unit = units[bytes.Next() % 4];
        return key;
    }
    static Value Make(const Key& key) { return Value(key); }
    static Key Of(const Value& value) { return value.text(); }
};

// Compares the map with the model forwards, checking each key and value, and then backwards by
// key. This checks both the order and the count, not just that the same entries are present.
template <class Keys>
void ExpectSameMap(ValueMap& map, const std::map<typename Keys::Key, std::int64_t>& model) {
    CHECK(map.size() == model.size());
    auto expected = model.begin();
    for (const auto& [key, value] : map) {
        CHECK(expected != model.end());
        CHECK(Keys::Of(key) == expected->first);
        CHECK(value.integer() == expected->second);
        ++expected;
    }
    CHECK(expected == model.end());
    auto backwards = model.rbegin();
    for (auto at = map.rbegin(); at != map.rend(); ++at, ++backwards) {
        CHECK(backwards != model.rend());
        CHECK(Keys::Of(at->first) == backwards->first);
    }
}

// Two map/model pairs let the swap step be tested. The low bit of each operation byte picks the
// pair, and bits 1 to 3 pick the step. For example, 0x05 selects pair 1 and (5 >> 1) % 8 = 2, an
// erase. Each write stores the step number, so every written value is distinct.
template <class Keys>
void RunMapOperations(Bytes& bytes) {
    using Key = typename Keys::Key;
    ValueMap maps[2];
    std::map<Key, std::int64_t> models[2];
    for (int step = 0; step < 4096 && bytes.More(); ++step) {
        const std::uint8_t operation = bytes.Next();
        ValueMap& map = maps[operation & 1];
        std::map<Key, std::int64_t>& model = models[operation & 1];
        const std::int64_t value = step;
        switch ((operation >> 1) % 8) {
            case 0: {  // assignment
                const Key key = Keys::Read(bytes);
                map[Keys::Make(key)] = Value(value);
                model[key] = value;
                break;
            }
            case 1: {  // insertion that keeps an existing entry
                const Key key = Keys::Read(bytes);
                // Both sides must agree on whether the key was new. A false result must leave the
                // old value in place, and later finds and comparisons check that.
                CHECK(map.try_emplace(Keys::Make(key), Value(value)).second == model.try_emplace(key, value).second);
                break;
            }
            case 2: {
                const Key key = Keys::Read(bytes);
                CHECK(map.erase(Keys::Make(key)) == model.erase(key));
                break;
            }
            case 3: {
                const Key key = Keys::Read(bytes);
                const auto found = map.find(Keys::Make(key));
                const auto expected = model.find(key);
                CHECK((found == map.end()) == (expected == model.end()));
                if (expected != model.end()) CHECK(found->second.integer() == expected->second);
                break;
            }
            case 4: {  // removal by position
                // The range includes model.size(), which means "erase nothing", so an empty map is
                // never erased from. For example, with 3 entries, byte 7 gives 7 % 4 = 3, and the
                // step does nothing.
                const std::size_t index = bytes.Next() % (model.size() + 1);
                if (index < model.size()) {
                    map.erase(std::next(map.begin(), static_cast<std::ptrdiff_t>(index)));
                    model.erase(std::next(model.begin(), static_cast<std::ptrdiff_t>(index)));
                }
                break;
            }
            case 5: {  // a copy changes on its own
                // The copy gets a write, and then both the copy and the original are checked, so
                // the write must not reach map.
                ValueMap copy(map);
                const Key key = Keys::Read(bytes);
                copy[Keys::Make(key)] = Value(value);
                std::map<Key, std::int64_t> copied = model;
                copied[key] = value;
                ExpectSameMap<Keys>(copy, copied);
                ExpectSameMap<Keys>(map, model);
                break;
            }
            // Both pairs are swapped together, so maps[i] stays matched with models[i].
            case 6:
                maps[0].swap(maps[1]);
                models[0].swap(models[1]);
                break;
            default:
                // A zero byte clears the map. Used-up input also reads as 0, so the last step of a
                // short input may clear it.
                if (bytes.Next() == 0) {
                    map.clear();
                    model.clear();
                }
                ExpectSameMap<Keys>(map, model);
                break;
        }
    }
    // Both pairs get a final full comparison, covering maps that no check step reached.
    ExpectSameMap<Keys>(maps[0], models[0]);
    ExpectSameMap<Keys>(maps[1], models[1]);
}

// Runs one set with integer keys. A key byte is read on every step, even by the listing step,
// which does not use it.
void RunSetOperations(Bytes& bytes) {
    ValueSet set;
    std::set<std::int64_t> model;
    for (int step = 0; step < 4096 && bytes.More(); ++step) {
        const std::uint8_t operation = bytes.Next();
        const std::int64_t key = IntKeys::Read(bytes);
        switch (operation % 4) {
            case 0:
                CHECK(set.insert(Value(key)).second == model.insert(key).second);
                break;
            case 1:
                CHECK(set.erase(Value(key)) == model.erase(key));
                break;
            case 2:
                // std::set holds each key at most once, so count is 0 or 1.
                CHECK(set.contains(Value(key)) == (model.count(key) == 1));
                break;
            default: {
                CHECK(set.size() == model.size());
                auto expected = model.begin();
                for (const Value& stored : set) {
                    CHECK(expected != model.end() && stored.integer() == *expected);
                    ++expected;
                }
                break;
            }
        }
    }
    CHECK(set.size() == model.size());
}

}  // namespace

// The first byte picks the run: 0 and 1 choose a map with int or text keys, and 2 chooses the set.
// Empty input reads 0 and runs an int-key map with no steps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    switch (bytes.Next() % 3) {
        case 0:
            RunMapOperations<IntKeys>(bytes);
            break;
        case 1:
            RunMapOperations<TextKeys>(bytes);
            break;
        default:
            RunSetOperations(bytes);
            break;
    }
    return 0;
}
