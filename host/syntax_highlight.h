#pragma once
// Syntax colouring driven by the interpreter's own lexer, so the editor
// colours keywords, numbers, strings, built-in names and comments exactly as
// the language reads them. Colouring is a whole-text pass run on request
// (focus loss, loading, Replace All), never on typing; between passes the
// colours move with the text as it is edited. A pass over a large text runs
// a few milliseconds per pass of the event loop and shows its colours on the
// visible lines first.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QTimer>

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextLayout>

#include "interpreter/token.h"

class QPlainTextEdit;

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

// ComputeHighlightSpans a piece at a time, over a text whose line breaks
// are single characters already.
class HighlightPass {
public:
    explicit HighlightPass(QString text);
    ~HighlightPass();
    // Goes on for about `sliceMs`; true once the whole text is done.
    bool Run(int sliceMs);
    std::vector<HighlightSpan>& Spans() { return spans; }

private:
    struct State;
    std::unique_ptr<State> state;
    std::vector<HighlightSpan> spans;
};

// The colour class of a token kind; none for names, brackets, punctuation
// and the other operators.
std::optional<HighlightStyle> StyleForToken(TokenKind kind);

// Colour and weight of each class; text outside every span keeps the
// editor's own colour (#222529, normal weight).
QTextCharFormat FormatForStyle(HighlightStyle style);

// Colours an editor's document without touching its text, its undo history
// or its modified flag.
class SyntaxColouring : public QSyntaxHighlighter {
public:
    // `lexed` turns the editor's text into the text as the lexer is to read
    // it.
    SyntaxColouring(QPlainTextEdit* editor, std::function<QString(const QString&)> lexed);
    ~SyntaxColouring() override;

    // Colours the whole text anew. A small text is done when this returns;
    // a large one is coloured pass by pass, and an edit meanwhile starts the
    // pass again.
    void Colour();
    bool Busy() const { return requested || gathering || pass != nullptr || !pending.empty(); }
    // Leaves the document as it is from now on: it is to be taken apart,
    // and this colouring goes with it.
    void Retire();
    // Whether the document's formats are being changed right now.
    bool Applying() const { return applying; }
    const std::vector<HighlightSpan>& Spans() const { return spans; }

protected:
    void highlightBlock(const QString& text) override;

private:
    // Moves, cuts or widens the spans so that they stay on the text they
    // coloured; text typed inside a span takes its colour.
    void FollowEdit(int position, int removed, int added);
    // One pass of the event loop's worth of colouring.
    void Step();
    // Takes the finished pass's spans and notes where the document's colours
    // must change.
    void TakeSpans();
    // Recolours the blocks of pending ranges, those on screen first.
    void ApplyPending(int sliceMs);
    // The formats of the block at `blockStart` holding `length` characters.
    QList<QTextLayout::FormatRange> FormatsOfBlock(int blockStart, int length) const;

    QPlainTextEdit* editor;
    std::function<QString(const QString&)> lexed;
    std::vector<HighlightSpan> spans;
    // The text being read for the next pass and the block it goes on at.
    bool gathering = false;
    QString gathered;
    QTextBlock nextBlock;
    // The pass under way, and the ranges whose colours are still to show.
    std::unique_ptr<HighlightPass> pass;
    std::vector<std::pair<int, int>> pending;
    // An edit since the last pass began, and a pass asked for.
    bool edited = true;
    bool requested = false;
    QTimer stepTimer;
    QMetaObject::Connection editConnection;
    bool applying = false;
};
