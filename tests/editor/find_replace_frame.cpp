// Find and Replace on a shown editor frame: the shortcuts open the dialog,
// its buttons search and replace in the editor, and the notices reach the
// user.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

#include "frame_test_fixture.h"
#include "host/commands.h"
#include "host/find_replace_controller.h"

// Lets googletest print a failed QString comparison as quoted UTF-8 text rather than as raw object
// bytes.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// One notice the controller sent to the sink. The defaulted equality lets a test compare the whole
// vector of notices, in the order they were sent, against one expected vector.
struct Notice {
    QString text;
    QString caption;
    bool operator==(const Notice&) const = default;
};

void PrintTo(const Notice& notice, std::ostream* os) {
    *os << notice.caption.toStdString() << ": " << notice.text.toStdString();
}

class FindReplaceTest : public FrameTest {
protected:
    // Answering No at any save question lets a later SetText reload doc.ne over a document an
    // earlier replace modified. Notices go to `notices` so their text and caption can be checked.
    void SetUp() override {
        FrameTest::SetUp();
        log.saveAnswer = SaveAnswer::No;
        Controller().SetNoticeSink([this](QWidget*, const QString& text, const QString& caption) {
            notices.push_back({text, caption});
        });
    }

    FindReplaceController& Controller() { return frame->FindReplace(); }
    CFindReplaceDialog* Dialog() { return Controller().Dialog(); }

    // Opens a file holding `text`: a document with nothing to save.
    void SetText(const QString& text) {
        // Each call rewrites the same doc.ne. Truncate drops a longer earlier text.
        const QString path = folder.filePath("doc.ne");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        // The text reaches the editor through Ctrl+O and the fake's chosen path, not setPlainText,
        // so the document is a freshly opened one with a path and no changes.
        log.fileToOpen = path;
        Key(Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(frame->EditorText(), text);
        ASSERT_FALSE(frame->IsModified());
    }
    // The second setPosition keeps the anchor, so start becomes the anchor and end the caret.
    // Selection() reports the two ordered.
    void Select(int start, int end) {
        QTextCursor cursor = frame->Editor()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        frame->Editor()->setTextCursor(cursor);
    }
    std::pair<int, int> Selection() const {
        const QTextCursor cursor = frame->Editor()->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd()};
    }
    // Opens the dialog of the mode and fills it in.
    CFindReplaceDialog* Open(bool replace, const QString& find, const QString& with = {}) {
        Key(replace ? Qt::Key_H : Qt::Key_F, Qt::ControlModifier);
        CFindReplaceDialog* dialog = Dialog();
        // EXPECT rather than ASSERT because googletest's ASSERT macros only work in functions
        // returning void. A null dialog is still returned, and the caller's next use fails.
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            dialog->FindEdit()->setText(find);
            if (replace) {
                dialog->ReplaceEdit()->setText(with);
            }
        }
        return dialog;
    }
    // Clicks the dialog's real button for the action, so the button's own signal wiring is what
    // drives the controller.
    void Click(FindReplaceAction action) {
        ASSERT_NE(Dialog(), nullptr);
        QPushButton* button = Dialog()->Button(action);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Captions come back in findChildren order, so expectations list widgets in the order the
    // dialog holds them. QGroupBox has a title rather than text, hence the compile-time branch.
    template <typename Widget>
    std::vector<QString> TextsOf(CFindReplaceDialog* dialog) {
        std::vector<QString> texts;
        for (Widget* widget : dialog->findChildren<Widget*>()) {
            if constexpr (std::is_same_v<Widget, QGroupBox>) {
                texts.push_back(widget->title());
            } else {
                texts.push_back(widget->text());
            }
        }
        return texts;
    }

    QTemporaryDir folder;
    std::vector<Notice> notices;
};

// Select(6, 10) covers "line" in "first line". A selection inside one line is copied into Find
// what.
TEST_F(FindReplaceTest, CtrlFTakesAOneLineSelectionAsFindText) {
    SetText("first line\nsecond line");
    Select(6, 10);
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(Dialog()->isVisible());
    EXPECT_FALSE(Dialog()->IsReplaceDialog());
    EXPECT_FALSE(Controller().IsReplaceMode());
    EXPECT_EQ(Dialog()->windowTitle(), "Find");
    EXPECT_EQ(Dialog()->FindEdit()->text(), "line");
}

// 6..14 covers "line\nsec", which crosses the line break, so Find what stays empty.
TEST_F(FindReplaceTest, ASelectionSpanningLinesIsNotTaken) {
    SetText("first line\nsecond line");
    Select(6, 14);
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->FindEdit()->text(), "");
}

TEST_F(FindReplaceTest, CaptionsOfBothDialogs) {
    CFindReplaceDialog* find = Open(false, "");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(TextsOf<QLabel>(find), (std::vector<QString>{"Find what:"}));
    EXPECT_EQ(TextsOf<QCheckBox>(find), (std::vector<QString>{"Match whole word only", "Match case"}));
    EXPECT_EQ(TextsOf<QGroupBox>(find), (std::vector<QString>{"Direction"}));
    EXPECT_EQ(TextsOf<QRadioButton>(find), (std::vector<QString>{"Up", "Down"}));
    EXPECT_EQ(TextsOf<QPushButton>(find), (std::vector<QString>{"Find Next", "Cancel"}));

    CFindReplaceDialog* replace = Open(true, "");
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->windowTitle(), "Replace");
    EXPECT_EQ(TextsOf<QLabel>(replace), (std::vector<QString>{"Find what:", "Replace with:"}));
    EXPECT_EQ(TextsOf<QCheckBox>(replace), (std::vector<QString>{"Match whole word only", "Match case"}));
    EXPECT_EQ(TextsOf<QPushButton>(replace), (std::vector<QString>{"Find Next", "Replace", "Replace All", "Cancel"}));
}

// With whole word and match case checked, only "ABC" at 4..7 matches. The lower-case "abc" at 0 is
// excluded by case.
TEST_F(FindReplaceTest, SameModeActivatesOtherModeReplacesWithStoredSettings) {
    SetText("abc ABC");
    CFindReplaceDialog* find = Open(false, "ABC");
    find->findChild<QCheckBox*>()->setChecked(true);              // whole word
    find->findChildren<QCheckBox*>().at(1)->setChecked(true);     // match case
    find->findChildren<QRadioButton*>().at(0)->setChecked(true);  // up
    Click(FindReplaceAction::FindNext);
    EXPECT_EQ(Selection(), std::make_pair(4, 7));

    // Ctrl+F in the mode already shown reuses the same dialog. Ctrl+H below builds a new Replace
    // dialog that carries over the find text and both check boxes.
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Dialog(), find);

    QPointer<CFindReplaceDialog> old = find;
    Key(Qt::Key_H, Qt::ControlModifier);
    CFindReplaceDialog* replace = Dialog();
    ASSERT_NE(replace, nullptr);
    EXPECT_NE(replace, find);
    EXPECT_TRUE(Controller().IsReplaceMode());
    EXPECT_EQ(replace->FindEdit()->text(), "ABC");
    EXPECT_TRUE(replace->findChildren<QCheckBox*>().at(0)->isChecked());
    EXPECT_TRUE(replace->findChildren<QCheckBox*>().at(1)->isChecked());
    // The old dialog is destroyed asynchronously. The QPointer is polled for up to two seconds
    // before checking that its late closing did not reset the controller.
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 2000));
    EXPECT_EQ(Dialog(), replace);            // the old dialog's closing changed nothing
    EXPECT_FALSE(replace->Settings().down);  // a Replace dialog keeps the direction it was given
}

TEST_F(FindReplaceTest, CancelForgetsTheDialogAndKeepsTheSettings) {
    SetText("abc");
    QPointer<CFindReplaceDialog> closed = Open(true, "abc", "xyz");
    // FindNext stores the dialog's fields in the controller's settings. The replace text checked
    // at the end comes from here, through Cancel and a Find dialog.
    Click(FindReplaceAction::FindNext);
    Click(FindReplaceAction::DialogTerm);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(Controller().IsReplaceMode());
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 2000));
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->FindEdit()->text(), "abc");
    Click(FindReplaceAction::FindNext);  // a Find dialog keeps the replace text
    EXPECT_EQ(Controller().Settings().replaceText, "xyz");
}

// "abc x abc" has matches at 0..3 and 6..9. The third click wraps back to 0..3 without any notice.
// Then "zzz" and an empty find text each produce the same no-match notice and leave the selection
// where it was.
TEST_F(FindReplaceTest, FindNextWrapsOnceAndReportsNoMatch) {
    SetText("abc x abc");
    Open(false, "abc");
    Click(FindReplaceAction::FindNext);
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    Click(FindReplaceAction::FindNext);
    EXPECT_EQ(Selection(), std::make_pair(6, 9));
    Click(FindReplaceAction::FindNext);
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    EXPECT_TRUE(notices.empty());

    Dialog()->FindEdit()->setText("zzz");
    Click(FindReplaceAction::FindNext);
    Dialog()->FindEdit()->clear();
    Click(FindReplaceAction::FindNext);
    const Notice none{"No matches were found in the editor.", "Find"};
    EXPECT_EQ(notices, (std::vector<Notice>{none, none}));
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
}

TEST_F(FindReplaceTest, ReplaceOnlyAMatchingSelectionThenFindNext) {
    SetText("one ONE x one");
    Select(8, 9);  // "x" is not the find text
    Open(true, "one", "two");
    // The selection "x" does not equal the find text. Replace only searches down from it and
    // selects "one" at 10..13, with the text unchanged.
    Click(FindReplaceAction::Replace);
    EXPECT_EQ(frame->EditorText(), "one ONE x one");
    EXPECT_EQ(Selection(), std::make_pair(10, 13));

    Click(FindReplaceAction::Replace);  // replaced, then the search wraps
    EXPECT_EQ(frame->EditorText(), "one ONE x two");
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    EXPECT_TRUE(frame->IsModified());

    Click(FindReplaceAction::Replace);  // case ignored: ONE is next
    EXPECT_EQ(Selection(), std::make_pair(4, 7));
    EXPECT_TRUE(notices.empty());
    // The third click replaced 0..3 and selected ONE. This fourth click replaces ONE, and with no
    // "one" left the following search reports the notice.
    Click(FindReplaceAction::Replace);
    EXPECT_EQ(frame->EditorText(), "two two x two");
    EXPECT_EQ(notices, (std::vector<Notice>{{"No further matches were found in the editor.", "Replace"}}));

    frame->Editor()->undo();  // each Replace is its own undo step
    EXPECT_EQ(frame->EditorText(), "two ONE x two");
}

// Converts the position to an offset inside its block and scans the layout's format ranges. Only
// the first range covering the offset is compared. A position no range covers counts as not
// coloured.
bool IsKeywordColouredAt(QPlainTextEdit* editor, int position) {
    const QTextBlock block = editor->document()->findBlock(position);
    const int inBlock = position - block.position();
    for (const auto& range : block.layout()->formats()) {
        if (inBlock >= range.start && inBlock < range.start + range.length) {
            return range.format.foreground().color().rgb() == 0xFF0056B3u;
        }
    }
    return false;
}

// Whole word with case ignored matches "cat" at 0, 8 and 26 (inside the parentheses) but rejects
// concat and cat_1, giving 3. In the result, the first "main" is at 0, the second at 9, and concat
// at 14.
TEST_F(FindReplaceTest, ReplaceAllRecoloursMarksModifiedAndIsOneUndoStep) {
    const QString original = "cat() { cat concat cat_1 (cat) }";
    SetText(original);
    // The selected "{" plays no part. Replace All searches the whole text and afterwards leaves
    // the caret at 0.
    Select(5, 6);
    Open(true, "CAT", "main");
    Dialog()->findChildren<QCheckBox*>().at(0)->setChecked(true);  // whole word
    Click(FindReplaceAction::ReplaceAll);

    EXPECT_EQ(notices, (std::vector<Notice>{{"Replaced 3 occurrences.", "Replace All"}}));
    EXPECT_EQ(frame->EditorText(), "main() { main concat cat_1 (main) }");
    EXPECT_TRUE(IsKeywordColouredAt(frame->Editor(), 0));
    EXPECT_TRUE(IsKeywordColouredAt(frame->Editor(), 9));
    EXPECT_FALSE(IsKeywordColouredAt(frame->Editor(), 14));
    EXPECT_TRUE(frame->IsModified());
    EXPECT_EQ(frame->windowTitle(), "Nerl Script Runner - doc.ne *");
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    // The text is still one line, so the gutter holds a single number.
    EXPECT_EQ(frame->Gutter()->toPlainText(), "1\n");

    frame->Editor()->undo();
    EXPECT_EQ(frame->EditorText(), original);
}

// One match gives the singular "occurrence". The second SetText reloads doc.ne, answering No to
// the save question. Zero matches and an empty find text each still report a count of zero, and
// neither marks the document modified.
TEST_F(FindReplaceTest, ReplaceAllCountsOneWithoutSuffixAndZeroLeavesTheDocument) {
    SetText("aaa b");
    Open(true, "b", "c");
    Click(FindReplaceAction::ReplaceAll);
    EXPECT_EQ(frame->EditorText(), "aaa c");

    SetText("aaa b");
    Open(true, "zz", "c");
    Click(FindReplaceAction::ReplaceAll);
    Dialog()->FindEdit()->clear();
    Click(FindReplaceAction::ReplaceAll);
    EXPECT_EQ(notices, (std::vector<Notice>{{"Replaced 1 occurrence.", "Replace All"},
                                            {"Replaced 0 occurrences.", "Replace All"},
                                            {"Replaced 0 occurrences.", "Replace All"}}));
    EXPECT_EQ(frame->EditorText(), "aaa b");
    EXPECT_FALSE(frame->IsModified());
    EXPECT_EQ(frame->windowTitle(), "Nerl Script Runner - doc.ne");
}

// Without match case, "grüße" matches both "Grüße" and "GRÜßE". Then "a" to "aa" hits two a's in
// the Straße words and the two around the emoji, giving 4. The emoji's surrogate pair stays whole.
TEST_F(FindReplaceTest, ReplaceAllOfUtf8TextGrowingEachMatch) {
    SetText(QStringLiteral("// Grüße, GRÜßE\n\"a\U0001F600a\""));
    Open(true, QStringLiteral("grüße"), QStringLiteral("Straße"));
    Click(FindReplaceAction::ReplaceAll);
    EXPECT_EQ(frame->EditorText(), QStringLiteral("// Straße, Straße\n\"a\U0001F600a\""));

    Dialog()->FindEdit()->setText("a");
    Dialog()->ReplaceEdit()->setText("aa");
    Click(FindReplaceAction::ReplaceAll);
    EXPECT_EQ(frame->EditorText(), QStringLiteral("// Straaße, Straaße\n\"aa\U0001F600aa\""));
    EXPECT_EQ(notices.back(), (Notice{"Replaced 4 occurrences.", "Replace All"}));
}

// The empty loop keeps the script running until OnStop. The spy counts runFinished so each half
// waits for its own run to end. The dialog is closed before the first run so that nothing is open
// during it.
TEST_F(FindReplaceTest, DuringARunNoDialogOpensButAnOpenOneKeepsWorking) {
    SetText("main(){ while(1){} }");
    QSignalSpy finished(frame.get(), &CMainFrame::runFinished);
    Open(false, "while");
    Click(FindReplaceAction::DialogTerm);
    Key(Qt::Key_F5);
    ASSERT_TRUE(frame->IsRunning());
    Key(Qt::Key_F, Qt::ControlModifier);
    Key(Qt::Key_H, Qt::ControlModifier);
    // The menu command path is checked as well as both shortcuts; none of the three opens a dialog
    // during a run.
    frame->OnCommand(command::Find);
    EXPECT_EQ(Dialog(), nullptr);
    frame->OnStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));

    // A dialog opened before the run still searches during it. "while" sits at 8..13 in the loaded
    // text.
    Open(false, "while");
    Key(Qt::Key_F5);
    ASSERT_TRUE(frame->IsRunning());
    Click(FindReplaceAction::FindNext);
    EXPECT_EQ(Selection(), std::make_pair(8, 13));
    frame->OnStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 2; }, 20000));
}

// Closing the frame takes its dialog with it, possibly later, so a QPointer is polled.
TEST_F(FindReplaceTest, ClosingTheFrameClosesTheDialog) {
    QPointer<CFindReplaceDialog> dialog = Open(false, "x");
    ASSERT_FALSE(dialog.isNull());
    frame->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
}

}  // namespace
