#pragma once
// Syntax colouring driven by the interpreter's own lexer, so the editor
// colours keywords, numbers, strings, built-in names and comments exactly as
// the language reads them. Colouring is a whole-text pass run on request
// (focus loss, loading, Replace All), never on typing; between passes the
// colours move with the text as it is edited.

#include <optional>
#include <vector>

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include "interpreter/token.h"

enum class HighlightStyle { Keyword, Number, Builtin, String, Comment };

// A coloured range of the text, in UTF-16 units.
struct HighlightSpan {
    int start;
    int length;
    HighlightStyle style;

    int End() const { return start + length; }
    bool operator==(const HighlightSpan&) const = default;
};

// Every CR LF pair becomes a single LF; a lone CR stays.
QString NormalizeLineBreaks(const QString& text);

// The coloured ranges of `text`, in order, as positions in its normalised
// form (where every line break is one character, as in the editor).
std::vector<HighlightSpan> ComputeHighlightSpans(const QString& text);

// The colour class of a token kind; none for names, brackets, punctuation
// and the other operators.
std::optional<HighlightStyle> StyleForToken(TokenKind kind);

// Colour and weight of each class; text outside every span keeps the
// editor's own colour (#222529, normal weight).
QTextCharFormat FormatForStyle(HighlightStyle style);

// Shows a set of spans on a document without touching its text, its undo
// history or its modified flag.
class SyntaxColouring : public QSyntaxHighlighter {
public:
    explicit SyntaxColouring(QTextDocument* document);
    ~SyntaxColouring() override;

    // Replaces the colours of the whole document.
    void Apply(std::vector<HighlightSpan> spans);
    const std::vector<HighlightSpan>& Spans() const { return spans; }

protected:
    void highlightBlock(const QString& text) override;

private:
    // Moves, cuts or widens the spans so that they stay on the text they
    // coloured; text typed inside a span takes its colour.
    void FollowEdit(int position, int removed, int added);

    std::vector<HighlightSpan> spans;
    QMetaObject::Connection editConnection;
    bool applying = false;
};
