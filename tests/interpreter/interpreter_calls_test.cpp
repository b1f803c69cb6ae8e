// Functions, classes, instances and member calls.

#include <gtest/gtest.h>

#include "support/script_harness.h"

namespace {

using Case = ScriptCase;

// Fixture shared by the Functions and Classes tables; each instance receives one ScriptCase.
class Calls : public ::testing::TestWithParam<Case> {};

TEST_P(Calls, GiveOutputAndResult) { ExpectScriptCase(GetParam()); }

// Missing arguments take defaults, so add(1) is 1 + 10 = 11, and a default is evaluated in the
// caller's frame, where k is 4. Numbers are passed as copies and containers are shared: n stays 1
// while a becomes [2]. f(1, 2.5, 3) is 100 + 25.0 + 3 = 128.000000 and nine gives 36 + 1 = 37.
// Acc(1).add(2) is 1 + 2 × 5 = 11, and then add(1, 1) is 12.
const Case kFunctions[] = {
    {"DefaultsFillMissingArguments", "func add(a, b = 10) { return a + b; }\nmain() { print(add(1), add(1, 2)); }",
     "11 3 \n", ""},
    {"TooManyArguments", "func add(a, b = 10) { return a + b; }\nmain() { add(1, 2, 3); }", "",
     "argument number error for add\r\n: ( (file: test.ne line: 2, column: 14)\r\n"},
    {"MissingArgumentWithoutDefault", "func add(a, b = 10) { return a + b; }\nmain() { add(); }", "",
     "no default argument or default argument value error for add\r\n: ( (file: test.ne line: 2, column: 14)\r\n"},
    {"UndefinedArgument", "func add(a, b = 10) { return a + b; }\nmain() { add(u); }",
     "u is undefined.\r\n: u (file: test.ne line: 2, column: 15)\r\n",
     "argument value error for add\r\n: ( (file: test.ne line: 2, column: 14)\r\n"},
    {"DefaultEvaluatedInTheCallersFrame", "func f(a = k) { return a; }\nmain() { k = 4; print(f()); }", "4 \n", ""},
    {"FunctionWithoutReturnYieldsUndefined", "func f() { x = 1; }\nmain() { print(f()); }", "<undefined> \n", ""},
    {"FunctionValueAndCallThroughIt",
     "func add(a, b = 10) { return a + b; }\nmain() { f = add; print(f(1, 2), _type(f)); }", "3 HANDLE \n", ""},
    {"ArgumentsAreCopiesContainersShared",
     "func f(n, a) { n = n + 1; a.append(n); }\nmain() { n = 1; a = []; f(n, a); print(n, a); }", "1 [2 ] \n", ""},
    {"CallBeforeDefinitionGoesThroughAVariable", "func f() { return g(); }\nfunc g() { return 1; }\nmain() { f(); }",
     "g is undefined.\r\n: g (file: test.ne line: 1, column: 20)\r\n",
     "g is not a function\r\n: g (file: test.ne line: 1, column: 20)\r\n"},
    {"IntegerArgumentsAmongOthers",
     "func f(a, b, c) { return a * 100 + b * 10 + c; }\n"
     "func nine(a, b, c, d, e, k, g, h, i) { return a + b + c + d + e + k + g + h + i; }\n"
     "class Acc(start) {\n"
     "  self.total = start;\n"
     "  func add(a, b = 5) { self.total = self.total + a * b; return self.total; }\n"
     "}\n"
     "main() { x = 1; print(f(x, x + 1, 3), f(x, 2.5, 3), nine(1, 2, 3, 4, 5, 6, 7, 8, x));\n"
     "  a = Acc(x); print(a.add(2), a.add(x, x)); }",
     "123 128.000000 37 \n11 12 \n", ""},
    {"RecursionByName",
     "func fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\nmain() { print(fib(20)); }", "6765 \n", ""},
};
INSTANTIATE_TEST_SUITE_P(Functions, Calls, ::testing::ValuesIn(kFunctions),
                         [](const auto& info) { return std::string(info.param.name); });

#define POINT                                                          \
    "class Point(x, y) {\n"                                            \
    "  self.x = x; self.y = y; self.__secret = 42;\n"                  \
    "  func len() { return self.x + self.y; }\n"                       \
    "  func peek() { return self.__secret + self.__hide(); }\n"        \
    "  func __hide() { return 1; }\n"                                  \
    "  func scaled(k = 2) { return Point(self.x * k, self.y * k); }\n" \
    "  func me() { return self; }\n"                                   \
    "}\n"

// Names starting with __ are reachable through self but reported from outside: peek gives 42 + 1 =
// 43, and a name made only of underscores is public. Assigning to an absent member reports at the
// member and then at "=", and creates nothing. A member holding a function evaluates its arguments
// twice, so g prints twice before show gets 5. A method without return gives null, where a plain
// function gives undefined.
const Case kClasses[] = {
    {"MembersAndMethods", POINT "main() { p = Point(1, 2); print(p.len(), p.x, p.y, p.peek()); }", "3 1 2 43 \n", ""},
    {"InstanceHoldsDataAndMethods", POINT "main() { p = Point(1, 2); print(_len(p.scaled().x + \"\"), _type(p)); }",
     "1 CLASS \n", ""},
    {"DefaultOfAMethod", POINT "main() { p = Point(1, 2).scaled(); q = Point(1, 2).scaled(3); print(p.y, q.y); }",
     "4 6 \n", ""},
    {"CopiesShareTheInstance", POINT "main() { p = Point(1, 2); q = p; q.x = 9; print(p.x, p == q); }", "9 1 \n", ""},
    {"MissingMemberIsReportedAndNotCreated", POINT "main() { p = Point(1, 2); p.z = 5; }",
     "not found member [z]\r\n: z (file: test.ne line: 9, column: 30)\r\n",
     "error assign \r\n: = (file: test.ne line: 9, column: 32)\r\n"},
    {"PrivateMemberFromOutside", POINT "main() { p = Point(1, 2); y = p.__secret; }", "",
     "cannot access private member [__secret]\r\n: __secret (file: test.ne line: 9, column: 41)\r\n"},
    {"PrivateMethodFromOutside", POINT "main() { p = Point(1, 2); p.__hide(); }", "",
     "cannot access private function [__hide]\r\n: __hide (file: test.ne line: 9, column: 35)\r\n"},
    {"SelfReturnedFromAMethodIsNotSelfItself", POINT "main() { p = Point(1, 2); q = p.me(); print(q.x); }", "1 \n", ""},
    {"UnknownMethod", POINT "main() { p = Point(1, 2); p.nope(); }", "",
     "not found class function name [nope]\r\n: nope (file: test.ne line: 9, column: 33)\r\n"},
    {"MethodWithTooManyArguments", POINT "main() { p = Point(1, 2); p.len(1); }", "",
     "argument number error for [Point.len]\r\n: len (file: test.ne line: 9, column: 32)\r\n"},
    {"MethodValueCalledWithItsReceiver", POINT "main() { p = Point(1, 2); m = p.len; print(m(p)); }", "3 \n", ""},
    {"MemberNamedOnlyUnderscoresIsPublic", "class C() { self.__ = 1; }\nmain() { c = C(); print(c.__); }", "1 \n", ""},
    {"ClassBodyReturningAValue", "class C() {\n return 1;\n}\nmain() { c = C(); }", "",
     "class C cannot return non-null type \r\n: ) (file: test.ne line: 1, column: 10)\r\n"},
    {"ClassBodyReturningNull", "class C() { self.a = 1; return null; self.b = 2; }\nmain() { print(C().a); }", "1 \n",
     ""},
    {"PlainAssignmentsInTheBodyAreNotMembers",
     "class C() { t = 1; self.u = t; }\nmain() { c = C(); print(c.u, _len(_copy(c).u + \"\")); }", "1 1 \n", ""},
    {"MemberHoldingAFunctionEvaluatesArgumentsTwice",
     "func show(v) { print(\"show\", v); }\nfunc g() { print(\"g\"); return 5; }\n"
     "class C() { self.cb = show; }\nmain() { c = C(); c.cb(g()); }",
     "g \ng \nshow 5 \n", ""},
    {"MethodWithoutReturnGivesNull", "class C() { func m() { x = 1; } }\nmain() { print(C().m()); }", "<null> \n", ""},
    {"MethodResultsThroughAVariable",
     "class C() { func m() { x = 1; } func n(k) { return k * 2; } func b() { break; } }\n"
     "main() { c = C(); k = 4; print(c.m(), c.n(k), c.n(k + 1)); c.b(); }",
     "<null> 8 10 \n", "break/continue is not in loop: ; (file: test.ne line: 1, column: 78)\r\n"},
    {"MethodOnANonObject", "main() { x = null; x.size(); }", "",
     "Object [x] not found function name [size]\r\n: size (file: test.ne line: 1, column: 26)\r\n"},
    {"LibraryErrorIsReportedAtTheMember", "main() { s = \"abc\"; s.size(1); }", "",
     "size() arguments number error\r\n: size (file: test.ne line: 1, column: 27)\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Classes, Calls, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.name); });

// f sees the global g but not main's x: x is reported at column 24, then "+" at column 22;
// ResultText keeps only the second report.
TEST(FunctionScope, FunctionsSeeOnlyTheirOwnVariablesAndTheGlobals) {
    // print still prints what its argument gave after the report.
    const ScriptRunResult run = RunScriptForTest("g = 2;\nfunc f() { return g + x; }\nmain() { x = 1; print(f()); }");
    const std::string report = "x is undefined.\r\n: x (file: test.ne line: 2, column: 24)\r\n";
    const std::string second = "unsupported operand type: + (file: test.ne line: 2, column: 22)\r\n";
    EXPECT_EQ(run.output, report + second + "<undefined> \n");
    EXPECT_EQ(run.ResultText(), second);
}

TEST(FunctionValues, CarryTheirKindAndDefinitionInfo) {
    const ScriptRunResult run = RunScriptForTest(
        "func add(a, b) { return a + b; }\nclass Box(v) { self.v = v; }\nmain() { return [add, Box]; }");
    ASSERT_EQ(run.result.type, ValueType::Array);
    const std::vector<Value>& values = run.result.array()->elements;
    ASSERT_EQ(values.size(), 2u);
    ASSERT_EQ(values[0].attributes().size(), 2u);
    EXPECT_EQ(values[0].attributes()[0].name, "func_type");
    EXPECT_EQ(values[0].attributes()[0].text, "func");
    EXPECT_EQ(values[0].attributes()[1].name, "func_info");
    EXPECT_EQ(values[0].attributes()[1].text, "add[line_1]");
    EXPECT_EQ(values[1].attributes()[0].text, "class");
    // A class's token is the one after "(": here the parameter name v.
    EXPECT_EQ(values[1].attributes()[1].text, "v[line_2]");
}

// A class stored in a variable builds an instance when called, so k(7) runs Box's body with v = 7.
TEST(FunctionValues, ClassValueInstantiatesThroughAVariable) {
    const ScriptRunResult run =
        RunScriptForTest("class Box(v) { self.v = v; }\nmain() { k = Box; b = k(7); print(b.v); }");
    EXPECT_EQ(run.output, "7 \n");
}

}  // namespace

namespace {

// P has the fields x and y and the methods a and b. r writes over method a, while s and t each
// gain a third field z through b. Returning all five instances in an array keeps them alive for
// inspection.
TEST(Instances, ShareTheirClassShapeUntilOneNeedsPairsOfItsOwn) {
    const ScriptRunResult run = RunScriptForTest(
        "class P(x, y) { self.x = x; self.y = y; func a() { return 1; } func b() { self.z = 9; } }\n"
        "main() { p = P(1, 2); q = P(3, 4); r = P(5, 6); r.a = 0; s = P(7, 8); s.b(); t = P(9, 10); t.b(); return [p, "
        "q, r, s, t]; }");
    ASSERT_EQ(run.result.type, ValueType::Array);
    const std::vector<Value>& instances = run.result.array()->elements;
    ASSERT_EQ(instances.size(), 5u);
    ValueMap& p = instances[0].dict()->pairs;
    ValueMap& q = instances[1].dict()->pairs;
    ValueMap& r = instances[2].dict()->pairs;
    ValueMap& s = instances[3].dict()->pairs;
    ValueMap& t = instances[4].dict()->pairs;
    // The instances hold their fields' values alone and show one shape,
    // whose table of methods outlives the run with them.
    ASSERT_NE(p.Shape(), nullptr);
    EXPECT_EQ(p.Shape(), q.Shape());
    EXPECT_EQ(p.OwnSize(), 0u);
    // size counts what the shape shows as well as own pairs: two fields plus two methods give 4,
    // though OwnSize is 0.
    EXPECT_EQ(p.size(), 4u);
    ASSERT_EQ(p.Shape()->Entries().size(), 4u);
    EXPECT_EQ(p.Shape()->Entries()[0].key.text(), "a");
    // A field index of -1 marks a method entry; Fields counts only the slots for x and y.
    EXPECT_EQ(p.Shape()->Entries()[0].field, -1);
    EXPECT_EQ(p.Shape()->Fields(), 2u);
    // Writing over a method gave that instance pairs of its own. A field
    // made later found no room beside the first instance given it, which
    // took pairs too; the next instance had the room and a shape with it.
    EXPECT_EQ(r.Shape(), nullptr);
    EXPECT_EQ(r.OwnSize(), 4u);
    EXPECT_EQ(s.Shape(), nullptr);
    // s's own pairs are its earlier four plus z, giving 5.
    EXPECT_EQ(s.size(), 5u);
    ASSERT_NE(t.Shape(), nullptr);
    // t's shape holds z as a third field, so t needs no pairs of its own.
    EXPECT_EQ(t.Shape()->Fields(), 3u);
    EXPECT_EQ(t.OwnSize(), 0u);
    EXPECT_EQ(t.size(), 5u);
}

// The loops pick distinct a, b, c and d and set e to 10 minus their sum. Since 0 + 1 + 2 + 3 + 4
// is 10, e is the one index left exactly when all five differ, which gives all 120 orders. A shape
// for every ordered prefix would make 5 + 20 + 60 + 120 + 120 = 325.
TEST(Instances, AClassGivenItsMembersInEveryOrderStopsMakingShapes) {
    // Five fields in each of their 120 orders would need 325 shapes: the
    // instances given orders past the class's last shape hold pairs.
    const ScriptRunResult run = RunScriptForTest(
        "class Any() { func put(k) { if (k == 0) { self.a = 0; } if (k == 1) { self.b = 1; } if (k == 2) { self.c = 2; "
        "}\n"
        "  if (k == 3) { self.d = 3; } if (k == 4) { self.e = 4; } return self; } }\n"
        "main() { made = []; for (a = 0; a < 5; a = a + 1) { for (b = 0; b < 5; b = b + 1) { for (c = 0; c < 5; c = c "
        "+ 1) {\n"
        "  for (d = 0; d < 5; d = d + 1) { e = 10 - a - b - c - d; if (a != b && a != c && a != d && b != c && b != d "
        "&&\n"
        "  c != d && e >= 0 && e < 5 && e != a && e != b && e != c && e != d) {\n"
        "  made.append(Any().put(a).put(b).put(c).put(d).put(e)); } } } } } return made; }");
    ASSERT_EQ(run.result.type, ValueType::Array);
    const std::vector<Value>& instances = run.result.array()->elements;
    ASSERT_EQ(instances.size(), 120u);
    size_t shown = 0;
    for (const Value& instance : instances) {
        ValueMap& pairs = instance.dict()->pairs;
        // Each instance shows six entries: the five fields and the method put.
        EXPECT_EQ(pairs.size(), 6u);
        if (pairs.Shape()) ++shown;
    }
    // Some instances, but not all of them, ended up with a shape.
    EXPECT_GT(shown, 0u);
    EXPECT_LT(shown, 120u);
}

}  // namespace
