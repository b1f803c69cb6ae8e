#pragma once
// Specialised forms of statements, made once for a program when its parse
// ends and owned by its ProgramContext. The Compiler (compiled_forms.h)
// chooses every form in one place, for the shapes it covers: INT and FLOAT
// literals, variables, arithmetic, comparisons, ! && and ||, calls of
// defined functions, assignment to a variable, if, while, for and return,
// and the shapes of the choosers it asks (compiled_*.cpp). A form
// computes INT and FLOAT operands itself, copies a value it reads whole
// (with the attributes the read gives it) and leaves any other value to the
// general evaluation of its node, so it gives what Interpreter::Eval gives.
// A statement outside those shapes has no form and is evaluated the general
// way for good; so is every statement of a run in the general mode.
// form_table.h lists every form with its guard and fallback, and the order
// the choosers are asked in.

#include <cstdint>
#include <vector>

#include "interpreter/form_table.h"

class Interpreter;
class PausingWork;
class ProgramContext;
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

// Gives the statements of the definitions' bodies (function, method and
// class definitions whose frames are laid out) and of the program's main
// their forms (AstNode::compiled), counting its steps in pauses. Once they
// see the run stopped it ends, the program compiled in part: such a program
// never runs.
// With NERL_SHOW_FORMS=1 it prints to standard error the form each node
// got, a line "line:column name" each, in source order, and keeps them in
// context.shownForms.
void CompileProgram(ProgramContext& context, const std::vector<AstNode*>& definitions, const AstNode* program,
                    PausingWork& pauses);

// Prints the forms chosen for a program's nodes as CompileProgram shows
// them (form_listing.cpp), and keeps them in context.shownForms.
void ShowForms(ProgramContext& context, std::vector<const CompiledForm*> chosen);
// Prints to standard error the hand-offs to the general evaluation of the
// sites among forms (a program's), in all, per form and per site, the
// forms shown for the nodes naming them; nothing when none were shown.
void ShowHandOffs(const std::vector<CompiledForm*>& forms, const std::vector<const CompiledForm*>& shown);
