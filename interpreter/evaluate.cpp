// The walk over statements: the checks before every step, blocks, loops,
// conditionals and the program itself.

#include "interpreter/interpreter.h"
#include "interpreter/statement_flow.h"

// Conditionals and the main body do not recurse. The chosen branch or the inner block replaces
// node and the loop comes round again, so a chain of conditionals uses one native frame. out is
// reset at the top of each pass, so every result starts from a reset value.
void Interpreter::Eval(const AstNode* node, Value& out) {
    for (;;) {
        ValueReset(out);
        // Once errorLog holds an entry, or Stopping() is true, every later Eval returns at once
        // with out reset. That is how a failing run unwinds without each caller testing for
        // errors.
        if (!node || node->kind == NodeKind::EmptyNode || !errorLog.empty() || Stopping()) return;
        // The depth test comes before any dispatch. Deep nesting therefore reports at the node's
        // token and yields a reset out instead of evaluating further.
        if (StackNearlyExhausted()) {
            ReportDepthExceeded("expression nesting too deep\r\n", node->token);
            return;
        }
        switch (node->kind) {
            case NodeKind::NullNode:
                out.type = ValueType::Null;
                return;
            case NodeKind::OperatorNode:
                EvalOperator(node, out);
                // The operator code only marks an unhandled operand through out.signal. The
                // message is reported here, at the operator's own token.
                if (out.signal == FlowSignal::OperandError) ReportError("unsupported operand type", node->token);
                return;
            case NodeKind::ConditionalNode: {
                Value scratch;
                // The condition is evaluated into a scratch value, not into out. Only the chosen
                // branch's value reaches out, on the next pass of the loop.
                node = ConditionHolds(node->condition(), scratch) ? node->whenTrue() : node->whenFalse();
                continue;
            }
            case NodeKind::NumberNode: {
                const auto* number = static_cast<const NumberNode*>(node);
                // numberType 0 selects the integer field. Any other value selects the real one.
                if (number->numberType == 0) {
                    out.SetInteger(number->integerValue);
                } else {
                    out.SetReal(number->realValue);
                }
                return;
            }
            case NodeKind::BoolNode:
                // Booleans have no type of their own here: true becomes the integer 1 and false
                // the integer 0.
                out.SetInteger(static_cast<const BoolNode*>(node)->boolValue ? 1 : 0);
                return;
            case NodeKind::StringNode:
                out = static_cast<const StringNode*>(node)->stringLiteral;
                return;
            case NodeKind::ArrayNode:
                EvalArrayLiteral(node, out);
                return;
            case NodeKind::DictNode:
                EvalDictLiteral(node, out);
                return;
            case NodeKind::VariableNode:
                EvalIdentifier(node, out);
                return;
            case NodeKind::AssignNode:
                EvalAssignment(node, out);
                return;
            case NodeKind::IncludeNode:
                EvalInclude(node, out);
                return;
            case NodeKind::ProgramNode:
                EvalProgram(node, out);
                return;
            case NodeKind::MainBodyNode:
                node = node->block();
                continue;
            case NodeKind::BlockNode:
                EvalBlock(node, out);
                return;
            case NodeKind::IfNode:
                EvalIf(node, out);
                return;
            case NodeKind::WhileNode:
                EvalWhile(node, out);
                return;
            case NodeKind::ForNode:
                EvalFor(node, out);
                return;
            case NodeKind::BreakNode:
                // Break, Continue and Return carry nothing but out.signal. Enclosing blocks and
                // loops read that signal through EndOf and RunLoopPass.
                out.signal = FlowSignal::Break;
                return;
            case NodeKind::ReturnNode:
                // The returned value is evaluated first, so the Return signal set afterwards
                // replaces any signal the value left on out.
                EvalValue(node->value(), out);
                out.signal = FlowSignal::Return;
                return;
            case NodeKind::ContinueNode:
                out.signal = FlowSignal::Continue;
                return;
            case NodeKind::BuiltinCallNode:
                CallBuiltin(node, out);
                return;
            case NodeKind::FunctionDefNode:
                DefineMember(node, out);
                return;
            case NodeKind::CallNode:
                EvalFunctionNode(node, out);
                return;
            // These kinds produce nothing when evaluated, and out stays as reset.
            default:  // ClassDefNode, MemberNode, GlobalNode
                return;
        }
    }
}

void Interpreter::EvalProgram(const AstNode* node, Value& out) {
    CallFrame frame = MakeCallFrame(node->name(), "program", 1);
    // The layout is prepared before SetupGlobals fills the frame, and the frame is pushed only
    // once it is complete.
    frame.variables.Prepare(node->layoutSerial(), node->localIds(), node->localNames());
    SetupGlobals(frame, initialGlobals, programArguments, argumentAlias);
    frames.Push(std::move(frame));
    // The "__G__" variable of the front frame holds the globals. It goes to SetProgramGlobals and,
    // when a run is attached, to run_ as well.
    SetProgramGlobals(FindFrameVariable(frames.front(), "__G__"));
    if (run_) run_->AdoptGlobals(FindFrameVariable(frames.front(), "__G__"));
    // The destructor clears the program globals and pops the frame on every way out of
    // EvalProgram, including an exception, so the frame stack stays balanced.
    struct ProgramScope {
        Interpreter& interpreter;
        ~ProgramScope() {
            interpreter.SetProgramGlobals(Value());
            interpreter.frames.Pop();
        }
    } scope{*this};
    // Global initialisers run in order before the main body, each writing into out. After the
    // first error, the later ones and the body return at once.
    for (const AstNode* initialiser : node->globalInits()) Eval(initialiser, out);
    Eval(node->mainBody(), out);
}

void Interpreter::EvalInclude(const AstNode* node, Value& out) {
    // Only assignments among an include's global initialisers are evaluated. Any other kind, or a
    // null entry, is skipped.
    for (const AstNode* initialiser : node->globalInits()) {
        if (initialiser && initialiser->kind == NodeKind::AssignNode) Eval(initialiser, out);
    }
    // The reset makes an include yield no value, whatever the last assignment left in out.
    ValueReset(out);
}

void Interpreter::EvalBlock(const AstNode* node, Value& out) {
    for (const AstNode* statement : node->As<BlockNode>().statements) {
        // A long run of statements (a generated text's main) is no loop: it
        // passes a checkpoint at every statement.
        Checkpoint();
        // halted_ is tested after the checkpoint, so a halt set during the checkpoint stops the
        // block before the next statement runs.
        if (halted_) return;
        Execute(statement, out);
        const StatementEnd end = EndOf(StatementList::Body, out.signal);
        // On Leave the signal stays on out, so the loop or call that encloses this block sees it.
        if (end == StatementEnd::Leave) return;
        // The signal stays on out: when it came from the last statement it
        // travels on, but the run is in error by then and unwinds.
        if (end == StatementEnd::Misplaced) ReportMisplacedSignal(statement);
    }
}

void Interpreter::EvalIf(const AstNode* node, Value& out) {
    const IfNode& branches = node->As<IfNode>();
    // The condition is evaluated into out itself. An empty chosen branch then ends at the reset
    // below, so a false condition with no else yields nothing.
    const NodeList& body = ConditionHolds(branches.condition, out) ? branches.thenBody : branches.elseBody;
    for (const AstNode* statement : body) {
        Execute(statement, out);
        // Any end other than Next returns with out untouched. Break, Continue and Return signals
        // reach the construct that handles them.
        if (EndOf(StatementList::Branch, out.signal) != StatementEnd::Next) return;
    }
    // Running off the end of the branch leaves no value: an if statement yields nothing.
    ValueReset(out);
}

void Interpreter::EvalWhile(const AstNode* node, Value& out) {
    const LoopNode& loop = node->As<LoopNode>();
    // The condition is tested before every pass, the first included, so a condition that is false
    // at the start runs the body zero times.
    while (ConditionHolds(loop.condition, out)) {
        Checkpoint();
        // A false result from RunLoopPass returns before the reset below, so whatever it left on
        // out, such as a signal, travels outward.
        if (!RunLoopPass(loop.body, out, [&](const AstNode* statement) { Execute(statement, out); })) return;
    }
    ValueReset(out);
}

void Interpreter::EvalFor(const AstNode* node, Value& out) {
    const LoopNode& loop = node->As<LoopNode>();
    // The init statements run once, before the first condition test.
    for (const AstNode* statement : loop.init) Execute(statement, out);
    for (;;) {
        if (!ConditionHolds(loop.condition, out)) break;
        Checkpoint();
        if (!RunLoopPass(loop.body, out, [&](const AstNode* statement) { Execute(statement, out); })) return;
        // The step statements run only after a pass for which RunLoopPass returned true, and
        // before the condition is tested again.
        for (const AstNode* statement : loop.step) Execute(statement, out);
    }
    ValueReset(out);
}
