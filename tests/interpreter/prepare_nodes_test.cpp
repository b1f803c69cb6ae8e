#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/parse_capture.h"

namespace {

// The facts the prepare pass gives the expression printed by main, as
// "integer", "leaves" and "pure" for the facts that hold, "-" for none.
std::string FactsOf(const std::string& expression) {
    const ParseOutcome outcome =
        ParseScript("g = 1;\nfunc f(x) { return x; }\nmain() {\na = 1; b = 2;\nprint(" + expression + ");\n}");
    if (!outcome.output.empty()) return "report: " + outcome.output;
    const AstNode* node = outcome.program->mainBody()->block()->statements().back()->arguments().at(0);
    std::string facts;
    for (const auto& [holds, name] :
         {std::pair{node->facts.integerShape, "integer"}, std::pair{node->facts.integerLeaves, "leaves"},
          std::pair{node->facts.withoutEffects, "pure"}}) {
        if (holds) facts += facts.empty() ? name : std::string(" ") + name;
    }
    return facts.empty() ? "-" : facts;
}

struct FactsCase {
    std::string expression;
    std::string facts;
};

void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.expression; }

class PrepareFacts : public testing::TestWithParam<FactsCase> {};

TEST_P(PrepareFacts, FollowTheExpressionsShape) { EXPECT_EQ(FactsOf(GetParam().expression), GetParam().facts); }

INSTANTIATE_TEST_SUITE_P(
    Shapes, PrepareFacts,
    testing::Values(FactsCase{"1", "integer pure"}, FactsCase{"1.5", "pure"}, FactsCase{"true", "integer pure"},
                    FactsCase{"\"t\"", "pure"}, FactsCase{"a", "integer pure"}, FactsCase{"g", "integer pure"},
                    FactsCase{"a + 1", "integer leaves pure"}, FactsCase{"a % b", "integer leaves pure"},
                    FactsCase{"a || 0", "integer leaves pure"},
                    // A global, a truth literal or an operator operand is no leaf.
                    FactsCase{"g + 1", "integer pure"}, FactsCase{"true && a", "integer pure"},
                    FactsCase{"a + b * 2", "integer"}, FactsCase{"(a + 1) - (b + 2)", "integer"},
                    // A FLOAT, a text, a call or a member anywhere in it: never an INT path.
                    FactsCase{"1.5 + a", "pure"}, FactsCase{"a + \"t\"", "pure"}, FactsCase{"a * (b + 1.5)", "-"},
                    FactsCase{"f(1) + 2", "-"}, FactsCase{"a.size() + 1", "-"}, FactsCase{"a.x", "-"},
                    // Operators outside the value operators.
                    FactsCase{"a[1]", "pure"}, FactsCase{"!a", "pure"}, FactsCase{"a[b + 1]", "-"},
                    FactsCase{"a = 2", "-"}, FactsCase{"a ? 1 : 2", "-"}, FactsCase{"[1, 2]", "-"}));

// Whether each index read of a statement in main (left to right by its
// bracket) is marked as one whose index path nothing reads: "1" or "0".
std::string UnreadPathsOf(const std::string& statement) {
    const ParseOutcome outcome =
        ParseScript("func f(x) { return x; }\nmain() {\na = [[1]]; i = 0;\n" + statement + "\n}");
    if (!outcome.output.empty()) return "report: " + outcome.output;
    std::vector<const AstNode*> reads;
    for (const AstNode* node : outcome.context->nodes) {
        if (node->kind == NodeKind::OperatorNode && node->token.kind == TokenKind::LeftBracket &&
            node->token.line == 4) {
            reads.push_back(node);
        }
    }
    std::sort(reads.begin(), reads.end(),
              [](const AstNode* a, const AstNode* b) { return a->token.column < b->token.column; });
    std::string marks;
    for (const AstNode* read : reads) marks += read->facts.indexPathUnread ? "1" : "0";
    return marks;
}

TEST(PrepareFacts, IndexPathsUnreadWhereTheValueIsUsedUpOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"x = a[0];", "1"},
        {"x = a[0][i];", "11"},
        {"x = a[0] + a[i][0];", "111"},
        {"if(a[0][0]){ }", "11"},
        {"while(a[i] == 0){ }", "1"},
        {"x = f(a[0]);", "1"},
        {"x = a[a[0][0]];", "111"},
        // Reads whose path a write, a return, a container or a method may see.
        {"a[0][0] = 1;", "00"},
        {"a[0] += 1;", "0"},
        {"a[i][0]++;", "00"},
        {"return a[0];", "0"},
        {"x = [a[0]];", "0"},
        {"print(a[0]);", "0"},
        {"x = a[0].size();", "0"},
        {"x = i ? a[0] : 1;", "0"},
    };
    for (const auto& [statement, marks] : cases) EXPECT_EQ(UnreadPathsOf(statement), marks) << statement;
}

// A left-nested chain as long as a file may make it is decided without
// recursion, down to its first term.
TEST(PrepareFacts, LongChainsAreDecidedWithoutRecursion) {
    std::string sum = "a";
    for (int term = 0; term < 200000; ++term) sum += " + 1";
    EXPECT_EQ(FactsOf(sum), "integer");
    EXPECT_EQ(FactsOf(sum + " + 0.5"), "-");
}

}  // namespace
