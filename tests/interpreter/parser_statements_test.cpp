/*
 * Checks how statements parse inside main: each table row's body is wrapped as "main() {" + body +
 * "}" and run through ParseScript. Each row then compares DumpMain's text of main's statements and
 * the parser's printed reports, byte for byte. The rows are grouped into suites by topic, all run
 * by one parameterized test, and PrintTo names a failing row by its body. Two plain tests follow:
 * one checks the tokens that the parser attaches to nodes it makes up, the other checks the full
 * tree of an empty main.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/ast_dump.h"
#include "support/parse_capture.h"

namespace {

// One table row; an empty reports string means the parse must print nothing at all.
struct StatementCase {
    std::string body;     // the text between main's braces
    std::string dump;     // main's statements
    std::string reports;  // everything printed, byte for byte
};

// gtest calls this to name a failing parameter, so a failure shows the script body instead of the
// struct's raw bytes.
void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.body; }

// The fixture adds nothing; it only ties the TEST_P below to StatementCase rows.
class StatementTable : public testing::TestWithParam<StatementCase> {};

// Both the tree and the reports are checked, so a row can pin down how far the list got before a
// syntax error and exactly what was printed.
TEST_P(StatementTable, ParsesToTheTreeWithTheseReports) {
    const ParseOutcome outcome = ParseScript("main() {" + GetParam().body + "}");
    EXPECT_EQ(DumpMain(outcome), GetParam().dump);
    EXPECT_EQ(outcome.output, GetParam().reports);
}

// Stray ";" separators are skipped, and the last statement may drop its ";" right before the
// closing brace of main.
INSTANTIATE_TEST_SUITE_P(
    Separators, StatementTable,
    testing::Values(StatementCase{"", "empty", ""}, StatementCase{" ; ; ", "empty", ""},
                    StatementCase{" a = 1;; b = 2; ", "(= a 1) (= b 2)", ""}, StatementCase{" a = 1 ", "(= a 1)", ""},
                    StatementCase{" { a = 1; }; b = 2; ", "(block (= a 1)) (= b 2)", ""},
                    // A braced block needs its ";": the list ends after it.
                    StatementCase{" { a = 1; } b = 2; ", "(block (= a 1))",
                                  "Invalid syntax: } (file: t.ne line: 1, column: 20)\r\n"
                                  "error EOF: } (file: t.ne line: 1, column: 20)\r\n"},
                    StatementCase{" while (c) { a = 1; } x = 1; ", "(while c (body (= a 1))) (= x 1)", ""},
                    StatementCase{" global a, b x = 1; ", "(global a b)",
                                  "Invalid syntax: b (file: t.ne line: 1, column: 21)\r\n"
                                  "error EOF: b (file: t.ne line: 1, column: 21)\r\n"},
                    // Tokens that start no statement end the list.
                    StatementCase{" 5; ", "empty",
                                  "Invalid syntax: { (file: t.ne line: 1, column: 9)\r\n"
                                  "error EOF: { (file: t.ne line: 1, column: 9)\r\n"}));

// The else branch is attached even when line or block comments sit between the then branch and
// "else", and an else-if nests as an if inside the else.
INSTANTIATE_TEST_SUITE_P(
    IfElse, StatementTable,
    testing::Values(
        StatementCase{" if (a) x = 1; else x = 2; ", "(if a (then (= x 1)) (else (= x 2)))", ""},
        StatementCase{" if (a) x = 1; // note\n /* more */ else x = 2; ", "(if a (then (= x 1)) (else (= x 2)))", ""},
        StatementCase{" if (a) { x = 1; } else { x = 2; } y = 3; ", "(if a (then (= x 1)) (else (= x 2))) (= y 3)", ""},
        StatementCase{" if (a) x = 1; else if (b) x = 2; else x = 3; ",
                      "(if a (then (= x 1)) (else (if b (then (= x 2)) (else (= x 3)))))", ""},
        StatementCase{" if (a) ; ", "(if a (then empty))", ""},
        // The ";" after a brace ends the if; else then starts no statement.
        StatementCase{" if (a) { x = 1; }; else { x = 2; } ", "(if a (then (= x 1)))",
                      "Invalid syntax: ; (file: t.ne line: 1, column: 28)\r\n"
                      "error EOF: ; (file: t.ne line: 1, column: 28)\r\n"}));

// An omitted for condition is dumped as 1, "x++" is dumped as the assignment "(= x (+ x 1))", a
// user call is dumped as vcall and print as builtin.
INSTANTIATE_TEST_SUITE_P(
    Loops, StatementTable,
    testing::Values(StatementCase{" for (;;) { break; } ", "(for (init) 1 (step) (body break))", ""},
                    StatementCase{
                        " for (i = 0, j = 10; i < j; i++, j--) { continue; } ",
                        "(for (init (= i 0) (= j 10)) (< i j) (step (= i (+ i 1)) (= j (- j 1))) (body continue))", ""},
                    StatementCase{" for (i = 0; i < 3; i++) x = x + i; y = 1; ",
                                  "(for (init (= i 0)) (< i 3) (step (= i (+ i 1))) (body (= x (+ x i)))) (= y 1)", ""},
                    StatementCase{" for (f(1); ; print(i)) ; ",
                                  "(for (init (vcall f 1)) 1 (step (builtin print i)) (body empty))", ""},
                    StatementCase{" while (1) x++; ", "(while 1 (body (= x (+ x 1))))", ""}));

// A return with no value is dumped with an empty value, whether the next token is ";" or the
// closing brace.
INSTANTIATE_TEST_SUITE_P(Jumps, StatementTable,
                         testing::Values(StatementCase{" return; ", "(return empty)", ""},
                                         StatementCase{" return 1 + 2; ", "(return (+ 1 2))", ""},
                                         // A bare return right before "}" reads "}" as its value.
                                         StatementCase{" return ", "(return empty)",
                                                       "error factor.: return (file: t.ne line: 1, column: 16)\r\n"},
                                         StatementCase{" break; continue ", "break continue", ""}));

// A bad global list keeps the names read before the error. A class method is dumped as "C.m" with
// a leading "self" parameter.
INSTANTIATE_TEST_SUITE_P(
    Declarations, StatementTable,
    testing::Values(StatementCase{" global a, b; ", "(global a b)", ""},
                    StatementCase{" global a, ; ", "(global a)",
                                  "invalid global declaration.: , (file: t.ne line: 1, column: 19)\r\n"},
                    StatementCase{" global ; ", "(global)",
                                  "invalid global declaration.: global (file: t.ne line: 1, column: 16)\r\n"},
                    StatementCase{" func f(a) { return a; } f(2); ", "(func f (params a) (body (return a))) (call f 2)",
                                  ""},
                    StatementCase{" class C() { func m() { } } ",
                                  "(class C (params) (body (func C.m (params self) (body empty))))", ""},
                    // static definitions exist only at the top level.
                    StatementCase{" static func f() {} ", "empty",
                                  "Invalid syntax: { (file: t.ne line: 1, column: 9)\r\n"
                                  "error EOF: { (file: t.ne line: 1, column: 9)\r\n"}));

// Using a built-in name without call parentheses, or assigning to one, is reported, but parsing
// goes on and still yields a builtin node.
INSTANTIATE_TEST_SUITE_P(
    BuiltinNames, StatementTable,
    testing::Values(StatementCase{" print(1, \"a\"); _len(x) ", "(builtin print 1 \"a\") (builtin _len x)", ""},
                    StatementCase{" print x; ", "(builtin print x)",
                                  "print is built-in name: print (file: t.ne line: 1, column: 15)\r\n"
                                  "Invalid syntax: x (file: t.ne line: 1, column: 17)\r\n"},
                    StatementCase{" __G__ = 1; ", "(builtin __G__ (= empty 1))",
                                  "__G__ is built-in name: __G__ (file: t.ne line: 1, column: 15)\r\n"
                                  "error factor.: __G__ (file: t.ne line: 1, column: 15)\r\n"
                                  "Invalid syntax: 1 (file: t.ne line: 1, column: 19)\r\n"}));

// Unlike the table rows, this test passes its own file name and spreads the script over several
// lines, so the checks can tell the line, column and file apart.
TEST(ParserStatements, MadeUpAndFollowingTokensSitWhereTheGrammarSays) {
    const ParseOutcome outcome = ParseScript(
        "main() {\n"
        "  for (;;) { break; }\n"
        "  return;\n"
        "}",
        "s.ne");
    // ASSERT instead of EXPECT: the at() reads below would throw on a tree cut short by a syntax
    // error.
    ASSERT_EQ(outcome.output, "");
    // The statements are reached through the program, then its main body, then that body's block.
    const NodeList& statements = outcome.program->mainBody()->block()->statements();
    const AstNode* loop = statements.at(0);
    // The made-up condition 1 sits at the second ";".
    EXPECT_EQ(loop->condition()->token.kind, TokenKind::IntegerLiteral);
    EXPECT_EQ(loop->condition()->token.text, "1");
    EXPECT_EQ(loop->condition()->token.line, 2);
    EXPECT_EQ(loop->condition()->token.column, 10);
    EXPECT_EQ(loop->condition()->token.file, "s.ne");
    // The for node's own token is "{", the token that follows ")", and not "for".
    EXPECT_EQ(loop->token.text, "{");                // the token after ")"
    EXPECT_EQ(loop->body().at(0)->token.text, ";");  // the token after break
    const AstNode* ret = statements.at(1);
    EXPECT_EQ(ret->token.text, ";");
    EXPECT_EQ(ret->token.line, 3);
    // The missing return value is an EmptyNode, not a null pointer.
    EXPECT_EQ(ret->value()->kind, NodeKind::EmptyNode);
}

// Even "{}" yields a block holding one empty statement, beside empty parameter and init lists.
TEST(ParserStatements, EmptyMainHoldsOneEmptyStatement) {
    const ParseOutcome outcome = ParseScript("main(){}");
    // This test checks lastError, not the printed output.
    EXPECT_EQ(outcome.lastError, "");
    EXPECT_EQ(DumpNode(outcome.program), "(program (params) (inits) (mainbody (block empty)))");
    EXPECT_EQ(outcome.program->name(), "main");
}

}  // namespace
