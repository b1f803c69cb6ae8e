// Evaluation of statements and expressions: control flow, truthiness,
// operators, literals, variables and assignment through indexes.

#include <gtest/gtest.h>

#include "support/script_harness.h"

namespace {

using Case = ScriptCase;

// All three tables below run through this one fixture. Their test names differ only by the prefix
// given at instantiation.
class Evaluation : public ::testing::TestWithParam<Case> {};

// Going by the rows, the third field is the whole printed output, reports included, and the fourth
// is the result text, which is the last report or "" when there is none.
// MemberOfANonInstanceIsReportedThenTheEmptyPath shows this split: its first report is in the
// output and its second is the result.
TEST_P(Evaluation, GivesOutputAndResult) { ExpectScriptCase(GetParam()); }

// The column of a report is the position just past its token.
const Case kControlFlow[] = {
    {"WhileAndBreak", "main() { i = 0; while (1) { i++; if (i == 3) { break; } } print(i); }", "3 \n", ""},
    {"ContinueSkipsTheRestOfThePass",
     "main() { s = 0; for (i = 0; i < 5; i++) { if (i == 2) continue; s += i; } print(s); }", "8 \n", ""},
    {"ReturnLeavesNestedLoopsAndBlocks",
     "func f() { for (i = 0; i < 10; i++) { j = 0; while (1) { { if (j == 2) { return i * 10 + j; } }; j++; } } }\n"
     "main() { print(f()); }",
     "2 \n", ""},
    {"ForWithSeveralInitsAndSteps", "main() { for (i = 0, j = 10; i < j; i++, j--) { } print(i, j); }", "5 5 \n", ""},
    {"ForWithoutConditionRunsUntilBreak", "main() { n = 0; for (;;) { n++; if (n > 4) break; } print(n); }", "5 \n",
     ""},
    {"IfElseChains",
     "func sign(x) { if (x < 0) return -1; else if (x == 0) return 0; else return 1; }\n"
     "main() { print(sign(-5), sign(0), sign(7)); }",
     "-1 0 1 \n", ""},
    {"BreakOutsideALoopIsReportedAtTheIf", "main() { if (1) { break; } }", "",
     "break/continue is not in loop: { (file: test.ne line: 1, column: 18)\r\n"},
    {"BreakInABlockInsideALoopIsReportedByTheBlock", "main() { while (1) { { break; }; print(\"not reached\"); } }", "",
     "break/continue is not in loop: ; (file: test.ne line: 1, column: 30)\r\n"},
    {"ContinueInAFunctionBodyIsReported", "func f() { continue; }\nmain() { f(); }", "",
     "break/continue is not in loop: ; (file: test.ne line: 1, column: 21)\r\n"},
};
// Worked rows. continue skips i == 2, so s is 0 + 1 + 3 + 4 = 8. f returns at i = 0 once j reaches
// 2, giving 2. i and j meet at 5. A break outside any loop is reported at the '{' opening the if's
// block, which ends at column 17. Inside a plain block in a loop, the report names the ';' after
// break, at column 30, and the loop's print never runs. In a function body, the ';' after continue
// ends at column 20.
INSTANTIATE_TEST_SUITE_P(ControlFlow, Evaluation, ::testing::ValuesIn(kControlFlow),
                         [](const auto& info) { return std::string(info.param.name); });

// && and || evaluate both operands, so f prints twice even though 0 and 1 already decide the
// result. 7 / 2 is 3 and -7 % 2 is -1, both truncated toward zero. A float prints with six
// decimals, but joined to text it loses its trailing zeros, so "a" + 0.1 gives a0.1. m + 1 wraps
// to INT64_MIN and m * 2 to -2. CompoundAssignments traces 10 - 6 = 4, * 3 = 12, / 2 = 6, % 4 = 2,
// ++ = 3 and + 0.5 = 3.5.
const Case kExpressions[] = {
    {"LogicalOperatorsEvaluateBothOperands",
     "func f() { print(\"f\"); return 1; }\nmain() { a = 0 && f(); b = 1 || f(); print(a, b); }", "f \nf \n0 1 \n", ""},
    {"Precedence", "main() { print(1 + 2 * 3, 10 - 4 - 3, -2 * 3, 7 / 2, -7 % 2, 7 / 2.0); }",
     "7 3 -6 3 -1 3.500000 \n", ""},
    {"IntegerArithmeticWraps", "main() { m = 9223372036854775807; print(m + 1, m * 2); }", "-9223372036854775808 -2 \n",
     ""},
    {"DivisionByZeroIsUnsupported", "main() { x = 1; y = x / 0; }", "",
     "unsupported operand type: / (file: test.ne line: 1, column: 24)\r\n"},
    {"StringsAndNumbersJoin", "main() { print(\"a\" + 1, 1 + \"a\", 2.0 + \"\", \"a\" + 0.1, \"x\" + 2.5); }",
     "a1 1a 2 a0.1 x2.5 \n", ""},
    {"Comparisons", "main() { print(\"abc\" < \"abd\", \"Z\" < \"a\", 1 == 1.0, 1 == \"1\", null == null, 2 >= 2); }",
     "1 1 1 0 1 1 \n", ""},
    {"TruthAndNegation", "main() { print(!\"\", !\"a\", !0, !0.0, ![], ![1], !{}, !null); }", "1 0 1 1 1 0 1 1 \n", ""},
    {"ConditionalExpression", "main() { a = 0; b = a ? \"yes\" : a == 0 ? \"zero\" : \"no\"; print(b); }", "zero \n",
     ""},
    {"ArraysAreSharedAndEqualByIdentity",
     "main() { a = [1]; b = a; b.append(2); c = [1, 2]; print(a, a == b, a == c); }", "[1 , 2 ] 1 0 \n", ""},
    {"RepeatedDictKeyKeepsTheLastValue", "main() { d = {\"a\": 1, \"a\": 2}; print(d, _len(d)); }", "{\"a\" : 2 } 1 \n",
     ""},
    {"DictKeysOrderByTypeThenValue", "main() { d = {2: \"i\", \"b\": 1, 1.5: \"f\", \"a\": 0}; print(d); }",
     "{\"a\" : 0 , \"b\" : 1 , 2 : \"i\" , 1.500000 : \"f\" } \n", ""},
    {"ReadingOutsideIsUndefinedWithoutReport",
     "main() { a = [1, 2]; s = \"ab\"; d = {}; print(a[5], s[9], d[\"k\"], a[\"x\"], 5[0]); }",
     "<undefined> <undefined> <undefined> <undefined> <undefined> \n", ""},
    {"AssignmentHasNoValue", "main() { print(x = 3, x); }", "<undefined> 3 \n", ""},
    {"UndefinedRightSideStoresUndefined", "main() { x = y; print(_type(x)); }", "",
     "y is undefined.\r\n: y (file: test.ne line: 1, column: 15)\r\n"},
    {"CompoundAssignments", "main() { x = 10; x -= 2 * 3; x *= 3; x /= 2; x %= 4; x++; x += 0.5; print(x); }",
     "3.500000 \n", ""},
    {"AssignedGlobalInMain", "x = 1;\nmain() { x = 2; print(_getargv(\"x\")); }", "2 \n", ""},
    {"FunctionAssigningAGlobalMakesItLocal", "x = 1;\nfunc f() { x = 5; return x; }\nmain() { print(f(), x); }",
     "5 1 \n", ""},
    {"GlobalDeclarationKeepsItGlobal", "x = 1;\nfunc f() {\n global x;\n x = 5; }\nmain() { f(); print(x); }", "5 \n",
     ""},
    {"CallingAVariableHoldingNoFunction", "main() { v = 1; v(); }", "",
     "v is not a function\r\n: v (file: test.ne line: 1, column: 18)\r\n"},
    {"AssigningACallIsReported", "main() { f(1) = 2; }", "",
     "function f cannot be assigned\r\n: = (file: test.ne line: 1, column: 16)\r\n"},
};
// b = a shares one array, so the append through b shows in a. == compares identity, so a == c is 0
// despite equal elements. Dict keys print ordered by type, text before int before float, and then
// by value. An assignment used as an argument prints <undefined> but still stores 3. A function
// that assigns x gets a local x unless it declares global x.
INSTANTIATE_TEST_SUITE_P(Expressions, Evaluation, ::testing::ValuesIn(kExpressions),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes through indexes: local and global roots, arrays, dicts, strings,
// missing paths.
const Case kIndexedAssignment[] = {
    {"ArrayWriteInside", "main() { a = [1, 2]; a[1] = 5; print(a); }", "[1 , 5 ] \n", ""},
    {"ArrayWriteOutsideIsSilent", "main() { a = [1, 2]; a[5] = 3; print(a); }", "[1 , 2 ] \n", ""},
    {"ArrayWriteWithTextIndex", "main() { a = [1, 2]; a[\"x\"] = 3; }", "",
     "array index error for a\r\n: = (file: test.ne line: 1, column: 30)\r\n"},
    {"StringByteReplaced", "main() { s = \"abc\"; s[1] = \"x\"; print(s); }", "axc \n", ""},
    {"StringNeedsOneByteText",
     "main() { s = \"abc\"; s[1] = \"xy\"; s[1] = 7; s[1][0] = \"z\"; s[3] = \"q\"; print(s); }", "abc \n", ""},
    {"DictInsertsAndIntIsNotIndexable", "main() { d = {}; d[\"k\"] = 1; print(d); d[\"k\"][\"m\"] = 2; }",
     "{\"k\" : 1 } \n", "index error for d\r\n: = (file: test.ne line: 1, column: 53)\r\n"},
    {"MissingInnerKeyOfALocalDictInsertsNothing", "main() { d = {\"a\": {}}; d[\"b\"][\"c\"] = 1; print(d); }", "",
     "index error for d\r\n: = (file: test.ne line: 1, column: 38)\r\n"},
    {"InnerDictIsWrittenInPlace", "main() { d = {\"a\": {}}; e = d; d[\"a\"][\"c\"] = 1; print(e); }",
     "{\"a\" : {\"c\" : 1 } } \n", ""},
    {"NestedArrayWrittenInPlace", "main() { a = [[1, 2], [3]]; b = a[0]; a[0][1] = 9; print(a, b); }",
     "[[1 , 9 ] , [3 ] ] [1 , 9 ] \n", ""},
    {"MissingIntermediateArrayElement", "main() { a = [[1, 2], [3]]; a[1][5][0] = 1; print(a); }", "",
     "array index error for a\r\n: = (file: test.ne line: 1, column: 41)\r\n"},
    {"MissingIntermediateDictKey", "main() { d = {\"a\": {}}; d[\"a\"][\"x\"][\"y\"] = 1; }", "",
     "dict index error for d\r\n: = (file: test.ne line: 1, column: 43)\r\n"},
    {"GlobalArray", "g = [1, 2, 3];\nfunc f() { global g; g[1] = 5; g[7] = 5; return g; }\nmain() { print(f()); }",
     "[1 , 5 , 3 ] \n", ""},
    {"GlobalArrayWithTextIndex", "g = [1, 2, 3];\nmain() { g[\"x\"] = 5; print(g); }", "",
     "array index error for g\r\n: = (file: test.ne line: 2, column: 18)\r\n"},
    {"GlobalStringHasNoArrayStorage", "g = \"abc\";\nmain() { g[0] = \"x\"; print(g); }", "",
     "global array error for g\r\n: = (file: test.ne line: 2, column: 16)\r\n"},
    {"GlobalDictThroughTwoLevels", "g = {};\nmain() { g[\"a\"] = {}; g[\"a\"][\"b\"] = 1; g[\"c\"][\"d\"] = 2; }", "",
     "index error for g\r\n: = (file: test.ne line: 2, column: 53)\r\n"},
    {"GlobalsThroughGetargvFromAFunction",
     "func f() { _getargv(\"__G__\")[\"k\"] = 1; }\nmain() { f(); _getargv(\"__G__\")[\"m\"] = 2; "
     "print(_getargv(\"k\"), _getargv(\"m\")); }",
     "1 2 \n", ""},
    {"MemberOfANonInstanceIsReportedThenTheEmptyPath", "main() { n = 5; n.x = 1; }",
     "Object [n] not found function name [x]\r\n: x (file: test.ne line: 1, column: 20)\r\n",
     "error assign \r\n: = (file: test.ne line: 1, column: 22)\r\n"},
    {"LiteralTargetWritesNothing", "main() { print([1, 2][0]); }", "1 \n", ""},
};
// Writes past an array's end, or a string write that is not one byte of text into an existing
// position, change nothing and report nothing. A missing intermediate element or key, or an int
// being indexed, reports an index error naming the root. That ends the run, so the print after it
// never runs. A global holding a string reports "global array error". Writing through an inner
// dict or array that another variable shares changes that variable too, as e and b show.
INSTANTIATE_TEST_SUITE_P(IndexedAssignment, Evaluation, ::testing::ValuesIn(kIndexedAssignment),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
