// How long a run keeps the editor's event loop from running. A 0 ms timer
// stamps every pass of the UI thread's event loop; the longest time between
// two stamps is how long the editor was frozen. Each situation runs in the
// real editor (the application object, the frame, the real dialogs), and
// Stop must end it promptly.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QEventLoop>
#include <QFocusEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include "fake_prompts.h"
#include "host/app.h"
#include "host/commands.h"
#include "host/find_replace_controller.h"
#include "host/find_replace_dialog.h"
#include "host/main_frame.h"
#include "host/runner.h"
#include "platform/sanitizers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// The bounds, widened for the sanitizer builds, which run several times slower.
#if defined(NERL_SANITIZED)
constexpr double Slowdown = 2.5;
#else
constexpr double Slowdown = 1;
#endif
constexpr Milliseconds GapLimit{100 * Slowdown};
constexpr Milliseconds StopLimit{200 * Slowdown};

const std::string Prelude = "func gui(r){ return _fun(\"cfun\", _getargv(\"__G__\")[\"cfun_NativeFun\"], r); }\n";

bool IsColour(QPlainTextEdit* editor, int position, QRgb colour) {
    const QTextBlock block = editor->document()->findBlock(position);
    for (const auto& range : block.layout()->formats()) {
        if (position - block.position() >= range.start && position - block.position() < range.start + range.length) {
            return range.format.foreground().color().rgb() == (0xFF000000u | colour);
        }
    }
    return false;
}

bool IsBoldBlue(QPlainTextEdit* editor, int position) { return IsColour(editor, position, 0x0056B3); }

// Stamps every pass of the event loop and keeps the longest gap.
class GapMeter {
public:
    GapMeter() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            longest_ = std::max(longest_, Milliseconds(now - last_));
            last_ = now;
        });
    }
    void Start() {
        longest_ = Milliseconds(0);
        last_ = Clock::now();
        timer_.start();
    }
    // The longest gap, the one still open included.
    Milliseconds Longest() const { return std::max(longest_, Milliseconds(Clock::now() - last_)); }

private:
    QTimer timer_;
    Clock::time_point last_;
    Milliseconds longest_{0};
};

void EditorApplication() {
    static int argc = 1;
    static char name[] = "editor_test";
    static char* argv[] = {name, nullptr};
    static CNerlRunMFCApp* app = new CNerlRunMFCApp(argc, argv);
    (void)app;
}

class UiLatencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorApplication();
        frame = std::make_unique<CMainFrame>(std::make_unique<FakePrompts>(log));
        frame->resize(1000, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        log.saveAnswer = SaveAnswer::No;
    }
    void TearDown() override { frame.reset(); }

    void Start(const std::string& script) {
        frame->Editor()->setPlainText(QString::fromStdString(script));
        finished = std::make_unique<QSignalSpy>(frame.get(), &CMainFrame::runFinished);
        meter.Start();
        frame->OnRun();
    }
    // Runs the event loop for `span`, or until ready answers true (QTest's
    // waits sleep between passes, which would count as gaps).
    void Serve(
        Clock::duration span, const std::function<bool()>& ready = [] { return false; }) {
        const Clock::time_point end = Clock::now() + span;
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (Clock::now() >= end || ready()) loop.quit();
        });
        check.start(5);
        loop.exec();
    }
    bool Finished() const { return finished->count() > 0; }
    // Presses Stop and answers how long the run took to end.
    Milliseconds StopAndWait() {
        const Clock::time_point pressed = Clock::now();
        frame->OnStop();
        Serve(10s, [this] { return Finished(); });
        return Clock::now() - pressed;
    }
    // Runs the situation for a second, reports and checks the longest gap,
    // then Stop, which must end the run.
    // `expected` is the output the situation shows once stopped.
    // A loaded machine can stall the whole process now and then: a situation
    // that misses a bound or its output is tried once more.
    void ExpectResponsiveAndStoppable(
        const char* situation, const std::string& script, const std::string& expected,
        const std::function<void()>& during = [] {}) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            Start(script);
            Serve(300ms);
            during();
            Serve(1s);
            const Milliseconds gap = meter.Longest();
            ASSERT_FALSE(Finished()) << situation << ": the run ended on its own";
            const Milliseconds stop = StopAndWait();
            std::printf("[ gap ] %-48s longest gap %7.1f ms, Stop ended the run in %7.1f ms\n", situation, gap.count(),
                        stop.count());
            ASSERT_TRUE(Finished()) << situation << ": Stop did not end the run";
            if (attempt == 0 && (gap >= GapLimit || stop >= StopLimit || Output() != expected)) continue;
            EXPECT_EQ(Output(), expected) << situation;
            EXPECT_LT(gap, GapLimit) << situation;
            EXPECT_LT(stop, StopLimit) << situation;
            return;
        }
    }
    std::string Output() const { return frame->OutputPane()->toPlainText().toStdString(); }

    PromptLog log;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<QSignalSpy> finished;
    GapMeter meter;
};

TEST_F(UiLatencyTest, CallbacksThatLoopOrWait) {
    struct Case {
        const char* situation;
        const char* tick;  // the timer callback's body
        const char* main;  // main's body once the timer runs
    };
    const Case cases[] = {
        {"a timer callback looping for ever", "while (true) {}", "while (1) { _fun(\"time_sleep\", 1000); }"},
        {"a timer callback sleeping 8 s", "_fun(\"time_sleep\", 8000);", "while (1) { _fun(\"time_sleep\", 1000); }"},
        {"a timer callback waiting for main's lock", "_lock(guard);",
         "_lock(guard); while (1) { _fun(\"time_sleep\", 1000); }"},
        {"... while main makes GUI calls", "_lock(guard);",
         "_lock(guard); w = gui({\"type\": \"CreateWindow\"});"
         " while (1) { gui({\"type\": \"GetWindow\", \"window\": w}); _fun(\"time_sleep\", 20); }"},
        {"a timer callback in a nested run sleeping 60 s",
         "_fun(\"run\", \"main(){ _fun(\\\"time_sleep\\\", 60000); }\", \"\");",
         "while (1) { _fun(\"time_sleep\", 1000); }"},
    };
    for (const Case& c : cases) {
        ExpectResponsiveAndStoppable(
            c.situation,
            Prelude + "guard = 0;\nfunc tick(t){ global guard; print(\"tick\"); " + c.tick +
                " }\nmain(){ global guard; guard = _createlock();\n"
                " gui({\"type\": \"CreateTimer\", \"interval\": 0.01, \"command\": tick});\n " +
                c.main + " }\n",
            "tick \n");
    }
}

TEST_F(UiLatencyTest, AButtonCallbackLoopingForEver) {
    const std::string script =
        Prelude +
        "func pressed(c, p){ print(\"pressed\"); while (true) {} }\n"
        "main(){ w = gui({\"type\": \"CreateWindow\", \"rect\": [0, 0, 200, 100], \"title\": \"w\"});\n"
        " gui({\"type\": \"CreateButton\", \"window\": w, \"title\": \"loop\", \"rect\": [10, 10, 80, 30], "
        "\"command\": pressed, \"param\": 0});\n"
        " gui({\"type\": \"MainLoop\", \"window\": w}); }\n";
    ExpectResponsiveAndStoppable("a button callback looping for ever", script, "pressed \n", [this] {
        QPushButton* shown = nullptr;
        Serve(10s, [&] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* button = qobject_cast<QPushButton*>(widget);
                if (button && button->text() == "loop" && button->isVisible()) shown = button;
            }
            return shown != nullptr;
        });
        ASSERT_NE(shown, nullptr);
        meter.Start();
        shown->click();
    });
}

// A message box open on main: a thread counting 10 ms sleeps keeps counting,
// and Stop closes the box.
TEST_F(UiLatencyTest, AMessageBoxPausesNoThreadAndStopClosesIt) {
    const std::string script =
        Prelude +
        "open = 0;\n"
        "func counter(x){ global open; n = 0; while (1) { _fun(\"time_sleep\", 10);\n"
        "  if (open == 1) { n = n + 1; if (n == 20) { print(\"counted during the box\"); } } } }\n"
        "main(){ global open; _createthread(counter, 0); open = 1;\n"
        " gui({\"type\": \"MessageBox\", \"title\": \"T\", \"message\": \"wait\"}); print(\"box closed\"); }\n";
    auto boxOpen = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) return true;
        }
        return false;
    };
    ExpectResponsiveAndStoppable("a message box open on main", script, "counted during the box \n",
                                 [&] { EXPECT_TRUE(boxOpen()); });
    EXPECT_FALSE(boxOpen());
}

// A thread in a long native call beside a script window that the user types
// into and that main keeps asking about: neither the events nor main's UI
// steps nor Stop may wait for the thread.
TEST_F(UiLatencyTest, AThreadOnAHeavyNativeBesideAScriptWindow) {
    struct Case {
        const char* situation;
        const char* prepare;  // the thread's data
        const char* work;     // one pass of its loop
    };
    const Case cases[] = {
        {"a thread looping on a long regex search", "x = \"\"; for (i = 0; i < 333; i++) { x = x + \"abababababab\"; }",
         "_fun(\"regex_search\", x, \"(ab)+c\");"},
        {"a thread copying a large array", "a = [0]; a.resize(4000000, 1);", "b = _copy(a);"},
        {"a thread sorting a large array",
         "a = []; for (i = 0; i < 200000; i++) { a.append(\"x\" + (i * 7919 % 200000)); }", "a.sort(1); a.sort(0);"},
    };
    for (const Case& c : cases) {
        const std::string script =
            Prelude +
            "seen = 0;\n"
            "func typed(code, p){ global seen; if (seen == 0) { seen = 1; print(\"typed\"); } }\n"
            "func heavy(n){ " +
            c.prepare + " while (1) { " + c.work +
            " } }\n"
            "main(){ w = gui({\"type\": \"CreateWindow\", \"rect\": [0, 0, 300, 200], \"title\": \"keys\"});\n"
            " gui({\"type\": \"BindEvent\", \"window\": w, \"event\": \"EventKeyDown\", \"command\": typed, \"param\": "
            "0});\n"
            " gui({\"type\": \"SetWindow\", \"window\": w, \"show\": 1});\n"
            " _createthread(heavy, 0);\n"
            " while (1) { gui({\"type\": \"GetWindow\", \"window\": w}); _fun(\"time_sleep\", 5); } }\n";
        // Keys typed into the script window every 10 ms while the situation runs.
        QTimer typing;
        typing.setInterval(10);
        QObject::connect(&typing, &QTimer::timeout, [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget->windowTitle() == "keys") QTest::keyClick(widget, Qt::Key_A);
            }
        });
        typing.start();
        ExpectResponsiveAndStoppable(c.situation, script, "typed \n");
    }
}

// A large output. The run ends when its script has, on its own or by Stop:
// Run answers at once. The pane goes on filling in pieces without a long
// gap, takes the whole output and stays usable: scrolling, Select All and
// Copy.
TEST_F(UiLatencyTest, ALargeOutputEndsTheRunAtOnceAndThePaneStaysUsable) {
    struct Case {
        const char* situation;
        std::string script;
        std::chrono::milliseconds stopAfter;  // 0: the run ends on its own
        // Whether the pane's lines are right: all of them, in order, nothing else.
        std::function<bool(const QStringList&)> expected;
    };
    const auto counting = [](int count) {
        return [count](const QStringList& lines) {
            if (count > 0 && lines.size() != count) return false;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines[i] != QString::number(i) + u' ') return false;
            }
            return !lines.isEmpty();
        };
    };
    const QString line36(36, u'x');
    const Case cases[] = {
        {"1,000,000 short lines (7 MB)", "main(){ for (i = 0; i < 1000000; i = i + 1) { print(i); } }", 0ms,
         counting(1000000)},
        {"200,000 lines of 40 bytes (8 MB)",
         "main(){ s = \"" + line36.toStdString() + "\"; for (i = 0; i < 200000; i = i + 1) { print(s); } }", 0ms,
         [&](const QStringList& lines) { return lines.size() == 200000 && lines.count(line36 + u' ') == 200000; }},
        {"endless short lines stopped after 300 ms", "main(){ for (i = 0; ; i = i + 1) { print(i); } }", 300ms,
         counting(0)},
        // Up to 1,000,000 lines in all.
        {"20 printing threads stopped after 1.5 s",
         "func printing(k){ for (i = 0; i < 50000; i = i + 1) { print(k); } while (true) { _fun(\"time_sleep\", 5); } "
         "}\n"
         "main(){ for (k = 0; k < 20; k = k + 1) { _createthread(printing, k); } }",
         1500ms,
         [](const QStringList& lines) {
             return !lines.isEmpty() && lines.size() <= 1000000 &&
                    std::all_of(lines.begin(), lines.end(), [](const QString& line) {
                        bool number = false;
                        const int k = line.chopped(1).toInt(&number);
                        return line.endsWith(u' ') && number && k >= 0 && k < 20;
                    });
         }},
    };
    const Milliseconds endLimit = 500ms * Slowdown;
    for (const Case& c : cases) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            // How long the script takes without the editor, to tell the end of the run apart.
            Milliseconds runTime{0};
            if (c.stopAfter == 0ms) {
                const Clock::time_point alone = Clock::now();
                RunScript(c.script, "");
                runTime = Clock::now() - alone;
            }
            Start(c.script);
            Milliseconds ended;
            if (c.stopAfter == 0ms) {
                const Clock::time_point started = Clock::now();
                Serve(120s, [this] { return Finished(); });
                ended = Clock::now() - started - runTime;
            } else {
                Serve(c.stopAfter);
                ASSERT_FALSE(Finished()) << c.situation;
                ended = StopAndWait();
            }
            ASSERT_TRUE(Finished()) << c.situation;
            EXPECT_FALSE(frame->IsRunning()) << c.situation;
            EXPECT_TRUE(frame->CommandAction(command::Run)->isEnabled()) << c.situation;
            const Clock::time_point fillStart = Clock::now();
            Serve(120s, [this] { return !frame->OutputPane()->Filling(); });
            const Milliseconds filled = Clock::now() - fillStart;
            ASSERT_FALSE(frame->OutputPane()->Filling()) << c.situation;

            // Scrolled to the end, everything selected and copied.
            COutputPane* pane = frame->OutputPane();
            const Milliseconds fillGap = meter.Longest();
            // The pane's document keeps its text in one buffer, which grows by
            // doubling: past a million lines one such copy takes longer than
            // the bound, and the gap is only printed.
            const qsizetype lines = pane->toPlainText().count(u'\n');
            const bool bounded = lines <= 1000000;
            meter.Start();
            pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
            Serve(50ms);
            QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
            Serve(50ms);
            QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
            Serve(50ms);
            const Milliseconds useGap = meter.Longest();
            std::printf(
                "[ gap ] %-48s longest gap %7.1f ms, %7.1f ms in use; ended %7.1f ms after %s, "
                "the pane filled with %lld lines in %7.1f ms more\n",
                c.situation, fillGap.count(), useGap.count(), ended.count(), c.stopAfter == 0ms ? "the script" : "Stop",
                static_cast<long long>(lines), filled.count());
            const Milliseconds limit = c.stopAfter == 0ms ? endLimit : StopLimit;
            // As the stalls of a loaded machine come and go, a miss is tried once more.
            if (attempt == 0 && ((bounded && fillGap >= GapLimit) || useGap >= GapLimit || ended >= limit)) continue;
            if (bounded) {
                EXPECT_LT(fillGap, GapLimit) << c.situation;
            }
            EXPECT_LT(useGap, GapLimit) << c.situation;
            EXPECT_LT(ended, limit) << c.situation;
            break;
        }
        const QString text = frame->OutputPane()->toPlainText();
        ASSERT_TRUE(text.endsWith(u'\n')) << c.situation;
        EXPECT_TRUE(c.expected(text.chopped(1).split(u'\n'))) << c.situation;
        EXPECT_EQ(QApplication::clipboard()->text(), text) << c.situation;
    }

    // Run while a large output still fills the pane: the new run starts at
    // once and its pane holds only its own output.
    Start(cases[0].script);
    Serve(120s, [this] { return Finished(); });
    ASSERT_TRUE(frame->OutputPane()->Filling());
    meter.Start();
    Start("main(){ print(\"next\"); }");
    EXPECT_TRUE(frame->IsRunning());
    Serve(10s, [this] { return Finished(); });
    Serve(200ms);
    EXPECT_EQ(Output(), "next \n");
    EXPECT_LT(meter.Longest(), GapLimit);
}

// A large script and a large binary file (which replaces the script): the
// file is opened, its text goes into the editor and is coloured, a key is
// typed, the text is recoloured after an edit, and the Find dialog comes up,
// all without a long gap.
TEST_F(UiLatencyTest, LargeFilesLoadAndColourWithoutFreezingTheEditor) {
    QTemporaryDir folder;
    std::string script;
    for (int i = 0; script.size() < 5300000; ++i) {
        const std::string n = std::to_string(i);
        script +=
            "func f" + n + "(a, b){\n    // comment " + n +
            " with \"quotes\" and numbers 12.5\n    s = \"text \\\"escaped\\\" " + n +
            "\"; /* block */ x = a + b * 3;\n    if (x > 10 && s != null) { return _len(s); }\n    return x;\n}\n";
    }
    script += "main(){ print(f0(1, 2)); }\n";
    std::string binary(300000, '\0');
    std::uint32_t seed = 7;
    for (char& byte : binary) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    struct Case {
        const char* situation;
        const char* name;
        const std::string& bytes;
    };
    const Case cases[] = {{"a 5.3 MB script", "large.ne", script}, {"a 300 KB binary file", "binary.dat", binary}};
    QPlainTextEdit* editor = frame->Editor();
    for (const Case& c : cases) {
        const QString path = folder.filePath(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes.data(), qint64(c.bytes.size()));
        file.close();
        const QString last = c.bytes == script ? QStringLiteral("main(){ print(f0(1, 2)); }") : QString();
        // Loaded when the editor takes input again; coloured when the last
        // line's "main" is (the binary file's colouring stops early).
        auto done = [&] {
            if (editor->isReadOnly()) return false;
            if (last.isEmpty()) return true;
            const QTextBlock block = editor->document()->lastBlock().previous();
            return block.text() == last && IsBoldBlue(editor, block.position());
        };
        for (int attempt = 0; attempt < 2; ++attempt) {
            meter.Start();
            const Clock::time_point opening = Clock::now();
            ASSERT_TRUE(frame->OpenDocumentFile(path, c.name, "Opened."));
            const Milliseconds open = Clock::now() - opening;
            const Milliseconds openGap = meter.Longest();
            meter.Start();
            Serve(60s, done);
            const Milliseconds loaded = Clock::now() - opening;
            const Milliseconds loadGap = meter.Longest();
            ASSERT_TRUE(done()) << c.situation;

            // A new line typed at the top: every line number below moves.
            editor->moveCursor(QTextCursor::Start);
            meter.Start();
            QTest::keyClick(editor, Qt::Key_Return);
            Serve(300ms);
            const Milliseconds keyGap = meter.Longest();
            EXPECT_EQ(editor->document()->firstBlock().text(), QString()) << c.situation;
            EXPECT_TRUE(frame->IsModified()) << c.situation;

            // An edit near the top that the lexer stops at, then the focus
            // moves away: every later colour goes.
            QTextCursor cursor(editor->document());
            cursor.setPosition(1);
            cursor.insertText("@");
            Serve(200ms);
            meter.Start();
            const Clock::time_point recolouring = Clock::now();
            QFocusEvent focusOut(QEvent::FocusOut);
            QApplication::sendEvent(editor, &focusOut);
            auto plain = [&] {
                return last.isEmpty() || !IsBoldBlue(editor, editor->document()->lastBlock().previous().position());
            };
            Serve(60s, plain);
            const Milliseconds recoloured = Clock::now() - recolouring;
            const Milliseconds colourGap = meter.Longest();
            EXPECT_TRUE(plain()) << c.situation;

            // Find after another edit.
            cursor.insertText("x");
            meter.Start();
            const Clock::time_point pressed = Clock::now();
            QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
            Serve(5s, [&] { return frame->FindReplace().Dialog() && frame->FindReplace().Dialog()->isVisible(); });
            const Milliseconds find = Clock::now() - pressed;
            Serve(300ms);
            const Milliseconds findGap = meter.Longest();
            frame->FindReplace().CloseDialog();
            std::printf(
                "[ gap ] %-22s opened in %6.1f ms, longest gap %6.1f ms; loaded and coloured in %7.1f ms, longest gap "
                "%6.1f ms\n"
                "[ gap ] %-22s a key typed: longest gap %6.1f ms; recoloured in %7.1f ms, longest gap %6.1f ms; Find "
                "shown in %6.1f ms, longest gap %6.1f ms\n",
                c.situation, open.count(), openGap.count(), loaded.count(), loadGap.count(), "", keyGap.count(),
                recoloured.count(), colourGap.count(), find.count(), findGap.count());
            const Milliseconds gap = std::max({openGap, loadGap, keyGap, colourGap, findGap});
            if (attempt == 0 && gap >= GapLimit) continue;
            EXPECT_LT(gap, GapLimit) << c.situation;
            break;
        }
        // The status line tells of a large text.
        EXPECT_EQ(frame->OutputPane()->toPlainText().startsWith("Opened. It is large ("), !last.isEmpty())
            << c.situation;
    }
}

}  // namespace
