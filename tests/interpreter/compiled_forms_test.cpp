// The forms the compiler chooses, as NERL_SHOW_FORMS=1 shows them: each
// snippet's nodes get the forms pinned here (a node dropped to General is a
// regression), and the hand-offs to the general evaluation are counted per
// site, a refused guard remembered for the passes after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/script_harness.h"

namespace {

// The run's output and what the switch printed.
struct Shown {
    std::string output;
    std::string forms;
};

Shown RunShowingForms(const std::string& source) {
    setenv("NERL_SHOW_FORMS", "1", 1);
    testing::internal::CaptureStderr();
    const ScriptRunResult result = RunScriptForTest(source);
    Shown shown{result.output, testing::internal::GetCapturedStderr()};
    unsetenv("NERL_SHOW_FORMS");
    return shown;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Case {
    const char* name;
    const char* source;
    // Lines "line:column form" the listing holds.
    std::vector<const char*> forms;
};

class ChosenForms : public ::testing::TestWithParam<Case> {};

TEST_P(ChosenForms, AreShownForTheirNodes) {
    const Case& c = GetParam();
    const std::vector<std::string> lines = LinesOf(RunShowingForms(c.source).forms);
    const std::set<std::string> listed(lines.begin(), lines.end());
    for (const char* form : c.forms)
        EXPECT_TRUE(listed.count(form)) << form << " not among:\n" << ::testing::PrintToString(lines);
}

// Positions are those of the nodes' tokens, as reports give them.
const Case kCases[] = {
    {"NumbersAndLocals",
     "main() {\n"
     "  a = 1; b = a + 2.5; c = b; a = a + 1;\n"
     "  while (a < 10) { a++; }\n"
     "  if (!a) { b = null; }\n"
     "  print(a, b, c);\n"
     "}\n",
     {"2:6 Assignment", "2:8 Literal", "2:13 Assignment", "2:17 TextSum", "2:26 Copy", "2:33 Step", "3:19 Loop",
      "3:13 PureOperator", "3:23 Step", "4:8 Not", "4:12 If", "4:16 Assignment"}},
    {"FunctionsAndCalls",
     "func fib(n) {\n"
     "  if (n < 2) return n;\n"
     "  return fib(n - 1) + fib(n - 2);\n"
     "}\n"
     "func add(a, b = 2) { return a + b; }\n"
     "main() { x = fib(10) + add(1); print(x); }\n",
     {"1:9 FunctionBody", "2:10 PureOperator", "2:20 If", "2:23 Return", "3:14 ExactCall", "3:22 TextSum",
      "3:27 ExactCall", "3:34 Return", "5:9 ReturnBody", "5:32 TextSum", "6:13 Assignment", "6:18 ExactCall",
      "6:23 TextSum", "6:28 Call"}},
    {"ClassesAndMembers",
     "class P(x) {\n"
     "  self.x = x;\n"
     "  func get() { return self.x; }\n"
     "}\n"
     "main() { p = P(3); p.x = p.x + 1; y = p.get(); z = p.x; print(y, z); }\n",
     {"1:10 ClassBody", "2:11 MemberAssignment", "3:11 InstallMethod", "3:11 ReturnBody", "3:28 MemberRead",
      "5:16 ExactCall", "5:25 MemberUpdate", "5:41 LibraryCall", "5:51 LocalFromMember"}},
    {"ContainersAndBuiltins",
     "main() {\n"
     "  a = [1, 2, 3]; i = 1;\n"
     "  a[i] = a[0] + _len(a);\n"
     "  n = a.size(); s = \"ab\"; k = s.find(\"b\");\n"
     "  print(a[i], n, k);\n"
     "}\n",
     {"3:9 IndexAssignment", "3:12 IndexRead", "3:16 TextSum", "3:21 LocalLength", "4:9 SizeRead",
      "4:33 LibraryCall", "4:41 TextLiteral"}},
    {"TextAppends",
     "main() { s = \"\"; for (i = 0; i < 3; i++) { s = s + \"x\" + i; } print(s); }\n",
     {"1:40 Step", "1:43 Loop", "1:47 Assignment", "1:51 TextSum", "1:59 VariableRead"}},
};

INSTANTIATE_TEST_SUITE_P(Snippets, ChosenForms, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ChosenForms, ComeInSourceOrder) {
    const std::vector<std::string> lines =
        LinesOf(RunShowingForms("main() {\n  a = 1;\n  b = a * 2;\n  c = b - a;\n}\n").forms);
    std::vector<std::pair<int, int>> positions;
    for (const std::string& line : lines) {
        int row = 0;
        int column = 0;
        if (std::sscanf(line.c_str(), "%d:%d", &row, &column) == 2) positions.emplace_back(row, column);
    }
    ASSERT_GE(positions.size(), 6u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

TEST(ChosenForms, AreShownOnlyWhenAsked) {
    testing::internal::CaptureStderr();
    const ScriptRunResult result = RunScriptForTest("main() { a = 1; print(a + 1); }");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result.output, "2 \n");
}

// f(a == a) on arrays: the argument's guard (a number from the operator)
// refuses, and it hands its node to the general evaluation on every pass;
// the guard is asked again only after 15 passes that hand off at once. The
// output is the general evaluation's.
TEST(HandOffs, AreCountedPerSiteWithTheRefusedGuardRemembered) {
    const Shown shown = RunShowingForms(
        "func f(x, y = 1) { return x; }\n"
        "main() {\n"
        "  a = [1]; t = 0;\n"
        "  for (i = 0; i < 100; i++) { t = f(a == a); }\n"
        "  print(t);\n"
        "}\n");
    EXPECT_EQ(shown.output, "1 \n");
    const std::vector<std::string> lines = LinesOf(shown.forms);
    const std::set<std::string> listed(lines.begin(), lines.end());
    for (const char* line : {"4:41 PureOperator", "hand-offs to the general evaluation: 100",
                             "  4:41 PureOperator 100 (guard refused 7)", "  PureOperator 100"}) {
        EXPECT_TRUE(listed.count(line)) << line << " not in:\n" << shown.forms;
    }
}

}  // namespace
