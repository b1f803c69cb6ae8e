// A file that is not valid UTF-8, opened, edited and saved in the editor: the
// user hears of it on opening, and no byte of the file changes on a save
// unless the user edited it or agreed to have it replaced.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>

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
        {"one of them deleted by the user", Latin1,
         [this] { EditAt(18, 1, "e"); }, MalformedBytesAnswer::Keep, true,
         "main(){ print(\"cafe\"); }\n// \xE9t\xE9\n"},
        {"deleted, then the deletion undone", "a\xFF" "b\n",
         [this] {
             EditAt(1, 1, "");
             frame->Editor()->undo();
         },
         MalformedBytesAnswer::Keep, true, "a\xFF" "b\n"},
        {"all of them deleted: nothing to ask", "a\xFF" "b\n",
         [this] { EditAt(1, 1, ""); }, MalformedBytesAnswer::Cancel, false, "ab\n"},
        {"Replace All elsewhere, kept", Latin1,
         [this] { frame->FindReplace().ReplaceAllInEditor("print", "echo", true, false); },
         MalformedBytesAnswer::Keep, true, "main(){ echo(\"caf\xE9\"); }\n// \xE9t\xE9\n"},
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
    Open("a\xFF" "b\n");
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

}  // namespace
