/*
 * Checks the interpreter's container layouts against standard-library models. The largest test
 * replays each scripted case from OrderCases, with its random cases seeded through Numbers, on a
 * dict's ValueMap and a std::map side by side. It keeps one position in each, and after every step
 * it compares the sizes, the kept key and value, the tail after the kept position and, often,
 * whole walks in both directions. The other tests cover set iterator cells under erasure, copying
 * a map whose tail is out of order, HashIndex under colliding hashes, NodePool block reuse, and
 * instance shapes read and written through member caches. Every test builds its own state and
 * shares nothing with the others.
 */
#include "interpreter/hash_index.h"
#include "interpreter/iterator_cell.h"
#include "interpreter/instance_shape.h"
#include "interpreter/make_value.h"
#include "interpreter/member_entry.h"
#include "interpreter/node_pool.h"
#include "interpreter/value_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// What a step of an operation order does, to the map and to its model.
enum class Act { Insert, EraseKey, EraseKept, Next, Previous, KeepFirst, KeepKey, Copy, Swap, Clear };

// One step of a case: key is read only by Insert, EraseKey and KeepKey, and every other act
// ignores it.
struct Action {
    Act act;
    int64_t key = 0;
};

// A small generator, the same numbers on every run.
struct Numbers {
    uint64_t state;
    // Linear congruential step on 64-bit state that wraps modulo 2^64; the result comes from the
    // upper bits and lies in [0, below), so below must be positive because zero would divide by
    // zero.
    int64_t Next(int64_t below) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int64_t>((state >> 33) % static_cast<uint64_t>(below));
    }
};

// actions is a function, so each case builds its step list only when the test runs it.
struct OrderCase {
    const char* name;
    std::function<std::vector<Action>()> actions;
};

std::vector<OrderCase> OrderCases() {
    // Inserts keys from `from` toward `to`, leaving out `to` itself; the sign of step picks the
    // comparison, so fill(actions, 100, 0, -3) inserts 100, 97, ..., 1, which is 34 keys.
    const auto fill = [](std::vector<Action>& actions, int64_t from, int64_t to, int64_t step) {
        for (int64_t key = from; step > 0 ? key < to : key > to; key += step) actions.push_back({Act::Insert, key});
    };
    return {
        {"ascending, walked while it grows",
         [&] {
             std::vector<Action> actions;
             // Forty keys in order, then the kept position walks forward one step per key added
             // beyond the current last key.
             fill(actions, 0, 40, 1);
             actions.push_back({Act::KeepFirst});
             for (int64_t key = 40; key < 80; ++key) {
                 actions.push_back({Act::Insert, key});
                 actions.push_back({Act::Next});
             }
             return actions;
         }},
        {"descending past the indexed size",
         [&] {
             std::vector<Action> actions;
             // 49 = 100 - 3*17, so KeepKey 49 finds a present key; the second fill inserts 101,
             // 94, ..., 3, and some of these, such as 94, already exist, so their inserts must
             // report no insertion on both sides.
             fill(actions, 100, 0, -3);
             actions.push_back({Act::KeepKey, 49});
             fill(actions, 101, 0, -7);
             // Twenty Previous steps from 49; each one is skipped once the model position reaches
             // the first key.
             for (int step = 0; step < 20; ++step) actions.push_back({Act::Previous});
             return actions;
         }},
        {"alternating ends",
         [&] {
             std::vector<Action> actions;
             for (int64_t key = 0; key < 60; ++key) {
                 // Odd keys go in as themselves and even keys as their negatives, so new keys land
                 // at both ends: 0, 1, -2, 3, -4, ...
                 actions.push_back({Act::Insert, key % 2 ? key : -key});
                 // Every fifth round the position resets to the current first key, which may just
                 // have become a new smallest one.
                 if (key % 5 == 0) actions.push_back({Act::KeepFirst});
                 actions.push_back({Act::Next});
             }
             return actions;
         }},
        {"priority queue: the smallest taken, a key inserted out of order",
         [&] {
             std::vector<Action> actions;
             Numbers numbers{7};
             // 120 random keys below 1000; repeated draws are rejected by both try_emplace calls
             // alike.
             for (int count = 0; count < 120; ++count) actions.push_back({Act::Insert, numbers.Next(1000)});
             // Each round takes the smallest key and adds a random one, which may land anywhere,
             // including before the new first key.
             for (int count = 0; count < 300; ++count) {
                 actions.push_back({Act::KeepFirst});
                 actions.push_back({Act::EraseKept});
                 actions.push_back({Act::Insert, numbers.Next(1000)});
             }
             return actions;
         }},
        {"a walk inserting a key before each pair",
         [&] {
             std::vector<Action> actions;
             for (int64_t key = 1; key < 200; key += 2) actions.push_back({Act::Insert, key});
             actions.push_back({Act::KeepFirst});
             // The kept position starts at 1; inserting 0, then 2, 4 and so on after each Next
             // puts every new key just before the kept key, behind the walk.
             for (int64_t key = 0; key < 200; key += 2) {
                 actions.push_back({Act::Insert, key});
                 actions.push_back({Act::Next});
             }
             return actions;
         }},
        {"a walk erasing each pair after a smaller key comes",
         [&] {
             std::vector<Action> actions;
             for (int64_t key = 10; key < 400; key += 10) actions.push_back({Act::Insert, key});
             actions.push_back({Act::KeepFirst});
             // The kept position starts at 10; each round inserts the key one below the kept key
             // and then erases the kept key, so the position moves 10, 20, 30, ... and never
             // visits the inserted keys.
             for (int64_t key = 9; key < 400; key += 10) {
                 actions.push_back({Act::Insert, key});
                 actions.push_back({Act::EraseKept});
             }
             return actions;
         }},
        {"random inserts and erasures between steps both ways",
         [&] {
             std::vector<Action> actions;
             Numbers numbers{11};
             actions.push_back({Act::KeepFirst});
             for (int count = 0; count < 1500; ++count) {
                 // Out of 100, choice gives 45 for Insert, 20 for EraseKey, 10 for Next, 7 for
                 // Previous, 6 for EraseKept, 6 for KeepKey, 2 for Copy and 2 for Swap; the last 2
                 // clear only on rounds whose count divides by 3.
                 const int64_t choice = numbers.Next(100);
                 const int64_t key = numbers.Next(300);
                 if (choice < 45) {
                     actions.push_back({Act::Insert, key});
                 } else if (choice < 65) {
                     actions.push_back({Act::EraseKey, key});
                 } else if (choice < 75) {
                     actions.push_back({Act::Next});
                 } else if (choice < 82) {
                     actions.push_back({Act::Previous});
                 } else if (choice < 88) {
                     actions.push_back({Act::EraseKept});
                 } else if (choice < 94) {
                     actions.push_back({Act::KeepKey, key});
                 } else if (choice < 96) {
                     actions.push_back({Act::Copy});
                 } else if (choice < 98) {
                     actions.push_back({Act::Swap});
                 } else if (count % 3 == 0) {
                     actions.push_back({Act::Clear});
                 }
             }
             return actions;
         }},
        {"a large tail joining a small tree, then a small tail a large one",
         [&] {
             std::vector<Action> actions;
             fill(actions, 0, 10, 1);
             actions.push_back({Act::KeepFirst});
             // After ten small keys, 167 descending keys from 500 to 2 mostly land after the kept
             // key 0; later five keys from 1 to 29 by 7 join, and then 100 ascending keys from
             // 1000.
             fill(actions, 500, 0, -3);
             actions.push_back({Act::Next});
             fill(actions, 1, 30, 7);
             actions.push_back({Act::Next});
             fill(actions, 1000, 1100, 1);
             actions.push_back({Act::Previous});
             return actions;
         }},
        {"shrunk to a few, then grown again",
         [&] {
             std::vector<Action> actions;
             fill(actions, 0, 300, 1);
             // 37 and 300 share no factor, so (key * 37) % 300 erases 296 distinct keys and leaves
             // 4; the map then grows by 60 keys from 600 down to 305.
             for (int64_t key = 0; key < 296; ++key) actions.push_back({Act::EraseKey, (key * 37) % 300});
             actions.push_back({Act::KeepFirst});
             fill(actions, 600, 300, -5);
             actions.push_back({Act::Next});
             actions.push_back({Act::Next});
             return actions;
         }},
    };
}

using Model = std::map<int64_t, int64_t>;

// Walks the dict's map forward through its own iterators and collects the integer keys.
std::vector<int64_t> Keys(ValueMap& pairs) {
    std::vector<int64_t> keys;
    for (const auto& pair : pairs) keys.push_back(pair.first.integer());
    return keys;
}
std::vector<int64_t> Keys(const Model& model) {
    std::vector<int64_t> keys;
    for (const auto& pair : model) keys.push_back(pair.first);
    return keys;
}
// Walks backward through the reverse iterators, checking that Previous-style stepping agrees with
// the forward order.
std::vector<int64_t> KeysBackward(ValueMap& pairs) {
    std::vector<int64_t> keys;
    for (auto at = pairs.rbegin(); at != pairs.rend(); ++at) keys.push_back(at->first.integer());
    return keys;
}

// A dict's pairs go through each order of operations as a std::map does:
// after every step a kept position stands on the same key, walks from it
// and both whole walks give the same keys, and every value is where it was.
TEST(ContainerLayoutTest, OrdersOfOperationsMatchAnOrderedMap) {
    for (const OrderCase& test : OrderCases()) {
        SCOPED_TRACE(test.name);
        Value dict = MakeDictValue();
        Value spare = MakeDictValue();
        ValueMap* pairs = &dict.dict()->pairs;
        Model model;
        // The two kept positions move in lockstep; both start at the end, and every skip is
        // decided on the model alone.
        ValueMap::iterator kept = pairs->end();
        Model::iterator modelKept = model.end();
        const std::vector<Action> actions = test.actions();
        for (size_t index = 0; index < actions.size(); ++index) {
            const Action& action = actions[index];
            SCOPED_TRACE("step " + std::to_string(index));
            switch (action.act) {
                case Act::Insert:
                    // Both sides must agree on whether the key was new; each value is three times
                    // its key, so the value can be checked from the key alone.
                    EXPECT_EQ(pairs->try_emplace(Value(action.key), Value(action.key * 3)).second,
                              model.try_emplace(action.key, action.key * 3).second);
                    break;
                case Act::EraseKey:
                    // The kept key itself is never erased by key, so the map's kept iterator stays
                    // valid while other keys around it go.
                    if (modelKept != model.end() && modelKept->first == action.key) break;
                    EXPECT_EQ(pairs->erase(Value(action.key)), model.erase(action.key));
                    break;
                case Act::EraseKept:
                    if (modelKept == model.end()) break;
                    // Both erasures return the position after the erased key, and the kept
                    // positions continue from there.
                    kept = pairs->erase(kept);
                    modelKept = model.erase(modelKept);
                    break;
                case Act::Next:
                    if (modelKept == model.end()) break;
                    ++kept;
                    ++modelKept;
                    break;
                case Act::Previous:
                    if (modelKept == model.begin()) break;
                    --kept;
                    --modelKept;
                    break;
                case Act::KeepFirst:
                    kept = pairs->begin();
                    modelKept = model.begin();
                    break;
                case Act::KeepKey:
                    kept = pairs->find(Value(action.key));
                    modelKept = model.find(action.key);
                    break;
                // Copies the pairs into the spare dict, then swaps the two Values so dict holds
                // the copy; pairs is re-pointed, and both positions restart at the first key
                // because the old iterator belongs to the other map.
                case Act::Copy: {
                    ValueMap& other = spare.dict()->pairs;
                    other = *pairs;
                    std::swap(dict, spare);
                    pairs = &dict.dict()->pairs;
                    kept = pairs->begin();
                    modelKept = model.begin();
                    break;
                }
                // Two swaps bring the pairs back into the same map; the kept position is left as
                // it was and is checked below, so it must still reach the same key after the round
                // trip.
                case Act::Swap: {
                    ValueMap& other = spare.dict()->pairs;
                    other.clear();
                    other.swap(*pairs);
                    pairs->swap(other);
                    break;
                }
                case Act::Clear:
                    pairs->clear();
                    model.clear();
                    kept = pairs->end();
                    modelKept = model.end();
                    break;
            }
            ASSERT_EQ(pairs->size(), model.size());
            // The kept positions are either both at their ends or both on a key.
            ASSERT_EQ(kept == pairs->end(), modelKept == model.end());
            if (modelKept != model.end()) {
                ASSERT_EQ(kept->first.integer(), modelKept->first);
                EXPECT_EQ(kept->second.integer(), modelKept->second);
                std::vector<int64_t> after;
                // The keys after the kept position must match the model's tail exactly, which
                // catches a walk that skips or repeats keys after the map changed under it.
                for (auto at = std::next(kept); at != pairs->end(); ++at) after.push_back(at->first.integer());
                std::vector<int64_t> wanted;
                for (auto at = std::next(modelKept); at != model.end(); ++at) wanted.push_back(at->first);
                ASSERT_EQ(after, wanted);
            }
            // Whole walks in both directions run only on every seventh step or while the map holds
            // under 40 pairs; the checks on the kept position run on every step.
            if (index % 7 == 0 || pairs->size() < 40) {
                ASSERT_EQ(Keys(*pairs), Keys(model));
                std::vector<int64_t> backward = Keys(model);
                std::reverse(backward.begin(), backward.end());
                ASSERT_EQ(KeysBackward(*pairs), backward);
            }
        }
        ASSERT_EQ(Keys(*pairs), Keys(model));
    }
}

// A set's iterator cell follows the same orders as the set itself; a walk
// that erases through the cell after smaller elements come visits each
// element once.
TEST(ContainerLayoutTest, SetCellsEraseToTheFollowingElementAfterInsertsOutOfOrder) {
    ValueSet set;
    std::set<int64_t> model;
    for (int64_t key = 10; key <= 100; key += 10) {
        set.insert(Value(key));
        model.insert(key);
    }
    // The cell starts on 10; each round records the element under it, inserts a key 5 below that
    // element, erases the element and moves the cell to the next one, so the inserted keys all
    // fall behind the walk.
    IteratorCell cell = MakePositionCell(set, set.begin());
    std::vector<int64_t> visited;
    for (int64_t smaller = 5; smaller < 100; smaller += 10) {
        auto position = ResolvePosition(cell, set);
        ASSERT_TRUE(position);
        ASSERT_NE(*position, set.end());
        visited.push_back((**position).integer());
        set.insert(Value(smaller));
        model.insert(smaller);
        // set.erase returns the position after the erased element, and MovePosition stores it in
        // the cell for the next ResolvePosition.
        MovePosition(cell, set, set.erase(*position));
        model.erase(visited.back());
    }
    EXPECT_EQ(visited, (std::vector<int64_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    auto position = ResolvePosition(cell, set);
    ASSERT_TRUE(position);
    EXPECT_EQ(*position, set.end());
    std::vector<int64_t> left;
    for (const Value& element : set) left.push_back(element.integer());
    EXPECT_EQ(left, std::vector<int64_t>(model.begin(), model.end()));
}

// Copying a map reads it and changes nothing: a tail out of order stays a
// tail until the source itself is walked, and the copy walks in key order.
TEST(ContainerLayoutTest, CopyingLeavesTheSourceAsItWas) {
    Value dict = MakeDictValue();
    ValueMap& pairs = dict.dict()->pairs;
    // Inserted as 5, 3, 9, 1, 7, so the map is not in key order.
    for (int64_t key : {5, 3, 9, 1, 7}) pairs.try_emplace(Value(key), Value(key));
    ASSERT_FALSE(pairs.InOrder());
    const ValueMap& source = pairs;
    // The copy is made from a const reference, so it only reads the source, and the source must
    // still be unordered afterward.
    ValueMap copy(source);
    EXPECT_FALSE(pairs.InOrder());
    EXPECT_EQ(Keys(copy), (std::vector<int64_t>{1, 3, 5, 7, 9}));
    // Order puts the source into key order, after which both walk alike.
    pairs.Order();
    EXPECT_TRUE(pairs.InOrder());
    EXPECT_EQ(Keys(pairs), Keys(copy));
}

// The hash index finds what was entered as a plain model does, through
// growth, keys that share a hash (or its top bits) and erasures that shift
// the entries after them.
TEST(ContainerLayoutTest, HashIndexAgreesWithAModel) {
    struct HashCase {
        const char* name;
        std::function<uint64_t(uint64_t)> hashOf;
    };
    const HashCase cases[] = {
        {"spread", [](uint64_t key) { return key * 0x9e3779b97f4a7c15ULL; }},
        {"one home for all", [](uint64_t) { return uint64_t{42} << 50; }},
        {"a few homes, tags alike", [](uint64_t key) { return (key % 3) << 40; }},
        {"top bits alone", [](uint64_t key) { return key << 56; }},
    };
    for (const HashCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Entries are addresses: of the elements of a vector that never grows.
        std::vector<uint64_t> keys(600);
        for (size_t index = 0; index < keys.size(); ++index) keys[index] = index;
        // Reads the key back from a stored address and hashes it; Insert and Erase are handed this
        // to get the hash of any entry already in the index.
        const auto hashOfAddress = [&](const void* at) { return test.hashOf(*static_cast<const uint64_t*>(at)); };
        HashIndex index;
        std::set<uint64_t> model;
        const auto check = [&] {
            ASSERT_EQ(index.size(), model.size());
            // Probes every seventh key; the predicate matches by address, so only the exact vector
            // element counts as found.
            for (uint64_t key = 0; key < keys.size(); key += 7) {
                const void* found = index.Find(test.hashOf(key), [&](const void* at) { return at == &keys[key]; });
                ASSERT_EQ(found != nullptr, model.count(key) == 1) << key;
            }
        };
        Numbers numbers{3};
        for (int round = 0; round < 4; ++round) {
            for (int count = 0; count < 300; ++count) {
                const uint64_t key = static_cast<uint64_t>(numbers.Next(600));
                // Only keys new to the model are inserted, so the index never holds the same entry
                // twice.
                if (model.insert(key).second) index.Insert(test.hashOf(key), &keys[key], hashOfAddress);
            }
            check();
            for (int count = 0; count < 250; ++count) {
                const uint64_t key = static_cast<uint64_t>(numbers.Next(600));
                // Keys drawn here may be absent, so Erase is also called for entries the index
                // does not hold.
                index.Erase(test.hashOf(key), &keys[key], hashOfAddress);
                model.erase(key);
            }
            check();
        }
        // Iterates over a copy of the model because the loop erases from the model itself.
        for (uint64_t key : std::set<uint64_t>(model)) {
            index.Erase(test.hashOf(key), &keys[key], hashOfAddress);
            model.erase(key);
        }
        check();
    }
}

// A pool hands freed blocks out again before carving new ones, counts the
// blocks in use, and gives distinct blocks to the ones live at once.
TEST(ContainerLayoutTest, NodePoolReusesFreedBlocks) {
    constexpr size_t kSize = 48;
    NodePool pool;
    std::vector<void*> live;
    // 100 blocks of 48 bytes, all live at once, must all be distinct.
    for (int count = 0; count < 100; ++count) live.push_back(pool.Allocate<kSize>());
    EXPECT_EQ(pool.Live(), 100u);
    EXPECT_EQ(std::set<void*>(live.begin(), live.end()).size(), live.size());
    std::set<void*> freed;
    // Frees indices 0, 3, ..., 99, which is 34 blocks, leaving 66 live.
    for (size_t index = 0; index < live.size(); index += 3) {
        pool.Free<kSize>(live[index]);
        freed.insert(live[index]);
    }
    EXPECT_EQ(pool.Live(), 100u - freed.size());
    std::set<void*> again;
    for (size_t count = 0; count < freed.size(); ++count) again.insert(pool.Allocate<kSize>());
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_EQ(again, freed);
#endif
    EXPECT_EQ(pool.Live(), 100u);
    for (size_t index = 0; index < live.size(); ++index) {
        if (index % 3 != 0) pool.Free<kSize>(live[index]);
    }
    // Frees the 66 never freed, then the 34 handed out again, bringing the count to zero.
    for (void* block : again) pool.Free<kSize>(block);
    EXPECT_EQ(pool.Live(), 0u);
    void* first = pool.Allocate<kSize>();
    EXPECT_EQ(pool.Live(), 1u);
    pool.Free<kSize>(first);
}

// Instances given their members in the orders of a table, written and read
// through member caches as the member forms use them: what each read finds,
// the sizes and the walks agree with a plain map of the same members,
// whether the instance shows a shape, holds pairs after a walk, or lost a
// pair; instances given the same members in the same order share a shape.
TEST(ContainerLayoutTest, InstanceShapesAndMemberCachesAgreeWithAModel) {
    // Orders 0 and 3 hold the same two members in the same order; order 1 holds them reversed;
    // orders 2 and 4 hold 4 and 18 members; order 5 holds three members in descending order.
    const std::vector<std::vector<std::string>> orders = {
        {"x", "y"},
        {"y", "x"},
        {"b", "a", "c", "d"},
        {"x", "y"},
        {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r"},
        {"z", "y", "x"},
    };
    InstanceShape root(nullptr);
    std::map<std::string, forms::MemberEntry> caches;
    // One MemberEntry per name, made on first use and then shared by every instance, as a member
    // form's cache would be.
    const auto cache = [&](const std::string& name) -> forms::MemberEntry& {
        return caches.try_emplace(name, Value(name)).first->second;
    };
    std::vector<Value> instances;
    std::vector<const InstanceShape*> shapes;
    for (const std::vector<std::string>& order : orders) {
        // The trace shows the member count, which orders 0 and 3 share.
        SCOPED_TRACE(order.size());
        Value instance;
        MakeInstance(instance, root);
        ValueMap& pairs = instance.dict()->pairs;
        std::map<std::string, int64_t> model;
        const auto agree = [&] {
            ASSERT_EQ(pairs.size(), model.size());
            for (const auto& [name, number] : model) {
                const Value* found = cache(name).Find(pairs);
                ASSERT_TRUE(found) << name;
                EXPECT_EQ(found->integer(), number) << name;
                ASSERT_TRUE(pairs.FindShown(std::string_view(name))) << name;
                EXPECT_EQ(pairs.FindShown(std::string_view(name))->integer(), number) << name;
            }
            // A name never given to any instance must not be found.
            EXPECT_EQ(cache("missing").Find(pairs), nullptr);
        };
        for (size_t index = 0; index < order.size(); ++index) {
            // Slot returns a writable place for the member, adding it if absent; members get 1, 2,
            // 3, ... in the order given.
            cache(order[index]).Slot(pairs) = Value(static_cast<int64_t>(index) + 1);
            model[order[index]] = static_cast<int64_t>(index) + 1;
            agree();
        }
        // The shape recorded right after the members are given, before the rewrite and the walk.
        shapes.push_back(pairs.Shape());
        // Rewriting every member to ten times its number through the caches must not change the
        // count.
        for (const auto& [name, number] : model) {
            cache(name).Slot(pairs) = Value(number * 10);
            model[name] = number * 10;
        }
        agree();
        // A walk makes the entries pairs, in key order.
        std::vector<std::string> walked;
        for (const auto& [key, value] : pairs) walked.push_back(key.text());
        std::vector<std::string> wanted;
        for (const auto& entry : model) wanted.push_back(entry.first);
        EXPECT_EQ(walked, wanted);
        // After the walk the instance shows no shape, yet reads through the caches and FindShown
        // still agree, as the agree calls around this check confirm.
        EXPECT_EQ(pairs.Shape(), nullptr);
        agree();
        // Erases the first member given, then puts it back with -1, checking reads both after the
        // loss and after the re-add.
        pairs.erase(Value(order.front()));
        model.erase(order.front());
        agree();
        cache(order.front()).Slot(pairs) = Value(int64_t{-1});
        model[order.front()] = -1;
        agree();
        // Keeps every instance alive to the end of the test, while the shape pointers taken from
        // them are compared.
        instances.push_back(instance);
    }
    EXPECT_NE(shapes[0], nullptr);
    EXPECT_EQ(shapes[0], shapes[3]) << "the same members in the same order";
    EXPECT_NE(shapes[0], shapes[1]);
    EXPECT_EQ(shapes[2], nullptr) << "no room for a third field: pairs, and room for the next";
    EXPECT_EQ(shapes[4], nullptr) << "more fields than any room";
    ASSERT_NE(shapes[5], nullptr);
    // The shape made from z, y, x holds three fields, and its entries come out sorted as x, y, z.
    EXPECT_EQ(shapes[5]->Fields(), 3u);
    std::vector<std::string> keys;
    for (const InstanceShape::Entry& entry : shapes[5]->Entries()) keys.push_back(entry.key.text());
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "y", "z"})) << "a shape's entries are in key order";
}

}  // namespace
