#pragma once
// The text side of Find and Replace: matching with or without case and
// whole words, the next match from a selection in either direction, and
// replacing every match. Positions and lengths count UTF-16 units, as the
// editor does, with each line break one unit.

#include <optional>
#include <vector>

#include <QString>

struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const TextRange&) const = default;
};

struct SearchOptions {
    bool matchCase = false;
    bool wholeWord = false;
};

// The match that Find Next selects when `selection` is selected in `text`.
// Down takes the first match after the selection, up the last one before
// it; when that side has none the search wraps once over the whole text,
// so a lone match that is already selected is found again. Nothing for an
// empty `find` or when the text has no match.
std::optional<TextRange> FindNextMatch(const QString& text, const QString& find, TextRange selection, bool down,
                                       SearchOptions options);

// Whether the selected text is the find text itself (Replace replaces only
// then); whole words play no part here.
bool SelectionMatchesFind(const QString& selected, const QString& find, bool matchCase);

// The start of every match of `find`, left to right and never overlapping;
// none for an empty `find`.
std::vector<qsizetype> FindAllMatches(const QString& text, const QString& find, SearchOptions options);

// Copies `source` into `result` with every match of `find` replaced, left
// to right and never overlapping; replaced text is not searched again.
// Returns the number of replacements; an empty `find` replaces nothing.
int ReplaceAllText(const QString& source, const QString& find, const QString& replace, bool matchCase, bool wholeWord,
                   QString& result);

// "Replaced 3 occurrences.", "Replaced 1 occurrence."
QString ReplaceAllSummary(int count);
