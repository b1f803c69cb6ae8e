#include "host/output_pane.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "bridge/text_conversion.h"
#include "host/retired_documents.h"

namespace {

// How long one pass of the event loop may spend on the pane's text, and the
// most it puts in at once.
constexpr int SliceMs = 20;
constexpr size_t Piece = 16 * 1024;

// Where the piece of `text` from `from` ends: after its last line break where
// it has one, else before a byte that starts a character, so that the pieces
// convert as the whole text does; never between "\r" and "\n".
size_t PieceEnd(const std::string& text, size_t from) {
    size_t stop = std::min(text.size(), from + Piece);
    if (stop == text.size()) {
        return stop;
    }
    const size_t lineEnd = text.rfind('\n', stop - 1);
    if (lineEnd != std::string::npos && lineEnd >= from) {
        return lineEnd + 1;
    }
    const auto startsCharacter = [&text](size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && !(text[at] == '\n' && text[at - 1] == '\r');
    };
    for (size_t at = stop; at > from; --at) {
        if (startsCharacter(at)) {
            return at;
        }
    }
    while (stop < text.size() && !startsCharacter(stop)) {
        ++stop;
    }
    return stop;
}

}  // namespace

COutputPane::COutputPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Nothing is typed here; an undo history would only slow a long output down.
    setUndoRedoEnabled(false);
    retired = new RetiredDocuments(this, [this] { return Filling(); });
    timer = new QTimer(this);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, &COutputPane::Work);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (Filling()) {
            userScrolled = true;
        }
    });
}

COutputPane::~COutputPane() = default;

void COutputPane::ShowText(std::string text, bool scrollToEnd) {
    pending.clear();
    next = 0;
    retired->Clear(*this);
    shown.clear();
    // A UTF-8 byte gives at most one UTF-16 unit: the text never moves as it grows.
    shown.reserve(qsizetype(text.size()));
    pending = std::move(text);
    scrollWhenShown = scrollToEnd;
    userScrolled = false;
    if (pending.empty()) {
        emit textShown();
    }
    Work();
}

void COutputPane::Work() {
    QElapsedTimer spent;
    spent.start();
    while (Filling() && spent.elapsed() < SliceMs) {
        InsertPiece();
    }
    if (Filling()) {
        timer->start();
    } else {
        timer->stop();
    }
}

void COutputPane::InsertPiece() {
    const size_t stop = PieceEnd(pending, next);
    // The pane makes one line break of "\r\n", and of a lone "\r".
    QString piece = QString::fromStdU16String(Utf8ToWide(pending.substr(next, stop - next)))
                        .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                        .replace(u'\r', u'\n');
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece);
    shown += piece;
    next = stop;
    if (Filling()) {
        return;
    }
    pending.clear();
    next = 0;
    if (scrollWhenShown && !userScrolled) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    emit textShown();
}

QMimeData* COutputPane::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    auto* data = new QMimeData;
    // All of the text is shared, not copied.
    data->setText(start == 0 && end == shown.size() ? shown : shown.sliced(start, end - start));
    return data;
}
