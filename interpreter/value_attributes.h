#pragma once
// Attributes that values share, and attributes merged onto a value.

#include <atomic>
#include <cstdint>
#include <vector>

#include "interpreter/attribute_list.h"
#include "interpreter/value.h"

// A value carrying just `attributes` in extras that are never counted or
// freed, the same for every equal list: the model that every read of one
// variable, or every function value of one definition, shares at no cost.
// Kept for the process, like the names of variables.
const Value& LastingAttributes(const AttributeList& attributes);
// The same with the index path [key] (a STRING) as well: what a member read
// through a variable carries.
const Value& LastingAttributesWithPath(const AttributeList& attributes, const Value& key);

// A function's blocks with variable reads merged on, by read's block: an
// open-addressed table, replaced by a larger one before it is half full;
// an entry's read is set after its block.
struct ValueExtras::FunctionReads {
    struct Entry {
        std::atomic<const ValueExtras*> read{nullptr};
        const Value* made = nullptr;
    };
    explicit FunctionReads(size_t size) : mask(size - 1), entries(size) {}
    static size_t SlotOf(const ValueExtras* read) {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(read) >> 4) * 0x9E3779B97F4A7C15ull >> 40);
    }
    size_t mask;
    std::vector<Entry> entries;
};

namespace value_detail {
const Value& MakeFunctionRead(const ValueExtras* base, const Value& read);
}

// What merging a variable read's lasting block onto a value carrying a
// function value's block (`mine`) gives: the function's own attributes
// followed by the read's, the same block for every merge of that read.
inline const Value& FunctionWithRead(const ValueExtras* mine, const Value& read) {
    const ValueExtras* base = mine->functionBase;
    const ValueExtras* theirs = ValueAccess::ExtrasOf(read);
    if (const ValueExtras::FunctionReads* table = base->functionReads.load(std::memory_order_acquire)) {
        for (size_t slot = ValueExtras::FunctionReads::SlotOf(theirs) & table->mask;; slot = (slot + 1) & table->mask) {
            const ValueExtras* key = table->entries[slot].read.load(std::memory_order_acquire);
            if (key == theirs) return *table->entries[slot].made;
            if (!key) break;
        }
    }
    return value_detail::MakeFunctionRead(base, read);
}

// The lasting block that merging `read` (a variable read's lasting block)
// onto a value carrying `mine` (its extras, or none) gives, with nothing
// counted for a HANDLE: read itself onto nothing or another variable read,
// FunctionWithRead onto a function value's block; null for other extras.
[[gnu::always_inline]] inline const Value* AfterVariableRead(const ValueExtras* mine, const Value& read) {
    if (!mine || mine->variableRead) return &read;
    if (mine->functionBase) return &FunctionWithRead(mine, read);
    return nullptr;
}

// An empty list becomes (a share of) the attributes of `from`; otherwise each
// pair of them, in order, sets the text of its name: existing names in
// place, new names appended. A value without extras and a `from` without an
// index path share one extras block.
namespace value_detail {
void MergeAttributesInGeneral(Value& value, const Value& from);
}

// The common cases inline: a variable read onto a value that carries
// nothing, another variable read or a function value's block
// (AfterVariableRead). A HANDLE carrying a read owns nothing, before and
// after; a function value owns its reference before and after.
inline void MergeAttributes(Value& value, const Value& from) {
    const ValueExtras* theirs = from.Extras();
    if (theirs && theirs->variableRead) {
        if (const Value* carried = AfterVariableRead(value.Extras(), from)) {
            value.ShareExtras(*carried);
            return;
        }
    }
    value_detail::MergeAttributesInGeneral(value, from);
}
