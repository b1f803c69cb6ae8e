#include "host/retired_documents.h"

#include <QElapsedTimer>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// How long one pass of the event loop may spend taking documents apart, and
// the most text taken out at once.
constexpr int SliceMs = 20;
constexpr int Piece = 16 * 1024;

}  // namespace

RetiredDocuments::RetiredDocuments(QObject* parent, std::function<bool()> first)
    : QObject(parent), first(std::move(first)) {
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &RetiredDocuments::Work);
}

RetiredDocuments::~RetiredDocuments() = default;

QTextDocument* RetiredDocuments::Clear(QPlainTextEdit& pane) {
    QTextDocument* old = pane.document();
    if (old->characterCount() <= Piece) {
        pane.clear();
        return nullptr;
    }
    auto* fresh = new QTextDocument(&pane);
    fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
    fresh->setDefaultFont(old->defaultFont());
    fresh->setDefaultTextOption(old->defaultTextOption());
    fresh->setDocumentMargin(old->documentMargin());
    fresh->setUndoRedoEnabled(old->isUndoRedoEnabled());
    // The pane would delete a document it owns as it lets it go. Without an
    // undo history a document compacts its text each time a third of it is
    // gone, a copy of the rest; with one it keeps the text to the end.
    old->setParent(nullptr);
    old->setUndoRedoEnabled(true);
    documents.emplace_back(old);
    pane.setDocument(fresh);
    timer.start();
    return old;
}

void RetiredDocuments::Work() {
    QElapsedTimer spent;
    spent.start();
    while (!documents.empty() && !first() && spent.elapsed() < SliceMs) {
        QTextDocument& old = *documents.back();
        QTextCursor cursor(&old);
        cursor.movePosition(QTextCursor::End);
        cursor.setPosition(std::max(0, cursor.position() - Piece), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (old.isEmpty()) {
            documents.pop_back();
        }
    }
    if (documents.empty()) {
        timer.stop();
    }
}
