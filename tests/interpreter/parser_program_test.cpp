/*
 * Checks whole-program parsing: top-level items, the definitions map, when names inside functions
 * count as global, static keys, node ownership, the nesting limit, report length and where reports
 * are written. Most tests run ParseScript and compare DumpNode or DumpMain output and the
 * collected report text. The last few build a Parser directly to check messageFile, standard
 * output and copying. As in the other parser tests, a report's column is the position just past
 * its token, and the default file name is t.ne.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "interpreter/host_hooks.h"
#include "interpreter/parser.h"
#include "support/ast_dump.h"
#include "support/parse_capture.h"

namespace {

// Returns nullptr for a missing key instead of throwing, so a test can assert on absence and then
// dump safely.
const AstNode* Definition(const ParseOutcome& outcome, const std::string& key) {
    const auto found = outcome.context->definitions.find(key);
    return found == outcome.context->definitions.end() ? nullptr : found->second;
}

TEST(ParserProgram, EmptyScriptGivesFiveReportsAtTheEmptyToken) {
    const std::string report = "Invalid syntax:  (file:  line: 0, column: 0)\r\n";
    const ParseOutcome outcome = ParseScript("");
    EXPECT_EQ(outcome.output, report + report + report + report + report);
    EXPECT_EQ(outcome.lastError, report);
    EXPECT_EQ(DumpNode(outcome.program), "(program (params) (inits) (mainbody (block empty)))");
}

struct ProgramCase {
    std::string source;
    std::string dump;  // the whole program
    std::string reports;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.source; }

class ProgramTable : public testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramTable, ParsesToTheTreeWithTheseReports) {
    const ParseOutcome outcome = ParseScript(GetParam().source);
    EXPECT_EQ(DumpNode(outcome.program), GetParam().dump);
    EXPECT_EQ(outcome.output, GetParam().reports);
}

// Parameters of main may be separated by spaces or commas, with a trailing comma, and stray ";"
// between items are skipped. Anything after main's closing brace gives "error EOF" there: on
// "main() {}" the "}" at column 9 reads as 10.
INSTANTIATE_TEST_SUITE_P(
    TopLevel, ProgramTable,
    testing::Values(
        ProgramCase{"main(a b) {}", "(program (params a b) (inits) (mainbody (block empty)))", ""},
        ProgramCase{"main(a, b,) {}", "(program (params a b) (inits) (mainbody (block empty)))", ""},
        ProgramCase{"x = 1;; y = x + 1; main() {}",
                    "(program (params) (inits (= @x 1) (= @y (+ @x 1))) (mainbody (block empty)))", ""},
        // On first assignment the right side is not yet global...
        ProgramCase{"x = x + 1; main() {}", "(program (params) (inits (= @x (+ x 1))) (mainbody (block empty)))", ""},
        // ...but a compound assignment shares its target with the operand.
        ProgramCase{"x += 1; main() {}", "(program (params) (inits (= @x (+ @x 1))) (mainbody (block empty)))", ""},
        // A built-in name starts no top item: main is expected there, and
        // the call becomes main's first statement.
        ProgramCase{"print(1);\nmain() {}", "(program (params) (inits) (mainbody (block (builtin print 1))))",
                    "Invalid syntax:  (file:  line: 0, column: 0)\r\n"
                    "Invalid syntax:  (file:  line: 0, column: 0)\r\n"
                    "Invalid syntax:  (file:  line: 0, column: 0)\r\n"
                    "Invalid syntax:  (file:  line: 0, column: 0)\r\n"
                    "Invalid syntax: ; (file: t.ne line: 1, column: 10)\r\n"
                    "error EOF: ; (file: t.ne line: 1, column: 10)\r\n"},
        ProgramCase{"main() {}\nx = 1;", "(program (params) (inits) (mainbody (block empty)))",
                    "error EOF: } (file: t.ne line: 1, column: 10)\r\n"},
        // A failed item ends the item list before its ";".
        ProgramCase{"f(1);\nmain() {}", "(program (params) (inits) (mainbody (block empty)))",
                    "error defination: ) (file: t.ne line: 1, column: 5)\r\n"
                    "Invalid syntax: ) (file: t.ne line: 1, column: 5)\r\n"
                    "Invalid syntax: ) (file: t.ne line: 1, column: 5)\r\n"
                    "Invalid syntax: ) (file: t.ne line: 1, column: 5)\r\n"
                    "Invalid syntax: ) (file: t.ne line: 1, column: 5)\r\n"
                    "Invalid syntax: ; (file: t.ne line: 1, column: 6)\r\n"
                    "error EOF: ; (file: t.ne line: 1, column: 6)\r\n"},
        ProgramCase{"a[0] = 1;\nmain() {}", "(program (params) (inits) (mainbody (block empty)))",
                    "error variable: 1 (file: t.ne line: 1, column: 9)\r\n"
                    "Invalid syntax: 1 (file: t.ne line: 1, column: 9)\r\n"
                    "Invalid syntax: 1 (file: t.ne line: 1, column: 9)\r\n"
                    "Invalid syntax: 1 (file: t.ne line: 1, column: 9)\r\n"
                    "Invalid syntax: 1 (file: t.ne line: 1, column: 9)\r\n"
                    "Invalid syntax: ; (file: t.ne line: 1, column: 10)\r\n"
                    "error EOF: ; (file: t.ne line: 1, column: 10)\r\n"},
        // The word after "#" is then read as a parameter name of main.
        ProgramCase{"# define\nmain() {}", "(program (params define) (inits) (mainbody (block empty)))",
                    "error include: # (file: t.ne line: 1, column: 2)\r\n"
                    "Invalid syntax: # (file: t.ne line: 1, column: 2)\r\n"
                    "Invalid syntax: # (file: t.ne line: 1, column: 2)\r\n"
                    "Invalid syntax: define (file: t.ne line: 1, column: 9)\r\n"
                    "Invalid syntax: define (file: t.ne line: 1, column: 9)\r\n"
                    "Invalid syntax: define (file: t.ne line: 1, column: 9)\r\n"
                    "error EOF: define (file: t.ne line: 1, column: 9)\r\n"}));

// Defaults must form a tail. The first parameter without a default after one with a default is
// reported: in "func f(a = 1, b)" b is at column 15, read as 16. Redefinitions report at the "("
// after the name.
INSTANTIATE_TEST_SUITE_P(
    Definitions, ProgramTable,
    testing::Values(
        ProgramCase{"func f(a, b = 1) { return a; }\nmain() { f(2); }",
                    "(program (params) (inits) (mainbody (block (call f 2))))", ""},
        ProgramCase{"func f(a = 1, b) { }\nmain() {}", "(program (params) (inits) (mainbody (block empty)))",
                    "error default arguments: f: b (file: t.ne line: 1, column: 16)\r\n"},
        ProgramCase{"func f(a = 1, b, c = 2, d) { }\nmain() {}", "(program (params) (inits) (mainbody (block empty)))",
                    "error default arguments: f: d (file: t.ne line: 1, column: 26)\r\n"},
        ProgramCase{"func f() { return 1; }\nfunc f() { return 2; }\nmain() {}",
                    "(program (params) (inits) (mainbody (block empty)))",
                    "redefine function: f: ( (file: t.ne line: 2, column: 8)\r\n"},
        ProgramCase{"class C() { }\nclass C() { }\nmain() {}", "(program (params) (inits) (mainbody (block empty)))",
                    "redefine function/class: C: ( (file: t.ne line: 2, column: 9)\r\n"},
        ProgramCase{"x = 1;\nfunc x() { }\nmain() {}", "(program (params) (inits (= @x 1)) (mainbody (block empty)))",
                    "x already defined as variable. : ( (file: t.ne line: 2, column: 8)\r\n"},
        ProgramCase{"static x = 1;\nfunc x() { }\nmain() {}",
                    "(program (params) (inits (= @t.ne|x 1)) (mainbody (block empty)))",
                    "x already defined as static variable/function. : ( (file: t.ne line: 2, column: 8)\r\n"},
        // A function calls itself by name; a later one is reached through a
        // variable only.
        ProgramCase{"func f() { f(); return g(); }\nfunc g() { return 1; }\nmain() {}",
                    "(program (params) (inits) (mainbody (block empty)))", ""}));

// A method is keyed as "Class.method" and gets "self" as an implicit first parameter before its
// own parameters. A class node's token is the first token inside its parameter list.
TEST(ParserProgram, DefinitionsAreEnteredUnderTheirKeys) {
    const ParseOutcome outcome = ParseScript(
        "func f() { f(); return g(); }\n"
        "func g() { return 1; }\n"
        "class Point(x, y = 0) { func len(scale = 1) { return x; } }\n"
        "main() {}");
    ASSERT_EQ(outcome.output, "");
    EXPECT_EQ(DumpNodes(Definition(outcome, "f")->body()), "(call f) (return (vcall g))");
    const AstNode* point = Definition(outcome, "Point");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->kind, NodeKind::ClassDefNode);
    EXPECT_EQ(point->token.text, "x");  // the token after "("
    EXPECT_EQ(DumpNode(point),
              "(class Point (params x (y 0)) (body (func Point.len (params self (scale 1)) (body (return x)))))");
    const AstNode* len = Definition(outcome, "Point.len");
    ASSERT_NE(len, nullptr);
    // Only scale has a default, so defaults() holds one entry while parameters() has two.
    EXPECT_EQ(len->parameters(), (std::vector<std::string>{"self", "scale"}));
    EXPECT_EQ(len->defaults().size(), 1u);
    EXPECT_EQ(len->token.text, "len");
    EXPECT_EQ(DefinitionName(len), "Point.len");
}

// A second definition replaces the map entry, and a call parsed after both binds to the
// replacement.
TEST(ParserProgram, ARedefinitionReplacesTheEarlierEntry) {
    const ParseOutcome outcome = ParseScript("func f() { return 1; }\nfunc f() { return 2; }\nmain() { f(); }");
    EXPECT_EQ(DumpNodes(Definition(outcome, "f")->body()), "(return 2)");
    EXPECT_EQ(outcome.program->mainBody()->block()->statements().at(0)->definition(), Definition(outcome, "f"));
}

// One scope row: the script and the expected dump of f's body, where "@x" marks a name read as
// global.
struct ScopeCase {
    std::string source;
    std::string function;  // dump of f's body
    std::string reports;
};

void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.source; }

class GlobalResolution : public testing::TestWithParam<ScopeCase> {};

// Whether a name in f is global is settled when f's definition ends. Only names already global at
// that point qualify, and an assignment without a "global" declaration keeps the name local
// throughout the body.
TEST_P(GlobalResolution, DecidesGlobalsAtTheEndOfTheDefinition) {
    const ParseOutcome outcome = ParseScript(GetParam().source);
    const AstNode* f = Definition(outcome, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(DumpNodes(f->body()), GetParam().function);
    EXPECT_EQ(outcome.output, GetParam().reports);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, GlobalResolution,
    testing::Values(
        ScopeCase{"x = 1;\nfunc f() { return x; }\nmain() {}", "(return @x)", ""},
        ScopeCase{"func f() { return x; }\nx = 1;\nmain() {}", "(return x)", ""},
        ScopeCase{"x = 1;\nfunc f() { y = x; x = 2; }\nmain() {}", "(= y x) (= x 2)", ""},
        ScopeCase{"x = 1;\nfunc f() { global x; y = x; x = 2; }\nmain() {}", "(global x) (= y @x) (= @x 2)", ""},
        ScopeCase{"x = 1;\nfunc f() { x++; }\nmain() {}", "(= x (+ x 1))", ""},
        // Only lines are compared: a declaration on the use's line is before it.
        ScopeCase{"x = 1;\nfunc f() { y = x; global x; x = 2; }\nmain() {}", "(= y @x) (global x) (= @x 2)", ""},
        ScopeCase{"x = 1;\nfunc f() {\n  y = x;\n  global x; x = 2;\n}\nmain() {}", "(= y x) (global x) (= @x 2)",
                  "the variable x is used before global declaration.: x (file: t.ne line: 3, column: 8)\r\n"},
        // A declaration inside a nested block does not count.
        ScopeCase{"x = 1;\nfunc f() { { global x; }; x = 2; }\nmain() {}", "(block (global x)) (= x 2)", ""},
        ScopeCase{"x = 1;\nfunc f(x) { y = x; }\nmain() {}", "(= y x)", ""},
        ScopeCase{"x = 1;\nfunc f(x) { global x; y = x; }\nmain() {}", "(global x) (= y x)",
                  "the variable x cannot be both global and parameter.: x (file: t.ne line: 2, column: 28)\r\n"},
        // global does not make an unknown name global.
        ScopeCase{"func f() { global z; z = 1; }\nmain() {}", "(global z) (= z 1)", ""}));

// Unlike inside a function, assigning a known global in main keeps it global.
TEST(ParserProgram, MainKeepsKnownGlobalsGlobalEvenWhenItAssignsThem) {
    const ParseOutcome outcome = ParseScript("x = 1;\nmain() { x = 2; }");
    EXPECT_EQ(DumpMain(outcome), "(= @x 2)");
    EXPECT_EQ(outcome.context->globalNames.count("x"), 1u);
}

// Every static, whether function, class, method or variable, is keyed with the file name and a
// "|". A static variable joins the inits under that key but is never entered in globalNames.
TEST(ParserProgram, StaticsCarryTheirFileAndAreCallableOnlyThere) {
    const ParseOutcome outcome = ParseScript(
        "static func show() { return 1; }\n"
        "static class Point() { func len() { } }\n"
        "static count = 0;\n"
        "main() { show(); count = count + 1; p = Point(); }",
        "util.ne");
    ASSERT_EQ(outcome.output, "");
    ASSERT_NE(Definition(outcome, "util.ne|show"), nullptr);
    ASSERT_NE(Definition(outcome, "util.ne|Point"), nullptr);
    EXPECT_NE(Definition(outcome, "util.ne|Point.len"), nullptr);
    EXPECT_EQ(Definition(outcome, "show"), nullptr);
    EXPECT_EQ(DumpMain(outcome),
              "(call util.ne|show) (= @util.ne|count (+ @util.ne|count 1)) (= p (call util.ne|Point))");
    EXPECT_EQ(DumpNodes(outcome.program->globalInits()), "(= @util.ne|count 0)");
    // A static variable is no global name.
    EXPECT_EQ(outcome.context->globalNames.count("count"), 0u);
    EXPECT_EQ(outcome.context->globalNames.count("util.ne|count"), 0u);
}

// The context owns every node in creation order, so the first entry is the first node made (x) and
// the last is the program node built at the end.
TEST(ParserProgram, NodesAreOwnedByTheContextInTheOrderMade) {
    const ParseOutcome outcome = ParseScript("main() { x = 1; }");
    const auto& nodes = outcome.context->nodes;
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes.back(), outcome.program);
    EXPECT_EQ(nodes.front()->kind, NodeKind::VariableNode);
}

// Each form nests 100000 deep. The parse must stop with exactly one "nesting too deep" report,
// with no stack overflow and no further reports from unwinding.
TEST(ParserProgram, DeepNestingIsReportedInsteadOfOverflowingTheStack) {
    const int depth = 100000;
    for (const auto& [open, close] : {std::pair<std::string, std::string>{"(", ")"},
                                      {"[", "]"},
                                      {"- ", ""},
                                      {"{1: ", "}"},
                                      {"a = ", ""},
                                      {"f(", ")"},
                                      {"o.m(", ")"}}) {
        std::string expression;
        for (int i = 0; i < depth; ++i) expression += open;
        expression += "1";
        for (int i = 0; i < depth; ++i) expression += close;
        const ParseOutcome outcome = ParseScript("main() { x = " + expression + "; }");
        EXPECT_EQ(outcome.output.rfind("error nesting too deep.: ", 0), 0u) << open;
        EXPECT_EQ(outcome.output, outcome.lastError) << "one report only, for " << open;
    }
    // For nested statements only lastError is checked, since nested functions of one name also add
    // redefinition reports.
    for (const std::string nested : {"{", "if (a) ", "while (a) ", "func f() {"}) {
        std::string statements;
        for (int i = 0; i < depth; ++i) statements += nested;
        const ParseOutcome outcome = ParseScript("main() { " + statements + " }");
        // (Nested functions of one name also report their redefinition.)
        EXPECT_EQ(outcome.lastError.rfind("error nesting too deep.: ", 0), 0u) << nested;
    }

    // Nesting well inside the limit parses as usual.
    std::string fine;
    // 200 levels stay under the limit and produce no report.
    for (int i = 0; i < 200; ++i) fine += "(";
    fine += "1";
    for (int i = 0; i < 200; ++i) fine += ")";
    EXPECT_EQ(ParseScript("main() { x = " + fine + "; }").output, "");
}

// A report is cut to 1023 bytes with its "\r\n" kept. "Invalid syntax: " takes 16 bytes and the
// line end 2, leaving 1005 characters of the name.
TEST(ParserProgram, OverlongReportsAreCutButKeepTheirLineEnd) {
    const std::string name(3000, 'n');
    const ParseOutcome broken = ParseScript("main() { x = (" + name + "; }");
    EXPECT_EQ(broken.output, broken.lastError);
    EXPECT_EQ(broken.lastError.size(), 1023u);
    EXPECT_EQ(broken.lastError, "Invalid syntax: " + name.substr(0, 1023 - 18) + "\r\n");
}

// With no OutputHook, reports go to messageFile when it is set and to standard output otherwise.
// lastError is filled either way.
TEST(ParserProgram, ReportsGoToTheMessageFileOrStandardOutputWithoutAHook) {
    ASSERT_EQ(OutputHook.load(), nullptr);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        Parser parser(Lexer("main() { ) }", "m.ne"), std::make_shared<ProgramContext>());
        parser.messageFile = file;
        testing::internal::CaptureStdout();
        parser.ParseProgram();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(parser.lastError, "error EOF: { (file: m.ne line: 1, column: 9)\r\n");
    }
    std::rewind(file);
    // The buffer starts zeroed, and fread reads at most 255 bytes, so count alone bounds the
    // string.
    char buffer[256] = {};
    const size_t count = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, count),
              "Invalid syntax: { (file: m.ne line: 1, column: 9)\r\n"
              "error EOF: { (file: m.ne line: 1, column: 9)\r\n");

    // The same broken script, this time with no messageFile, must print both reports to standard
    // output.
    Parser toStdout(Lexer("main() { ) }", "m.ne"), std::make_shared<ProgramContext>());
    testing::internal::CaptureStdout();
    toStdout.ParseProgram();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Invalid syntax: { (file: m.ne line: 1, column: 9)\r\n"
              "error EOF: { (file: m.ne line: 1, column: 9)\r\n");
}

// Report text containing "%" is passed on as data: the "%s%n" string and the "%d%s.ne" file name
// appear unchanged.
TEST(ParserProgram, AReportIsHandedToTheHookAsDataNeverAsAFormat) {
    const ParseOutcome outcome = ParseScript("main() { x = \"%s%n\" ? 1; }");
    EXPECT_EQ(outcome.output,
              "Invalid syntax: 1 (file: t.ne line: 1, column: 24)\r\n"
              "error factor.: 1 (file: t.ne line: 1, column: 24)\r\n");
    const ParseOutcome named = ParseScript("main() { x = 1; }", "%d%s.ne");
    const ParseOutcome broken = ParseScript("main() { x = ; }", "%d%s.ne");
    EXPECT_EQ(named.output, "");
    EXPECT_EQ(broken.output, "error factor.: = (file: %d%s.ne line: 1, column: 13)\r\n");
}

// A copy shares the same context through the shared_ptr but has its own lexer and current token.
// Parsing the copy leaves the original still at main.
TEST(ParserProgram, TheParserIsCopyableWithItsWholeState) {
    auto context = std::make_shared<ProgramContext>();
    Parser original(Lexer("main() { print(1); }", "c.ne"), context);
    original.baseFolder = "/scripts/";
    Parser copy = original;
    EXPECT_EQ(copy.context, context);
    EXPECT_EQ(copy.current.kind, TokenKind::KwMain);
    copy.ParseProgram();
    EXPECT_EQ(copy.lastError, "");
    EXPECT_EQ(original.current.kind, TokenKind::KwMain);  // the copy parsed on its own lexer
}

}  // namespace
