// What NERL_SHOW_FORMS shows: the form each node got, and the hand-offs
// to the general evaluation.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "interpreter/compiled_forms.h"

namespace forms {

std::vector<const CompiledForm*> Compiler::ShownForms() const {
    // A node chosen for twice keeps the form chosen last; a definition's
    // body form is shown beside its form as a statement.
    const auto key = [](const CompiledForm* form) {
        const FormId id = form->Id();
        const bool body = id == FormId::FunctionBody || id == FormId::ReturnBody || id == FormId::ClassBody;
        return std::pair(form->Node(), body);
    };
    std::map<std::pair<const AstNode*, bool>, size_t> last;
    for (size_t index = 0; index < shown_.size(); ++index) last[key(shown_[index])] = index;
    std::vector<const CompiledForm*> forms;
    for (size_t index = 0; index < shown_.size(); ++index) {
        if (last[key(shown_[index])] == index) forms.push_back(shown_[index]);
    }
    return forms;
}

}  // namespace forms

namespace {

// Where a node is: line:column, with its file's name first when that is
// not `file`.
std::string PositionOf(const AstNode* node, const std::string& file) {
    const std::string& own = node->token.file;
    std::string position = own == file || own.empty() ? "" : own + ":";
    return position + std::to_string(node->token.line) + ":" + std::to_string(node->token.column);
}

// The forms in source order: by file as first met, then line and column.
std::vector<const CompiledForm*> InSourceOrder(std::vector<const CompiledForm*> forms) {
    std::map<const std::string*, size_t> files;
    for (const CompiledForm* form : forms) files.emplace(&form->Node()->token.file, files.size());
    std::stable_sort(forms.begin(), forms.end(), [&](const CompiledForm* left, const CompiledForm* right) {
        const NodeToken& a = left->Node()->token;
        const NodeToken& b = right->Node()->token;
        return std::tuple(files[&a.file], a.line, a.column) < std::tuple(files[&b.file], b.line, b.column);
    });
    return forms;
}

}  // namespace

void ShowForms(ProgramContext& context, std::vector<const CompiledForm*> chosen) {
    const std::vector<const CompiledForm*> shown = InSourceOrder(std::move(chosen));
    if (shown.empty()) return;
    const std::string& file = shown.front()->Node()->token.file;
    std::string listing;
    for (const CompiledForm* form : shown) {
        listing += PositionOf(form->Node(), file) + " " + FormName(form->Id()) + "\n";
    }
    std::fputs(listing.c_str(), stderr);
    context.shownForms.insert(context.shownForms.end(), shown.begin(), shown.end());
}

void ShowHandOffs(const std::vector<CompiledForm*>& forms, const std::vector<const CompiledForm*>& shown) {
    if (shown.empty()) return;
    // The sites of each node that handed off, under the form shown for it
    // (and the form that handed off, when that is another: its fallback);
    // the refusals are those of every form of the node.
    struct Node {
        const CompiledForm* shown = nullptr;
        const CompiledForm* handing = nullptr;
        uint64_t handOffs = 0;
        uint64_t refusals = 0;
    };
    std::map<const AstNode*, Node> nodes;
    for (const CompiledForm* form : shown) nodes[form->Node()].shown = form;
    for (const CompiledForm* form : forms) {
        Node& node = nodes[form->Node()];
        node.refusals += form->Site().Refusals();
        if (form->Site().HandOffs() == 0) continue;
        node.handOffs += form->Site().HandOffs();
        node.handing = form;
    }
    std::vector<const CompiledForm*> sites;
    std::map<std::string, uint64_t> perForm;
    uint64_t total = 0;
    for (const auto& [at, node] : nodes) {
        if (node.handOffs == 0) continue;
        sites.push_back(node.handing);
        perForm[FormName((node.shown ? node.shown : node.handing)->Id())] += node.handOffs;
        total += node.handOffs;
    }
    const std::string& file = shown.front()->Node()->token.file;
    std::string report = "hand-offs to the general evaluation: " + std::to_string(total) + "\n";
    for (const auto& [name, count] : perForm) report += "  " + name + " " + std::to_string(count) + "\n";
    for (const CompiledForm* site : InSourceOrder(std::move(sites))) {
        const Node& node = nodes[site->Node()];
        std::string name = FormName((node.shown ? node.shown : site)->Id());
        if (node.shown && node.shown->Id() != site->Id()) name += std::string(" via ") + FormName(site->Id());
        report += "  " + PositionOf(site->Node(), file) + " " + name + " " + std::to_string(node.handOffs) +
                  " (guard refused " + std::to_string(node.refusals) + ")\n";
    }
    std::fputs(report.c_str(), stderr);
}
