#pragma once
// The (name, text) pairs that ride on a value.

#include <string>
#include <string_view>

#include "interpreter/shared_list.h"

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

// Index of the first pair named `name`, or -1.
int FindAttribute(const AttributeList& list, std::string_view name);

// The text of the first pair named `name`, appending (name, "") when there is
// none. The reference is valid until the list is next copied or changed.
std::string& AttributeText(AttributeList& list, std::string_view name);
