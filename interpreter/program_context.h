#pragma once
// What one run's parsing produces and its interpreters and script threads
// share: definitions by key, known global names and include keys, the node
// arena, and the run's script locks. Shared-owned (std::shared_ptr) by every
// interpreter, thread and callback that can still execute its nodes, and by
// every function value naming one of its definitions (counted under the
// interpreter lock; the first such value holds one share for all of them).

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "interpreter/ast.h"
#include "interpreter/value.h"
#include "interpreter/script_run.h"

class ProgramContext : public std::enable_shared_from_this<ProgramContext> {
public:
    // Belongs to the calling thread's run, if any.
    ProgramContext();
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;
    ~ProgramContext();

    // Builds a node into the arena; the context owns it from then on. Its
    // token keeps token's text and file name in the text table.
    AstNode* MakeNode(NodeKind kind, const Token& token = Token());
    // The text table's copy of text, made on first use; it lives as long
    // as the context.
    const std::string& KeepText(std::string_view text);

    // Definition key (name, Class.method, file|name) to its FunctionDefNode
    // or ClassDefNode.
    std::map<std::string, AstNode*, std::less<>> definitions;
    // Top-level global variable names and "#include <path>" keys.
    std::set<std::string, std::less<>> globalNames;
    // Every node, in the order made. The nodes live in chunks owned by the
    // context (far fewer allocations, neighbours close in memory); nodes hold
    // no owning pointers, so they are freed flat, never recursively.
    std::vector<AstNode*> nodes;
    // Handles of the locks made by _createlock, released with the context;
    // changed only under scriptLockGuard.
    std::vector<Value> scriptLocks;
    std::mutex scriptLockGuard;
    // Builds a specialised form of the nodes (see compiled.h) into the
    // arena; the context owns it from then on.
    template <class Form, class... Arguments>
    Form* MakeForm(Arguments&&... arguments) {
        Form* form = new (Place(sizeof(Form))) Form(std::forward<Arguments>(arguments)...);
        forms_.push_back(form);
        return form;
    }
    // The state a form's site keeps (see compiled.h), placed beside the
    // forms; trivially destructible, it ends with the arena.
    template <class State>
    State* MakeState() {
        static_assert(std::is_trivially_destructible_v<State>);
        return new (Place(sizeof(State))) State();
    }
    // The forms the compiler showed (NERL_SHOW_FORMS), whose sites' hand-offs
    // are shown as the context ends.
    std::vector<const CompiledForm*> shownForms;
    // The run whose code this is; null outside any run.
    const std::shared_ptr<ScriptRun> run;

    // One more or one less value naming a definition of the context (a
    // function value, or an instance's map showing a shape of its class).
    void AddValueReference() {
        if (valueReferences_++ == 0) HoldByValues();
    }
    void ReleaseValueReference() {
        if (--valueReferences_ == 0) LetGoOfValues();
    }

    // Lets go of a share of a context where other threads may take their
    // turns (after a nested run, under the interpreter lock). When it is the
    // last share, the context ends in steps that give those turns (the tree
    // of a long text takes a while to free): here, or on a thread of its own
    // once the run is stopped. A context ending anywhere else ends in one
    // go: a Value's release may end it halfway through a change to a
    // container.
    static void ReleaseInSteps(std::shared_ptr<ProgramContext> last);

private:
    void HoldByValues();
    void LetGoOfValues();

    int valueReferences_ = 0;
    bool endsInSteps_ = false;
    std::shared_ptr<ProgramContext> heldByValues_;
    // Room for size bytes in the arena, aligned for any type.
    void* Place(size_t size) {
        constexpr size_t kAlignment = alignof(std::max_align_t);
        size = (size + kAlignment - 1) / kAlignment * kAlignment;
        if (chunkUsed_ + size > kChunkBytes) return PlaceInNewChunk(size);
        void* place = chunks.back().get() + chunkUsed_;
        chunkUsed_ += size;
        return place;
    }
    // Place's room in a new chunk, size already aligned.
    void* PlaceInNewChunk(size_t size);

    // Nodes and forms are placed one after another in chunks of this many
    // bytes (a larger one gets a chunk of its own), each taking its size.
    static constexpr size_t kChunkBytes = 32 * 1024;
    std::vector<std::unique_ptr<std::byte[]>> chunks;
    size_t chunkUsed_ = kChunkBytes;
    // The forms in the arena, ended with the context.
    std::vector<CompiledForm*> forms_;
    // The texts and file names of the nodes' tokens, each once.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> texts_;
    // The table's copy of the file name of the node made last, and of some
    // texts kept lately (see KeepText).
    const std::string* lastFile_ = nullptr;
    std::array<const std::string*, 64> recentTexts_{};
};
