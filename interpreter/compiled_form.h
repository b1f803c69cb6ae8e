#pragma once
// What a node's specialised form is to the tree that owns it and to the
// evaluator that runs it (see compiled.h for the forms and the compiler
// that chooses them).

class Interpreter;
struct AstNode;
struct Value;

class CompiledForm {
public:
    explicit CompiledForm(const AstNode* node) : node_(node) {}
    virtual ~CompiledForm() = default;
    CompiledForm(const CompiledForm&) = delete;
    CompiledForm& operator=(const CompiledForm&) = delete;

    // What Interpreter::Eval gives for the node, with the same effects.
    virtual void Run(Interpreter& interpreter, Value& out) const = 0;
    // The node the form evaluates.
    const AstNode* Node() const { return node_; }

protected:
    const AstNode* node_;
};

// The form of a function definition's statements (AstNode::compiledBody):
// Run runs them as a call of the function does, RunAsMethod as a call of
// the method does, out keeping its value without a return.
class BodyForm : public CompiledForm {
public:
    using CompiledForm::CompiledForm;
    virtual void RunAsMethod(Interpreter& interpreter, Value& out) const = 0;
};
