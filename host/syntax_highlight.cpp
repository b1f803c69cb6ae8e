#include "host/syntax_highlight.h"

#include <algorithm>
#include <string>

#include <QTextBlock>
#include <QTextDocument>

#include "bridge/text_conversion.h"
#include "interpreter/lexer.h"

namespace {

// Walks the UTF-16 text and its UTF-8 form together, since the lexer
// reports positions in bytes.
struct TextCursor {
    const QString& text;
    qsizetype unit = 0;
    int64_t byte = 0;

    bool AtEnd() const { return unit >= text.size(); }
    QChar At(qsizetype offset = 0) const {
        return unit + offset < text.size() ? text.at(unit + offset) : QChar(u'\0');
    }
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
        case HighlightStyle::Keyword: colour = 0x0056B3; bold = true; break;
        case HighlightStyle::Number: colour = 0xA86100; break;
        case HighlightStyle::Builtin: colour = 0x7436C4; break;
        case HighlightStyle::String: colour = 0x167957; break;
        case HighlightStyle::Comment: colour = 0x7A7F85; break;
    }
    format.setForeground(QColor(colour));
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return format;
}

std::vector<HighlightSpan> ComputeHighlightSpans(const QString& original) {
    const QString text = NormalizeLineBreaks(original);
    std::vector<HighlightSpan> spans;
    Lexer lexer(WideToUtf8(text.toStdU16String()), "editor.ne");
    TextCursor cursor{text};
    for (;;) {
        ColourComments(cursor, spans);
        if (cursor.AtEnd()) {
            break;
        }
        const Token token = lexer.NextToken();
        if (token.kind == TokenKind::EndOfInput) {
            break;  // the end, or a character outside the language
        }
        // The token runs from the cursor to where the lexer stopped.
        const qsizetype start = cursor.unit;
        const int64_t end = lexer.Position();
        do {
            cursor.Step();
        } while (!cursor.AtEnd() && cursor.byte < end);
        if (auto style = StyleForToken(token.kind)) {
            AddSpan(spans, start, cursor.unit, *style);
        }
    }
    return spans;
}

SyntaxColouring::SyntaxColouring(QTextDocument* document) : QSyntaxHighlighter(static_cast<QObject*>(document)) {
    // Connected before the highlighter's own reaction to edits, so that the
    // spans have followed an edit before its blocks are coloured again.
    editConnection = connect(document, &QTextDocument::contentsChange, this,
                             [this](int position, int removed, int added) { FollowEdit(position, removed, added); });
    setDocument(document);
}

SyntaxColouring::~SyntaxColouring() {
    // Detaching clears the formats, which the document reports as an edit.
    disconnect(editConnection);
}

void SyntaxColouring::Apply(std::vector<HighlightSpan> newSpans) {
    spans = std::move(newSpans);
    applying = true;
    rehighlight();
    applying = false;
}

void SyntaxColouring::FollowEdit(int position, int removed, int added) {
    if (applying || spans.empty()) {
        return;
    }
    const int removedEnd = position + removed;
    const int delta = added - removed;
    std::vector<HighlightSpan> moved;
    moved.reserve(spans.size());
    for (const HighlightSpan& span : spans) {
        int start = span.start;
        int end = span.End();
        if (end <= position) {
            // before the edit
        } else if (start >= removedEnd) {
            start += delta;
            end += delta;
        } else {
            // The span overlaps the edit: what was cut goes, and text put in
            // its middle takes its colour.
            start = start < position ? start : position + added;
            end = end > removedEnd ? end + delta : position;
        }
        if (end > start) {
            moved.push_back({start, end - start, span.style});
        }
    }
    spans = std::move(moved);
}

void SyntaxColouring::highlightBlock(const QString& text) {
    const int blockStart = currentBlock().position();
    const int blockEnd = blockStart + static_cast<int>(text.size());
    auto span = std::upper_bound(spans.begin(), spans.end(), blockStart,
                                 [](int position, const HighlightSpan& s) { return position < s.End(); });
    for (; span != spans.end() && span->start < blockEnd; ++span) {
        const int start = std::max(span->start, blockStart);
        const int end = std::min(span->End(), blockEnd);
        if (end > start) {
            setFormat(start - blockStart, end - start, FormatForStyle(span->style));
        }
    }
}
