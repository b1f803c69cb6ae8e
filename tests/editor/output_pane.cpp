// The output pane on its own: a text goes in over passes of the event loop
// and shows as the whole text converts; a copy gives back what it shows.
#include <QClipboard>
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
    QTextCursor cursor(pane.document()->findBlockByNumber(10));
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 2);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    pane.setTextCursor(cursor);
    pane.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "10\n11\n12");

    pane.ShowText("Saved.");
    EXPECT_FALSE(pane.Filling());
    QTest::qWait(100);
    EXPECT_EQ(pane.toPlainText(), "Saved.");
}

}  // namespace
