// The message box that asks about bytes of a file that are not UTF-8,
// answered with real key presses and clicks.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "editor_test_app.h"
#include "host/prompts.h"

namespace {

// Asks the question and, once the box is up, answers it with `answer`.
MalformedBytesAnswer AskAndAnswer(const std::function<void(QMessageBox&)>& answer) {
    EditorTestApplication();
    const auto prompts = MakeDialogPrompts();
    // The ask call does not return until the box is answered, so the answer comes from this timer,
    // which runs in the box's own event loop. Polling every 10 ms waits for the box to become the
    // active modal widget.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopping first means each box gets only one answer, even though answering closes it.
            poll.stop();
            answer(*box);
        }
    });
    poll.start(10);
    return prompts->AskKeepMalformedBytes(nullptr, QStringLiteral("a.ne holds 1 byte sequence ..."));
}

QAbstractButton* ButtonNamed(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons()) {
        // Ampersands are removed because a button's caption may carry a mnemonic marker, such as
        // "&Keep".
        if (button->text().remove(u'&') == text) return button;
    }
    return nullptr;
}

TEST(MalformedBytesQuestion, KeepIsTheDefaultAndEachButtonAnswers) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        MalformedBytesAnswer expected;
    };
    // Enter chooses the default button, which makes Keep the default. Escape gives Cancel.
    const Case cases[] = {
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, MalformedBytesAnswer::Keep},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, MalformedBytesAnswer::Cancel},
        {"Keep", [](QMessageBox& box) { ButtonNamed(box, "Keep")->click(); }, MalformedBytesAnswer::Keep},
        {"Replace", [](QMessageBox& box) { ButtonNamed(box, "Replace")->click(); }, MalformedBytesAnswer::Replace},
        {"Cancel", [](QMessageBox& box) { ButtonNamed(box, "Cancel")->click(); }, MalformedBytesAnswer::Cancel},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AskAndAnswer(c.answer), c.expected) << c.name;
    }
}

}  // namespace
