#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/ast_dump.h"
#include "support/parse_capture.h"

namespace {

// Parses one expression as the argument of print, so that no statement rule
// or assignment shortcut gets in the way.
ParseOutcome ParseExpressionText(const std::string& expression) {
    return ParseScript("main() {\nprint(" + expression + ");\n}");
}

// Works only on scripts built by ParseExpressionText: it assumes the first statement of main is
// the print call and takes its first argument.
const AstNode* Argument(const ParseOutcome& outcome) {
    return outcome.program->mainBody()->block()->statements().at(0)->arguments().at(0);
}

// One table row: the expression text and its expected dump, where "(op left right)" is prefix form
// and an operator missing its left operand shows "empty".
struct ExpressionCase {
    std::string source;
    std::string dump;
};

// Lets gtest name a failing parameter by its source text instead of printing the struct as raw
// bytes.
void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.source; }

class ExpressionTable : public testing::TestWithParam<ExpressionCase> {};

// A row passes only if the parse writes no report at all and the argument dumps exactly as listed.
TEST_P(ExpressionTable, ParsesWithoutReportsToTheTree) {
    const ParseOutcome outcome = ParseExpressionText(GetParam().source);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(DumpNode(Argument(outcome)), GetParam().dump);
}

// Multiplicative operators bind tighter than additive ones, and binary operators group to the
// left, so "10 - 4 - 3" is (- (- 10 4) 3). "?:" and "=" group to the right. Unary minus on a
// literal folds into the number (-2), but on any other operand it becomes a subtraction from a
// made-up 0. A member call with empty parentheses dumps "nil" as its argument list.
INSTANTIATE_TEST_SUITE_P(
    Precedence, ExpressionTable,
    testing::Values(
        ExpressionCase{"1 + 2 * 3", "(+ 1 (* 2 3))"}, ExpressionCase{"10 - 4 - 3", "(- (- 10 4) 3)"},
        ExpressionCase{"8 / 4 % 3 * 2", "(* (% (/ 8 4) 3) 2)"}, ExpressionCase{"a || b && c", "(|| a (&& b c))"},
        ExpressionCase{"a && b || c && d", "(|| (&& a b) (&& c d))"}, ExpressionCase{"!a == b", "(== (! empty a) b)"},
        ExpressionCase{"a < b < c", "(< (< a b) c)"}, ExpressionCase{"a == b != c >= d", "(!= (== a b) (>= c d))"},
        ExpressionCase{"a + 1 <= b * 2 > c", "(> (<= (+ a 1) (* b 2)) c)"},
        ExpressionCase{"(1 + 2) * 3", "(* (+ 1 2) 3)"}, ExpressionCase{"-2 * 3", "(* -2 3)"},
        ExpressionCase{"- -5", "(- 0 -5)"}, ExpressionCase{"- -x", "(- 0 (- 0 x))"},
        ExpressionCase{"-a[1]", "(- 0 ([ a 1))"}, ExpressionCase{"!-x", "(! empty (- 0 x))"},
        ExpressionCase{"!(!x)", "(! empty (! empty x))"}, ExpressionCase{"a ? b : c ? d : e", "(? a b (? c d e))"},
        ExpressionCase{"c ? x = 1 : y = 2", "(? c (= x 1) (= y 2))"}, ExpressionCase{"a = b = 3", "(= a (= b 3))"},
        ExpressionCase{"a.b.c(1)[2]", "([ (. (. a (member b)) (member c 1)) 2)"},
        ExpressionCase{"(a + b).x", "(. (+ a b) (member x))"},
        ExpressionCase{"\"t\".size()", "(. \"t\" (member size nil))"},
        ExpressionCase{"obj.m()", "(. obj (member m nil))"}, ExpressionCase{"obj.m(1, 2)", "(. obj (member m 1 2))"},
        ExpressionCase{"[1, 2][0]", "([ (array 1 2) 0)"}));

// Compound and postfix operators turn into plain assignments of a binary expression, so no other
// node kind reaches the tree. In "x += 1 ? 2 : 3" the compound step takes only the 1, and its
// result becomes the condition of the "?".
INSTANTIATE_TEST_SUITE_P(Desugaring, ExpressionTable,
                         testing::Values(ExpressionCase{"x++", "(= x (+ x 1))"}, ExpressionCase{"x--", "(= x (- x 1))"},
                                         ExpressionCase{"x -= 2 * y", "(= x (- x (* 2 y)))"},
                                         ExpressionCase{"x *= y + 1", "(= x (* x (+ y 1)))"},
                                         ExpressionCase{"x /= 2", "(= x (/ x 2))"},
                                         ExpressionCase{"x %= 2", "(= x (% x 2))"},
                                         ExpressionCase{"a[i] += 1", "(= ([ a i) (+ ([ a i) 1))"},
                                         // The operator applies to the whole level before it.
                                         ExpressionCase{"a + b++", "(= (+ a b) (+ (+ a b) 1))"},
                                         ExpressionCase{"x += 1 ? 2 : 3", "(? (= x (+ x 1)) 2 3)"}));

// Leading zeros vanish ("007" dumps 7), and a trailing dot gives a real ("12." dumps 12.0). The
// names _len and _getargv parse as builtin calls, while the undefined g becomes a vcall.
INSTANTIATE_TEST_SUITE_P(
    Literals, ExpressionTable,
    testing::Values(ExpressionCase{"[]", "(array)"}, ExpressionCase{"{}", "(dict)"},
                    ExpressionCase{"[1, [2, 3], {5: 4}]", "(array 1 (array 2 3) (dict (5 4)))"},
                    ExpressionCase{"{1: 10, 2: 20}", "(dict (1 10) (2 20))"},
                    ExpressionCase{"{\"k\": [1], [2]: {}}", "(dict (\"k\" (array 1)) ((array 2) (dict)))"},
                    ExpressionCase{"null", "null"}, ExpressionCase{"true && false", "(&& true false)"},
                    ExpressionCase{"007", "7"}, ExpressionCase{"-5", "-5"}, ExpressionCase{"2.5", "2.5"},
                    ExpressionCase{"-2.5", "-2.5"}, ExpressionCase{"12.", "12.0"},
                    ExpressionCase{"\"a\\tb\"", "\"a\\tb\""}, ExpressionCase{"_len(a, 1)", "(builtin _len a 1)"},
                    ExpressionCase{"_getargv()", "(builtin _getargv)"}, ExpressionCase{"g(1)", "(vcall g 1)"},
                    ExpressionCase{"g()", "(vcall g)"}));

// The file name "m.ne" is passed so that the made-up tokens can be shown to carry the file as well
// as the position.
TEST(ParserExpressions, CompoundAssignmentSharesItsTargetAndMakesUpTokens) {
    const ParseOutcome outcome = ParseScript("main() {\n  x++;\n  a[i] += 1;\n}", "m.ne");
    const AstNode* step = outcome.program->mainBody()->block()->statements().at(0);
    ASSERT_EQ(step->kind, NodeKind::AssignNode);
    EXPECT_EQ(step->token.kind, TokenKind::Assign);
    EXPECT_EQ(step->token.text, "=");
    const AstNode* plus = step->value();
    EXPECT_EQ(plus->token.kind, TokenKind::Plus);
    EXPECT_EQ(plus->token.text, "+");
    // Pointer equality: the target node is reused as the left operand rather than rebuilt, so
    // changing either one changes both.
    EXPECT_EQ(plus->left(), step->target());  // the very same node
    EXPECT_EQ(plus->right()->token.kind, TokenKind::IntegerLiteral);
    EXPECT_EQ(plus->right()->token.text, "1");
    EXPECT_EQ(plus->right()->integerValue(), 1);
    // Every made-up token sits where the "++" ended.
    for (const NodeToken* token :
         std::initializer_list<const NodeToken*>{&step->token, &plus->token, &plus->right()->token}) {
        EXPECT_EQ(token->line, 2);
        EXPECT_EQ(token->column, 6);
        EXPECT_EQ(token->file, "m.ne");
    }
    // For "a[i] += 1" the shared target is the index node, whose token is the "[".
    const AstNode* indexed = outcome.program->mainBody()->block()->statements().at(1);
    EXPECT_EQ(indexed->value()->left(), indexed->target());
    EXPECT_EQ(indexed->target()->token.text, "[");
}

// Folding keeps the literal's own token: the node holds -5, but its text stays "5" without the
// sign.
TEST(ParserExpressions, UnaryMinusFoldsLiteralsAndMakesUpAZeroElsewhere) {
    const ParseOutcome literal = ParseExpressionText("-5");
    EXPECT_EQ(Argument(literal)->kind, NodeKind::NumberNode);
    EXPECT_EQ(Argument(literal)->integerValue(), -5);
    EXPECT_EQ(Argument(literal)->token.text, "5");

    // The two spaces between "-" and x show where the positions come from. "-" is at column 7,
    // which would give 8, but x sits at column 10, which gives 11.
    const ParseOutcome variable = ParseScript("main() {\nprint(-  x);\n}");
    const AstNode* minus = Argument(variable);
    EXPECT_EQ(minus->token.kind, TokenKind::Minus);
    EXPECT_EQ(minus->left()->token.text, "0");
    EXPECT_EQ(minus->left()->token.kind, TokenKind::IntegerLiteral);
    // The made-up 0 and "-" take the position of x, the token after "-".
    EXPECT_EQ(minus->left()->token.column, 11);
    EXPECT_EQ(minus->token.column, 11);
    EXPECT_EQ(minus->right()->token.column, 11);
}

// Integer texts saturate at the int64 maximum instead of wrapping. A 20-digit value still reads as
// the maximum, and the negated maximum folds to -max.
TEST(ParserExpressions, NumberTextsConvertWithoutOverflowOrLocale) {
    struct Case {
        std::string text;
        int64_t integer;
    };
    for (const Case& c : {Case{"9223372036854775807", std::numeric_limits<int64_t>::max()},
                          Case{"99999999999999999999", std::numeric_limits<int64_t>::max()},
                          Case{"-9223372036854775807", -std::numeric_limits<int64_t>::max()}, Case{"0", 0}}) {
        EXPECT_EQ(Argument(ParseExpressionText(c.text))->integerValue(), c.integer) << c.text;
    }
    EXPECT_DOUBLE_EQ(Argument(ParseExpressionText("0.125"))->realValue(), 0.125);
    // 400 integer digits exceed the double range, and the value becomes infinity without a report.
    EXPECT_TRUE(std::isinf(Argument(ParseExpressionText(std::string(400, '9') + ".5"))->realValue()));
    // A fraction below the smallest double becomes 0.0.
    EXPECT_EQ(Argument(ParseExpressionText("0." + std::string(400, '0') + "1"))->realValue(), 0.0);
}

// f is defined before main, so its call binds directly. A bare function name on the right of "="
// becomes a ref, and an unknown g becomes a vcall resolved later.
TEST(ParserExpressions, CallsOfKnownDefinitionsAndCallsThroughVariables) {
    const ParseOutcome outcome = ParseScript(
        "func f(a, b) { return a; }\n"
        "main() { f(1, 2); h = f; g(1); }");
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(DumpMain(outcome), "(call f 1 2) (= h (ref f)) (vcall g 1)");
    const AstNode* call = outcome.program->mainBody()->block()->statements().at(0);
    // A direct call keeps a pointer to the same definition node stored in the context's map.
    EXPECT_EQ(call->definition(), outcome.context->definitions.at("f"));
    // The call node's token is the "(" after the name, not the name itself.
    EXPECT_EQ(call->token.kind, TokenKind::LeftParen);  // the token after the name
}

// A literal on the right of an assignment takes the token that starts its statement. This holds
// even for the values nested inside it. A literal used as an argument keeps its own "{".
TEST(ParserExpressions, LiteralsCarryTheStartTokenOfTheirStatement) {
    const ParseOutcome outcome = ParseScript(
        "main() {\n"
        "  x = {1: [1, 2]};\n"
        "  f({1: 2});\n"
        "  a[0] = [3];\n"
        "}");
    EXPECT_EQ(outcome.output, "");
    const NodeList& statements = outcome.program->mainBody()->block()->statements();
    const AstNode* dict = statements.at(0)->value();
    EXPECT_EQ(dict->kind, NodeKind::DictNode);
    EXPECT_EQ(dict->token.text, "x");
    EXPECT_EQ(dict->values().at(0)->token.text, "x");
    const AstNode* argument = statements.at(1)->arguments().at(0);
    EXPECT_EQ(argument->token.text, "{");
    // On "  f({1: 2});" the "{" is at column 5, so its position reads 6.
    EXPECT_EQ(argument->token.column, 6);
    EXPECT_EQ(statements.at(2)->value()->token.text, "a");
}

// After a literal on the right of "=", the parser stops the expression, so "+ b" is left over. The
// two reports point at the "]" in column 10, read as 11.
TEST(ParserExpressions, ALiteralRightOfAssignmentEndsTheExpression) {
    const ParseOutcome outcome = ParseScript("main() {\na = [1, 2] + b;\n}");
    EXPECT_EQ(DumpMain(outcome), "(= a (array 1 2))");
    EXPECT_EQ(outcome.output,
              "Invalid syntax: ] (file: t.ne line: 2, column: 11)\r\n"
              "error EOF: ] (file: t.ne line: 2, column: 11)\r\n");
}

// One error row: the script and the full text of every report it must produce, in order, each
// ending in "\r\n".
struct ReportCase {
    std::string source;
    std::string reports;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.source; }

class ExpressionReports : public testing::TestWithParam<ReportCase> {};

// output collects every report, while lastError keeps only the last one, so both are compared.
TEST_P(ExpressionReports, ReportsAtTheLastConsumedToken) {
    const ParseOutcome outcome = ParseScript(GetParam().source);
    EXPECT_EQ(outcome.output, GetParam().reports);
    const std::string& reports = GetParam().reports;
    // Searching backward from size()-3 skips the final "\r\n", so the search finds the line break
    // before the last report. With a single report it returns npos, and the whole string is
    // expected.
    const size_t lastLine = reports.rfind("\r\n", reports.size() - 3);
    EXPECT_EQ(outcome.lastError, reports.substr(lastLine == std::string::npos ? 0 : lastLine + 2));
}

// Trailing commas in array or dict literals, "!!" without parentheses, indexing inside an array
// literal and calling a call result are all rejected. In "x = [1, 2,];" the last comma is at
// column 10, so it reads 11.
INSTANTIATE_TEST_SUITE_P(
    Errors, ExpressionReports,
    testing::Values(ReportCase{"main() {\nx = [1, 2,];\n}", "error factor.: , (file: t.ne line: 2, column: 11)\r\n"},
                    ReportCase{"main() {\nx = {1: 2,};\n}",
                               "error factor.: , (file: t.ne line: 2, column: 11)\r\n"
                               "Invalid syntax: , (file: t.ne line: 2, column: 11)\r\n"
                               "error factor.: , (file: t.ne line: 2, column: 11)\r\n"},
                    ReportCase{"main() {\nx = !!y;\n}",
                               "error factor.: ! (file: t.ne line: 2, column: 6)\r\n"
                               "Invalid syntax: ! (file: t.ne line: 2, column: 6)\r\n"
                               "error EOF: ! (file: t.ne line: 2, column: 6)\r\n"},
                    // "++x": the "++" starts no operand; it then applies to the empty
                    // operand, and x is left over.
                    ReportCase{"main() {\nprint(++x);\n}",
                               "error factor.: ( (file: t.ne line: 2, column: 7)\r\n"
                               "Invalid syntax: ++ (file: t.ne line: 2, column: 9)\r\n"
                               "Invalid syntax: ++ (file: t.ne line: 2, column: 9)\r\n"
                               "error EOF: ++ (file: t.ne line: 2, column: 9)\r\n"},
                    ReportCase{"main() {\nx = [[1, 2][0]];\n}",
                               "Invalid syntax: ] (file: t.ne line: 2, column: 12)\r\n"
                               "Invalid syntax: ] (file: t.ne line: 2, column: 12)\r\n"
                               "error EOF: ] (file: t.ne line: 2, column: 12)\r\n"},
                    ReportCase{"main() {\nx = (1 + 2;\n}", "Invalid syntax: 2 (file: t.ne line: 2, column: 11)\r\n"},
                    ReportCase{"main() {\nx = a ? b;\n}",
                               "Invalid syntax: b (file: t.ne line: 2, column: 10)\r\n"
                               "error factor.: b (file: t.ne line: 2, column: 10)\r\n"},
                    ReportCase{"main() {\nx = f(1)(2);\n}",
                               "Invalid syntax: ) (file: t.ne line: 2, column: 9)\r\n"
                               "error EOF: ) (file: t.ne line: 2, column: 9)\r\n"}));

}  // namespace
