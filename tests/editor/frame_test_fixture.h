#pragma once
// A shown editor frame whose prompts the test answers.

#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>

#include "editor_test_app.h"
#include "fake_prompts.h"
#include "host/main_frame.h"

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTestApplication();
        frame = std::make_unique<CMainFrame>(std::make_unique<FakePrompts>(log));
        frame->resize(1000, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override { frame.reset(); }

    bool Enabled(int id) const { return frame->CommandAction(id)->isEnabled(); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(frame->Editor(), static_cast<Qt::Key>(key), modifiers);
    }
    void TypeAtEnd(const QString& text) {
        frame->Editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(frame->Editor(), text);
    }

    PromptLog log;
    std::unique_ptr<CMainFrame> frame;
};
