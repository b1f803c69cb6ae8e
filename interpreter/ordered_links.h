#pragma once
// The links that keep a container's nodes in key order: a threaded AVL
// tree, and a tail of nodes inserted since it was last put in order.

#include <cstddef>
#include <cstdint>

namespace value_detail {

// Two words at the head of every node. In the tree each word is a child, or
// a thread to the node before (left) or after (right) in key order, marked
// kThread; kHeavy marks the side that is one level deeper. A node of the
// tail is marked kPending on its left word, which holds the node inserted
// before it, its right word the one after (the tail is a ring).
struct NodeLink {
    uintptr_t left = 0;
    uintptr_t right = 0;
};

// The tree and the tail of one container, whose end is this object's own
// sentinel: the first node's left thread and the last one's right thread
// point at it, and end positions name it. Algorithms that compare keys take
// the container's node type, whose `entry` holds the key.
class OrderedLinks {
public:
    using Link = NodeLink;

    OrderedLinks() noexcept = default;
    OrderedLinks(const OrderedLinks&) = delete;
    OrderedLinks& operator=(const OrderedLinks&) = delete;

    Link* End() noexcept { return &end_; }
    const Link* End() const noexcept { return &end_; }
    // The first node of the tree, or End().
    Link* First() const noexcept { return first_ ? first_ : const_cast<Link*>(&end_); }
    bool HasTail() const noexcept { return end_.right != 0; }
    // The last node of the tree, or End().
    Link* Last() const noexcept;
    // The node after `at` in the tree (End() after the last), and the one
    // before (the last for End()).
    static Link* Next(const Link* at) noexcept {
        const uintptr_t right = at->right;
        Link* next = Target(right);
        if (right & kThread) return next;
        while (!(next->left & kThread)) next = Target(next->left);
        return next;
    }
    Link* Previous(const Link* at) const noexcept {
        if (at == &end_) return Last();
        const uintptr_t left = at->left;
        Link* previous = Target(left);
        if (left & kThread) return previous;
        while (!(previous->right & kThread)) previous = Target(previous->right);
        return previous;
    }

    // Every node, the tree's in key order and then the tail's as inserted:
    // the order in which nodes are walked when their order does not matter.
    Link* ListFirst() const noexcept {
        if (first_) return first_;
        return end_.right ? TailFirst() : const_cast<Link*>(&end_);
    }
    Link* ListNext(const Link* at) const noexcept {
        if (at->left & kPending) return at == TailLast() ? const_cast<Link*>(&end_) : Target(at->right);
        Link* next = Next(at);
        return next == &end_ && end_.right ? TailFirst() : next;
    }

    // Links a new node last in the tail. `inOrder`: its key comes after every
    // other key of the container.
    void Append(Link* node, bool inOrder) noexcept {
        if (!end_.right) {
            node->left = Bits(node) | kPending;
            node->right = Bits(node);
            end_.right = Bits(node) | (inOrder ? kInOrder : 0);
            return;
        }
        Link* last = TailLast();
        Link* first = Target(last->right);
        node->left = Bits(last) | kPending;
        node->right = Bits(first);
        last->right = Bits(node);
        first->left = Bits(node) | kPending;
        end_.right = Bits(node) | (end_.right & (inOrder ? kInOrder : 0));
    }
    // Calls `drop` on every node, in no particular order, and forgets them.
    template <class Drop>
    void DropAll(Drop&& drop) noexcept {
        if (end_.right) {
            Link* last = TailLast();
            for (Link* at = Target(last->right);;) {
                Link* next = Target(at->right);
                drop(at);
                if (at == last) break;
                at = next;
            }
        }
        for (Link* at = first_; at && at != &end_;) {
            Link* next = Next(at);
            drop(at);
            at = next;
        }
        Reset();
    }
    // The key the next node must come after to keep the tail in order: the
    // last of the tail, or of the tree; null when nothing can be in its way
    // (no node at all) or when the tail is out of order already.
    const Link* OrderBound() const noexcept {
        if (end_.right) return end_.right & kInOrder ? TailLast() : nullptr;
        return first_ ? Last() : nullptr;
    }

    // Takes a node out of the tree or the tail.
    template <class Node>
    void Unlink(Link* node) noexcept;
    // Puts the tail's `count` nodes in the tree; nodes stay where they are.
    // `total` counts the tree's nodes and the tail's.
    template <class Node>
    void PlaceTail(size_t total) noexcept;
    // Forgets every node.
    void Reset() noexcept {
        end_ = Link{};
        first_ = nullptr;
    }
    // Exchanges the nodes of two containers.
    void swap(OrderedLinks& other) noexcept;

private:
    static constexpr uintptr_t kThread = 1;
    static constexpr uintptr_t kHeavy = 2;
    static constexpr uintptr_t kPending = 4;
    static constexpr uintptr_t kBits = 7;
    // On the sentinel's right word: the tail is in key order and after the tree.
    static constexpr uintptr_t kInOrder = 1;

    static Link* Target(uintptr_t word) noexcept { return reinterpret_cast<Link*>(word & ~kBits); }
    static uintptr_t Bits(const Link* link) noexcept { return reinterpret_cast<uintptr_t>(link); }
    Link* Root() const noexcept { return Target(end_.left); }
    Link* TailLast() const noexcept { return Target(end_.right); }
    Link* TailFirst() const noexcept { return Target(TailLast()->right); }

    // A child in direction `side` (0 left, 1 right), or null for a thread.
    static uintptr_t& Word(Link* node, int side) noexcept { return side ? node->right : node->left; }
    static Link* Child(Link* node, int side) noexcept {
        const uintptr_t word = Word(node, side);
        return word & kThread ? nullptr : Target(word);
    }
    static void SetChild(Link* node, int side, Link* child) noexcept {
        uintptr_t& word = Word(node, side);
        word = Bits(child) | (word & kHeavy);
    }
    static void SetThread(Link* node, int side, const Link* to) noexcept {
        uintptr_t& word = Word(node, side);
        word = Bits(to) | kThread | (word & kHeavy);
    }
    // -1 left deeper, 0 even, 1 right deeper.
    static int Balance(const Link* node) noexcept {
        return (node->right & kHeavy ? 1 : 0) - (node->left & kHeavy ? 1 : 0);
    }
    static void SetBalance(Link* node, int balance) noexcept {
        node->left = (node->left & ~kHeavy) | (balance < 0 ? kHeavy : 0);
        node->right = (node->right & ~kHeavy) | (balance > 0 ? kHeavy : 0);
    }
    void SetRoot(Link* root) noexcept { end_.left = Bits(root); }

    // Where a path from the root went: the node and the side taken.
    struct Step {
        Link* node;
        int side;
    };
    static constexpr int kMostDepth = 64;

    static Link* Rotate(Link* node, int side) noexcept;
    // A node two levels deeper on `side`, balanced again: the subtree's new
    // root; `shorter` tells whether the subtree lost a level.
    static Link* Rebalance(Link* node, int side, bool& shorter) noexcept;
    void Attach(const Step* path, int depth, Link* subtree) noexcept {
        if (depth == 0) {
            SetRoot(subtree);
        } else {
            SetChild(path[depth - 1].node, path[depth - 1].side, subtree);
        }
    }
    // Adds a node to the tree by its key.
    template <class Node>
    void Insert(Link* node) noexcept;
    // Takes a node out of the tree.
    template <class Node>
    void Remove(Link* node) noexcept;
    // Makes the tree of `count` nodes chained in key order through their
    // right words.
    void Build(Link* chain, size_t count) noexcept;
    Link* BuildRange(Link*& chain, size_t count, Link*& before) noexcept;
    // The tree's nodes in key order, chained through their right words.
    Link* Flatten() noexcept;

    // left: the root; right: the last node of the tail, with kInOrder.
    Link end_;
    Link* first_ = nullptr;
};

}  // namespace value_detail
