// The output pane on its own: a text goes in over passes of the event loop
// and shows as the whole text converts; a copy gives back what it shows.
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "bridge/text_conversion.h"
#include "editor_test_app.h"
#include "host/output_pane.h"

namespace {

std::string Repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// Long lines without a line break, so that pieces end inside them: characters
// of every UTF-8 length, malformed and cut-off sequences, stray continuation
// bytes, and "\r\n" and "\r" right where a piece would end.
TEST(OutputPane, PiecesShowAsTheWholeTextConverts) {
    EditorTestApplication();
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"three-byte characters", Repeated("\xE4\xB8\xAD", 20000) + "\n" + Repeated("\xE4\xB8\xAD", 7000)},
        {"every length, malformed bytes", Repeated("a\xF0\x9F\x98\x80\xC3\xA9\xFF\xE2\x82", 8000)},
        {"stray continuation bytes", Repeated("\x80", 40000) + "end"},
        {"a four-byte character over the piece end", std::string(16 * 1024 - 2, 'x') + "\xF0\x9F\x98\x80" + "y"},
        {"\"\\r\\n\" over the piece end", std::string(16 * 1024 - 1, 'x') + "\r\n" + std::string(20000, 'z') + "\r"},
        {"a lone \"\\r\" at the piece end", std::string(16 * 1024 - 1, 'x') + "\r" + std::string(20000, 'z')},
    };
    COutputPane pane(nullptr);
    pane.resize(600, 300);
    for (const Case& c : cases) {
        QString expected = QString::fromStdU16String(Utf8ToWide(c.text));
        expected.replace("\r\n", "\n").replace(u'\r', u'\n');
        QSignalSpy shown(&pane, &COutputPane::textShown);
        pane.ShowText(c.text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 10000)) << c.what;
        EXPECT_FALSE(pane.Filling()) << c.what;
        EXPECT_EQ(pane.toPlainText(), expected) << c.what;
        pane.selectAll();
        pane.copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected) << c.what;
    }
}

// A copy gives the selected part only, and a new text replaces one still
// going in.
TEST(OutputPane, CopiesTheSelectionAndANewTextReplacesTheOldOne) {
    EditorTestApplication();
    COutputPane pane(nullptr);
    std::string lines;
    for (int i = 0; i < 300000; ++i) lines += std::to_string(i) + "\r\n";
    pane.ShowText(lines);
    ASSERT_TRUE(pane.Filling());
    const QString shown = pane.toPlainText();
    QTextCursor cursor(pane.document());
    cursor.setPosition(int(shown.indexOf("\n10\n")) + 1);
    cursor.setPosition(int(shown.indexOf("\n13\n")), QTextCursor::KeepAnchor);
    pane.setTextCursor(cursor);
    pane.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "10\n11\n12");

    pane.ShowText("Saved.");
    EXPECT_FALSE(pane.Filling());
    QTest::qWait(100);
    EXPECT_EQ(pane.toPlainText(), "Saved.");
}

// The text of the line at `point` in the pane's viewport.
QString LineAt(const COutputPane& pane, QPoint point) {
    QTextCursor cursor = pane.cursorForPosition(point);
    cursor.movePosition(QTextCursor::StartOfLine);
    cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// Shows `text` and answers whether all of it went in.
bool Fill(COutputPane& pane, const std::string& text) {
    QSignalSpy shown(&pane, &COutputPane::textShown);
    pane.ShowText(text);
    return QTest::qWaitFor([&] { return shown.count() == 1; }, 20000);
}

// A third click selects one line, its line break included, and dragging on
// from it whole lines; the pane's paragraphs hold many lines each.
TEST(OutputPane, AThirdClickSelectsALineAndDraggingOnWholeLines) {
    EditorTestApplication();
    COutputPane pane(nullptr);
    pane.resize(600, 3000);
    pane.show();
    std::string text;
    for (int i = 0; i < 150; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(Fill(pane, text + "last"));
    const QString shown = pane.toPlainText();
    struct Case {
        const char* what;
        const char* line;
        int dragLines;
        const char* selected;
    };
    const Case cases[] = {
        {"the first line", "line 0\n", 0, "line 0\n"},
        {"a line inside a paragraph", "line 3\n", 0, "line 3\n"},
        {"the last line of a paragraph", "line 63\n", 0, "line 63\n"},
        {"the last line, without a line break", "last", 0, "last"},
        {"dragging down into the next paragraph", "line 62\n", 2, "line 62\nline 63\nline 64\n"},
        {"dragging up", "line 5\n", -2, "line 3\nline 4\nline 5\n"},
    };
    for (const Case& c : cases) {
        QTextCursor at(pane.document());
        // Two characters into the line: "\n" + shown finds the first line too.
        at.setPosition(int((u'\n' + shown).indexOf(u'\n' + QString(c.line))) + 2);
        const QPoint point = pane.cursorRect(at).center();
        const QPoint to = point + QPoint(0, c.dragLines * pane.fontMetrics().lineSpacing());
        QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, point);
        QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, point);
        if (c.dragLines != 0) QTest::mouseMove(pane.viewport(), to);
        QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, to);
        pane.copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.selected) << c.what;
    }
}

// A new width lays the text out anew; the line at the top stays there.
TEST(OutputPane, TheTopLineStaysWhenTheWidthChanges) {
    EditorTestApplication();
    COutputPane pane(nullptr);
    pane.resize(600, 300);
    pane.show();
    std::string text;
    for (int i = 0; i < 100000; ++i) text += std::to_string(i) + "\n";
    ASSERT_TRUE(Fill(pane, text));
    QScrollBar* bar = pane.verticalScrollBar();
    for (const int width : {500, 700}) {
        // Near the end, where the lines above that were laid out count most.
        bar->setValue(bar->maximum() * 9 / 10);
        QTest::qWait(20);
        const QPoint middle(10, pane.viewport()->height() / 2);
        const QString line = LineAt(pane, middle);
        pane.resize(width, 300);
        QTest::qWait(20);
        EXPECT_EQ(LineAt(pane, middle).toStdString(), line.toStdString()) << width;
    }
}

}  // namespace
