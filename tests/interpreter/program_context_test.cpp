/*
 * Checks that ProgramContext owns everything the parser builds: nodes made by MakeNode stay listed
 * in nodes in the order they were made, and definitions, globalNames and script locks made for the
 * context all go when its last shared_ptr owner drops it. Each node kind keeps its own fields,
 * keeps token texts that are stored once per context, and points back to its context. A read of a
 * field the kind lacks gives an empty value, and a write to it throws logic_error. NodeList is
 * checked against the vector behaviour it copies. ScriptLock is checked as a lock that one owner
 * may take again and again, that waiters may give up on through a stop callback, and that ignores
 * new threads reusing the id of an ended thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/program_context.h"
#include "interpreter/script_lock.h"
#include "interpreter/script_threads.h"

namespace {

// witness and locks live outside the block, so they can be checked after the context is destroyed.
TEST(ProgramContext, TeardownReleasesNodesTablesAndLocks) {
    std::weak_ptr<ProgramContext> witness;
    std::vector<Value> locks;
    {
        auto context = std::make_shared<ProgramContext>();
        // MakeNode works with or without a token; both nodes land in the context's nodes list
        // (checked at 277 and 278).
        AstNode* f = context->MakeNode(NodeKind::FunctionDefNode, Token(TokenKind::Identifier, "f", 1, 6, "a.ne"));
        f->name() = "f";
        AstNode* call = context->MakeNode(NodeKind::CallNode);
        call->definition() = f;  // references between nodes are not ownership
        f->body().push_back(call);
        context->definitions["f"] = f;
        context->globalNames.insert("#include lib/a.ne");
        // A stop callback that never fires; Acquire takes it as a reason to give up waiting, so
        // returning false means wait without limit.
        const auto stopped = [] { return false; };
        // CreateScriptLock hands back a Value handle; FindScriptLock turns a handle back into its
        // lock, or into nullptr once that lock is gone.
        for (int i = 0; i < 2; ++i) locks.push_back(CreateScriptLock(*context));
        // One lock is left held, so teardown has to destroy a held lock as well as a free one.
        ASSERT_TRUE(FindScriptLock(locks[0])->Acquire(stopped));
        EXPECT_EQ(context->nodes.size(), 2u);
        EXPECT_EQ(context->nodes[0], f);
        witness = context;
        // A shared owner (a script thread, a callback) keeps it alive.
        std::shared_ptr<ProgramContext> other = context;
        // Only the local pointer is dropped here; other keeps the context and its definitions
        // alive until the block ends.
        context.reset();
        EXPECT_EQ(other->definitions.at("f"), f);
    }
    // It dies with its last owner; leaks or double frees show under the
    // sanitizers.
    EXPECT_TRUE(witness.expired());
    // Its locks go with it: their handles stay dead.
    for (const Value& lock : locks) EXPECT_EQ(FindScriptLock(lock), nullptr);
}

// Each kind's node carries its own fields after the common head: filled
// with texts, lists and values that own memory, no node's fields reach into
// a neighbour's, and the context gives all of it back (leaks and overlaps
// show under the sanitizers).
TEST(ProgramContext, EachKindHoldsItsOwnFields) {
    // At 64 characters the text is longer than usual small-string buffers, so each copy owns heap
    // memory, which the sanitizers then track.
    const std::string longText(64, 't');
    auto context = std::make_shared<ProgramContext>();
    std::vector<AstNode*> made;
    // made is indexed by kind, so this loop assumes the kinds are numbered from 0 up to GlobalNode
    // with no gaps. Each token's line and column come from the kind number, so each node's token
    // is told apart by its position.
    for (int32_t kind = 0; kind <= static_cast<int32_t>(NodeKind::GlobalNode); ++kind) {
        made.push_back(context->MakeNode(static_cast<NodeKind>(kind),
                                         Token(TokenKind::Identifier, longText, kind, kind + 1, longText + ".ne")));
    }
    // Every child link points at this one node; links are plain pointers, so many fields may share
    // a target.
    AstNode* other = made[0];
    const auto node = [&made](NodeKind kind) { return made[static_cast<size_t>(kind)]; };
    node(NodeKind::OperatorNode)->left() = other;
    node(NodeKind::OperatorNode)->right() = other;
    node(NodeKind::ConditionalNode)->condition() = other;
    node(NodeKind::ConditionalNode)->whenFalse() = other;
    node(NodeKind::NumberNode)->integerValue() = -5;
    node(NodeKind::NumberNode)->realValue() = 2.5;
    node(NodeKind::BoolNode)->boolValue() = true;
    node(NodeKind::StringNode)->stringValue() = longText;
    node(NodeKind::StringNode)->stringLiteral() = Value(longText);
    node(NodeKind::ArrayNode)->elements() = {other, other, other};
    node(NodeKind::DictNode)->keys() = {other};
    node(NodeKind::DictNode)->values() = {other};
    node(NodeKind::VariableNode)->name() = longText;
    node(NodeKind::VariableNode)->arguments() = {other};
    node(NodeKind::VariableNode)->variableAttributes() = Value(longText);
    node(NodeKind::AssignNode)->value() = other;
    node(NodeKind::IncludeNode)->globalInits() = {other};
    node(NodeKind::ProgramNode)->parameters() = {longText};
    node(NodeKind::ProgramNode)->globalInits() = {other, other};
    node(NodeKind::MainBodyNode)->block() = other;
    node(NodeKind::BlockNode)->statements() = {other};
    node(NodeKind::IfNode)->elseBody() = {other};
    node(NodeKind::WhileNode)->body() = {other};
    node(NodeKind::ForNode)->step() = {other, other};
    node(NodeKind::ReturnNode)->value() = other;
    node(NodeKind::BuiltinCallNode)->arguments() = {other};
    node(NodeKind::FunctionDefNode)->name() = longText;
    // A defaults list may hold null entries.
    node(NodeKind::FunctionDefNode)->defaults() = {nullptr};
    node(NodeKind::FunctionDefNode)->memberKey() = Value(longText);
    node(NodeKind::ClassDefNode)->body() = {other};
    node(NodeKind::CallNode)->definition() = node(NodeKind::FunctionDefNode);
    node(NodeKind::CallNode)->noParens() = true;
    node(NodeKind::MemberNode)->memberKey() = Value(longText);
    node(NodeKind::MemberNode)->isCall() = true;
    node(NodeKind::GlobalNode)->names() = {longText, "x"};

    for (size_t kind = 0; kind < made.size(); ++kind) {
        const AstNode* read = made[kind];
        EXPECT_EQ(static_cast<size_t>(read->kind), kind);
        EXPECT_EQ(read->token.text, longText) << kind;
        EXPECT_EQ(read->token.file, longText + ".ne") << kind;
        EXPECT_EQ(read->token.line, static_cast<int32_t>(kind)) << kind;
        EXPECT_EQ(read->token.column, static_cast<int32_t>(kind) + 1) << kind;
        EXPECT_EQ(read->token.kind, TokenKind::Identifier) << kind;
        // The context keeps each text once, whichever token brought it.
        EXPECT_EQ(&read->token.text, &made[0]->token.text) << kind;
        EXPECT_EQ(&read->token.file, &made[0]->token.file) << kind;
        // Each node keeps a pointer back to the context that made it.
        EXPECT_EQ(read->owner, context.get()) << kind;
    }
    const auto view = [&made](NodeKind kind) -> const AstNode* { return made[static_cast<size_t>(kind)]; };
    EXPECT_EQ(view(NodeKind::OperatorNode)->right(), other);
    EXPECT_EQ(view(NodeKind::NumberNode)->integerValue(), -5);
    EXPECT_EQ(view(NodeKind::StringNode)->stringLiteral().text(), longText);
    EXPECT_EQ(view(NodeKind::ArrayNode)->elements().size(), 3u);
    EXPECT_EQ(view(NodeKind::VariableNode)->name(), longText);
    EXPECT_EQ(view(NodeKind::ProgramNode)->globalInits().size(), 2u);
    EXPECT_EQ(view(NodeKind::ForNode)->step().size(), 2u);
    EXPECT_EQ(view(NodeKind::FunctionDefNode)->memberKey().text(), longText);
    EXPECT_EQ(view(NodeKind::CallNode)->definition(), view(NodeKind::FunctionDefNode));
    EXPECT_EQ(view(NodeKind::GlobalNode)->names().size(), 2u);
}

// A field that a node's kind does not have reads as the field's empty value
// (walks over every kind rely on it) and refuses a write.
TEST(ProgramContext, AFieldOfAnotherKindReadsEmptyAndRefusesWrites) {
    auto context = std::make_shared<ProgramContext>();
    AstNode* number = context->MakeNode(NodeKind::NumberNode);
    const AstNode* read = number;
    // A node made without a token has the empty one.
    EXPECT_EQ(read->token.text, "");
    EXPECT_EQ(read->token.file, "");
    EXPECT_EQ(read->token.line, 0);
    // A token made by default reads as kind KwMain.
    EXPECT_EQ(read->token.kind, TokenKind::KwMain);
    EXPECT_EQ(read->left(), nullptr);
    EXPECT_EQ(read->value(), nullptr);
    EXPECT_TRUE(read->arguments().empty());
    EXPECT_TRUE(read->body().empty());
    EXPECT_EQ(read->name(), "");
    EXPECT_EQ(read->memberKey().type, ValueType::Undefined);
    EXPECT_FALSE(read->isGlobal());
    // NumberNode has no left or body field, so each write throws; its own integerValue still reads
    // as 0 below.
    EXPECT_THROW(number->left() = number, std::logic_error);
    EXPECT_THROW(number->body().push_back(number), std::logic_error);
    EXPECT_EQ(read->integerValue(), 0);
}

TEST(NodeList, GrowsCopiesAndMovesLikeAVector) {
    // The nodes sit on the stack; NodeList only holds pointers to them and frees none of them.
    AstNode nodes[100];
    NodeList list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    for (AstNode& node : nodes) list.push_back(&node);
    ASSERT_EQ(list.size(), 100u);
    for (size_t i = 0; i < 100; ++i) EXPECT_EQ(list[i], &nodes[i]);

    NodeList copy = list;
    copy[0] = nullptr;
    EXPECT_EQ(list[0], &nodes[0]);  // copies are independent
    // Built from an iterator range, here everything but the first element: 99 entries from
    // nodes[1] to nodes[99].
    NodeList tail(list.begin() + 1, list.end());
    EXPECT_EQ(tail.size(), 99u);
    EXPECT_EQ(tail.front(), &nodes[1]);
    EXPECT_EQ(tail.back(), &nodes[99]);

    NodeList moved = std::move(list);
    EXPECT_EQ(moved.size(), 100u);
    EXPECT_TRUE(list.empty());  // NOLINT: a moved-from list is empty
    moved = tail;
    EXPECT_EQ(moved.size(), 99u);
    // Assigning a list to itself keeps its 99 entries.
    moved = moved;
    EXPECT_EQ(moved.size(), 99u);
    // at() checks its bounds; index 99 is one past the end of 99 entries.
    EXPECT_THROW(moved.at(99), std::out_of_range);
    NodeList withNull{nullptr};
    EXPECT_EQ(withNull.size(), 1u);
    EXPECT_EQ(withNull.at(0), nullptr);
}

// After two acquires by the same thread, two releases succeed and a third fails. A release from
// another thread fails and leaves the count alone, since both owner releases still succeed after
// it.
TEST(ScriptLock, IsRecursiveForItsOwnerAndRefusesOthers) {
    ScriptLock lock;
    const auto stopped = [] { return false; };
    EXPECT_FALSE(lock.Release());  // not held
    ASSERT_TRUE(lock.Acquire(stopped));
    ASSERT_TRUE(lock.Acquire(stopped));
    bool releasedByOther = true;
    std::thread([&] { releasedByOther = lock.Release(); }).join();
    EXPECT_FALSE(releasedByOther);
    EXPECT_TRUE(lock.Release());
    EXPECT_TRUE(lock.Release());
    EXPECT_FALSE(lock.Release());
}

// The first half checks that a blocked waiter gets the lock once it is released. The second half
// checks that setting the stop flag makes a blocked Acquire return false.
TEST(ScriptLock, AWaiterGetsTheLockOnReleaseAndGivesUpOnStop) {
    ScriptLock lock;
    std::atomic<bool> stop{false};
    const auto stopped = [&] { return stop.load(); };
    ASSERT_TRUE(lock.Acquire(stopped));
    std::atomic<int> state{0};
    std::thread waiter([&] {
        state = lock.Acquire(stopped) ? 1 : 2;
        if (state == 1) lock.Release();
    });
    // This relies on timing: after 20 ms the waiter is expected to be still blocked, with state
    // still 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(state.load(), 0);
    EXPECT_TRUE(lock.Release());
    waiter.join();
    EXPECT_EQ(state.load(), 1);

    ASSERT_TRUE(lock.Acquire(stopped));
    std::thread stoppedWaiter([&] { state = lock.Acquire(stopped) ? 1 : 2; });
    // stopped reads the shared atomic, so a waiter already blocked sees the change and gives up.
    stop = true;
    stoppedWaiter.join();
    EXPECT_EQ(state.load(), 2);
    EXPECT_TRUE(lock.Release());
}

TEST(ScriptLock, ALockLeftHeldByAnEndedThreadStaysHeld) {
    // The system hands the ids of ended threads to new ones; the owner token
    // of a new thread is always new, so none of them may enter.
    ScriptLock lock;
    // The thread ends while it still holds the lock and never releases it.
    std::thread([&] { ASSERT_TRUE(lock.Acquire([] { return false; })); }).join();
    for (int attempt = 0; attempt < 20; ++attempt) {
        bool entered = true;
        std::thread([&] {
            int polls = 0;
            // The callback returns false on its first call and true from then on, so each Acquire
            // gives up after one round of waiting instead of hanging.
            entered = lock.Acquire([&] { return ++polls > 1; });
        }).join();
        EXPECT_FALSE(entered) << attempt;
    }
    // The main thread never owned the lock, so its release fails too and the lock stays held.
    EXPECT_FALSE(lock.Release());
}

}  // namespace
