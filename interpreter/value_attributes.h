#pragma once
// Attributes that values share, and attributes merged onto a value.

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

// What merging one lasting block onto another gives, itself lasting, kept
// on the block merged onto. Entries are only ever added, never changed.
struct ValueExtras::LastingMerge {
    const ValueExtras* from;
    const Value* result;
    const LastingMerge* next;
};

// The lasting block that merging `from` (a lasting block) onto `value`
// gives, when `value` carries a lasting block and that merge has been made
// (MergeAttributes makes it); null otherwise.
inline const Value* MadeLastingMerge(const Value& value, const Value& from) {
    const ValueExtras* mine = ValueAccess::ExtrasOf(value);
    if (!mine || mine->references.load(std::memory_order_relaxed) < ValueExtras::kLasting) return nullptr;
    const ValueExtras* theirs = ValueAccess::ExtrasOf(from);
    for (const ValueExtras::LastingMerge* merge = mine->merges.load(std::memory_order_acquire); merge;
         merge = merge->next) {
        if (merge->from == theirs) return merge->result;
    }
    return nullptr;
}

// An empty list becomes (a share of) the attributes of `from`; otherwise each
// pair of them, in order, sets the text of its name: existing names in
// place, new names appended. A value without extras and a `from` without an
// index path share one extras block.
namespace value_detail {
void MergeAttributesInGeneral(Value& value, const Value& from);
}

// The common case inline: a variable read onto a value that carries nothing
// or another variable read takes the read's block. A HANDLE carrying
// either owns nothing, before and after.
inline void MergeAttributes(Value& value, const Value& from) {
    const ValueExtras* theirs = from.Extras();
    if (theirs && theirs->variableRead) {
        const ValueExtras* mine = value.Extras();
        if (!mine || mine->variableRead) {
            value.ShareExtras(from);
            return;
        }
    }
    value_detail::MergeAttributesInGeneral(value, from);
}
