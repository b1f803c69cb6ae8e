#pragma once
// The prepare pass: what the parse's end works out once about every node of
// a context, before the compiler chooses forms. Nothing changes these facts
// afterwards, so every thread reads them without the interpreter lock.

class ProgramContext;

// Names' ids and the attributes variable reads carry, the values literals
// and member keys share, parameter ids, built-in calls' codes, and each
// node's shape facts (AstNode::facts). A long preparation lets waiting
// threads take their turn; false once the run is stopped, and then the
// program must not run.
bool PrepareNodes(ProgramContext& context);
