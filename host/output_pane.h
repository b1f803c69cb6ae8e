#pragma once
// The read-only output pane. A long text goes in a few milliseconds' worth
// per pass of the event loop, and the text it replaces is taken apart the
// same way, so that a large output freezes nothing. The pane keeps the text
// it shows, so that a copy of any size is quick. The document's paragraphs
// hold many lines each; to the user a line is still the unit of selection.

#include <string>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPoint>
#include <QString>
#include <QTextCursor>

class QMimeData;
class QTimer;
class RetiredDocuments;

class COutputPane : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit COutputPane(QWidget* parent);
    ~COutputPane() override;

    // Replaces the pane's text with `text` (UTF-8). With `scrollToEnd` the
    // view moves to the end once all of it is in, unless the user has
    // scrolled the pane meanwhile.
    void ShowText(std::string text, bool scrollToEnd = false);
    // True while part of the text is still to go in.
    bool Filling() const { return next < pending.size(); }

signals:
    // All of the text given to ShowText is in the pane.
    void textShown();

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Does the next few milliseconds of filling.
    void Work();
    void InsertPiece();
    // The line at `point` (in the viewport), its line break included, selected.
    QTextCursor LineAt(const QPoint& point) const;

    QTimer* timer = nullptr;
    std::string pending;
    size_t next = 0;
    // What the pane holds, with every line break as one "\n": the pane's
    // positions index it.
    QString shown;
    bool scrollWhenShown = false;
    bool userScrolled = false;
    // Takes the documents of long texts replaced apart.
    RetiredDocuments* retired = nullptr;
    // A third click comes within the double-click time of the second, at its place.
    QElapsedTimer sinceDoubleClick;
    QPoint doubleClickPoint;
    // The line a third click selected, while the button is down.
    QTextCursor lineClicked;
};
