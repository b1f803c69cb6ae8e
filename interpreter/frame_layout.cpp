/*
 * LayOutFrame gives each local variable of a definition a numbered slot in its frame. Parameters
 * come first, then "self" for a class, then the non-global variable nodes of the body, met in a
 * depth-first walk. The walk uses an explicit stack, which PushFrameChildren fills in reverse so
 * that children pop in source order. A name's slot is found by a linear search of localIds, so
 * repeated names share one slot. The walk checks pauses before each node.
 */
#include "interpreter/frame_layout.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/ast.h"
#include "interpreter/name_ids.h"
#include "interpreter/run_control.h"

namespace {

// Pushes the children of node that run in its frame, so that they pop in
// source order: nested definitions and includes hold none (they run in
// frames of their own, as do parameter defaults).
void PushFrameChildren(const AstNode* node, std::vector<const AstNode*>& pending) {
    // Absent children are skipped, so the stack never holds null.
    const auto push = [&pending](const AstNode* child) {
        if (child) pending.push_back(child);
    };
    const auto pushList = [&pending](const NodeList& list) {
        // The list is walked from its end, so its first element lands on top and pops first: for
        // [a, b, c] the pushes are c, b, a.
        for (auto child = list.end(); child != list.begin();) {
            if (*--child) pending.push_back(*child);
        }
    };
    switch (node->kind) {
        case NodeKind::OperatorNode: {
            const auto& payload = node->As<OperatorNode>();
            // The right operand is pushed first, so the left pops first and its variables get
            // lower slots.
            push(payload.right);
            push(payload.left);
            break;
        }
        case NodeKind::ConditionalNode: {
            const auto& payload = node->As<ConditionalNode>();
            // Pops as condition, then whenTrue, then whenFalse.
            push(payload.whenFalse);
            push(payload.whenTrue);
            push(payload.condition);
            break;
        }
        case NodeKind::IfNode: {
            const auto& payload = node->As<IfNode>();
            pushList(payload.elseBody);
            pushList(payload.thenBody);
            push(payload.condition);
            break;
        }
        case NodeKind::WhileNode:
        case NodeKind::ForNode: {
            const auto& payload = node->As<LoopNode>();
            // Pops as condition, then init, then step, then body.
            pushList(payload.body);
            pushList(payload.step);
            pushList(payload.init);
            push(payload.condition);
            break;
        }
        case NodeKind::ArrayNode:
            pushList(node->As<ArrayNode>().elements);
            break;
        case NodeKind::DictNode: {
            const auto& payload = node->As<DictNode>();
            pushList(payload.values);
            pushList(payload.keys);
            break;
        }
        case NodeKind::VariableNode:
        case NodeKind::BuiltinCallNode:
        case NodeKind::CallNode:
        case NodeKind::MemberNode:
            // Only the arguments are walked here. The variable itself is slotted by LayOutFrame
            // when the node pops.
            pushList(node->As<CallingNode>().arguments);
            break;
        case NodeKind::AssignNode: {
            const auto& payload = node->As<AssignNode>();
            // The target pops before the value, so in "x = y" x gets its slot before y.
            push(payload.value);
            push(payload.target);
            break;
        }
        case NodeKind::ReturnNode:
            push(node->As<ReturnNode>().value);
            break;
        case NodeKind::MainBodyNode:
            push(node->As<MainBodyNode>().block);
            break;
        case NodeKind::BlockNode:
            pushList(node->As<BlockNode>().statements);
            break;
        // Other kinds add no children to this frame.
        default:
            break;
    }
}

}  // namespace

bool LayOutFrame(AstNode* definition, PausingWork& pauses) {
    // Once only: calls may already be using the layout.
    if (definition->frameLaidOut()) return false;
    definition->frameLaidOut() = true;
    static std::atomic<uint64_t> layouts{0};
    // fetch_add returns the count before adding, so the first layout gets serial 1 and each later
    // one a distinct larger serial.
    definition->layoutSerial() = layouts.fetch_add(1, std::memory_order_relaxed) + 1;
    std::vector<int32_t>& localIds = definition->localIds();
    std::vector<std::string_view>& localNames = definition->localNames();
    // The name's slot; id is NameId(name), when known.
    const auto slotOf = [&localIds, &localNames](std::string_view name, int32_t id) {
        // A negative id stands for unknown and is looked up by name. A new name is appended, and
        // its interned text is stored rather than the caller's view.
        if (id < 0) id = NameId(name);
        for (size_t slot = 0; slot < localIds.size(); ++slot) {
            if (localIds[slot] == id) return static_cast<int32_t>(slot);
        }
        localIds.push_back(id);
        localNames.push_back(InternName(name).text);
        return static_cast<int32_t>(localIds.size() - 1);
    };
    if (definition->kind != NodeKind::ProgramNode) {
        const std::vector<std::string>& parameters = definition->parameters();
        const std::vector<int32_t>& parameterIds = definition->parameterIds();
        // parameterIds may be shorter than parameters; the missing ones pass -1. Parameters with
        // the same id share one slot.
        for (size_t i = 0; i < parameters.size(); ++i) {
            definition->parameterSlots().push_back(
                slotOf(parameters[i], i < parameterIds.size() ? parameterIds[i] : -1));
        }
    }
    if (definition->kind == NodeKind::ClassDefNode) slotOf("self", kSelfId);

    std::vector<const AstNode*> pending;
    const AstNode* const laidOut = definition;
    // Body statements are pushed in reverse. The main body is pushed last, so it pops first and
    // its variables are slotted before those of the body.
    for (auto child = laidOut->body().end(); child != laidOut->body().begin();) {
        if (*--child) pending.push_back(*child);
    }
    if (laidOut->mainBody()) pending.push_back(laidOut->mainBody());
    // A stop ends the walk with some variables unslotted, yet the result is still true.
    while (!pending.empty() && !pauses.Stopped()) {
        const AstNode* node = pending.back();
        pending.pop_back();
        if (node->kind == NodeKind::VariableNode) {
            const auto& variable = node->As<VariableNode>();
            // Global variables get no slot, and their hint stays as it was.
            if (!variable.isGlobal) {
                variable.slotHint.store(slotOf(variable.name, variable.nameId), std::memory_order_relaxed);
            }
        }
        PushFrameChildren(node, pending);
    }
    return true;
}
