#include "interpreter/ast.h"

std::string DefinitionName(const AstNode* node) { return node->name; }
