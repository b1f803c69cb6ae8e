#include "host/syntax_highlight.h"

#include <algorithm>
#include <limits>
#include <string>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "bridge/text_conversion.h"
#include "interpreter/lexer.h"

namespace {

// How long one pass of the event loop may spend colouring.
constexpr int ColourSliceMs = 20;
// The most text converted to UTF-8 at once for the lexer.
constexpr qsizetype ConvertPiece = 64 * 1024;

// Walks the UTF-16 text and its UTF-8 form together, since the lexer
// reports positions in bytes.
struct TextCursor {
    const QString& text;
    qsizetype unit = 0;
    int64_t byte = 0;

    bool AtEnd() const { return unit >= text.size(); }
    QChar At(qsizetype offset = 0) const { return unit + offset < text.size() ? text.at(unit + offset) : QChar(u'\0'); }
    // One code point forward; an unpaired surrogate counts as the three
    // bytes of the replacement character it becomes in UTF-8.
    void Step() {
        const char16_t c = text.at(unit).unicode();
        if (QChar::isHighSurrogate(c) && unit + 1 < text.size() && QChar::isLowSurrogate(text.at(unit + 1).unicode())) {
            unit += 2;
            byte += 4;
            return;
        }
        unit += 1;
        byte += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
};

void AddSpan(std::vector<HighlightSpan>& spans, qsizetype start, qsizetype end, HighlightStyle style) {
    if (end > start) {
        spans.push_back({static_cast<int>(start), static_cast<int>(end - start), style});
    }
}

// Skips blanks and colours comments from the cursor on, the same stretch
// that the lexer skips before its next token.
void ColourComments(TextCursor& cursor, std::vector<HighlightSpan>& spans) {
    while (!cursor.AtEnd()) {
        const QChar c = cursor.At();
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            cursor.Step();
            continue;
        }
        const QChar next = cursor.At(1);
        const qsizetype start = cursor.unit;
        if ((c == u'/' && next == u'/') || (c == u'#' && next == u'!')) {
            while (!cursor.AtEnd() && cursor.At() != u'\n') {
                cursor.Step();
            }
            AddSpan(spans, start, cursor.unit, HighlightStyle::Comment);
            continue;
        }
        if (c == u'/' && next == u'*') {
            cursor.Step();
            cursor.Step();
            while (!cursor.AtEnd() && !(cursor.At() == u'*' && cursor.At(1) == u'/')) {
                cursor.Step();
            }
            if (!cursor.AtEnd()) {
                cursor.Step();
                cursor.Step();
            }
            AddSpan(spans, start, cursor.unit, HighlightStyle::Comment);
            continue;
        }
        return;
    }
}

}  // namespace

QString NormalizeLineBreaks(const QString& text) {
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

std::optional<HighlightStyle> StyleForToken(TokenKind kind) {
    switch (kind) {
        case TokenKind::KwMain:
        case TokenKind::KwIf:
        case TokenKind::KwElse:
        case TokenKind::KwWhile:
        case TokenKind::KwFor:
        case TokenKind::KwGlobal:
        case TokenKind::Not:
        case TokenKind::KwBreak:
        case TokenKind::KwReturn:
        case TokenKind::KwContinue:
        case TokenKind::AndAnd:
        case TokenKind::OrOr:
        case TokenKind::KwFunc:
        case TokenKind::KwNull:
        case TokenKind::KwTrue:
        case TokenKind::KwFalse:
        case TokenKind::KwClass:
        case TokenKind::KwStatic:
            return HighlightStyle::Keyword;
        case TokenKind::IntegerLiteral:
        case TokenKind::FloatLiteral:
            return HighlightStyle::Number;
        case TokenKind::BuiltinName:
            return HighlightStyle::Builtin;
        case TokenKind::StringLiteral:
            return HighlightStyle::String;
        default:
            return std::nullopt;
    }
}

QTextCharFormat FormatForStyle(HighlightStyle style) {
    QTextCharFormat format;
    QRgb colour = 0x222529;
    bool bold = false;
    switch (style) {
        case HighlightStyle::Keyword:
            colour = 0x0056B3;
            bold = true;
            break;
        case HighlightStyle::Number:
            colour = 0xA86100;
            break;
        case HighlightStyle::Builtin:
            colour = 0x7436C4;
            break;
        case HighlightStyle::String:
            colour = 0x167957;
            break;
        case HighlightStyle::Comment:
            colour = 0x7A7F85;
            break;
    }
    format.setForeground(QColor(colour));
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return format;
}

struct HighlightPass::State {
    explicit State(QString text) : text(std::move(text)), cursor{this->text} {}

    const QString text;
    // The text in UTF-8 as far as it is converted, and the lexer made over
    // all of it.
    std::string utf8;
    qsizetype converted = 0;
    std::optional<Lexer> lexer;
    TextCursor cursor;
    bool done = false;
};

HighlightPass::HighlightPass(QString text) : state(std::make_unique<State>(std::move(text))) {}

HighlightPass::~HighlightPass() = default;

bool HighlightPass::Run(int sliceMs) {
    QElapsedTimer spent;
    spent.start();
    State& s = *state;
    // The text is converted a piece at a time, never inside a surrogate pair.
    while (!s.lexer) {
        if (s.converted == s.text.size()) {
            s.lexer.emplace(std::move(s.utf8), "editor.ne");
            break;
        }
        if (spent.elapsed() >= sliceMs) {
            return false;
        }
        qsizetype stop = std::min(s.text.size(), s.converted + ConvertPiece);
        if (stop < s.text.size() && s.text[stop - 1].isHighSurrogate()) {
            --stop;
        }
        s.utf8 += WideToUtf8(QStringView(s.text).sliced(s.converted, stop - s.converted).toString().toStdU16String());
        s.converted = stop;
    }
    for (unsigned count = 1; !s.done; ++count) {
        if (count % 256 == 0 && spent.elapsed() >= sliceMs) {
            return false;
        }
        ColourComments(s.cursor, spans);
        if (s.cursor.AtEnd()) {
            break;
        }
        const Token token = s.lexer->NextToken();
        if (token.kind == TokenKind::EndOfInput) {
            break;  // the end, or a character outside the language
        }
        // The token runs from the cursor to where the lexer stopped.
        const qsizetype start = s.cursor.unit;
        const int64_t end = s.lexer->Position();
        do {
            s.cursor.Step();
        } while (!s.cursor.AtEnd() && s.cursor.byte < end);
        if (auto style = StyleForToken(token.kind)) {
            AddSpan(spans, start, s.cursor.unit, *style);
        }
    }
    s.done = true;
    return true;
}

std::vector<HighlightSpan> ComputeHighlightSpans(const QString& text) {
    HighlightPass pass(NormalizeLineBreaks(text));
    pass.Run(std::numeric_limits<int>::max());
    return std::move(pass.Spans());
}

SyntaxColouring::SyntaxColouring(QPlainTextEdit* editor, std::function<QString(const QString&)> lexed)
    : QSyntaxHighlighter(static_cast<QObject*>(editor->document())), editor(editor), lexed(std::move(lexed)) {
    // Connected before the highlighter's own reaction to edits, so that the
    // spans have followed an edit before its blocks are coloured again.
    editConnection = connect(editor->document(), &QTextDocument::contentsChange, this,
                             [this](int position, int removed, int added) { FollowEdit(position, removed, added); });
    stepTimer.setInterval(0);
    connect(&stepTimer, &QTimer::timeout, this, &SyntaxColouring::Step);
    setDocument(editor->document());
}

SyntaxColouring::~SyntaxColouring() {
    // Detaching clears the formats, which the document reports as an edit.
    disconnect(editConnection);
}

void SyntaxColouring::Retire() {
    stepTimer.stop();
    // The highlighter's own reaction to edits goes too.
    disconnect(document(), nullptr, this, nullptr);
    requested = false;
    gathering = false;
    gathered.clear();
    pass.reset();
    pending.clear();
    spans.clear();
}

void SyntaxColouring::Colour() {
    if (!edited) {
        return;  // the pass under way or the last one holds for the text
    }
    requested = true;
    Step();
}

void SyntaxColouring::Step() {
    QElapsedTimer spent;
    spent.start();
    if (requested || ((gathering || pass) && edited)) {
        // A new pass, or the text changed under the pass: it starts again.
        requested = false;
        edited = false;
        pass.reset();
        gathered.clear();
        nextBlock = document()->begin();
        gathering = true;
    }
    if (gathering) {
        // The text is read block by block, as much as the time allows.
        for (unsigned count = 1; nextBlock.isValid(); ++count) {
            gathered += nextBlock.text();
            nextBlock = nextBlock.next();
            if (nextBlock.isValid()) {
                gathered += u'\n';
            }
            if (count % 256 == 0 && spent.elapsed() >= ColourSliceMs) {
                stepTimer.start();
                return;
            }
        }
        gathering = false;
        pass = std::make_unique<HighlightPass>(lexed(gathered));
        gathered.clear();
    }
    // Each stage of a large text's pass (reading, lexing, comparing,
    // recolouring) goes on in a later pass of the event loop once this one's
    // time is spent.
    const auto timeIsUp = [&] {
        if (spent.elapsed() < ColourSliceMs / 2) {
            return false;
        }
        stepTimer.start();
        return true;
    };
    if (pass) {
        if (timeIsUp()) {
            return;
        }
        if (!pass->Run(ColourSliceMs)) {
            stepTimer.start();
            return;
        }
        if (timeIsUp()) {
            return;
        }
        TakeSpans();
        if (timeIsUp()) {
            return;
        }
    }
    ApplyPending(ColourSliceMs - static_cast<int>(spent.elapsed()));
    if (Busy()) {
        stepTimer.start();
    } else {
        stepTimer.stop();
    }
}

void SyntaxColouring::TakeSpans() {
    std::vector<HighlightSpan> fresh = std::move(pass->Spans());
    pass.reset();
    // The document shows the old spans (as they followed the edits) except
    // where colours are still to come; only where the spans differ do its
    // colours change.
    std::vector<std::pair<int, int>> changed = std::move(pending);
    const auto pendingCount = static_cast<std::ptrdiff_t>(changed.size());
    auto old = spans.cbegin();
    auto now = fresh.cbegin();
    while (old != spans.cend() || now != fresh.cend()) {
        if (old != spans.cend() && now != fresh.cend() && *old == *now) {
            ++old;
            ++now;
        } else if (now == fresh.cend() || (old != spans.cend() && old->start <= now->start)) {
            changed.emplace_back(old->start, old->End());
            ++old;
        } else {
            changed.emplace_back(now->start, now->End());
            ++now;
        }
    }
    spans = std::move(fresh);
    // Both the ranges still pending and those found here are in order.
    std::inplace_merge(changed.begin(), changed.begin() + pendingCount, changed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    pending.clear();
    for (const auto& range : changed) {
        if (!pending.empty() && range.first <= pending.back().second) {
            pending.back().second = std::max(pending.back().second, range.second);
        } else {
            pending.push_back(range);
        }
    }
}

void SyntaxColouring::ApplyPending(int sliceMs) {
    if (pending.empty()) {
        return;
    }
    QElapsedTimer spent;
    spent.start();
    const QWidget* view = editor->viewport();
    const int shownFrom = editor->cursorForPosition(QPoint(0, 0)).position();
    const int shownTo = editor->cursorForPosition(QPoint(view->width(), view->height())).position() + 1;
    applying = true;
    // Recolours the blocks of what is pending within [from, to), as the
    // highlighter would; false once the time is up.
    // The ranges are in order and apart; only those that meet [from, to) and
    // come in time are touched, the rest stay where they are.
    auto drain = [&](int from, int to) {
        const auto begin = std::partition_point(pending.begin(), pending.end(),
                                                [from](const auto& range) { return range.second <= from; });
        std::vector<std::pair<int, int>> left;
        bool inTime = true;
        auto next = begin;
        for (; next != pending.end() && next->first < to && inTime; ++next) {
            const auto [start, end] = *next;
            const int first = std::max(start, from);
            const int last = std::min(end, to);
            const QTextBlock firstBlock = document()->findBlock(first);
            int reached = firstBlock.position();
            for (QTextBlock block = firstBlock; block.isValid() && block.position() < last; block = block.next()) {
                block.layout()->setFormats(FormatsOfBlock(block.position(), block.length() - 1));
                reached = block.position() + block.length();
                if (spent.elapsed() >= sliceMs) {
                    inTime = false;
                    break;
                }
            }
            document()->markContentsDirty(firstBlock.position(), reached - firstBlock.position());
            reached = std::min(reached, last);
            if (start < first) {
                left.emplace_back(start, first);
            }
            if (reached < end) {
                left.emplace_back(reached, end);
            }
        }
        pending.insert(pending.erase(begin, next), left.begin(), left.end());
        return inTime;
    };
    if (drain(shownFrom, shownTo)) {
        drain(0, std::numeric_limits<int>::max());
    }
    applying = false;
}

void SyntaxColouring::FollowEdit(int position, int removed, int added) {
    if (applying) {
        return;
    }
    edited = true;
    // Moves [start, end) with the edit; false when nothing of it is left.
    const int removedEnd = position + removed;
    const int delta = added - removed;
    auto move = [&](int& start, int& end) {
        if (end <= position) {
            // before the edit
        } else if (start >= removedEnd) {
            start += delta;
            end += delta;
        } else {
            // The range overlaps the edit: what was cut goes, and text put
            // in its middle takes its colour.
            start = start < position ? start : position + added;
            end = end > removedEnd ? end + delta : position;
        }
        return end > start;
    };
    // The spans are in order and apart: those before the edit stay as they
    // are, the others move in place.
    auto kept = std::partition_point(spans.begin(), spans.end(),
                                     [position](const HighlightSpan& span) { return span.End() <= position; });
    for (auto span = kept; span != spans.end(); ++span) {
        int start = span->start;
        int end = span->End();
        if (move(start, end)) {
            *kept++ = {start, end - start, span->style};
        }
    }
    spans.erase(kept, spans.end());
    std::vector<std::pair<int, int>> left;
    for (auto [start, end] : pending) {
        if (move(start, end)) {
            left.emplace_back(start, end);
        }
    }
    pending = std::move(left);
}

QList<QTextLayout::FormatRange> SyntaxColouring::FormatsOfBlock(int blockStart, int length) const {
    const int blockEnd = blockStart + length;
    QList<QTextLayout::FormatRange> formats;
    auto span = std::upper_bound(spans.begin(), spans.end(), blockStart,
                                 [](int position, const HighlightSpan& s) { return position < s.End(); });
    for (; span != spans.end() && span->start < blockEnd; ++span) {
        const int start = std::max(span->start, blockStart);
        const int end = std::min(span->End(), blockEnd);
        if (end > start) {
            formats.push_back({start - blockStart, end - start, FormatForStyle(span->style)});
        }
    }
    return formats;
}

void SyntaxColouring::highlightBlock(const QString& text) {
    for (const QTextLayout::FormatRange& range :
         FormatsOfBlock(currentBlock().position(), static_cast<int>(text.size()))) {
        setFormat(range.start, range.length, range.format);
    }
}
