#include "interpreter/frame_layout.h"

#include <atomic>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "interpreter/ast.h"
#include "interpreter/name_ids.h"
#include "interpreter/run_control.h"

bool LayOutFrame(AstNode* definition, PausingWork& pauses) {
    // Once only: calls may already be using the layout.
    if (definition->frameLaidOut()) return false;
    definition->frameLaidOut() = true;
    static std::atomic<uint64_t> layouts{0};
    definition->layoutSerial() = layouts.fetch_add(1, std::memory_order_relaxed) + 1;
    auto slotOf = [definition](std::string_view name) {
        const InternedName interned = InternName(name);
        for (size_t slot = 0; slot < definition->localIds().size(); ++slot) {
            if (definition->localIds()[slot] == interned.id) return static_cast<int32_t>(slot);
        }
        definition->localIds().push_back(interned.id);
        definition->localNames().push_back(interned.text);
        return static_cast<int32_t>(definition->localIds().size() - 1);
    };
    if (definition->kind != NodeKind::ProgramNode) {
        for (const std::string& parameter : definition->parameters()) {
            definition->parameterSlots().push_back(slotOf(parameter));
        }
    }
    if (definition->kind == NodeKind::ClassDefNode) slotOf("self");

    // Children are visited about in source order: they are pushed in reverse.
    // Read through a const view: a kind without a field has it empty.
    std::vector<const AstNode*> pending;
    const auto pushList = [&pending](const NodeList& list) {
        for (auto child = list.end(); child != list.begin();) pending.push_back(*--child);
    };
    const AstNode* const laidOut = definition;
    pushList(laidOut->body());
    pending.push_back(laidOut->mainBody());
    while (!pending.empty() && !pauses.Stopped()) {
        const AstNode* node = pending.back();
        pending.pop_back();
        if (!node || node->kind == NodeKind::FunctionDefNode || node->kind == NodeKind::ClassDefNode ||
            node->kind == NodeKind::IncludeNode) {
            continue;
        }
        if (node->kind == NodeKind::VariableNode && !node->isGlobal()) {
            node->slotHint().store(slotOf(node->name()), std::memory_order_relaxed);
        }
        const NodeList* const lists[] = {&node->elements(),   &node->keys(),     &node->values(),   &node->arguments(),
                                         &node->statements(), &node->thenBody(), &node->elseBody(), &node->init(),
                                         &node->step(),       &node->body()};
        for (auto list = std::rbegin(lists); list != std::rend(lists); ++list) pushList(**list);
        for (const AstNode* child : {node->block(), node->value(), node->target(), node->whenFalse(), node->whenTrue(),
                                     node->condition(), node->right(), node->left()}) {
            pending.push_back(child);
        }
    }
    return true;
}
