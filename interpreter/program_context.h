#pragma once
// What one run's parsing produces and its interpreters and script threads
// share: definitions by key, known global names and include keys, the node
// arena, and the run's script locks. Shared-owned (std::shared_ptr) by every
// interpreter, thread and callback that can still execute its nodes.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "interpreter/ast.h"
#include "interpreter/value.h"

class ProgramContext {
public:
    ProgramContext() = default;
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;
    ~ProgramContext();

    // Builds a node into the arena; the context owns it from then on.
    AstNode* MakeNode(NodeKind kind, const Token& token = Token());

    // Definition key (name, Class.method, file|name) to its FunctionDefNode
    // or ClassDefNode.
    std::map<std::string, AstNode*> definitions;
    // Top-level global variable names and "#include <path>" keys.
    std::set<std::string> globalNames;
    // Every node, in the order made. The nodes live in chunks owned by the
    // context (far fewer allocations, neighbours close in memory); nodes hold
    // no owning pointers, so they are freed flat, never recursively.
    std::vector<AstNode*> nodes;
    // Handles of the locks made by _createlock, released with the context;
    // changed only under scriptLockGuard.
    std::vector<Value> scriptLocks;
    std::mutex scriptLockGuard;

private:
    static constexpr size_t kChunkNodes = 64;
    std::vector<std::unique_ptr<AstNode[]>> chunks;
};
