// The text side of Find and Replace: the next match in either direction with
// its wrap, the selection check of Replace, and Replace All.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/find_replace.h"

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// Printed as [start, end): end is one past the last UTF-16 unit, as in {0, 3} for "abc" at the
// start.
void PrintTo(const TextRange& range, std::ostream* os) { *os << '[' << range.start << ", " << range.end << ')'; }

namespace {

// One row of the table. The search starts from `selection`, and `down` gives the direction.
// Options are written {matchCase, wholeWord}, as the case rows {true, false} and the whole-word
// rows {false, true} show. nullopt means no match.
struct FindCase {
    const char* name;
    QString text;
    QString find;
    TextRange selection;
    bool down;
    SearchOptions options;
    std::optional<TextRange> expected;
};

// Down searches from the selection end, so {0, 3} gives 4..7 and a caret at 5 inside the second
// match gives 8..11. Up needs a match ending at or before the selection start, so from caret 6 the
// search skips 4..7 and finds 0..3. With a single match, both directions wrap back onto the
// selected one. The emoji takes two UTF-16 units, so "cat" starts at 2.
TEST(FindNextMatch, DirectionWrapCaseAndWholeWord) {
    const QString three = QStringLiteral("abc abc abc");
    const std::vector<FindCase> cases{
        {"down from the start", three, "abc", {0, 0}, true, {}, TextRange{0, 3}},
        {"down skips the selection", three, "abc", {0, 3}, true, {}, TextRange{4, 7}},
        {"down after the last wraps to the first", three, "abc", {8, 11}, true, {}, TextRange{0, 3}},
        {"down from a caret inside a match", three, "abc", {5, 5}, true, {}, TextRange{8, 11}},
        {"up takes the nearest before", three, "abc", {8, 11}, false, {}, TextRange{4, 7}},
        {"up needs the whole match before the caret", three, "abc", {6, 6}, false, {}, TextRange{0, 3}},
        {"up before the first wraps to the last", three, "abc", {0, 3}, false, {}, TextRange{8, 11}},
        {"a lone selected match is found again down", "x abc y", "abc", {2, 5}, true, {}, TextRange{2, 5}},
        {"a lone selected match is found again up", "x abc y", "abc", {2, 5}, false, {}, TextRange{2, 5}},
        {"no match", three, "abd", {0, 0}, true, {}, std::nullopt},
        {"empty find text", three, "", {0, 0}, true, {}, std::nullopt},
        {"find text longer than the text", "ab", "abc", {0, 0}, true, {}, std::nullopt},
        {"case ignored", "ABC abc", "abc", {0, 0}, true, {false, false}, TextRange{0, 3}},
        {"case matched", "ABC abc", "abc", {0, 0}, true, {true, false}, TextRange{4, 7}},
        {"case matched, none", "ABC", "abc", {0, 0}, true, {true, false}, std::nullopt},
        {"part of a word", "concat cat", "cat", {0, 0}, true, {false, false}, TextRange{3, 6}},
        {"whole word", "concat cat", "cat", {0, 0}, true, {false, true}, TextRange{7, 10}},
        {"underscore joins words", "cat_1 cat", "cat", {0, 0}, true, {false, true}, TextRange{6, 9}},
        {"whole word up", "cat concat", "cat", {10, 10}, false, {false, true}, TextRange{0, 3}},
        {"non-ASCII case folding",
         QStringLiteral("Ärger ärger"),
         QStringLiteral("ärger"),
         {0, 0},
         true,
         {false, false},
         TextRange{0, 5}},
        {"non-ASCII case kept",
         QStringLiteral("Ärger ärger"),
         QStringLiteral("ärger"),
         {0, 0},
         true,
         {true, false},
         TextRange{6, 11}},
        {"a letter before rejects a whole word",
         QStringLiteral("xÄbc Äbc"),
         QStringLiteral("äbc"),
         {0, 0},
         true,
         {false, true},
         TextRange{5, 8}},
        {"an emoji is a word boundary",
         QStringLiteral("\U0001F600cat"),
         "cat",
         {0, 0},
         true,
         {false, true},
         TextRange{2, 5}},
        {"line breaks count one unit", "a\nb\nab", "ab", {0, 0}, true, {}, TextRange{4, 6}},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(FindNextMatch(c.text, c.find, c.selection, c.down, c.options), c.expected) << c.name;
    }
}

// {-5, 99} clamps to the whole text 0..5. Down then has nothing after 5 and wraps to 0..2. {99,
// 99} clamps to 5, so up finds 3..5.
TEST(FindNextMatch, SelectionOutsideTheTextIsClamped) {
    EXPECT_EQ(FindNextMatch("ab ab", "ab", TextRange{-5, 99}, true, {}), (TextRange{0, 2}));
    EXPECT_EQ(FindNextMatch("ab ab", "ab", TextRange{99, 99}, false, {}), (TextRange{3, 5}));
}

// The whole selection must equal the find text, with case folded only when matchCase is false.
// Empty against empty is false, so an empty find text never counts as selected.
TEST(SelectionMatchesFind, WholeSelectionWithOrWithoutCase) {
    struct Case {
        QString selected;
        QString find;
        bool matchCase;
        bool expected;
    };
    const std::vector<Case> cases{
        {"ABC", "abc", false, true},
        {"ABC", "abc", true, false},
        {"abc", "abc", true, true},
        {"ab", "abc", false, false},
        {"abcd", "abc", false, false},
        {"", "", false, false},
        {QStringLiteral("ÄBC"), QStringLiteral("äbc"), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectionMatchesFind(c.selected, c.find, c.matchCase), c.expected)
            << c.selected.toStdString() << " / " << c.find.toStdString() << " case " << c.matchCase;
    }
}

// One pass left to right. After each match the search resumes past it in the source. So "aaaa"
// with "aa" gives 2, the odd "a" of "aaaaa" stays, and text inserted by a replacement is never
// searched again. "GRÜSSE" does not match "grüße", so ß is not folded to SS.
TEST(ReplaceAllText, LeftToRightWithoutOverlapOrRescan) {
    struct Case {
        const char* name;
        QString source;
        QString find;
        QString replace;
        bool matchCase;
        bool wholeWord;
        QString expected;
        int count;
    };
    const std::vector<Case> cases{
        {"growing replacement", "aaa", "a", "aa", false, false, "aaaaaa", 3},
        {"whole word", "cat concat cat_1 (cat)", "cat", "dog", false, true, "dog concat cat_1 (dog)", 2},
        {"any part of words", "cat concat cat_1 (cat)", "cat", "dog", false, false, "dog condog dog_1 (dog)", 4},
        {"case ignored", "ABC abc", "abc", "x", false, false, "x x", 2},
        {"case matched", "ABC abc", "abc", "x", true, false, "ABC x", 1},
        {"matches never overlap", "aaaa", "aa", "b", false, false, "bb", 2},
        {"an odd tail stays", "aaaaa", "aa", "b", false, false, "bba", 2},
        {"replaced text is not searched again", "ab", "a", "aa", false, false, "aab", 1},
        {"removal", "a-b-c", "-", "", false, false, "abc", 2},
        {"no match", "no match here", "zz", "y", false, false, "no match here", 0},
        {"empty find", "abc", "", "y", false, false, "abc", 0},
        {"empty source", "", "a", "y", false, false, "", 0},
        {"non-ASCII", QStringLiteral("Grüße grüße"), QStringLiteral("GRÜSSE"), "x", false, false,
         QStringLiteral("Grüße grüße"), 0},
        {"non-ASCII case folding", QStringLiteral("Grüße grüße"), QStringLiteral("GRÜßE"), "hi", false, false, "hi hi",
         2},
        {"outside the BMP", QStringLiteral("a\U0001F600b\U0001F600"), QStringLiteral("\U0001F600"), "-", false, false,
         "a-b-", 2},
        {"across lines", "x\ny\nx", "x", "z", false, true, "z\ny\nz", 2},
    };
    for (const Case& c : cases) {
        // Starting from "stale" checks that the result is written even when the count is zero.
        QString result = "stale";
        EXPECT_EQ(ReplaceAllText(c.source, c.find, c.replace, c.matchCase, c.wholeWord, result), c.count) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

// The suffix is dropped only for a count of exactly one.
TEST(ReplaceAllSummary, PluralSuffixAllButOne) {
    EXPECT_EQ(ReplaceAllSummary(0), "Replaced 0 occurrences.");
    EXPECT_EQ(ReplaceAllSummary(1), "Replaced 1 occurrence.");
    EXPECT_EQ(ReplaceAllSummary(3), "Replaced 3 occurrences.");
}

}  // namespace
