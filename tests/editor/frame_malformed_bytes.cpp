// A file that is not valid UTF-8 or whose lines end in CR LF or a lone CR,
// opened, edited, run and saved in the editor: the user hears of malformed
// bytes on opening and sees every lone CR, a run reads the file's own bytes,
// and no byte of the file changes on a save unless the user edited it or
// agreed to have it replaced.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>

#include <algorithm>
#include <functional>
#include <string>

#include "frame_test_fixture.h"
#include "host/find_replace_controller.h"

namespace {

class MalformedBytesTest : public FrameTest {
protected:
    QString Write(const std::string& bytes) {
        const QString path = folder.filePath("cafe.ne");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), qint64(bytes.size()));
        return path;
    }
    std::string Read() const {
        QFile file(folder.filePath("cafe.ne"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }
    void Open(const std::string& bytes) {
        log.fileToOpen = Write(bytes);
        log.saveAnswer = SaveAnswer::No;
        frame->OnOpen();
        ASSERT_EQ(frame->DisplayName(), "cafe.ne");
    }
    void Save() { Key(Qt::Key_S, Qt::ControlModifier); }
    void EditAt(int position, int removed, const QString& inserted) {
        QTextCursor cursor(frame->Editor()->document());
        cursor.setPosition(position);
        cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
        cursor.insertText(inserted);
    }

    QTemporaryDir folder;
};

const std::string Latin1 = "main(){ print(\"caf\xE9\"); }\n// \xE9t\xE9\n";

TEST_F(MalformedBytesTest, OpeningTellsTheUser) {
    Open(Latin1);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0].first,
              "cafe.ne is not valid UTF-8: 3 byte sequences are shown as \uFFFD. Saving asks before it replaces them.");
    EXPECT_EQ(frame->EditorText(), "main(){ print(\"caf\uFFFD\"); }\n// \uFFFDt\uFFFD\n");
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Opened cafe.ne.");

    // Valid UTF-8, its own U+FFFD included, gives no notice and no question.
    Open("main(){ print(\"caf\xC3\xA9 \xEF\xBF\xBD\"); }\n");
    EXPECT_EQ(log.warnings.size(), 1u);
    TypeAtEnd("x");
    Save();
    EXPECT_TRUE(log.malformedBytesQuestions.empty());
    EXPECT_EQ(Read(), "main(){ print(\"caf\xC3\xA9 \xEF\xBF\xBD\"); }\nx");
}

// Each case opens the file, edits it, saves with an answer to the question
// and compares the bytes written.
TEST_F(MalformedBytesTest, SavesKeepTheBytesTheUserDidNotEdit) {
    struct Case {
        const char* name;
        std::string file;
        std::function<void()> edit;
        MalformedBytesAnswer answer;
        bool asked;
        std::string saved;  // empty: nothing written
    };
    const auto none = [] {};
    const auto appendLine = [this] {
        frame->Editor()->moveCursor(QTextCursor::End);
        frame->Editor()->insertPlainText("x = 1;\n");
    };
    const Case cases[] = {
        {"unedited, kept", Latin1, none, MalformedBytesAnswer::Keep, true, Latin1},
        {"unedited, replaced", Latin1, none, MalformedBytesAnswer::Replace, true,
         "main(){ print(\"caf\xEF\xBF\xBD\"); }\n// \xEF\xBF\xBDt\xEF\xBF\xBD\n"},
        {"cancelled", Latin1, appendLine, MalformedBytesAnswer::Cancel, true, ""},
        {"edited elsewhere, kept", Latin1, appendLine, MalformedBytesAnswer::Keep, true, Latin1 + "x = 1;\n"},
        {"edited around them, kept", Latin1,
         [this] {
             EditAt(0, 4, "main");  // the same length at the start
             EditAt(19, 0, "s");    // right after the first one
             EditAt(18, 0, "X");    // right before it
         },
         MalformedBytesAnswer::Keep, true, "main(){ print(\"cafX\xE9s\"); }\n// \xE9t\xE9\n"},
        {"one of them deleted by the user", Latin1, [this] { EditAt(18, 1, "e"); }, MalformedBytesAnswer::Keep, true,
         "main(){ print(\"cafe\"); }\n// \xE9t\xE9\n"},
        {"deleted, then the deletion undone",
         "a\xFF"
         "b\n",
         [this] {
             EditAt(1, 1, "");
             frame->Editor()->undo();
         },
         MalformedBytesAnswer::Keep, true,
         "a\xFF"
         "b\n"},
        {"all of them deleted: nothing to ask",
         "a\xFF"
         "b\n",
         [this] { EditAt(1, 1, ""); }, MalformedBytesAnswer::Cancel, false, "ab\n"},
        {"Replace All elsewhere, kept", Latin1,
         [this] { frame->FindReplace().ReplaceAllInEditor("print", "echo", true, false); }, MalformedBytesAnswer::Keep,
         true, "main(){ echo(\"caf\xE9\"); }\n// \xE9t\xE9\n"},
        {"beside the file's own U+FFFD and a broken sequence", "\xEF\xBF\xBD|\xE2\x82|\xF0\x9F\x98\x80|\xC3\n", none,
         MalformedBytesAnswer::Keep, true, "\xEF\xBF\xBD|\xE2\x82|\xF0\x9F\x98\x80|\xC3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.file);
        c.edit();
        log.malformedBytesQuestions.clear();
        log.malformedBytesAnswer = c.answer;
        Save();
        EXPECT_EQ(log.malformedBytesQuestions.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(Read(), c.saved.empty() ? c.file : c.saved);
        EXPECT_EQ(frame->OutputPane()->toPlainText(), c.saved.empty() ? "Opened cafe.ne." : "Saved cafe.ne.");
    }
}

TEST_F(MalformedBytesTest, TheAnswerHoldsForLaterSaves) {
    Open(Latin1);
    log.malformedBytesAnswer = MalformedBytesAnswer::Keep;
    Save();
    ASSERT_EQ(log.malformedBytesQuestions.size(), 1u);
    EXPECT_EQ(log.malformedBytesQuestions[0],
              "cafe.ne holds 3 byte sequences that are not valid UTF-8, shown as \uFFFD.\n\n"
              "Keep the file's own bytes there, or replace them with U+FFFD?");
    TypeAtEnd("y");
    Save();
    EXPECT_EQ(log.malformedBytesQuestions.size(), 1u);  // kept again without asking
    EXPECT_EQ(Read(), Latin1 + "y");

    Open(Latin1);
    log.malformedBytesAnswer = MalformedBytesAnswer::Replace;
    Save();
    Save();
    EXPECT_EQ(log.malformedBytesQuestions.size(), 2u);
    EXPECT_EQ(Read(), "main(){ print(\"caf\xEF\xBF\xBD\"); }\n// \xEF\xBF\xBDt\xEF\xBF\xBD\n");
}

// The next file opened takes nothing from a marked character the editor's
// cursor stood beside.
TEST_F(MalformedBytesTest, TheNextFileTakesNoBytesFromTheLast) {
    Open(
        "a\xFF"
        "b\n");
    QTextCursor cursor = frame->Editor()->textCursor();
    cursor.setPosition(2);
    frame->Editor()->setTextCursor(cursor);
    Open("own \xEF\xBF\xBD, not \xFE\n");
    log.malformedBytesAnswer = MalformedBytesAnswer::Keep;
    Save();
    EXPECT_EQ(log.malformedBytesQuestions.size(), 1u);
    EXPECT_EQ(Read(), "own \xEF\xBF\xBD, not \xFE\n");
}

// A run reads the file's own bytes where the user left them unedited.
TEST_F(MalformedBytesTest, ARunSeesTheUneditedBytes) {
    Open("main(){ print(_len(\"caf\xE9\"), _len(\"\xE9\")); }\n");
    EditAt(34, 1, "e");  // the second one
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    frame->OnRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "4 1 \n");
}

// Each case opens the file, edits it and saves it: the file's line ends stay
// as they were, a new line takes the file's line break, and a lone CR is
// shown (as U+240D) where it stands.
TEST_F(MalformedBytesTest, LineEndsStayAsTheFileHasThem) {
    struct Case {
        const char* name;
        std::string file;
        QString shown;
        std::function<void()> edit;
        std::string saved;
    };
    const auto none = [] {};
    const auto typeX = [this] { EditAt(1, 0, "x"); };
    const auto newLine = [this] {
        QTextCursor cursor(frame->Editor()->document());
        cursor.movePosition(QTextCursor::End);
        frame->Editor()->setTextCursor(cursor);
        Key(Qt::Key_Return);
        QTest::keyClicks(frame->Editor(), "z");
    };
    const Case cases[] = {
        {"CR LF, one character typed", "main(){\r\n    print(1);\r\n}\r\n", "main(){\n    print(1);\n}\n", typeX,
         "mxain(){\r\n    print(1);\r\n}\r\n"},
        {"CR LF, a line added", "a\r\nb", "a\nb", newLine, "a\r\nb\r\nz"},
        {"lone CRs", "a\rb\r", QStringLiteral("a\u240Db\u240D"), typeX, "ax\rb\r"},
        {"lone CRs, a line added", "a\rb", QStringLiteral("a\u240Db"), newLine, "a\rb\nz"},
        {"mixed", "a\r\nb\nc\rd\r\n", QStringLiteral("a\u240D\nb\nc\u240Dd\u240D\n"), none, "a\r\nb\nc\rd\r\n"},
        {"a lone CR deleted", "a\rb\r\n", QStringLiteral("a\u240Db\n"), [this] { EditAt(1, 1, ""); }, "ab\r\n"},
        {"a lone CR deleted and the deletion undone", "a\rb\n", QStringLiteral("a\u240Db\n"),
         [this] {
             EditAt(1, 1, "");
             frame->Editor()->undo();
         },
         "a\rb\n"},
        {"U+240D of the file or typed is no CR", "\xE2\x90\x8D\r", QStringLiteral("\u240D\u240D"),
         [this] { EditAt(0, 0, QStringLiteral("\u240D")); }, "\xE2\x90\x8D\xE2\x90\x8D\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.file);
        EXPECT_EQ(frame->EditorText(), c.shown);
        c.edit();
        Save();
        EXPECT_TRUE(log.malformedBytesQuestions.empty());
        EXPECT_EQ(Read(), c.saved);
    }
}

// Binary data, malformed bytes and CRs among them, saved with Keep or with
// Replace: every CR stays, and with Keep every byte.
TEST_F(MalformedBytesTest, CarriageReturnsStayWhateverTheAnswer) {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) {
        bytes += static_cast<char>((i * 7919 + i / 3) % 256);
    }
    const auto count = [](const std::string& text, char c) { return std::count(text.begin(), text.end(), c); };
    Open(bytes);
    log.malformedBytesAnswer = MalformedBytesAnswer::Keep;
    Save();
    EXPECT_EQ(Read(), bytes);

    Open(bytes);
    log.malformedBytesAnswer = MalformedBytesAnswer::Replace;
    Save();
    EXPECT_EQ(count(Read(), '\r'), count(bytes, '\r'));
    EXPECT_EQ(count(Read(), '\n'), count(bytes, '\n'));
}

// A run reads the file's line ends: a CR ends no line comment and no line of
// the reports.
TEST_F(MalformedBytesTest, ARunReadsTheFileLineEnds) {
    struct Case {
        const char* name;
        std::string file;
        QString shown;
    };
    const Case cases[] = {
        {"a CR inside a line comment",
         "main(){\n    print(\"a\"); // comment\r    print(\"hidden in the comment\");\n}\n", "a \n"},
        {"lone CR line ends", "main(){\r    print(\"a\");\r    x = ;\r}\r",
         "error factor.: = (file: cafe.ne line: 1, column: 32)\n[Error]\n"},
        {"CR LF line ends", "main(){\r\n    x = ;\r\n}\r\n",
         "error factor.: = (file: cafe.ne line: 2, column: 8)\n[Error]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.file);
        QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
        frame->OnRun();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
        EXPECT_TRUE(frame->OutputPane()->toPlainText().startsWith(c.shown))
            << frame->OutputPane()->toPlainText().toStdString();
    }
}

// The colouring reads a lone CR as the language does: a line comment runs
// over it to the line feed.
TEST_F(MalformedBytesTest, ColouringReadsALoneCarriageReturn) {
    Open("// note\rprint(1);\nprint(2);\n");
    const QString text = frame->EditorText();
    EXPECT_TRUE(IsColouredAt(frame->Editor(), text.indexOf("print"), 0x7A7F85));
    EXPECT_TRUE(IsColouredAt(frame->Editor(), text.lastIndexOf("print"), 0x7436C4));

    // A CR before a line feed in a file whose other lines end in LF is a
    // character of its own: nothing after it moves.
    Open("x = 1;\r\n// note\nprint(2);\n");
    const QString mixed = frame->EditorText();
    EXPECT_TRUE(IsColouredAt(frame->Editor(), mixed.indexOf("//"), 0x7A7F85));
    EXPECT_TRUE(IsColouredAt(frame->Editor(), mixed.indexOf("print"), 0x7436C4));
    EXPECT_FALSE(IsColouredAt(frame->Editor(), mixed.indexOf("print") - 1, 0x7436C4));
    EXPECT_TRUE(IsColouredAt(frame->Editor(), mixed.indexOf("2"), 0xA86100));
}

// Cancelling the question from the save prompt keeps the pending New from
// going on, as cancelling the save dialog does.
TEST_F(MalformedBytesTest, CancelAtTheQuestionStopsThePendingCommand) {
    Open(Latin1);
    TypeAtEnd("z");
    log.saveAnswer = SaveAnswer::Yes;
    log.malformedBytesAnswer = MalformedBytesAnswer::Cancel;
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(log.malformedBytesQuestions.size(), 1u);
    EXPECT_EQ(frame->DisplayName(), "cafe.ne");
    EXPECT_TRUE(frame->IsModified());
    EXPECT_EQ(Read(), Latin1);
}

// A file too large to go in at once, saved and run before all of it is in:
// the save writes every byte of the file and the run reads them all; once
// the rest is in, the document is still unmodified and saves the same bytes.
TEST_F(MalformedBytesTest, ALargeFileIsWholeForSaveAndRunWhileItGoesIn) {
    std::string bytes = "// caf\xE9 \xFF\xFE\r\n";
    while (bytes.size() < 1000000) {
        bytes += "// more\r\n";
    }
    bytes += "// a lone\rCR\r\nmain(){ print(_len(\"caf\xE9\")); }\r\n";
    Open(bytes);
    ASSERT_TRUE(frame->Editor()->isReadOnly());  // still going in
    Save();
    EXPECT_EQ(log.malformedBytesQuestions.size(), 1u);
    EXPECT_TRUE(Read() == bytes);
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    frame->OnRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 60000));
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "4 \n");

    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->Editor()->isReadOnly(); }, 60000));
    EXPECT_FALSE(frame->IsModified());
    QFile::remove(folder.filePath("cafe.ne"));
    Save();
    EXPECT_TRUE(Read() == bytes);
}

}  // namespace
