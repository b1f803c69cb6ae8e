// A run that takes all the memory it can get, in the editor, under an
// address-space limit (as prlimit --as sets one): the run ends with its error
// text while the editor goes on allocating, and the editor works afterwards.
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QSignalSpy>
#include <QTimer>

#include "frame_test_fixture.h"
#include "platform/memory/memory_budget.h"
#include "platform/sanitizers.h"

namespace {

constexpr std::size_t MB = std::size_t{1} << 20;

class FrameMemoryTest : public FrameTest {
protected:
    void SetUp() override {
#if defined(NERL_SANITIZED)
        GTEST_SKIP() << "shadow memory fits under no address-space limit";
#endif
        FrameTest::SetUp();
        log.saveAnswer = SaveAnswer::No;
        ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
        // Room for the run worker's stack and some hundreds of MB of script
        // values above what the editor maps now.
        rlimit lowered = saved;
        lowered.rlim_cur = MappedBytes() + 1536 * MB;
        ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
        limited = true;
    }
    void TearDown() override {
        if (limited) setrlimit(RLIMIT_AS, &saved);
        FrameTest::TearDown();
    }
    bool RunAndWait(const QString& script, int timeoutMs) {
        frame->Editor()->selectAll();
        QTest::keyClicks(frame->Editor(), script);
        QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
        Key(Qt::Key_F5);
        return QTest::qWaitFor([&] { return finished.count() > 0; }, timeoutMs);
    }

    rlimit saved{};
    bool limited = false;
};

TEST_F(FrameMemoryTest, ARunThatExhaustsMemoryEndsWithItsErrorAndTheEditorGoesOn) {
    // All along the run the UI keeps typing and takes a large block now and
    // then, as a paste or a long layout would.
    int largeBlocks = 0;
    QTimer editorWork;
    QObject::connect(&editorWork, &QTimer::timeout, [&] {
        const QByteArray block(64 * MB, 'x');
        largeBlocks += block.size() == 64 * MB;
        TypeAtEnd(QStringLiteral(" "));
    });
    QObject::connect(frame.get(), &CMainFrame::runFinished, &editorWork, &QTimer::stop);
    editorWork.start(5);
    ASSERT_TRUE(
        RunAndWait("main(){ a = []; s = \"0123456789abcdef\"; i = 0; while (1) { a.append(s + i); i++; } }", 120000));
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "[Error]\nOut of memory (std::bad_alloc)");
    EXPECT_GT(largeBlocks, 0);

    // The run's memory is back: more than the reserve, and the editor types
    // and runs as before.
    EXPECT_EQ(QByteArray(512 * MB, Qt::Uninitialized).size(), 512 * MB);
    ASSERT_TRUE(RunAndWait("main(){ print(\"still here\"); }", 20000));
    EXPECT_EQ(frame->EditorText(), "main(){ print(\"still here\"); }");
    EXPECT_EQ(frame->OutputPane()->toPlainText(), "still here \n");
}

}  // namespace
