/*
 * Shared fixture and helpers for the editor frame tests. FrameTest shows a real CMainFrame at
 * 1000x700 and hands it FakePrompts, which record into `log`, so a test sets the answers first and
 * then inspects what was asked. FormatsAt and IsColouredAt read the colouring the editor applied
 * to a text block, for checks on syntax colours.
 */
#pragma once
// A shown editor frame whose prompts the test answers.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "editor_test_app.h"
#include "fake_prompts.h"
#include "host/main_frame.h"

// The format ranges the colouring put on the block holding `position`.
inline std::vector<QTextLayout::FormatRange> FormatsAt(QPlainTextEdit* editor, int position) {
    // findBlock maps a document position to its block, and that block's layout holds the format
    // ranges the colouring applied.
    const QTextBlock block = editor->document()->findBlock(position);
    std::vector<QTextLayout::FormatRange> ranges;
    for (const auto& range : block.layout()->formats()) {
        ranges.push_back(range);
    }
    return ranges;
}

inline bool IsColouredAt(QPlainTextEdit* editor, int position, QRgb colour) {
    // Format ranges count from the block's start, so the document position is turned into an
    // offset inside the block first.
    const int inBlock = position - editor->document()->findBlock(position).position();
    for (const auto& range : FormatsAt(editor, position)) {
        // Only the first range that covers the offset decides the result; an offset with no
        // covering range gives false.
        if (inBlock >= range.start && inBlock < range.start + range.length) {
            // QColor::rgb() always reports an opaque alpha, so the expected colour gets 0xFF000000
            // ORed in to compare equal.
            return range.format.foreground().color().rgb() == (0xFF000000u | colour);
        }
    }
    return false;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTestApplication();
        // The prompts write into `log`; it is declared before `frame`, so the frame is destroyed
        // before the log it writes to.
        frame = std::make_unique<CMainFrame>(std::make_unique<FakePrompts>(log));
        frame->resize(1000, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override { frame.reset(); }

    bool Enabled(int id) const { return frame->CommandAction(id)->isEnabled(); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys go to the editor widget, so the frame's shortcuts see them as typed in the editor.
        QTest::keyClick(frame->Editor(), static_cast<Qt::Key>(key), modifiers);
    }
    void TypeAtEnd(const QString& text) {
        frame->Editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(frame->Editor(), text);
    }

    PromptLog log;
    std::unique_ptr<CMainFrame> frame;
};
