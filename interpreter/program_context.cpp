#include "interpreter/program_context.h"

#include <exception>
#include <memory>
#include <thread>

#include "interpreter/compiled.h"
#include "interpreter/native_handles.h"
#include "interpreter/run_control.h"

ProgramContext::ProgramContext() : run(CurrentRunShared()) {}

ProgramContext::~ProgramContext() {
    // Nodes first (flat: no node owns another), then their forms and the
    // tables, then the script locks; the guard itself goes last with the
    // members. The freeing goes on to its end, stopped run or not.
    PausingWork pauses;
    const auto step = [this, &pauses] {
        if (endsInSteps_) pauses.Stopped();
    };
    for (AstNode* node : nodes) {
        DestroyNode(node);
        step();
    }
    nodes.clear();
    for (; !forms.empty(); step()) forms.pop_back();
    for (; !chunks.empty(); step()) chunks.pop_back();
    for (auto text = texts_.begin(); text != texts_.end(); step()) text = texts_.erase(text);
    definitions.clear();
    globalNames.clear();
    std::lock_guard<std::mutex> hold(scriptLockGuard);
    for (const Value& lock : scriptLocks) ReleaseNativeHandle(lock, NativeHandleKind::ScriptLock);
    scriptLocks.clear();
}

AstNode* ProgramContext::MakeNode(NodeKind kind, const Token& token) {
    constexpr size_t kAlignment = alignof(std::max_align_t);
    const size_t size = (NodeSize(kind) + kAlignment - 1) / kAlignment * kAlignment;
    if (chunkUsed_ + size > kChunkBytes) {
        chunks.push_back(std::make_unique<std::byte[]>(kChunkBytes));
        chunkUsed_ = 0;
    }
    // A fresh node owns nothing yet: should the list not grow, it is
    // simply left in the chunk.
    AstNode* node = ConstructNode(kind, chunks.back().get() + chunkUsed_);
    chunkUsed_ += size;
    nodes.push_back(node);
    std::construct_at(&node->token, token.kind, KeepText(token.text), token.line, token.column, KeepText(token.file));
    node->owner = this;
    return node;
}

const std::string& ProgramContext::KeepText(std::string_view text) {
    auto found = texts_.find(text);
    if (found == texts_.end()) found = texts_.emplace(text).first;
    return *found;
}

void ProgramContext::ReleaseInSteps(std::shared_ptr<ProgramContext> last) {
    ExpectInterpreterHeld();
    // No other thread can take a share meanwhile: that takes the lock.
    if (last.use_count() != 1) return;
    last->endsInSteps_ = true;
    if (!StopRequested()) return;
    // A stopped run ends without waiting for the tree: a thread of its own
    // frees it, taking its turns.
    try {
        std::thread([context = std::move(last)]() mutable {
            HoldInterpreter hold;
            context.reset();
        }).detach();
    } catch (const std::exception&) {
        // No thread: the tree is freed here.
    }
}

void ProgramContext::HoldByValues() { heldByValues_ = shared_from_this(); }

void ProgramContext::LetGoOfValues() {
    // The last share may be this one: the context may end right here.
    std::shared_ptr<ProgramContext> last = std::move(heldByValues_);
}

