#include "interpreter/program_context.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "interpreter/compiled_form.h"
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
    for (CompiledForm* form : forms_) {
        form->~CompiledForm();
        step();
    }
    forms_.clear();
    for (; !chunks.empty(); step()) chunks.pop_back();
    for (auto text = texts_.begin(); text != texts_.end(); step()) text = texts_.erase(text);
    definitions.clear();
    globalNames.clear();
    std::lock_guard<std::mutex> hold(scriptLockGuard);
    for (const Value& lock : scriptLocks) ReleaseNativeHandle(lock, NativeHandleKind::ScriptLock);
    scriptLocks.clear();
}

namespace {

// The text every token of kind has (punctuation, operators, keywords, the
// end), or null: the words and literals. Never destroyed.
const std::string* FixedText(TokenKind kind) {
    static const auto* const texts = [] {
        constexpr const char* kTexts[] = {"main",  "{",      "}",        "if",     "else",  "while",  "for", nullptr,
                                          nullptr, nullptr,  nullptr,    "global", "==",    "!=",     "!",   "=",
                                          "+",     "-",      "*",        "/",      "%",     ";",      "(",   ")",
                                          "break", "return", "continue", ">",      "<",     ">=",     "<=",  "&&",
                                          "||",    "?",      ":",        nullptr,  "func",  ",",      "++",  "--",
                                          "+=",    "-=",     "*=",       "/=",     "%=",    "[",      "]",   ".",
                                          "#",     "null",   "true",     "false",  "class", "static", ""};
        static_assert(std::size(kTexts) == static_cast<size_t>(TokenKind::EndOfInput) + 1);
        auto* made = new std::vector<const std::string*>();
        for (const char* text : kTexts) made->push_back(text ? new std::string(text) : nullptr);
        return made;
    }();
    const auto index = static_cast<size_t>(kind);
    return index < texts->size() ? (*texts)[index] : nullptr;
}

}  // namespace

void* ProgramContext::Place(size_t size) {
    constexpr size_t kAlignment = alignof(std::max_align_t);
    size = (size + kAlignment - 1) / kAlignment * kAlignment;
    if (chunkUsed_ + size > kChunkBytes) {
        chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(std::max(size, kChunkBytes)));
        chunkUsed_ = 0;
    }
    void* place = chunks.back().get() + chunkUsed_;
    // A chunk of its own is full at once.
    chunkUsed_ = std::min(chunkUsed_ + size, kChunkBytes);
    return place;
}

AstNode* ProgramContext::MakeNode(NodeKind kind, const Token& token) {
    // A fresh node owns nothing yet: should the list not grow, it is
    // simply left in the chunk.
    AstNode* node = ConstructNode(kind, Place(NodeSize(kind)));
    nodes.push_back(node);
    // Texts that every token of its kind has, and the file name of the
    // previous node, are found without the table.
    const std::string* fixed = FixedText(token.kind);
    const std::string& text = token.text.empty()                         ? NodeToken::NoText()
                              : fixed != nullptr && *fixed == token.text ? *fixed
                                                                         : KeepText(token.text);
    if (!lastFile_ || *lastFile_ != token.file) lastFile_ = &KeepText(token.file);
    std::construct_at(&node->token, token.kind, text, token.line, token.column, *lastFile_);
    node->owner = this;
    return node;
}

const std::string& ProgramContext::KeepText(std::string_view text) {
    // Most texts come again soon (the names of a function, small numbers):
    // a few recent ones are found by a guess from their ends and length.
    const size_t guess = text.empty() ? 0
                                      : (text.size() * 31 + static_cast<unsigned char>(text.front()) * 7 +
                                         static_cast<unsigned char>(text.back())) %
                                            recentTexts_.size();
    const std::string*& recent = recentTexts_[guess];
    if (recent && *recent == text) return *recent;
    auto found = texts_.find(text);
    if (found == texts_.end()) found = texts_.emplace(text).first;
    recent = &*found;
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
