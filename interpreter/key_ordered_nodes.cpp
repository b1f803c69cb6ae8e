#include "interpreter/key_ordered_nodes.h"

#include "interpreter/value.h"

namespace {

using value_detail::EntryKey;
using value_detail::NodeLink;

template <class Node>
bool LinkKeyLess(const NodeLink* a, const NodeLink* b) noexcept {
  return ValueKeyLess(EntryKey(static_cast<const Node*>(a)->entry), EntryKey(static_cast<const Node*>(b)->entry));
}

// Two chains linked through `next` alone, each in key order, as one.
template <class Node>
NodeLink* MergeChains(NodeLink* a, NodeLink* b) noexcept {
  NodeLink head{nullptr, nullptr};
  NodeLink* last = &head;
  while (a && b) {
    NodeLink*& smaller = LinkKeyLess<Node>(b, a) ? b : a;
    last->next = smaller;
    last = smaller;
    smaller = smaller->next;
  }
  last->next = a ? a : b;
  return head.next;
}

// A chain linked through `next` alone, null-terminated, put in key order
// by merging runs of doubling length.
template <class Node>
NodeLink* SortChain(NodeLink* chain) noexcept {
  NodeLink* runs[64] = {};
  while (chain) {
    NodeLink* run = chain;
    chain = chain->next;
    run->next = nullptr;
    size_t rank = 0;
    for (; runs[rank]; ++rank) {
      run = MergeChains<Node>(runs[rank], run);
      runs[rank] = nullptr;
    }
    runs[rank] = run;
  }
  NodeLink* sorted = nullptr;
  for (NodeLink* run : runs) {
    if (run) sorted = MergeChains<Node>(run, sorted);
  }
  return sorted;
}

}  // namespace

template <class Entry>
void KeyOrderedNodes<Entry>::PlaceUnordered() noexcept {
  // The tail comes off the list as a chain of its own.
  Link* tail = unordered_;
  Link* lastOrdered = tail->prev;
  end_.prev->next = nullptr;
  lastOrdered->next = &end_;
  end_.prev = lastOrdered;
  unordered_ = nullptr;
  // One walk along the ordered entries places the sorted tail among them.
  Link* at = end_.next;
  for (Link* node = SortChain<Node>(tail); node;) {
    Link* next = node->next;
    while (at != &end_ && LinkKeyLess<Node>(at, node)) at = at->next;
    node->prev = at->prev;
    node->next = at;
    at->prev->next = node;
    at->prev = node;
    node = next;
  }
}

// The lists of ValueSet and ValueMap.
template void KeyOrderedNodes<const Value>::PlaceUnordered() noexcept;
template void KeyOrderedNodes<std::pair<const Value, Value>>::PlaceUnordered() noexcept;
