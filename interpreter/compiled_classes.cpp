// The forms of classes, their instances and methods, chosen for the Compiler.

#include "interpreter/compiled_forms.h"

namespace forms {

const Expression* ClassExpression(Compiler&, const AstNode*) { return nullptr; }

const CompiledForm* ClassStatement(Compiler&, AstNode*) { return nullptr; }

}  // namespace forms
