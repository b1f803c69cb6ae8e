#pragma once
// What a node's specialised form is to the tree that owns it and to the
// evaluator that runs it (see compiled.h for the forms and the compiler
// that chooses them).

#include <cstdint>

#include "interpreter/form_table.h"

class Interpreter;
struct AstNode;
struct Value;
namespace forms {
class NumberFunction;
}

// What a form keeps of its passes, apart from its own fields: owned by the
// program beside the form, changed under the interpreter lock by the form's
// Run. It counts the passes handed to the general evaluation, and remembers
// a guard that refused: the next passes take the fallback without asking
// it again, then it is asked once more.
class FormSite {
public:
    // Whether this pass asks the form's guard.
    [[gnu::always_inline]] bool AsksGuard() {
        if (__builtin_expect(skipped_ == 0, 1)) return true;
        --skipped_;
        return false;
    }
    // The guard refused this pass: the next ones take the fallback at once.
    void Refused() {
        skipped_ = kSkipped;
        NoteRefusal();
    }
    // The same for a guard asked on every pass (its form's own way).
    void NoteRefusal() { ++refusals_; }
    void HandedOff() { ++handOffs_; }
    uint64_t HandOffs() const { return handOffs_; }
    uint64_t Refusals() const { return refusals_; }

private:
    // The passes after a refusal that take the fallback at once.
    static constexpr uint32_t kSkipped = 15;
    uint64_t handOffs_ = 0;
    uint32_t refusals_ = 0;
    uint32_t skipped_ = 0;
};

// A site with a form's own state beside (Form::SiteState, trivially
// destructible): what it finds on one pass and keeps for the next.
template <class State>
struct StatefulSite : FormSite {
    State state;
};

namespace forms {
class Compiler;
}

class CompiledForm {
public:
    explicit CompiledForm(const AstNode* node) : node_(node) {}
    virtual ~CompiledForm() = default;
    CompiledForm(const CompiledForm&) = delete;
    CompiledForm& operator=(const CompiledForm&) = delete;

    // What Interpreter::Eval gives for the node, with the same effects.
    virtual void Run(Interpreter& interpreter, Value& out) const = 0;
    // The form's row in the table (form_table.h; NERL_FORM).
    virtual FormId Id() const = 0;
    // The node the form evaluates.
    const AstNode* Node() const { return node_; }
    FormSite& Site() const { return *site_; }
    // Interpreter::Eval of the node, counted as a hand-off of the site
    // (compiled_forms.h).
    void HandOff(Interpreter& interpreter, Value& out) const;

protected:
    // What the site keeps for a form declaring `using SiteState = State;`.
    template <class State>
    State& Kept() const {
        return static_cast<StatefulSite<State>&>(*site_).state;
    }

    const AstNode* node_;

private:
    friend class forms::Compiler;
    FormSite* site_ = nullptr;
};

// The form of a function definition's statements (AstNode::compiledBody):
// Run runs them as a call of the function does, RunAsMethod as a call of
// the method does, out keeping its value without a return.
class BodyForm : public CompiledForm {
public:
    using CompiledForm::CompiledForm;
    virtual void RunAsMethod(Interpreter& interpreter, Value& out) const = 0;
    // The function as a function of numbers alone, or null.
    const forms::NumberFunction* Numbers() const { return numbers_; }
    void SetNumbers(const forms::NumberFunction* numbers) { numbers_ = numbers; }

private:
    const forms::NumberFunction* numbers_ = nullptr;
};
