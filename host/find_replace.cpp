/*
 * Each search builds a Matcher that keeps the text and find text, both folded unit by unit when
 * case does not matter, so every index in the folded copy is the same index in the original.
 * Whole-word checks look at the original units on either side of a candidate. FindNextMatch scans
 * outward from the selection's edge and wraps once, FindAllMatches steps past each hit so hits
 * never overlap, and ReplaceAllText splices the replacement between slices of the source at those
 * starts. A Matcher holds a reference to the caller's text, so it lives only inside the call that
 * made it.
 */
#include "host/find_replace.h"

#include <algorithm>

namespace {

// Case folding is per UTF-16 unit, so lengths never change and positions in
// the folded text are positions in the original.
QString FoldPerUnit(const QString& text) {
    // Left uninitialized because the loop below writes every unit.
    QString folded(text.size(), Qt::Uninitialized);
    const QChar* from = text.constData();
    QChar* to = folded.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // toLower of one QChar gives one QChar, which is what keeps the lengths equal.
        to[i] = from[i].toLower();
    }
    return folded;
}

// Underscore counts as part of a word, so "my_var" is one word.
bool IsWordUnit(QChar unit) { return unit.isLetterOrNumber() || unit == u'_'; }

// Text and find text prepared once for a search: folded when case does not
// matter.
class Matcher {
public:
    Matcher(const QString& text, const QString& find, SearchOptions options)
        : original(text),
          haystack(options.matchCase ? text : FoldPerUnit(text)),
          needle(options.matchCase ? find : FoldPerUnit(find)),
          wholeWord(options.wholeWord) {}

    qsizetype FindLength() const { return needle.size(); }
    qsizetype TextLength() const { return haystack.size(); }

    bool MatchesAt(qsizetype at) const {
        const qsizetype length = needle.size();
        // Rejects starts whose match would run past the end: with 5 units and a 2-unit needle,
        // start 4 fails because 4 + 2 > 5.
        if (at < 0 || at + length > haystack.size()) {
            return false;
        }
        if (QStringView(haystack).sliced(at, length) != needle) {
            return false;
        }
        if (!wholeWord) {
            return true;
        }
        // Example: "cat" at 0 in "cats" is rejected because the unit after it, 's', is a word
        // unit.
        const bool wordBefore = at > 0 && IsWordUnit(original[at - 1]);
        const bool wordAfter = at + length < original.size() && IsWordUnit(original[at + length]);
        return !wordBefore && !wordAfter;
    }

    // First match starting in [from, last], scanning forward.
    std::optional<qsizetype> FirstFrom(qsizetype from, qsizetype last) const {
        // A negative `from` is clamped to 0; if `last` is below `from`, nothing is scanned.
        for (qsizetype at = std::max<qsizetype>(from, 0); at <= last; ++at) {
            if (MatchesAt(at)) {
                return at;
            }
        }
        return std::nullopt;
    }

    // Last match starting in [first, from], scanning backward.
    std::optional<qsizetype> LastFrom(qsizetype from, qsizetype first) const {
        // A negative `from` means the loop never runs and the result is nothing.
        for (qsizetype at = from; at >= std::max<qsizetype>(first, 0); --at) {
            if (MatchesAt(at)) {
                return at;
            }
        }
        return std::nullopt;
    }

private:
    const QString& original;
    QString haystack;
    QString needle;
    bool wholeWord;
};

}  // namespace

std::optional<TextRange> FindNextMatch(const QString& text, const QString& find, TextRange selection, bool down,
                                       SearchOptions options) {
    // A find text longer than the text also keeps lastStart from going negative.
    if (find.isEmpty() || find.size() > text.size()) {
        return std::nullopt;
    }
    const Matcher matcher(text, find, options);
    const qsizetype length = text.size();
    const qsizetype lastStart = length - matcher.FindLength();
    const qsizetype selStart = std::clamp<qsizetype>(selection.start, 0, length);
    // The end is clamped to no less than the start, so a reversed selection becomes empty at its
    // start.
    const qsizetype selEnd = std::clamp<qsizetype>(selection.end, selStart, length);

    std::optional<qsizetype> at;
    if (down) {
        at = matcher.FirstFrom(selEnd, lastStart);
        if (!at) {
            // Wrapping from 0 can return the selected match itself when it is the only one.
            at = matcher.FirstFrom(0, lastStart);
        }
    } else {
        // Starting findLength before selStart makes a match end at or before the selection.
        // Example: "abab", find "ab", selection [2,4] scans from 0 and finds 0; selection [0,2]
        // scans from -2, finds nothing, then wraps from lastStart 2 and finds 2.
        at = matcher.LastFrom(std::min(selStart - matcher.FindLength(), lastStart), 0);
        if (!at) {
            at = matcher.LastFrom(lastStart, 0);
        }
    }
    if (!at) {
        return std::nullopt;
    }
    return TextRange{*at, *at + matcher.FindLength()};
}

bool SelectionMatchesFind(const QString& selected, const QString& find, bool matchCase) {
    if (find.isEmpty() || selected.size() != find.size()) {
        return false;
    }
    return matchCase ? selected == find : FoldPerUnit(selected) == FoldPerUnit(find);
}

std::vector<qsizetype> FindAllMatches(const QString& text, const QString& find, SearchOptions options) {
    std::vector<qsizetype> starts;
    if (find.isEmpty()) {
        return starts;
    }
    const Matcher matcher(text, find, options);
    const qsizetype findLength = find.size();
    for (qsizetype at = 0; at + findLength <= text.size();) {
        if (matcher.MatchesAt(at)) {
            starts.push_back(at);
            // Skipping the whole match keeps hits apart: "aa" in "aaa" matches only at 0.
            at += findLength;
        } else {
            ++at;
        }
    }
    return starts;
}

int ReplaceAllText(const QString& source, const QString& find, const QString& replace, bool matchCase, bool wholeWord,
                   QString& result) {
    // An empty find gives no starts, so result becomes a plain copy of source and 0 is returned.
    const std::vector<qsizetype> starts = FindAllMatches(source, find, SearchOptions{matchCase, wholeWord});
    result.clear();
    result.reserve(source.size());
    qsizetype copiedTo = 0;
    for (const qsizetype at : starts) {
        // Starts are ascending and at least find.size() apart, so copiedTo never passes the next
        // start.
        result.append(QStringView(source).sliced(copiedTo, at - copiedTo));
        result.append(replace);
        copiedTo = at + find.size();
    }
    result.append(QStringView(source).sliced(copiedTo));
    return static_cast<int>(starts.size());
}

QString ReplaceAllSummary(int count) {
    // Only a count of exactly 1 drops the "s"; 0 reads "Replaced 0 occurrences."
    return QStringLiteral("Replaced %1 occurrence%2.").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}
