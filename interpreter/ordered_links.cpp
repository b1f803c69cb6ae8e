/*
 * Keeps ordered set and map nodes in an AVL tree whose empty child words are threads to in-order
 * neighbours, with the end_ sentinel closing both ends and first_ naming the least node. New nodes
 * may wait in a pending tail until PlaceTail inserts them one by one or, when many arrive,
 * flattens the tree, merges and rebuilds it balanced. Insert and Remove record their path from the
 * root, relink, then retrace balances back up it.
 */
#include "interpreter/ordered_links.h"

#include <bit>
#include <utility>

#include "interpreter/key_ordered_nodes.h"
#include "interpreter/value.h"

namespace value_detail {

namespace {

// Compares the entry keys of the Nodes that contain the two links.
template <class Node>
bool LinkLess(const NodeLink* a, const NodeLink* b) noexcept {
    return ValueKeyLess(EntryKey(static_cast<const Node*>(a)->entry), EntryKey(static_cast<const Node*>(b)->entry));
}

// Off the tree, the right word holds a plain next pointer with no flag bits.
NodeLink* ChainNext(const NodeLink* link) noexcept { return reinterpret_cast<NodeLink*>(link->right); }
void SetChainNext(NodeLink* link, NodeLink* next) noexcept { link->right = reinterpret_cast<uintptr_t>(next); }

// Two chains linked through their right words, null-terminated, each in key
// order, as one.
template <class Node>
NodeLink* MergeChains(NodeLink* a, NodeLink* b) noexcept {
    NodeLink head;
    NodeLink* last = &head;
    while (a && b) {
        // smaller refers to a or b, so advancing it advances that chain; ties take a first, which
        // keeps the merge stable.
        NodeLink*& smaller = LinkLess<Node>(b, a) ? b : a;
        SetChainNext(last, smaller);
        last = smaller;
        smaller = ChainNext(smaller);
    }
    SetChainNext(last, a ? a : b);
    return ChainNext(&head);
}

// A chain put in key order by merging runs of doubling length.
template <class Node>
NodeLink* SortChain(NodeLink* chain) noexcept {
    // runs[rank] holds a sorted run of 2^rank nodes, filled like binary addition: the fourth node
    // merges with runs[0], then with runs[1], landing as a run of 4 in runs[2].
    NodeLink* runs[64] = {};
    while (chain) {
        NodeLink* run = chain;
        chain = ChainNext(chain);
        SetChainNext(run, nullptr);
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

NodeLink* OrderedLinks::Last() const noexcept {
    Link* at = Root();
    if (!at) return const_cast<Link*>(&end_);
    while (Link* right = Child(at, 1)) at = right;
    return at;
}

template <class Node>
void OrderedLinks::Unlink(Link* node) noexcept {
    if (!(node->left & kPending)) {
        Remove<Node>(node);
        return;
    }
    Link* previous = Target(node->left);
    Link* next = Target(node->right);
    // A node that is its own previous is the tail's only node.
    if (previous == node) {
        end_.right = 0;
        return;
    }
    previous->right = Bits(next);
    next->left = Bits(previous) | kPending;
    // Its previous becomes the tail's last, keeping the kInOrder flag.
    if (node == TailLast()) end_.right = Bits(previous) | (end_.right & kInOrder);
}

// Lifts node's child on side and returns it for the caller to attach, leaving balances untouched;
// when that child has no inner subtree, node gets a thread to it instead, as it is now node's
// neighbour on that side.
NodeLink* OrderedLinks::Rotate(Link* node, int side) noexcept {
    Link* up = Child(node, side);
    if (Link* inner = Child(up, !side)) {
        SetChild(node, side, inner);
    } else {
        SetThread(node, side, up);
    }
    SetChild(up, !side, node);
    return up;
}

// node leans two levels toward side. A child leaning the other way needs a double rotation that
// lifts the inner node and spreads its old balance over the two below it; otherwise one rotation
// suffices, and a balanced child, which only a removal leaves, keeps the subtree's height, so
// shorter is false.
NodeLink* OrderedLinks::Rebalance(Link* node, int side, bool& shorter) noexcept {
    Link* child = Child(node, side);
    const int sign = side ? 1 : -1;
    const int childBalance = Balance(child);
    if (childBalance == -sign) {
        Link* inner = Child(child, !side);
        const int innerBalance = Balance(inner);
        SetChild(node, side, Rotate(child, !side));
        Rotate(node, side);
        SetBalance(node, innerBalance == sign ? -sign : 0);
        SetBalance(child, innerBalance == -sign ? sign : 0);
        SetBalance(inner, 0);
        shorter = true;
        return inner;
    }
    Rotate(node, side);
    shorter = childBalance != 0;
    SetBalance(node, shorter ? 0 : sign);
    SetBalance(child, shorter ? 0 : -sign);
    return child;
}

template <class Node>
void OrderedLinks::Insert(Link* node) noexcept {
    Link* at = Root();
    if (!at) {
        node->left = Bits(&end_) | kThread;
        node->right = Bits(&end_) | kThread;
        SetRoot(node);
        first_ = node;
        return;
    }
    Step path[kMostDepth];
    int depth = 0;
    int side;
    for (;;) {
        side = LinkLess<Node>(at, node) ? 1 : 0;
        path[depth++] = {at, side};
        Link* child = Child(at, side);
        if (!child) break;
        at = child;
    }
    // The new leaf takes over the thread it hangs from and threads back to
    // its parent on the other side.
    Word(node, side) = Word(at, side) & ~kHeavy;
    Word(node, !side) = Bits(at) | kThread;
    SetChild(at, side, node);
    if (side == 0 && at == first_) first_ = node;
    // A parent reaching 0 kept its height, so stop; one reaching ±1 grew, so go on; at ±2 a
    // rotation restores the height it had before the insert, so shorter is not read.
    for (int index = depth - 1; index >= 0; --index) {
        Link* parent = path[index].node;
        const int balance = Balance(parent) + (path[index].side ? 1 : -1);
        if (balance == 0) {
            SetBalance(parent, 0);
            return;
        }
        if (balance == 1 || balance == -1) {
            SetBalance(parent, balance);
            continue;
        }
        bool shorter;
        Attach(path, index, Rebalance(parent, path[index].side, shorter));
        return;
    }
}

template <class Node>
void OrderedLinks::Remove(Link* node) noexcept {
    Step path[kMostDepth];
    int depth = 0;
    // The path is found by comparing keys, so node must be in the tree.
    for (Link* at = Root(); at != node;) {
        const int side = LinkLess<Node>(at, node) ? 1 : 0;
        path[depth++] = {at, side};
        at = Child(at, side);
    }
    if (node == first_) {
        Link* next = Next(node);
        first_ = next == &end_ ? nullptr : next;
    }
    const auto rightmost = [](Link* at) {
        while (Link* right = Child(at, 1)) at = right;
        return at;
    };
    Link* left = Child(node, 0);
    Link* right = Child(node, 1);
    // With no right child the left subtree moves up and its rightmost node's thread takes node's
    // successor; a leaf instead leaves its parent the leaf's own thread on that side.
    if (!right) {
        if (left) {
            SetThread(rightmost(left), 1, Target(node->right));
            Attach(path, depth, left);
        } else if (depth == 0) {
            SetRoot(nullptr);
        } else {
            Step& parent = path[depth - 1];
            SetThread(parent.node, parent.side, Target(Word(node, parent.side)));
        }
    } else if (!Child(right, 0)) {
        // The right child takes the node's place and its left side.
        right->left = node->left;
        if (left) SetThread(rightmost(left), 1, right);
        Attach(path, depth, right);
        SetBalance(right, Balance(node));
        path[depth++] = {right, 1};
    } else {
        // The node after it, the leftmost below its right child, takes its place.
        const int place = depth++;
        // place was reserved so that, once next is attached there, retracing passes through next,
        // shrunk on its right, then down the path to above.
        path[depth++] = {right, 0};
        Link* above = right;
        Link* next = Child(right, 0);
        while (Link* further = Child(next, 0)) {
            path[depth++] = {next, 0};
            above = next;
            next = further;
        }
        // above takes next's right subtree, or else a left thread to next, which now precedes it
        // in order.
        if (Link* below = Child(next, 1)) {
            SetChild(above, 0, below);
        } else {
            SetThread(above, 0, next);
        }
        next->left = node->left;
        next->right = Bits(right);
        if (left) SetThread(rightmost(left), 1, next);
        SetBalance(next, Balance(node));
        Attach(path, place, next);
        path[place] = {next, 1};
    }
    // A parent reaching ±1 kept its height, so stop; one reaching 0 shrank, so go on; at ±2 it
    // rotates toward its heavier side and goes on only if that made it shorter.
    for (int index = depth - 1; index >= 0; --index) {
        Link* parent = path[index].node;
        const int balance = Balance(parent) - (path[index].side ? 1 : -1);
        if (balance == 1 || balance == -1) {
            SetBalance(parent, balance);
            return;
        }
        if (balance == 0) {
            SetBalance(parent, 0);
            continue;
        }
        bool shorter;
        Attach(path, index, Rebalance(parent, balance > 0 ? 1 : 0, shorter));
        if (!shorter) return;
    }
}

NodeLink* OrderedLinks::BuildRange(Link*& chain, size_t count, Link*& before) noexcept {
    if (count == 0) return nullptr;
    // The middle node is the root, the odd one going right: count 4 gives 1 left and 2 right.
    const size_t leftCount = (count - 1) / 2;
    const size_t rightCount = count - 1 - leftCount;
    Link* left = BuildRange(chain, leftCount, before);
    Link* node = chain;
    chain = ChainNext(node);
    node->left = left ? Bits(left) : Bits(before) | kThread;
    // The node before threads here unless a right subtree replaces it.
    if (before != &end_) before->right = Bits(node) | kThread;
    before = node;
    Link* right = BuildRange(chain, rightCount, before);
    if (right) node->right = Bits(right);
    // n nodes built this way stand bit_width(n) high, so 1 left and 2 right give a balance of 2 -
    // 1 = 1.
    SetBalance(node, static_cast<int>(std::bit_width(rightCount) - std::bit_width(leftCount)));
    return node;
}

void OrderedLinks::Build(Link* chain, size_t count) noexcept {
    first_ = count ? chain : nullptr;
    Link* before = &end_;
    SetRoot(BuildRange(chain, count, before));
    if (count) before->right = Bits(&end_) | kThread;
}

// Relinks the nodes in key order through their right words, stepping by threads; the tree's links
// are spent, so Build must follow.
NodeLink* OrderedLinks::Flatten() noexcept {
    if (!first_) return nullptr;
    Link* head = first_;
    for (Link* at = head; at != &end_;) {
        Link* next = Next(at);
        SetChainNext(at, next == &end_ ? nullptr : next);
        at = next;
    }
    return head;
}

template <class Node>
void OrderedLinks::PlaceTail(size_t total) noexcept {
    const bool inOrder = (end_.right & kInOrder) != 0;
    Link* first = TailFirst();
    SetChainNext(TailLast(), nullptr);
    end_.right = 0;
    size_t count = 0;
    for (Link* at = first; at; at = ChainNext(at)) ++count;
    Link* chain = inOrder ? first : SortChain<Node>(first);
    const size_t placed = total - count;
    if (placed == 0) {
        Build(chain, count);
        return;
    }
    // Many at once: one pass over all the nodes builds the tree afresh.
    if (count * static_cast<size_t>(std::bit_width(placed)) >= placed) {
        // Rebuilding wins when count times bit_width(placed) reaches placed: 100 new nodes over
        // 1000 placed gives 100 * 10 = 1000, a rebuild, while 99 gives 990, one Insert each.
        Link* tree = Flatten();
        // An in-order tail is appended after the tree's nodes as it is; any other is merged with
        // them.
        if (inOrder) {
            Link* treeLast = tree;
            while (ChainNext(treeLast)) treeLast = ChainNext(treeLast);
            SetChainNext(treeLast, chain);
            Build(tree, total);
        } else {
            Build(MergeChains<Node>(tree, chain), total);
        }
        return;
    }
    for (Link* at = chain; at;) {
        Link* next = ChainNext(at);
        Insert<Node>(at);
        at = next;
    }
}

// Each end_ lives in its own object, so the first and last nodes' outer threads are repointed at
// their new owner's end_.
void OrderedLinks::swap(OrderedLinks& other) noexcept {
    std::swap(end_, other.end_);
    std::swap(first_, other.first_);
    for (OrderedLinks* links : {this, &other}) {
        if (!links->first_) continue;
        SetThread(links->first_, 0, &links->end_);
        SetThread(links->Last(), 1, &links->end_);
    }
}

// The nodes of ValueSet and ValueMap.
template void OrderedLinks::Unlink<EntryNode<const Value>>(Link*) noexcept;
template void OrderedLinks::Unlink<EntryNode<std::pair<const Value, Value>>>(Link*) noexcept;
template void OrderedLinks::PlaceTail<EntryNode<const Value>>(size_t) noexcept;
template void OrderedLinks::PlaceTail<EntryNode<std::pair<const Value, Value>>>(size_t) noexcept;

}  // namespace value_detail
