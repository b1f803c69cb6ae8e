// The forms of instance members, chosen for the Compiler.

#include "interpreter/compiled_forms.h"

namespace forms {

const Expression* MemberExpression(Compiler&, const AstNode*) { return nullptr; }

const CompiledForm* MemberStatement(Compiler&, AstNode*) { return nullptr; }

}  // namespace forms
