// Run and Stop from the editor frame, through the real runner and
// interpreter on the run worker.
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTemporaryDir>

#include <chrono>
#include <mutex>
#include <set>

#include "frame_test_fixture.h"
#include "host/commands.h"
#include "host/runner.h"
#include "interpreter/host_hooks.h"

namespace {

class FrameRunTest : public FrameTest {
protected:
    void SetScript(const QString& text) {
        frame->Editor()->setPlainText(text);
        log.saveAnswer = SaveAnswer::No;
    }
    bool WaitForRun(QSignalSpy& finished, int expected = 1) {
        return QTest::qWaitFor([&] { return finished.count() >= expected; }, 20000);
    }
};

TEST_F(FrameRunTest, F5OnTheStarterDemoShowsItsThreeLines) {
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    Key(Qt::Key_F5);
    EXPECT_TRUE(frame->IsRunning());
    ASSERT_TRUE(WaitForRun(finished));
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Nerl on Linux \nlight tile \ncount: 4 \n");
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_TRUE(Enabled(command::Run));
    EXPECT_FALSE(Enabled(command::Stop));
}

TEST_F(FrameRunTest, F5WhileARunIsActiveStartsNoSecondRun) {
    SetScript("main(){ i = 0; while(i < 300000){ i = i + 1; } print(\"once\"); }");
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    Key(Qt::Key_F5);
    Key(Qt::Key_F5);
    frame->OnCommand(command::Run);
    ASSERT_TRUE(WaitForRun(finished));
    QTest::qWait(300);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "once \n");
}

TEST_F(FrameRunTest, StopEndsAnEndlessLoopAndTheCommandsComeBack) {
    SetScript("main(){ while(1){} }");
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    Key(Qt::Key_F5);
    ASSERT_TRUE(frame->IsRunning());
    // During the run everything but Stop and Help is greyed.
    for (int id : {command::New, command::Open, command::Save, command::SaveAs, command::Find, command::Replace,
                   command::ScriptMarket, command::Run, 1100, 1161}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    EXPECT_TRUE(Enabled(command::Stop));
    EXPECT_TRUE(Enabled(command::VisitWebsite));

    // Ctrl+S saves nothing and does not reach the editor; Ctrl+N is ignored.
    const QString text = frame->EditorText();
    Key(Qt::Key_S, Qt::ControlModifier);
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(log.saveDialogs.empty());
    EXPECT_EQ(frame->EditorText(), text);

    Key(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(WaitForRun(finished));
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "Done.\n");
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_TRUE(Enabled(command::Run));
    EXPECT_TRUE(Enabled(command::New));
    EXPECT_FALSE(Enabled(command::Stop));
}

// Stop while the worker and script threads loop: the statements after the
// loops it ends do not run, and nothing is printed once the run has stopped.
TEST_F(FrameRunTest, NothingRunsAfterStop) {
    struct StoppedScript {
        const char* script;
        std::set<QString> lines;  // all that the pane may show
    };
    const StoppedScript cases[] = {
        {"main(){ print(\"start\"); i = 0; while (true) { i++; } print(\"after loop\"); }", {"start "}},
        {"func ticker(k){ n = 0; while (true) { if (n < 100) { print(\"tick\"); } n++; }\n"
         " print(\"thread after loop\", k); }\n"
         "main(){ for (k = 0; k < 20; k++) { _createthread(ticker, k); }\n"
         " print(\"start\"); i = 0; while (true) { i++; } print(\"after loop\"); }",
         {"start ", "tick "}},
    };
    const auto printed = [](const char* text) {
        std::lock_guard guard(HostTextLock);
        return OutputCapture && OutputCapture->find(text) != std::string::npos;
    };
    for (const StoppedScript& c : cases) {
        SetScript(c.script);
        QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
        Key(Qt::Key_F5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return printed("start"); }, 20000)) << c.script;
        QTest::qWait(50);
        Key(Qt::Key_F5, Qt::ShiftModifier);
        ASSERT_TRUE(WaitForRun(finished)) << c.script;
        const QString pane = frame->OutputPane()->toPlainText();
        EXPECT_TRUE(pane.startsWith("start \n") || pane.contains("\nstart \n")) << c.script;
        for (const QString& line : pane.split('\n', Qt::SkipEmptyParts)) {
            ASSERT_TRUE(c.lines.contains(line)) << '"' << line.toStdString() << "\" after " << c.script;
        }
    }
}

TEST_F(FrameRunTest, StopRightAfterRunIsNotLost) {
    SetScript("main(){ while(1){} }");
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    frame->OnRun();
    frame->OnStop();
    ASSERT_TRUE(WaitForRun(finished));
    EXPECT_FALSE(frame->IsRunning());
}

TEST_F(FrameRunTest, ShiftF5WhenIdleDoesNothing) {
    StopFlag = false;
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    const QString status = frame->OutputPane()->toPlainText();
    Key(Qt::Key_F5, Qt::ShiftModifier);
    QTest::qWait(100);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(frame->OutputPane()->toPlainText(), status);
    EXPECT_FALSE(StopFlag.load());
}

TEST_F(FrameRunTest, AnErrorReportShowsUnderErrorAfterTheOutput) {
    SetScript("main(){\n    print(\"abc\");\n    _len(1, 2);\n}\n");
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitForRun(finished));
    // The report is printed when it happens and is also the run's error text.
    const QString report = "len() takes only 1 argument.\n: _len (file: linux_main.ne line: 3, column: 9)\n";
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "abc \n" + report + "[Error]\n" + report);
}

// A report after a long output is scrolled into view, as it stands at the
// end; without one the view stays at the top.
TEST_F(FrameRunTest, AReportAfterALongOutputIsScrolledIntoView) {
    struct Case {
        const char* script;
        bool atEnd;
    };
    const Case cases[] = {
        {"main(){ for (i = 0; i < 2000; i = i + 1) { print(i); } _len(1, 2); }", true},
        {"main(){ for (i = 0; i < 2000; i = i + 1) { print(i); } return \"failed\"; }", true},
        {"main(){ for (i = 0; i < 2000; i = i + 1) { print(i); } }", false},
    };
    COutputPane* pane = frame->OutputPane();
    for (const Case& c : cases) {
        SetScript(c.script);
        QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
        Key(Qt::Key_F5);
        ASSERT_TRUE(WaitForRun(finished)) << c.script;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->Filling(); }, 20000)) << c.script;
        // The start of the last line; the text ends with a line break.
        QTextCursor lastLine(pane->document());
        lastLine.setPosition(int(pane->toPlainText().lastIndexOf(u'\n', -2)) + 1);
        EXPECT_EQ(pane->viewport()->rect().contains(pane->cursorRect(lastLine)), c.atEnd) << c.script;
        EXPECT_EQ(pane->verticalScrollBar()->value() == 0, !c.atEnd) << c.script;
    }
}

// Scrolling while a long output goes into the pane keeps that place when the
// report comes in at the end.
TEST_F(FrameRunTest, ThePlaceScrolledToWhileThePaneFillsIsKept) {
    SetScript("main(){ for (i = 0; i < 200000; i = i + 1) { print(i); } _len(1, 2); }");
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    COutputPane* pane = frame->OutputPane();
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitForRun(finished));
    ASSERT_TRUE(pane->Filling());
    QSignalSpy shown(pane, &COutputPane::textShown);
    // The scroll bar counts a paragraph not laid out yet as one line, so its
    // value may change as the text above is laid out: the line shown at the
    // top is the place.
    pane->verticalScrollBar()->setValue(50);
    const int top = pane->cursorForPosition(QPoint(0, 0)).position();
    ASSERT_GT(top, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() > 0; }, 20000));
    EXPECT_EQ(pane->cursorForPosition(QPoint(0, 0)).position(), top);
    EXPECT_TRUE(pane->toPlainText().endsWith(
        "\n[Error]\nlen() takes only 1 argument.\n: _len (file: linux_main.ne line: 1, column: 62)\n"));
}

TEST_F(FrameRunTest, ASavedScriptRunsUnderItsOwnPath) {
    QTemporaryDir folder;
    SetScript("main(){ print(_getargv()[0]); print(_getargv(\"curdir\")); }");
    log.fileToSave = folder.filePath("where.ne");
    ASSERT_TRUE(frame->SaveDocument(true));
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitForRun(finished));
    EXPECT_EQ(frame->OutputPane()->toPlainText(), folder.filePath("where.ne ") + "\n" + folder.path() + "/ \n");
}

TEST_F(FrameRunTest, ClosingDuringARunEndsItWithoutHanging) {
    SetScript("main(){ while(1){} }");
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    QSignalSpy closed(frame.get(), &CMainFrame::closed);
    Key(Qt::Key_F5);
    ASSERT_TRUE(frame->IsRunning());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(frame->close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(closed.count(), 1);
    QTest::qWait(200);
    EXPECT_EQ(finished.count(), 0);  // that run's result is not shown
}

TEST_F(FrameRunTest, DestroyingTheFrameDuringARunWaitsForTheWorker) {
    SetScript("main(){ while(1){} }");
    Key(Qt::Key_F5);
    ASSERT_TRUE(frame->IsRunning());
    frame.reset();
    SUCCEED();
}

}  // namespace
