#include "interpreter/program_context.h"

#include "interpreter/compiled.h"
#include "interpreter/native_handles.h"

ProgramContext::ProgramContext() : run(CurrentRunShared()) {}

ProgramContext::~ProgramContext() {
    // Nodes first (flat: no node owns another), then the tables, then the
    // script locks; the guard itself goes last with the members.
    nodes.clear();
    chunks.clear();
    definitions.clear();
    globalNames.clear();
    std::lock_guard<std::mutex> hold(scriptLockGuard);
    for (const Value& lock : scriptLocks) ReleaseNativeHandle(lock, NativeHandleKind::ScriptLock);
    scriptLocks.clear();
}

AstNode* ProgramContext::MakeNode(NodeKind kind, const Token& token) {
    if (nodes.size() % kChunkNodes == 0) {
        chunks.push_back(std::make_unique<AstNode[]>(kChunkNodes));
    }
    AstNode* node = &chunks.back()[nodes.size() % kChunkNodes];
    node->kind = kind;
    node->token = token;
    node->owner = this;
    nodes.push_back(node);
    return node;
}

void ProgramContext::AddValueReference() {
    if (valueReferences_++ == 0) heldByValues_ = shared_from_this();
}

void ProgramContext::ReleaseValueReference() {
    if (--valueReferences_ == 0) {
        // The last share may be this one: the context may end right here.
        std::shared_ptr<ProgramContext> last = std::move(heldByValues_);
    }
}

