#pragma once
// Every compiled form in one table, and the order the Compiler asks the
// choosers in. A row gives a form's name (FormId and its class), the unit
// whose chooser makes it, the node it is for, what it handles, its guard
// (what each pass must find for the form's own way: "accepts") and its
// fallback (what a pass the guard refuses runs). "Eval" is the general
// evaluation of the form's node (Interpreter::Eval), the reference every
// form agrees with; each such pass is a hand-off, counted per site (see
// FormSite). Each form class reports its row through CompiledForm::Id.

#include <cstddef>
#include <cstdint>

// X(name, unit, node, handles, accepts, fallback)
#define NERL_COMPILED_FORMS(X)                                                                                         \
    /* compiled.cpp */                                                                                                 \
    X(Literal, "core", "NumberNode BoolNode", "an INT or FLOAT literal, true, false", "always", "none")                \
    X(NullLiteral, "core", "NullNode", "null", "always", "none")                                                       \
    X(VariableRead, "core", "VariableNode", "a local's slot or a global read, with the read's attributes",             \
      "always (an unset variable is reported as Eval reports it)", "none")                                             \
    X(Not, "core", "OperatorNode !", "! of a pure operand", "the operand gives a number", "Eval")                      \
    X(NullTest, "core", "OperatorNode == !=", "local == null, local != null", "the local is set", "Eval")              \
    X(PureOperator, "core", "OperatorNode", "a value operator over pure operands (two STRINGs for a comparison)",      \
      "both operands give numbers the operator combines without a report", "Eval")                                     \
    X(Operator, "core", "OperatorNode", "a value operator with effects in an operand",                                 \
      "INT operands combined without a report", "the operands as values, as EvalOperator applies them")                \
    X(Call, "core", "CallNode", "a call of a defined function leaving parameters to their defaults", "always", "none") \
    X(ExactCall, "core", "CallNode", "a call of a function or class with an argument for each parameter",              \
      "number arguments for a function of numbers alone", "the call with a frame made ready beside the caller's")      \
    X(Return, "core", "ReturnNode", "return and return value", "always", "none")                                       \
    X(FunctionBody, "core", "FunctionDefNode", "a function's statements", "always", "none")                            \
    X(ReturnBody, "core", "FunctionDefNode", "a function's statements when they are one return", "always", "none")     \
    X(Assignment, "core", "AssignNode", "name = value for a local", "a pure value gives a number",                     \
      "TextAppend or GeneralFallback")                                                                                 \
    X(StoredAssignment, "core", "AssignNode", "local = element read", "the element is there to copy",                  \
      "TextAppend or GeneralFallback")                                                                                 \
    X(Copy, "core", "AssignNode", "local = other local", "a plain number over a number or nothing",                    \
      "the copy with the read merged on; Assignment for an unset source")                                              \
    X(Step, "core", "AssignNode", "local = local + k, local = local - k", "the local holds a plain INT", "Assignment") \
    X(GlobalAssignment, "core", "AssignNode", "name = value for a global", "a pure value gives a number",              \
      "TextAppend or GeneralFallback")                                                                                 \
    X(TextAppend, "core", "AssignNode", "name = name + piece + ...", "the variable holds a STRING",                    \
      "the assignment's form or GeneralFallback")                                                                      \
    X(If, "core", "IfNode", "if and else", "always (the condition by its form)", "none")                               \
    X(Loop, "core", "WhileNode ForNode", "while and for", "always (the condition by its form)", "none")                \
    X(General, "core", "any statement", "a statement no chooser covers, inside a compiled list", "never", "Eval")      \
    X(GeneralExpression, "core", "any expression", "a piece or argument no chooser covers", "never", "Eval")           \
    X(GeneralFallback, "core", "AssignNode", "the fallback of an assignment's form", "never", "Eval")                  \
    /* compiled_builtins.cpp */                                                                                        \
    X(LocalLength, "builtins", "BuiltinCallNode", "_len(local)", "the local holds a value with a count", "Eval")       \
    X(Length, "builtins", "BuiltinCallNode", "_len(value)", "always", "none")                                          \
    X(NativeCall, "builtins", "BuiltinCallNode", "_fun(name, arguments...)", "always", "none")                         \
    /* compiled_texts.cpp */                                                                                           \
    X(TextSum, "texts", "OperatorNode +", "left + right: numbers added, a text joined with a text or a number's text", \
      "always", "none")                                                                                                \
    /* compiled_members.cpp */                                                                                         \
    X(MemberRead, "members", "OperatorNode .", "receiver.name for a variable receiver",                                \
      "an instance whose entry is there to read without a report", "Eval")                                             \
    X(LocalFromMember, "members", "AssignNode", "local = receiver.name", "the member read is accepted",                \
      "the core's assignment form")                                                                                    \
    X(MemberAssignment, "members", "AssignNode", "receiver.name = value", "the target read would not report", "Eval")  \
    X(MemberUpdate, "members", "AssignNode", "receiver.name = receiver.name OP operand", "a number member",            \
      "MemberAppend or MemberAssignment")                                                                              \
    X(MemberAppend, "members", "AssignNode", "receiver.name = receiver.name + piece + ...",                            \
      "a plain instance whose entry holds text", "MemberAssignment")                                                   \
    X(FunctionValue, "members", "VariableNode", "a defined function or class named without parentheses", "always",     \
      "none")                                                                                                          \
    X(VariableCall, "members", "VariableNode", "name(arguments) for a variable holding a function value",              \
      "the variable holds a function value", "Eval")                                                                   \
    /* compiled_containers.cpp */                                                                                      \
    X(TextLiteral, "containers", "StringNode", "a text literal as an argument or a value written", "always", "none")   \
    X(IndexRead, "containers", "VariableNode", "name[index]...[index]", "the element is there to read", "Eval")        \
    X(SizeRead, "containers", "OperatorNode .", "receiver.size() of a text, an array or a dict",                       \
      "the receiver is one", "the class's form, else Eval")                                                            \
    X(Append, "containers", "OperatorNode .", "receiver.append(value) of an array", "the receiver is one",             \
      "the class's form, else Eval")                                                                                   \
    X(LibraryCall, "containers", "OperatorNode .", "receiver.name(arguments) of a text, an array or a dict",           \
      "the receiver is one", "the class's form, else Eval")                                                            \
    X(IndexAssignment, "containers", "AssignNode", "name[index]...[index] = value",                                    \
      "the containers on the way are there to write through", "Eval")                                                  \
    /* compiled_classes.cpp */                                                                                         \
    X(InstallMethod, "classes", "FunctionDefNode", "a method definition in a class body",                              \
      "the instance shows a shape of the class", "Eval")                                                               \
    X(ClassBody, "classes", "ClassDefNode", "a class body making its instance show the class's shape", "always",       \
      "none")                                                                                                          \
    X(MethodCall, "classes", "OperatorNode .", "receiver.name(arguments) on a variable holding an instance",           \
      "the receiver is an instance", "Eval")                                                                           \
    /* compiled_numbers.cpp */                                                                                         \
    X(NumberFunction, "numbers", "FunctionDefNode", "a function of numbers alone, run on plain numbers",               \
      "every argument and result a number", "ExactCall's call")                                                        \
    X(NumberExpression, "numbers", "any expression", "an expression of a function of numbers alone",                   \
      "its operands give numbers", "NumberFunction's fallback")                                                        \
    X(NumberStatement, "numbers", "any statement", "a statement of a function of numbers alone",                       \
      "its values are numbers", "NumberFunction's fallback")

enum class FormId : uint8_t {
#define NERL_FORM_ID(name, ...) name,
    NERL_COMPILED_FORMS(NERL_FORM_ID)
#undef NERL_FORM_ID
};

// A row of the table.
struct FormRow {
    const char* name;
    const char* unit;
    const char* node;
    const char* handles;
    const char* accepts;
    const char* fallback;
};

inline constexpr FormRow kFormTable[] = {
#define NERL_FORM_ROW(name, unit, node, handles, accepts, fallback) {#name, unit, node, handles, accepts, fallback},
    NERL_COMPILED_FORMS(NERL_FORM_ROW)
#undef NERL_FORM_ROW
};
inline constexpr size_t kFormCount = sizeof kFormTable / sizeof kFormTable[0];

inline const char* FormName(FormId id) { return kFormTable[static_cast<size_t>(id)].name; }

// Declares, inside a form's class, the row it reports.
#define NERL_FORM(name) \
    FormId Id() const override { return FormId::name; }

// The choosers, asked in this order for each node: the first form one
// answers is the node's; a node none answers is left to Eval. Each unit
// keeps its chooser's code (compiled_*.cpp); the core's are the
// Compiler's own shapes.
namespace forms {
class Compiler;
class Expression;
}  // namespace forms
class CompiledForm;
struct AstNode;

namespace forms {
using ExpressionChooser = const Expression* (*)(Compiler&, const AstNode*);
using StatementChooser = const CompiledForm* (*)(Compiler&, AstNode*);

// Built-in calls (compiled_builtins.cpp).
const Expression* BuiltinExpression(Compiler& compiler, const AstNode* node);
// Sums that may join texts (compiled_texts.cpp).
const Expression* TextExpression(Compiler& compiler, const AstNode* node);
// Literals, variables, operators, calls of defined functions (compiled.cpp).
const Expression* CoreExpression(Compiler& compiler, const AstNode* node);
// Instance members (compiled_members.cpp).
const Expression* MemberExpression(Compiler& compiler, const AstNode* node);
// Arrays, dicts, strings and their library methods
// (compiled_containers.cpp), asked before the classes: a library call holds
// the class's form of its node for receivers that are instances.
const Expression* ContainerExpression(Compiler& compiler, const AstNode* node);
// Classes, their instances and methods (compiled_classes.cpp).
const Expression* ClassExpression(Compiler& compiler, const AstNode* node);

inline constexpr ExpressionChooser kExpressionChoosers[] = {
    BuiltinExpression, TextExpression, CoreExpression, MemberExpression, ContainerExpression, ClassExpression,
};

// Instance members first: they take some assignments the core covers less
// closely.
const CompiledForm* MemberStatement(Compiler& compiler, AstNode* node);
// Assignments, return, if, while, for and expression statements
// (compiled.cpp).
const CompiledForm* CoreStatement(Compiler& compiler, AstNode* node);
const CompiledForm* ClassStatement(Compiler& compiler, AstNode* node);
const CompiledForm* ContainerStatement(Compiler& compiler, AstNode* node);

inline constexpr StatementChooser kStatementChoosers[] = {
    MemberStatement,
    CoreStatement,
    ClassStatement,
    ContainerStatement,
};
}  // namespace forms
