#pragma once
// Specialised forms of statements, made once for a program when its parse
// ends and owned by its ProgramContext. The Compiler (compiled_forms.h)
// chooses every form in one place, for the shapes it covers: INT and FLOAT
// literals, variables, arithmetic, comparisons, ! && and ||, calls of
// defined functions, assignment to a variable, if, while, for and return,
// and the shapes of the choosers it asks (compiled_*.cpp). A form
// computes INT and FLOAT operands itself, copies a value it reads whole
// (with the attributes the read gives it) and leaves any other value to the
// general evaluation of its node, so it gives what Interpreter::Eval gives.
// A statement outside those shapes has no form and is evaluated the general
// way for good; so is every statement of a run in the general mode.
// form_table.h lists every form with its guard and fallback, and the order
// the choosers are asked in.

#include <vector>

#include "interpreter/compiled_form.h"

class PausingWork;
class ProgramContext;
struct AstNode;

// Gives the statements of the definitions' bodies (function, method and
// class definitions whose frames are laid out) and of the program's main
// their forms (AstNode::compiled), counting its steps in pauses. Once they
// see the run stopped it ends, the program compiled in part: such a program
// never runs.
// With NERL_SHOW_FORMS=1 it prints to standard error the form each node
// got, a line "line:column name" each, in source order, and keeps them in
// context.shownForms.
void CompileProgram(ProgramContext& context, const std::vector<AstNode*>& definitions, const AstNode* program,
                    PausingWork& pauses);

// Prints the forms chosen for a program's nodes as CompileProgram shows
// them (form_listing.cpp), and keeps them in context.shownForms.
void ShowForms(ProgramContext& context, std::vector<const CompiledForm*> chosen);
// Prints to standard error the hand-offs to the general evaluation of the
// sites among forms (a program's), in all, per form and per site, the
// forms shown for the nodes naming them; nothing when none were shown.
void ShowHandOffs(const std::vector<CompiledForm*>& forms, const std::vector<const CompiledForm*>& shown);
