// The two evaluation modes in one process: every snippet gives the same
// output and report through the specialised forms and through the general
// evaluation alone, and a run's mode decides whether its code is compiled.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "interpreter/interpreter.h"
#include "interpreter/load_program.h"
#include "interpreter/run_control.h"
#include "interpreter/script_run.h"
#include "support/script_harness.h"
#include "support/test_natives.h"

namespace {

using Case = ScriptCase;

class BothModes : public ::testing::TestWithParam<Case> {};

// The snippet runs twice in one process, with default options and with the mode set to General.
// The two runs must first match each other, then the default run must match the expected text, so
// a failure shows whether the modes disagree or both are wrong.
TEST_P(BothModes, GiveTheSameOutputAndReport) {
    const Case& c = GetParam();
    ScriptRunOptions specialised;
    ScriptRunOptions general;
    general.mode = EvaluationMode::General;
    const ScriptRunResult fast = RunScriptForTest(c.source, specialised);
    const ScriptRunResult plain = RunScriptForTest(c.source, general);
    EXPECT_EQ(plain.output, fast.output);
    EXPECT_EQ(plain.ResultText(), fast.ResultText());
    // A report is written into the output after whatever was printed before it, so the expected
    // output is the printed text followed by the report; for the division case that is "3 \n6 \n"
    // and then the "/" report. In the undefined-variable case the output holds two reports, while
    // ResultText keeps only the last one, for "+".
    EXPECT_EQ(fast.output, std::string(c.output) + c.error);
    EXPECT_EQ(fast.ResultText(), c.error);
    EXPECT_EQ(fast.exception, "");
    EXPECT_EQ(plain.exception, "");
}

// Expected values follow the rules the cases pin down: 7 / -3 gives -2 and 7 % -3 gives 1,
// truncating toward zero; "a" + 1 + 2 gives a12 but 1 + 2 + "a" gives 3a, evaluating left to
// right; a[3] = 4 on a three-element array leaves its length 3, and e["k"][3] reads <undefined>.
const Case kSnippets[] = {
    {"IntegerArithmeticAndComparisons",
     "main() { a = 7; b = -3; print(a + b, a - b, a * b, a / b, a % b, a < b, a == 7, !a, a && b, 0 || b); }",
     "4 10 -21 -2 1 0 1 0 1 1 \n", ""},
    {"FloatsStringsAndMixedOperands",
     "main() { x = 1.5; print(x * 2, x + 1, \"n\" + x, 3 / 2.0, \"ab\" < \"b\", \"a\" + 1 + 2, 1 + 2 + \"a\"); }",
     "3.000000 2.500000 n1.5 1.500000 1 a12 3a \n", ""},
    {"ValueKinds",
     "func f() { }\nmain() { print(_type(1), _type(1.0), _type(\"s\"), _type([1]), _type({\"k\": 1}),"
     " _type(null), _type(f)); }",
     "INT FLOAT STRING ARRAY DICT NULL HANDLE \n", ""},
    {"IndexPathsReadAndWrite",
     "main() { a = [[1, 2], [3, [4, 5]]]; a[1][1][0] = 9; d = {\"k\": {\"j\": [7]}}; d[\"k\"][\"j\"][0] += 1;"
     " i = 1; print(a[i][1][0], a[0][i], d[\"k\"][\"j\"][0], a[i + 0][0]); }",
     "9 2 8 3 \n", ""},
    {"IndexAttributesAndMembers",
     "class P(x) { self.x = x; func get() { return self.x; } }\n"
     "main() { p = P(4); p.x = p.x + 1; q = [p]; print(p.get(), q[0].x, q[0].get()); }",
     "5 5 5 \n", ""},
    {"TextAppendInLoopsAndPieces",
     "main() { s = \"\"; for (i = 0; i < 5; i++) { s += i; s = s + \"-\" + i; } t = s; t += \"!\";"
     " print(s, t, _len(s)); }",
     "0-01-12-23-34-4 0-01-12-23-34-4! 15 \n", ""},
    {"AppendToAnElementAndToANumber",
     "main() { a = [\"x\"]; a[0] += \"y\"; a[0] = a[0] + \"z\"; n = 1; n += 2; n = n + \"s\"; print(a[0], n); }",
     "xyz 3s \n", ""},
    {"ContainersAreSharedAndCopied",
     "func grow(a) { a[0] = 99; a[3] = 4; return a; }\n"
     "main() { a = [1, 2, 3]; b = a; c = _copy(a); b[0] = 5; d = grow(a); e = {\"k\": a};"
     " print(a[0], b[0], c[0], d[0], _len(a), _len(c), e[\"k\"][3]); print(a, e); }",
     "99 99 1 99 3 3 <undefined> \n[99 , 2 , 3 ] {\"k\" : [99 , 2 , 3 ] } \n", ""},
    {"FunctionValuesAndRecursion",
     "func fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
     "func twice(f, x) { return f(f(x)); }\nfunc inc(x) { return x + 1; }\n"
     "main() { g = fib; print(g(15), twice(inc, 3), fib(10) == g(10)); }",
     "610 5 1 \n", ""},
    {"DefaultsAndArgumentCounts", "func f(a, b = 10) { return a + b; }\nmain() { print(f(1), f(1, 2)); f(); }",
     "11 3 \n",
     "no default argument or default argument value error for f\r\n: ( (file: test.ne line: 2, column: 34)\r\n"},
    {"ClassesWithMethodsAndState",
     "class Counter(start) { self.n = start; func add(k) { self.n += k; return self.n; } }\n"
     "main() { c = Counter(2); c.add(3); d = c; d.add(1); print(c.n, d.n, c.add(0)); }",
     "6 6 6 \n", ""},
    {"LoopsWithBreakAndContinue",
     "main() { s = 0; for (i = 0; i < 10; i++) { if (i % 2) continue; if (i > 6) break; s += i; }"
     " j = 0; while (j < 3) j++; print(s, j); }",
     "12 3 \n", ""},
    {"UndefinedVariableIsReportedWithItsPosition", "main() { x = 1;\n  y = x + z; }",
     "z is undefined.\r\n: z (file: test.ne line: 2, column: 12)\r\n",
     "unsupported operand type: + (file: test.ne line: 2, column: 10)\r\n"},
    {"DivisionByZeroInALoopIsReported", "main() { for (i = 2; i >= 0; i--) { x = 6 / i; print(x); } }", "3 \n6 \n",
     "unsupported operand type: / (file: test.ne line: 1, column: 44)\r\n"},
    {"ReadsPastTheEndAreUndefined", "main() { a = [1, 2]; i = 5; print(a[i], a[i - 4]); }", "<undefined> 2 \n", ""},
    {"ErrorInsideAMethodCall", "class C() { func m(x) { return x.y; } }\nmain() { c = C(); c.m(3); }", "",
     "Object [x] not found function name [y]\r\n: y (file: test.ne line: 1, column: 35)\r\n"},
};
// Each instance is named after the case's name field, for example
// Snippets/BothModes.GiveTheSameOutputAndReport/ValueKinds, so names must be letters, digits or
// underscores and unique within the table.
INSTANTIATE_TEST_SUITE_P(Snippets, BothModes, ::testing::ValuesIn(kSnippets),
                         [](const auto& info) { return std::string(info.param.name); });

// An append to a text that nothing else holds grows that text's own
// storage in both modes, whatever place holds it: a variable, a member
// through self or through a variable, a member of a member, an element.
struct AppendPlace {
    const char* name;
    // Expression whose text is inspected; it replaces every PLACE in the script.
    const char* place;
    // Statement that appends s to the place; it replaces every APPEND in the script.
    const char* append;
};

class TextAppends : public ::testing::TestWithParam<AppendPlace> {};

// The script appends once, records the text's storage through the text_storage native, appends
// three more times, then prints whether the storage is unchanged and the final length. Each place
// starts with one character and s is "ab", so 1 + 4 × 2 = 9 gives the expected "1 9".
TEST_P(TextAppends, GrowTheStoredTextInPlace) {
    // Called before either run, so that _fun("text_storage", …) reaches a dispatcher; without one
    // _fun gives null, as FunWithoutDispatcherIsNull in the builtins tests shows.
    InstallTestNatives();
    const AppendPlace& c = GetParam();
    const std::string place = c.place;
    // The first append leaves the place the only holder of its text.
    const std::string source =
        "class Inner() { self.text = \"i\"; }\n"
        "class Page() { self.content = \"c\"; self.inner = Inner();\n"
        "  func add(s) { self.content = self.content + s; }\n"
        "  func addTo(s) { self.content += s; }\n"
        "  func addInner(s) { self.inner.text = self.inner.text + s; } }\n"
        "main() { p = Page(); t = \"x\"; a = [\"e\", [\"f\"]]; d = {\"k\": \"v\"};\n"
        "  s = \"ab\"; APPEND; before = _fun(\"text_storage\", PLACE);\n"
        "  for (i = 0; i < 3; i++) { APPEND; }\n"
        "  print(before == _fun(\"text_storage\", PLACE), _len(PLACE)); }";
    std::string text = source;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"APPEND", c.append}, {"PLACE", place}}) {
        // Each search restarts after the inserted text, at at + to.size(), so a replacement is
        // never scanned again for the token it replaced, and the loop always ends.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    for (const EvaluationMode mode : {EvaluationMode::Specialised, EvaluationMode::General}) {
        ScriptRunOptions options;
        options.mode = mode;
        const ScriptRunResult run = RunScriptForTest(text, options);
        // Both runs share these checks, so the streamed note names the mode whose run failed.
        EXPECT_EQ(run.output, "1 9 \n") << (mode == EvaluationMode::General ? "general" : "specialised");
        EXPECT_EQ(run.ResultText(), "");
    }
}

// The 9 in the expected output relies on every place starting as a one-character text: t is "x",
// p.content "c", p.inner.text "i", a[0] "e", a[1][0] "f" and d["k"] "v".
const AppendPlace kAppendPlaces[] = {
    {"Variable", "t", "t = t + s"},
    {"VariableByOperator", "t", "t += s"},
    {"MemberThroughSelf", "p.content", "p.add(s)"},
    {"MemberThroughSelfByOperator", "p.content", "p.addTo(s)"},
    {"MemberOfAMember", "p.inner.text", "p.addInner(s)"},
    {"MemberOfAVariable", "p.content", "p.content = p.content + s"},
    {"ArrayElement", "a[0]", "a[0] = a[0] + s"},
    {"ArrayElementByOperator", "a[0]", "a[0] += s"},
    {"NestedElement", "a[1][0]", "a[1][0] = a[1][0] + s"},
    {"DictElement", "d[\"k\"]", "d[\"k\"] = d[\"k\"] + s"},
};
INSTANTIATE_TEST_SUITE_P(Places, TextAppends, ::testing::ValuesIn(kAppendPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether main's first statement was given a specialised form.
bool FirstStatementCompiled(const Program& program) {
    // Walks root, main body, block and its statement list; main needs at least one statement,
    // since front() on an empty list is not allowed.
    return program.root->mainBody()->block()->statements().front()->compiled != nullptr;
}

// Each load happens inside an OwnRunScope, and the scope's mode at load time decides whether
// statements get a compiled form, as the three loads of the same source show.
TEST(EvaluationMode, TheRunsModeDecidesWhetherItsCodeIsCompiled) {
    HoldInterpreter hold;
    const char* source = "main() { x = 1 + 2; }";
    {
        // This scope closes before the next one opens, so the General block is a fresh run rather
        // than a nested one.
        OwnRunScope run(EvaluationMode::Specialised);
        EXPECT_TRUE(FirstStatementCompiled(LoadProgram(source, "m.ne", "")));
    }
    {
        OwnRunScope run(EvaluationMode::General);
        EXPECT_FALSE(FirstStatementCompiled(LoadProgram(source, "m.ne", "")));
        // A run started inside it (a nested run) is part of it, in its mode.
        OwnRunScope nested(EvaluationMode::Specialised);
        // The outer General mode wins over the Specialised mode that the nested scope asked for,
        // so nothing is compiled.
        EXPECT_FALSE(FirstStatementCompiled(LoadProgram(source, "m.ne", "")));
    }
}

}  // namespace
