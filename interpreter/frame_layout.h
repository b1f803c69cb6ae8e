#pragma once
// The frame layout: where each local variable of a definition's frame lives,
// fixed once the parse ends and before the compiler chooses forms.

struct AstNode;
class PausingWork;

// The local variables a definition's frame uses (or the program's, for
// main): its parameters, "self" for a class, then the non-global variables
// of its body in order of first appearance (nested definitions and
// parameter defaults run in frames of their own). Each variable node's slot
// hint becomes its place; the frame is made with them all, so no call
// inserts a variable it knows of. Each node is a step of pauses; once they
// see the run stopped, the layout ends there and the program must not run.
// False when it was laid out before.
bool LayOutFrame(AstNode* definition, PausingWork& pauses);
