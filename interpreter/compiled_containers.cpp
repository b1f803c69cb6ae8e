// The forms of arrays, dicts, strings and their library methods, chosen for the Compiler.

#include "interpreter/compiled_forms.h"

namespace forms {

const Expression* ContainerExpression(Compiler&, const AstNode*) { return nullptr; }

const CompiledForm* ContainerStatement(Compiler&, AstNode*) { return nullptr; }

}  // namespace forms
