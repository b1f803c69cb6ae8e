// The editor frame with its documents, demos, prompts, gutter, colouring and
// splitter, driven as a person would (no script runs).
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QCloseEvent>
#include <QFile>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>

#include "frame_test_fixture.h"
#include "host/commands.h"
#include "host/demos.h"
#include "host/documents.h"

namespace {

// EXPECT, not ASSERT, because the function returns a value. A file that will not open gives empty
// text, and the failure names its path.
QString ReadFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

TEST_F(FrameTest, StartsWithTheStarterDemo) {
    EXPECT_EQ(frame->windowTitle(), "Nerl Script Runner - Starter");
    EXPECT_EQ(frame->EditorText().toStdString(), StarterDemo().text);
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "A quick intro with arrays, ternary logic, and output.");
    EXPECT_FALSE(frame->IsModified());
    EXPECT_TRUE(frame->DocumentPath().isEmpty());
    EXPECT_TRUE(Enabled(command::Run));
    EXPECT_FALSE(Enabled(command::Stop));
    // The gutter lists nine numbers, one per line of the starter text, each followed by a newline.
    EXPECT_FALSE(Enabled(command::Save));  // no path and nothing changed
    EXPECT_EQ(frame->Gutter()->toPlainText(), "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
}

TEST_F(FrameTest, TypingMarksTheDocumentModified) {
    TypeAtEnd("x");
    EXPECT_TRUE(frame->IsModified());
    EXPECT_EQ(frame->windowTitle(), "Nerl Script Runner - Starter *");
    EXPECT_TRUE(Enabled(command::Save));
}

// The modified mark follows the undo history: undoing back to the text as it
// was loaded or saved clears it, redoing sets it again.
TEST_F(FrameTest, UndoingBackToTheSavedTextClearsTheModifiedMark) {
    // The steps run in order on the same frame, and each row records the caption and Save's state
    // after it. Once saved, the document has a path, so Save stays enabled even when undo returns
    // to the saved text.
    QTemporaryDir folder;
    const std::string saved = "Nerl Script Runner - undo.ne";
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string caption;
        bool saveEnabled;
    };
    const Step steps[] = {
        {"type", [this] { TypeAtEnd("x"); }, "Nerl Script Runner - Starter *", true},
        {"undo", [this] { Key(Qt::Key_Z, Qt::ControlModifier); }, "Nerl Script Runner - Starter", false},
        {"redo", [this] { Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, "Nerl Script Runner - Starter *",
         true},
        {"save",
         [&] {
             log.fileToSave = folder.filePath("undo.ne");
             Key(Qt::Key_S, Qt::ControlModifier);
         },
         saved, true},
        {"type after saving", [this] { TypeAtEnd("y"); }, saved + " *", true},
        {"undo to the saved text", [this] { Key(Qt::Key_Z, Qt::ControlModifier); }, saved, true},
        {"undo past it", [this] { Key(Qt::Key_Z, Qt::ControlModifier); }, saved + " *", true},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(frame->windowTitle().toStdString(), step.caption) << step.what;
        // The modified flag is checked against the " *" suffix, so the flag and the caption must
        // agree after every step.
        EXPECT_EQ(frame->IsModified(), step.caption.ends_with(" *")) << step.what;
        EXPECT_EQ(Enabled(command::Save), step.saveEnabled) << step.what;
    }
}

TEST_F(FrameTest, NewDraftCaptionStatusAndGutter) {
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(frame->windowTitle(), "Nerl Script Runner - Untitled");
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Started a new draft.");
    EXPECT_EQ(frame->EditorText(), "");
    EXPECT_EQ(frame->Gutter()->toPlainText(), "1\n");
    EXPECT_TRUE(log.saveQuestions.empty());  // nothing to save
}

// New and the demo load both go through the save question. Cancel leaves text, flag and caption as
// they were, and close() returns false.
TEST_F(FrameTest, CancelAtTheSavePromptKeepsTextAndModifiedFlag) {
    TypeAtEnd("// more");
    const QString text = frame->EditorText();
    log.saveAnswer = SaveAnswer::Cancel;
    Key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(log.saveQuestions, std::vector<QString>{"Save changes to Starter?"});
    EXPECT_EQ(frame->EditorText(), text);
    EXPECT_TRUE(frame->IsModified());
    EXPECT_EQ(frame->windowTitle(), "Nerl Script Runner - Starter *");

    frame->OnDemo(1102);
    EXPECT_EQ(frame->DisplayName(), "Starter");
    EXPECT_FALSE(frame->close());  // Cancel keeps the window open
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(FrameTest, NoAtTheSavePromptDropsTheChanges) {
    TypeAtEnd("x");
    log.saveAnswer = SaveAnswer::No;
    frame->OnDemo(1102);
    EXPECT_EQ(frame->windowTitle(), "Nerl Script Runner - Loop Board");
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Exercises loops, continue, and numeric output.");
    EXPECT_FALSE(frame->IsModified());
}

// The save dialog is offered SamplesFolder and a name built from the demo title "Loop Board", with
// a hyphen for the space and .ne added. The chosen path is in a nested folder that does not exist
// yet, so saving creates it.
TEST_F(FrameTest, SaveAsProposesTheDemoNameInTheSamplesFolder) {
    QTemporaryDir folder;
    frame->OnDemo(1102);
    log.fileToSave = folder.filePath("nested/Loop-Board.ne");
    Key(Qt::Key_S, Qt::ControlModifier);  // no path yet: Save asks like Save As
    ASSERT_EQ(log.saveDialogs.size(), 1u);
    EXPECT_EQ(log.saveDialogs[0].first, SamplesFolder());
    EXPECT_EQ(log.saveDialogs[0].second, "Loop-Board.ne");
    EXPECT_EQ(ReadFile(*log.fileToSave).toStdString(), FindEmbeddedDemo(1102)->text);
    EXPECT_EQ(frame->windowTitle(), "Nerl Script Runner - Loop-Board.ne");
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Saved Loop-Board.ne.");
    EXPECT_TRUE(Enabled(command::Save));  // it has a path now

    // With a path, Save writes there without a dialog.
    TypeAtEnd("// end");
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(log.saveDialogs.size(), 1u);
    // The demo text ends with "}\n", so the typed line follows it directly.
    EXPECT_TRUE(ReadFile(*log.fileToSave).endsWith("}\n// end"));
    EXPECT_FALSE(frame->IsModified());

    // Save As always asks, starting in the document's folder.
    log.fileToSave.reset();
    Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(log.saveDialogs.size(), 2u);
    EXPECT_EQ(log.saveDialogs[1].first, folder.filePath("nested"));
    EXPECT_EQ(log.saveDialogs[1].second, "Loop-Board.ne");
}

TEST_F(FrameTest, NewDraftProposesUntitled) {
    frame->OnNew();
    Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(log.saveDialogs.size(), 1u);
    EXPECT_EQ(log.saveDialogs[0].second, "Untitled.ne");
    EXPECT_TRUE(log.errors.empty());  // a cancelled dialog says nothing
}

// A plain file named "file" sits where the save needs a folder, so writing file/inside.ne fails.
// The document gets no path and stays modified.
TEST_F(FrameTest, AFailedSaveKeepsTheDocumentModified) {
    QTemporaryDir folder;
    QFile blocker(folder.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TypeAtEnd("x");
    log.fileToSave = folder.filePath("file/inside.ne");
    frame->SaveDocument(true);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], std::make_pair(QString("Unable to save the current document."), QString("Save Failed")));
    EXPECT_TRUE(frame->IsModified());
    EXPECT_TRUE(frame->DocumentPath().isEmpty());
}

// The file starts with the UTF-8 byte order mark and uses CRLF line ends. The editor shows
// neither. The first open dialog starts in SamplesFolder; later ones start in the open file's
// folder.
TEST_F(FrameTest, OpenReadsTheFileWithoutItsByteOrderMark) {
    QTemporaryDir folder;
    const QString path = folder.filePath("marked.ne");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBFmain(){\r\n    print(1);\r\n}\r\n");
    file.close();

    log.fileToOpen = path;
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(log.openFolders, std::vector<QString>{SamplesFolder()});
    EXPECT_EQ(frame->EditorText(), "main(){\n    print(1);\n}\n");
    EXPECT_EQ(frame->windowTitle(), "Nerl Script Runner - marked.ne");
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Opened marked.ne.");
    EXPECT_EQ(frame->DocumentPath(), path);

    // A path that does not exist gives an error and keeps the document and path that were open.
    log.fileToOpen = folder.filePath("missing.ne");
    frame->OnOpen();
    EXPECT_EQ(log.openFolders.back(), folder.path());
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], std::make_pair(QString("Unable to open the selected file."), QString("Open Failed")));
    EXPECT_EQ(frame->DocumentPath(), path);  // unchanged

    // A named pipe is refused at once, without waiting for a writer.
    const QString pipe = folder.filePath("pipe.ne");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    log.fileToOpen = pipe;
    // The open runs in a forked child. If it blocked on the FIFO, alarm's SIGALRM would kill the
    // child after five seconds and exit code 0 would not be seen. _exit(0) needs exactly one new
    // error, two in all, and the old path kept.
    EXPECT_EXIT(
        {
            ::alarm(5);
            frame->OnOpen();
            _exit(log.errors.size() == 2 && log.errors[1].first == "Unable to open the selected file." &&
                          frame->DocumentPath() == path
                      ? 0
                      : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Every row of the demo-file table, as the Demos menu loads it. Fails, naming
// them, while any of the files is missing from the samples folder.
TEST_F(FrameTest, EveryDemoRowLoadsItsFile) {
    // A string_view need not end in a null, so its length is passed explicitly.
    auto fromView = [](std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); };
    QStringList missing;
    int rows = 0;
    // Ids 1100 to 1163 are tried, and only those FindDemoFile knows are counted, 14 in all. A row
    // that fails to load is listed by file name and checked for the error prompt. The others are
    // checked for title, path under ExecutableFolder, description and non-empty text.
    for (int id = 1100; id <= 1163; ++id) {
        const DemoFileEntry* row = FindDemoFile(id);
        if (!row) continue;
        ++rows;
        // Cleared per row so each load's error is judged on its own.
        log.errors.clear();
        frame->OnDemo(id);
        if (!log.errors.empty()) {
            missing << fromView(row->file);
            EXPECT_EQ(log.errors[0],
                      std::make_pair(QString("Unable to load the demo script."), QString("Load Demo Failed")));
            continue;
        }
        EXPECT_EQ(frame->DisplayName(), fromView(row->title)) << id;
        EXPECT_EQ(frame->DocumentPath(), ExecutableFolder() + "/" + fromView(row->file)) << id;
        EXPECT_EQ(frame->OutputPane()->toPlainText(), fromView(row->description)) << id;
        EXPECT_FALSE(frame->EditorText().isEmpty()) << id;
    }
    EXPECT_EQ(rows, 14);
    EXPECT_TRUE(missing.empty()) << "Demo files missing: " << missing.join(", ").toStdString();
}

TEST_F(FrameTest, AMissingDemoFileIsReportedAndChangesNothing) {
    const DemoFileEntry ghost{1199, "Ghost", "Not shipped.", "samples/no_such_demo.ne"};
    // The row points at a file that does not exist. LoadDemoFile returns false and the frame keeps
    // the starter document.
    EXPECT_FALSE(frame->LoadDemoFile(ghost));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], std::make_pair(QString("Unable to load the demo script."), QString("Load Demo Failed")));
    EXPECT_EQ(frame->DisplayName(), "Starter");
    EXPECT_EQ(frame->EditorText().toStdString(), StarterDemo().text);
}

TEST_F(FrameTest, HelpPagesOpenOrReportTheirFailure) {
    frame->OnCommand(command::VisitWebsite);
    EXPECT_EQ(log.webPages.size(), 1u);
    EXPECT_TRUE(log.errors.empty());
    // With opening refused, the next help page reports an error instead.
    log.webPageOpens = false;
    frame->OnCommand(command::GetSourceCode);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].first, "Unable to open the GitHub source code page.");
}

TEST_F(FrameTest, MenusAndToolbarCarryTheCommands) {
    QStringList titles;
    for (QAction* menu : frame->menuBar()->actions()) {
        titles << menu->text();
    }
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Demos", "&Run", "&Help"}));
    EXPECT_EQ(frame->CommandAction(command::SaveAs)->text(), "Save &As...\tCtrl+Shift+S");
    EXPECT_EQ(frame->CommandAction(command::Stop)->text(), "S&top\tShift+F5");
    QStringList tooltips;
    // Separators carry no tooltip, so they are skipped and only command buttons are compared.
    for (QAction* action : frame->ToolBar()->actions()) {
        if (!action->isSeparator()) {
            tooltips << action->toolTip();
        }
    }
    EXPECT_EQ(tooltips, (QStringList{"New", "Open", "Save", "Script Market", "Find", "Run", "Stop"}));
}

TEST_F(FrameTest, PanesFollowTheLayoutAndTheSplitterDrags) {
    QWidget* client = frame->ClientArea();
    const FrameLayout& layout = frame->Layout();
    // The editor sits at 68,54 in the client area with the layout's size. Its height is three
    // fifths of the client height less 74.
    EXPECT_EQ(frame->Editor()->geometry(), QRect(68, 54, layout.editor.Width(), layout.editor.Height()));
    EXPECT_EQ(layout.editorHeight, (client->height() - 74) * 3 / 5);

    const int splitterY = (layout.splitter.top + layout.splitter.bottom) / 2;
    // Pressing in the middle of the splitter band starts a drag. The drag to y=20 stops at an
    // editor height of 180, and the drag far below the window leaves the output pane 100 high.
    // After release, mouse moves no longer resize.
    QTest::mousePress(client, Qt::LeftButton, {}, QPoint(300, splitterY));
    QTest::mouseMove(client, QPoint(300, 20));
    EXPECT_EQ(frame->Layout().editorHeight, 180);
    QTest::mouseMove(client, QPoint(300, client->height() + 500));
    EXPECT_EQ(frame->Layout().output.Height(), 100);
    QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(300, client->height() + 500));
    QTest::mouseMove(client, QPoint(300, 100));  // released: no more dragging
    EXPECT_EQ(frame->Layout().output.Height(), 100);
    EXPECT_EQ(frame->OutputPane()->height(), 100);
}

// Twelve lines without a trailing newline give twelve numbers. The 400-line text is long enough
// for the scroll bar to take value 150, which the gutter must match.
TEST_F(FrameTest, GutterNumbersFollowTheLinesAndTheScrolling) {
    QString text;
    for (int line = 1; line <= 12; ++line) {
        text += "x\n";
    }
    frame->Editor()->setPlainText(text.chopped(1));
    EXPECT_EQ(frame->Gutter()->toPlainText(), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n");

    QString many;
    for (int line = 1; line <= 400; ++line) {
        many += "line\n";
    }
    frame->Editor()->setPlainText(many);
    frame->Editor()->verticalScrollBar()->setValue(150);
    QTest::qWait(300);  // the gutter timer catches up with scrolling
    EXPECT_EQ(frame->Gutter()->verticalScrollBar()->value(), 150);
}

TEST_F(FrameTest, ColouringFollowsTheLexerAndNeverMarksModified) {
    QPlainTextEdit* editor = frame->Editor();
    // "main" is bold blue and "print" purple from the start.
    EXPECT_TRUE(IsColouredAt(editor, 0, 0x0056B3));
    const int print = frame->EditorText().indexOf("print");
    EXPECT_TRUE(IsColouredAt(editor, print, 0x7436C4));
    EXPECT_FALSE(editor->document()->isModified());

    // Typing does not colour; losing the focus does, and leaves the
    // document as unmodified as it was.
    frame->LoadEmbeddedDemo(*FindEmbeddedDemo(1103));
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText("// tail");
    const int tail = frame->EditorText().indexOf("// tail");
    EXPECT_FALSE(IsColouredAt(editor, tail, 0x7A7F85));
    // Cleared here so the check below can fail only through the colouring pass itself.
    editor->document()->setModified(false);
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(editor, &focusOut);
    EXPECT_TRUE(IsColouredAt(editor, tail, 0x7A7F85));
    EXPECT_FALSE(editor->document()->isModified());
    EXPECT_EQ(frame->windowTitle(), "Nerl Script Runner - Function Lab *");  // the typing, not the colouring
}

// Inserting three spaces at 0 shifts the existing formats with the text. print's colour is found 3
// units later, and position 0, now a space, has none until a later pass rebuilds them.
TEST_F(FrameTest, ColoursMoveWithTheTextUntilTheNextPass) {
    QPlainTextEdit* editor = frame->Editor();
    const int print = frame->EditorText().indexOf("print");
    QTextCursor cursor(editor->document());
    cursor.setPosition(0);
    cursor.insertText("   ");
    EXPECT_TRUE(IsColouredAt(editor, print + 3, 0x7436C4));
    EXPECT_FALSE(IsColouredAt(editor, 0, 0x0056B3));
    EXPECT_TRUE(IsColouredAt(editor, 3, 0x0056B3));
}

}  // namespace
