/*
 * Stores raw AstNode pointers in one heap block whose header holds size and capacity, doubling it
 * when push_back runs out of room. Copies duplicate the pointers, moves hand over the block, and
 * destruction frees only the block, never the nodes pointed to.
 */
#pragma once
// The ordered list of child nodes used throughout the syntax tree. A node
// has a dozen such lists and most are empty, so the list is one pointer wide
// (null when empty) instead of a vector's three: this keeps nodes small and
// the tree walker's working set in cache.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>

struct AstNode;

class NodeList {
public:
    using value_type = AstNode*;
    using size_type = std::size_t;
    using iterator = AstNode**;
    using const_iterator = AstNode* const*;

    NodeList() = default;
    NodeList(std::initializer_list<AstNode*> items) { Append(items.begin(), items.end()); }
    template <typename Iterator>
    NodeList(Iterator first, Iterator last) {
        Append(first, last);
    }
    NodeList(const NodeList& other) { Append(other.begin(), other.end()); }
    // The source is left empty and valid, with a null block.
    NodeList(NodeList&& other) noexcept : block(other.block) { other.block = nullptr; }
    // Copy first, then swap: if allocating the copy throws, this list is unchanged, and the old
    // block is freed when copy goes out of scope.
    NodeList& operator=(const NodeList& other) {
        if (this != &other) {
            NodeList copy(other);
            Swap(copy);
        }
        return *this;
    }
    // Moving through a temporary frees the old block when taken ends and leaves a self-move
    // harmless.
    NodeList& operator=(NodeList&& other) noexcept {
        NodeList taken(static_cast<NodeList&&>(other));
        Swap(taken);
        return *this;
    }
    ~NodeList() { ::operator delete(block); }

    size_type size() const { return block == nullptr ? 0 : block->size; }
    bool empty() const { return size() == 0; }
    iterator begin() { return Items(); }
    iterator end() { return Items() + size(); }
    const_iterator begin() const { return Items(); }
    const_iterator end() const { return Items() + size(); }
    // Unchecked: the index must be below size(), and on an empty list Items() is null.
    AstNode*& operator[](size_type index) { return Items()[index]; }
    AstNode* const& operator[](size_type index) const { return Items()[index]; }
    AstNode*& at(size_type index) { return Items()[Checked(index)]; }
    AstNode* const& at(size_type index) const { return Items()[Checked(index)]; }
    // front and back expect a non-empty list; neither checks.
    AstNode*& front() { return Items()[0]; }
    AstNode* const& front() const { return Items()[0]; }
    AstNode*& back() { return Items()[size() - 1]; }
    AstNode* const& back() const { return Items()[size() - 1]; }

    void push_back(AstNode* node) {
        if (size() == capacity()) Grow();
        // Grow runs before the store, so the slot at size is always inside the block.
        Items()[block->size++] = node;
    }
    // Keeps the block and its capacity for refilling.
    void clear() {
        if (block != nullptr) block->size = 0;
    }

private:
    struct Block {
        uint32_t size;
        uint32_t capacity;
    };
    // Items start right after the 8-byte header, so the header's size must keep them
    // pointer-aligned.
    static_assert(sizeof(Block) % alignof(AstNode*) == 0, "items follow the block header");

    AstNode** Items() const {
        return block == nullptr ? nullptr : reinterpret_cast<AstNode**>(reinterpret_cast<char*>(block) + sizeof(Block));
    }
    uint32_t capacity() const { return block == nullptr ? 0 : block->capacity; }
    size_type Checked(size_type index) const {
        if (index >= size()) throw std::out_of_range("NodeList::at");
        return index;
    }
    // Capacities go 2, 4, 8 and on: a third push_back at capacity 2 allocates room for 4, copies
    // the 2 pointers over and frees the old block.
    void Grow() {
        const uint32_t newCapacity = capacity() == 0 ? 2 : capacity() * 2;
        auto* grown = static_cast<Block*>(::operator new(sizeof(Block) + newCapacity * sizeof(AstNode*)));
        grown->size = static_cast<uint32_t>(size());
        grown->capacity = newCapacity;
        AstNode** items = reinterpret_cast<AstNode**>(reinterpret_cast<char*>(grown) + sizeof(Block));
        for (size_type i = 0; i < size(); ++i) items[i] = Items()[i];
        ::operator delete(block);
        block = grown;
    }
    template <typename Iterator>
    void Append(Iterator first, Iterator last) {
        for (; first != last; ++first) push_back(*first);
    }
    void Swap(NodeList& other) noexcept {
        Block* held = block;
        block = other.block;
        other.block = held;
    }

    Block* block = nullptr;
};
