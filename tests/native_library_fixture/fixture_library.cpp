// A shared library that speaks the parameter-record contract, for the
// native-library tests. Every call records what reached it, so a test can
// see the exact order and values of the calls the interpreter made.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/native_library.h"

namespace {

struct Params {
    std::string log;
    std::vector<const void*> pointers;
    std::vector<std::string> strings;
};

// A result and everything its items point to, freed by delete_params.
struct Result {
    NativeResult head{};
    std::vector<NativeResultItem> items;
    std::vector<std::string> texts;
    std::vector<int32_t> integers;
    std::vector<double> reals;
    std::vector<const void*> cells;
};

int deletions = 0;
std::vector<const void*> results;  // live results, to tell them from params

Result* NewResult(size_t capacity) {
    auto* result = new Result;
    result->items.reserve(capacity);
    result->texts.reserve(capacity);
    result->integers.reserve(capacity);
    result->reals.reserve(capacity);
    result->cells.reserve(capacity);
    results.push_back(result);
    return result;
}

void Finish(Result* result) {
    result->head.count = static_cast<int32_t>(result->items.size());
    result->head.items = result->items.data();
}

void AddText(Result* result, std::string text) {
    result->texts.push_back(std::move(text));
    const std::string& stored = result->texts.back();
    result->items.push_back({stored.data(), static_cast<int32_t>(stored.size()), 2});
}

void AddInteger(Result* result, int32_t number) {
    result->integers.push_back(number);
    result->items.push_back({&result->integers.back(), 0, 1});
}

}  // namespace

extern "C" {

void* create_params(int32_t count) {
    auto* params = new Params;
    params->log = "count=" + std::to_string(count);
    return params;
}

void add_int(void* record, int64_t number) { static_cast<Params*>(record)->log += ";int:" + std::to_string(number); }

void add_double(void* record, double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    static_cast<Params*>(record)->log += std::string(";double:") + text;
}

void add_string(void* record, const char* bytes, int64_t length) {
    auto* params = static_cast<Params*>(record);
    const bool terminated = bytes[length] == '\0';
    params->strings.emplace_back(bytes, static_cast<size_t>(length));
    params->log += ";string:" + params->strings.back() + "/" + std::to_string(length) + (terminated ? "" : "!");
}

void add_ptr(void* record, const void* pointer) {
    auto* params = static_cast<Params*>(record);
    params->pointers.push_back(pointer);
    params->log += pointer ? ";ptr" : ";ptr:null";
}

void delete_params(const void* pointer) {
    ++deletions;
    for (auto found = results.begin(); found != results.end(); ++found) {
        if (*found == pointer) {
            results.erase(found);
            delete static_cast<const Result*>(pointer);
            return;
        }
    }
    delete static_cast<const Params*>(pointer);
}

// One STRING item: the log of what the record received.
const NativeResult* describe(void* record) {
    Result* result = NewResult(1);
    AddText(result, static_cast<Params*>(record)->log);
    Finish(result);
    return &result->head;
}

// One item of every type, then one of an unknown type.
const NativeResult* mixed(void*) {
    Result* result = NewResult(6);
    AddInteger(result, -5);
    AddText(result, std::string("o\0k", 3));
    result->reals.push_back(2.5);
    result->items.push_back({&result->reals.back(), 0, 3});
    result->cells.push_back(reinterpret_cast<const void*>(uintptr_t{0x1234}));
    result->items.push_back({&result->cells.back(), 0, 4});
    result->items.push_back({&result->integers.back(), 0, 7});
    result->items.push_back({nullptr, 0, 1});
    Finish(result);
    return &result->head;
}

const NativeResult* nothing(void*) { return nullptr; }

const NativeResult* negative(void*) {
    Result* result = NewResult(0);
    Finish(result);
    result->head.count = -3;
    return &result->head;
}

// Calls back: the first pointer is the function, the last the entry. The
// record carries a, an integer item that is skipped, then b.
const NativeResult* call_back(void* record) {
    auto* params = static_cast<Params*>(record);
    if (params->pointers.size() >= 2) {
        const void* function = params->pointers.front();
        auto* entry = reinterpret_cast<void (*)(const NativeResult*)>(const_cast<void*>(params->pointers.back()));
        const int32_t skipped = 9;
        NativeResultItem items[] = {{&function, 0, 4}, {"a", 1, 2}, {&skipped, 0, 1}, {"b", 1, 2}};
        NativeResult callback{4, items};
        entry(&callback);
        entry(nullptr);
        NativeResult empty{0, items};
        entry(&empty);
    }
    return describe(record);
}

// A call that blocks for 2.5 s and notices nothing meanwhile.
const NativeResult* block(void*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    return nullptr;
}

const NativeResult* deletion_count(void*) {
    Result* result = NewResult(1);
    AddInteger(result, deletions);
    Finish(result);
    return &result->head;
}

}  // extern "C"
