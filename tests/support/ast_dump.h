#pragma once
// Test-only S-expression dump of the syntax tree, so that parser tests can
// compare whole trees as one text.
//
//   null pointer  nil            EmptyNode    empty         NullNode  null
//   operators     (+ l r)  ([ a i)  (. a member)  (! empty x)
//   numbers       5  -5  2.5  12.0 (a real always shows a point)
//   variables     x, @x when global, (vcall f args...) when called
//   calls         (call key args...), (ref key) without parentheses,
//                 key "?" when no definition was known
//   members       (member m) read, (member m args...) call
//   definitions   (func key (params a (b default)) (body ...)), (class ...)
//   the rest      (= t v) (? c t f) (array ...) (dict (k v)...) "text"
//                 (block ...) (if c (then ...) (else ...)) (while c (body ...))
//                 (for (init ...) c (step ...) (body ...)) (return v) break
//                 continue (builtin name args...) (global a b) (include ...)
//                 (program (params ...) (inits ...) (mainbody (block ...)))

#include <string>

#include "interpreter/ast.h"

std::string DumpNode(const AstNode* node);
std::string DumpNodes(const NodeList& nodes);  // space-separated
