#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "interpreter/program_context.h"
#include "interpreter/script_lock.h"
#include "interpreter/script_threads.h"

namespace {

TEST(ProgramContext, TeardownReleasesNodesTablesAndLocks) {
    std::weak_ptr<ProgramContext> witness;
    std::vector<Value> locks;
    {
        auto context = std::make_shared<ProgramContext>();
        AstNode* f = context->MakeNode(NodeKind::FunctionDefNode, Token(TokenKind::Identifier, "f", 1, 6, "a.ne"));
        f->name = "f";
        AstNode* call = context->MakeNode(NodeKind::CallNode);
        call->definition = f;  // references between nodes are not ownership
        f->body.push_back(call);
        context->definitions["f"] = f;
        context->globalNames.insert("#include lib/a.ne");
        std::atomic<bool> stop{false};
        for (int i = 0; i < 2; ++i) locks.push_back(CreateScriptLock(*context));
        ASSERT_TRUE(FindScriptLock(locks[0])->Acquire(stop));
        EXPECT_EQ(context->nodes.size(), 2u);
        EXPECT_EQ(context->nodes[0], f);
        witness = context;
        // A shared owner (a script thread, a callback) keeps it alive.
        std::shared_ptr<ProgramContext> other = context;
        context.reset();
        EXPECT_EQ(other->definitions.at("f"), f);
    }
    // It dies with its last owner; leaks or double frees show under the
    // sanitizers.
    EXPECT_TRUE(witness.expired());
    // Its locks go with it: their handles stay dead.
    for (const Value& lock : locks) EXPECT_EQ(FindScriptLock(lock), nullptr);
}

TEST(NodeList, GrowsCopiesAndMovesLikeAVector) {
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
    NodeList tail(list.begin() + 1, list.end());
    EXPECT_EQ(tail.size(), 99u);
    EXPECT_EQ(tail.front(), &nodes[1]);
    EXPECT_EQ(tail.back(), &nodes[99]);

    NodeList moved = std::move(list);
    EXPECT_EQ(moved.size(), 100u);
    EXPECT_TRUE(list.empty());  // NOLINT: a moved-from list is empty
    moved = tail;
    EXPECT_EQ(moved.size(), 99u);
    moved = moved;
    EXPECT_EQ(moved.size(), 99u);
    EXPECT_THROW(moved.at(99), std::out_of_range);
    NodeList withNull{nullptr};
    EXPECT_EQ(withNull.size(), 1u);
    EXPECT_EQ(withNull.at(0), nullptr);
}

TEST(ScriptLock, IsRecursiveForItsOwnerAndRefusesOthers) {
    ScriptLock lock;
    std::atomic<bool> stop{false};
    EXPECT_FALSE(lock.Release());  // not held
    ASSERT_TRUE(lock.Acquire(stop));
    ASSERT_TRUE(lock.Acquire(stop));
    bool releasedByOther = true;
    std::thread([&] { releasedByOther = lock.Release(); }).join();
    EXPECT_FALSE(releasedByOther);
    EXPECT_TRUE(lock.Release());
    EXPECT_TRUE(lock.Release());
    EXPECT_FALSE(lock.Release());
}

TEST(ScriptLock, AWaiterGetsTheLockOnReleaseAndGivesUpOnStop) {
    ScriptLock lock;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(lock.Acquire(stop));
    std::atomic<int> state{0};
    std::thread waiter([&] {
        state = lock.Acquire(stop) ? 1 : 2;
        if (state == 1) lock.Release();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(state.load(), 0);
    EXPECT_TRUE(lock.Release());
    waiter.join();
    EXPECT_EQ(state.load(), 1);

    ASSERT_TRUE(lock.Acquire(stop));
    std::thread stopped([&] { state = lock.Acquire(stop) ? 1 : 2; });
    stop = true;
    stopped.join();
    EXPECT_EQ(state.load(), 2);
    EXPECT_TRUE(lock.Release());
}

}  // namespace
