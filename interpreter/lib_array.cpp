#include <algorithm>
#include <iterator>

#include "interpreter/lib.h"
#include "interpreter/lib_support.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"
#include "interpreter/value_operators.h"

using lib_support::SetInt;
using lib_support::Stored;

namespace {

using Elements = std::vector<Value>;

bool IsInt(const Value& value) { return value.type == ValueType::Int; }

bool InRange(int64_t index, const Elements& elements) {
    return index >= 0 && static_cast<uint64_t>(index) < elements.size();
}

// Elements made between two turns for other threads in a long fill: a few
// milliseconds of work, most of it the first touch of new memory.
constexpr size_t kFillSlice = 65536;

// Grows elements to size copies of fill, a slice at a time: between slices
// the threads waiting for the interpreter lock have their turns, and a
// stopped run (which never sees the array again) ends the fill. The
// elements must outlive a turn: a local vector, or the storage of an ARRAY
// the caller holds. Another thread may change them during a turn; the fill
// goes on from whatever size they have then.
void FillElements(Elements& elements, size_t size, const Value& fill) {
    if (size > elements.capacity()) elements.reserve(size);
    while (elements.size() < size) {
        elements.resize(std::min(size, elements.size() + kFillSlice), fill);
        if (elements.size() == size) return;
        if (StopRequested()) return;
        if (InterpreterSwitchWanted()) YieldInterpreter();
    }
}

// A new ARRAY of count copies of fill (UNDEFINED when fill is null).
Value MakeRow(int64_t count, const Value* fill) {
    Value row;
    MakeArray(row, 0);
    FillElements(row.array()->elements, static_cast<size_t>(count), fill ? Stored(*fill) : Value());
    return row;
}

// Total cells of a grid, or -1 when it would pass MaxContainerElements.
int64_t GridCells(std::initializer_list<int64_t> sizes) {
    int64_t total = 1;
    int64_t cells = 0;
    for (int64_t size : sizes) {
        if (size != 0 && total > MaxContainerElements / size) return -1;
        total *= size;
        cells += total;
    }
    return cells > MaxContainerElements ? -1 : cells;
}

// From this size on a sort gives the interpreter lock up while it works.
constexpr size_t kSortOutsideFrom = 4096;
// Comparisons between two looks at Stop in a sort outside the lock.
constexpr size_t kSortStopCheckInterval = 4096;

// Thrown by a comparison once the sort's run has been stopped.
struct SortStopped {};

// Sorting moves values and compares numbers and texts, touching no
// reference count. A large array is sorted outside the interpreter lock,
// taken out of its storage meanwhile: other threads see it empty then, and
// what they put in it follows the sorted elements. A stopped run never sees
// the order, so such a sort ends at its next look at Stop, leaving the
// elements in no particular order.
void SortElements(const Value& array) {
    Elements& elements = array.array()->elements;
    if (elements.size() < kSortOutsideFrom) {
        std::sort(elements.begin(), elements.end(), CompareForSort);
        return;
    }
    const Value keep = array;  // the storage outlives a drop by another thread
    Elements sorting;
    sorting.swap(elements);
    {
        WaitOutsideInterpreter outside;
        size_t comparisons = 0;
        try {
            std::sort(sorting.begin(), sorting.end(), [&comparisons](const Value& left, const Value& right) {
                if (++comparisons % kSortStopCheckInterval == 0 && StopRequested()) throw SortStopped{};
                return CompareForSort(left, right);
            });
        } catch (const SortStopped&) {
        }
    }
    sorting.insert(sorting.end(), std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end()));
    elements.swap(sorting);
}

const MethodTable& ArrayMethods() {
    // Built on first use, thread-safely; kept for the process.
    static const auto* table = new MethodTable{
        {"append", MethodAppend}, {"size", MethodSize},     {"resize", MethodResize},     {"clear", MethodClear},
        {"erase", MethodErase},   {"insert", MethodInsert}, {"_getptr", MethodGetptr},    {"_restore", MethodRestore},
        {"sort", MethodSort},     {"swap", MethodSwap},     {"create2d", MethodCreate2d}, {"create3d", MethodCreate3d}};
    return *table;
}

}  // namespace

Lib_Array::Lib_Array() : Lib(ArrayMethods()) {}

bool Lib_Array::CallArrayMethod(const std::string& name, const Value& receiver, const std::vector<Value>& arguments,
                                Value& result) {
    lastError.clear();
    MethodCode code;
    if (!LookUpMethod(name, code)) return false;
    return CallCode(code, receiver, arguments, result);
}

bool Lib_Array::CallCode(MethodCode code, const Value& receiver, const std::vector<Value>& arguments, Value& result) {
    lastError.clear();
    const size_t count = arguments.size();

    switch (code) {
        case MethodAppend:
            if (count != 1) return CountError("push_back");
            break;
        case MethodSize:
            if (!NoArguments(arguments)) return CountError("size");
            break;
        case MethodResize:
            if (count != 1 && count != 2) return CountError("resize");
            break;
        case MethodClear:
            if (!NoArguments(arguments)) return CountError("clear");
            break;
        case MethodErase:
            if (count != 1 && count != 2) return CountError("erase");
            break;
        case MethodInsert:
            if (count != 2) return CountError("insert");
            break;
        case MethodGetptr:
            if (!NoArguments(arguments)) return CountError("getptr");
            break;
        case MethodRestore:
            if (count != 1) return CountError("restore");
            break;
        case MethodSort:
            if (count != 1) return CountError("sort");
            break;
        case MethodSwap:
            if (count != 1) return CountError("swap");
            break;
        case MethodCreate2d:
            if (count < 2) return CountError("create2d");
            break;
        case MethodCreate3d:
            if (count < 3) return CountError("create3d");
            break;
        default:
            return false;
    }

    ArrayStorage* array = receiver.array();
    if (!array) return true;
    Elements& elements = array->elements;

    switch (code) {
        case MethodAppend:
            elements.push_back(Stored(arguments[0]));
            return true;
        case MethodSize:
            SetInt(result, static_cast<int64_t>(elements.size()));
            return true;
        case MethodResize: {
            if (!IsInt(arguments[0])) return true;
            const int64_t size = arguments[0].integer();
            if (size < 0 || size > MaxContainerElements) {
                SetError("resize() size out of range\r\n");
                return false;
            }
            if (static_cast<size_t>(size) <= elements.size()) {
                elements.resize(static_cast<size_t>(size));
                return true;
            }
            const Value keep = receiver;  // the storage outlives a drop by another thread during a turn
            FillElements(elements, static_cast<size_t>(size), count == 2 ? Stored(arguments[1]) : Value());
            return true;
        }
        case MethodClear:
            // Swapped out so that the memory goes as well.
            Elements().swap(elements);
            return true;
        case MethodErase: {
            if (!IsInt(arguments[0])) return true;
            const int64_t first = arguments[0].integer();
            if (!InRange(first, elements)) {
                SetInt(result, 0);
                return true;
            }
            if (count == 1) {
                elements.erase(elements.begin() + first);
                SetInt(result, 1);
                return true;
            }
            if (!IsInt(arguments[1])) return true;
            const int64_t last = arguments[1].integer();
            if (last < first || !InRange(last, elements)) return true;
            elements.erase(elements.begin() + first, elements.begin() + last);
            SetInt(result, 1);
            return true;
        }
        case MethodInsert: {
            if (!IsInt(arguments[0])) return true;
            const int64_t index = arguments[0].integer();
            if (!InRange(index, elements)) {
                SetInt(result, 0);
                return true;
            }
            elements.insert(elements.begin() + index, Stored(arguments[1]));
            SetInt(result, 1);
            return true;
        }
        case MethodGetptr:
            lib_support::SetStorageHandle(result, array);
            return true;
        case MethodRestore:
            lib_support::RestoreArray(arguments[0], result);
            return true;
        case MethodSort:
            SortElements(receiver);
            SetInt(result, 1);
            return true;
        case MethodSwap: {
            ArrayStorage* other = arguments[0].type == ValueType::Array ? arguments[0].array() : nullptr;
            if (other && other != array) elements.swap(other->elements);
            return true;
        }
        case MethodCreate2d:
        case MethodCreate3d: {
            const bool deep = code == MethodCreate3d;
            const size_t sizeCount = deep ? 3 : 2;
            for (size_t i = 0; i < sizeCount; ++i) {
                if (!IsInt(arguments[i])) return true;
                if (arguments[i].integer() < 0) return true;
            }
            const int64_t outer = arguments[0].integer();
            const int64_t middle = arguments[1].integer();
            const int64_t inner = deep ? arguments[2].integer() : 0;
            const int64_t cells = deep ? GridCells({outer, middle, inner}) : GridCells({outer, middle});
            if (cells < 0) {
                SetError(deep ? "create3d() size out of range\r\n" : "create2d() size out of range\r\n");
                return false;
            }
            const Value* fill = count > sizeCount ? &arguments[sizeCount] : nullptr;
            // Rows are made apart from the array, which a turn for another thread
            // may let go: it is held, and its elements are looked up at the end.
            const Value keep = receiver;
            Elements grid;
            grid.reserve(static_cast<size_t>(outer));
            for (int64_t i = 0; i < outer; ++i) {
                if (StopRequested()) return true;
                if (InterpreterSwitchWanted()) YieldInterpreter();
                if (!deep) {
                    grid.push_back(MakeRow(middle, fill));
                    continue;
                }
                Value plane = MakeRow(middle, nullptr);
                for (Value& row : plane.array()->elements) row = MakeRow(inner, fill);
                grid.push_back(std::move(plane));
            }
            // The old elements go only after the new grid is in place: they may
            // hold the last reference to something the fill value shares.
            keep.array()->elements.swap(grid);
            return true;
        }
        default:
            return false;
    }
}
