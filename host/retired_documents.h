#pragma once
// Deleting a long text at once would freeze the editor: a pane's long
// document gives way to a fresh, empty one like it, and the old one is taken
// apart a piece at a time in later passes of the event loop.

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QTimer>

class QPlainTextEdit;
class QTextDocument;

class RetiredDocuments : public QObject {
public:
    // The taking apart waits while `first` answers true (a text going in).
    RetiredDocuments(QObject* parent, std::function<bool()> first);
    ~RetiredDocuments() override;

    // Empties `pane`. A long text's document is replaced and taken apart
    // here; answers it, or nothing when the text was short and is cleared
    // in place. What the old document holds (its children) dies with it.
    QTextDocument* Clear(QPlainTextEdit& pane);
    bool Busy() const { return !documents.empty(); }

private:
    void Work();

    std::function<bool()> first;
    QTimer timer;
    std::vector<std::unique_ptr<QTextDocument>> documents;
};
