/*
 * Carries Find and Replace requests between the one modeless dialog and the frame's editor.
 * ShowFindReplaceDialog builds the dialog or brings it forward, seeding it from the settings kept
 * here. Each button press arrives in OnFindReplaceMessage, which copies the dialog's settings
 * back, makes the frame finish any pending file load, and then calls FindNextInEditor,
 * ReplaceCurrentSelection or ReplaceAllInEditor. The settings are kept after the dialog is gone,
 * so a reopened dialog shows the last search. Information boxes go through the notice sink, which
 * defaults to QMessageBox::information and can be swapped with SetNoticeSink.
 */
#include "host/find_replace_controller.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "host/find_replace.h"
#include "host/main_frame.h"

// The controller is parented to the frame, so Qt deletes it with the frame. The default notice
// shows a plain information box on the frame.
FindReplaceController::FindReplaceController(CMainFrame& owner)
    : QObject(&owner), frame(owner), notice([](QWidget* box, const QString& text, const QString& caption) {
          QMessageBox::information(box, caption, text);
      }) {
    // Closing the frame closes the dialog as well, so no dialog outlives the window it searches.
    connect(&frame, &CMainFrame::closed, this, &FindReplaceController::CloseDialog);
}

void FindReplaceController::ShowFindReplaceDialog(bool replace) {
    // While frame.IsRunning() holds, the command does nothing.
    if (frame.IsRunning()) {
        return;
    }
    // A remembered find text wins. Only when it is empty is a selection taken, and only if it lies
    // on one line. Example: selecting "foo" gives findText "foo"; a selection that crosses a line
    // break is left out.
    if (settings.findText.isEmpty()) {
        const QTextCursor cursor = frame.Editor()->textCursor();
        const QString selected =
            frame.EditorText().mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
        if (!selected.isEmpty() && !selected.contains(u'\n') && !selected.contains(u'\r')) {
            settings.findText = selected;
        }
    }
    // A dialog of the asked kind is reused. A dialog of the other kind cannot be, because its
    // fields and buttons are fixed when it is built.
    if (dialog) {
        if (dialog->IsReplaceDialog() == replace) {
            dialog->show();
            dialog->raise();
            dialog->activateWindow();
            return;
        }
        // Forgotten first: the old dialog's closing notice then finds no
        // remembered dialog and changes nothing.
        CFindReplaceDialog* old = dialog;
        dialog = nullptr;
        old->close();
    }
    // The dialog deletes itself once closed (WA_DeleteOnClose), and the QPointer member then reads
    // null.
    dialog = new CFindReplaceDialog(&frame, replace, settings);
    connect(dialog, &CFindReplaceDialog::notify, this, &FindReplaceController::OnFindReplaceMessage);
    // replaceMode follows the open dialog's kind and goes back to false when that dialog reports
    // DialogTerm.
    replaceMode = replace;
    dialog->show();
    dialog->activateWindow();
}

void FindReplaceController::CloseDialog() {
    if (dialog) {
        dialog->close();
    }
}

void FindReplaceController::OnFindReplaceMessage(CFindReplaceDialog* sender, FindReplaceAction action) {
    // A null sender is ignored.
    if (!sender) {
        return;
    }
    if (action == FindReplaceAction::DialogTerm) {
        // Only the remembered dialog clears the state. A dialog that was already replaced in
        // ShowFindReplaceDialog no longer equals `dialog`, so its closing changes nothing.
        if (sender == dialog) {
            dialog = nullptr;
            replaceMode = false;
        }
        return;
    }
    // The settings are stored before acting, so the next dialog opens with what was last used. `s`
    // is a local copy for the calls below.
    settings = sender->Settings();
    const FindReplaceSettings s = settings;
    // A match is selected in the editor, which must hold all of the text.
    frame.FinishLoading();
    switch (action) {
        case FindReplaceAction::FindNext:
            if (!FindNextInEditor(s.findText, s.down, s.matchCase, s.wholeWord)) {
                notice(&frame, QStringLiteral("No matches were found in the editor."), QStringLiteral("Find"));
            }
            break;
        case FindReplaceAction::Replace:
            // Replace changes the selection only if it is a match, then moves to the next match
            // either way. A first press on an unmatched selection therefore just finds.
            ReplaceCurrentSelection(s.findText, s.replaceText, s.matchCase);
            if (!FindNextInEditor(s.findText, s.down, s.matchCase, s.wholeWord)) {
                notice(&frame, QStringLiteral("No further matches were found in the editor."),
                       QStringLiteral("Replace"));
            }
            break;
        case FindReplaceAction::ReplaceAll: {
            // The count is 0 for an empty find text or when nothing matches; ReplaceAllSummary
            // turns it into the message.
            const int count = ReplaceAllInEditor(s.findText, s.replaceText, s.matchCase, s.wholeWord);
            notice(&frame, ReplaceAllSummary(count), QStringLiteral("Replace All"));
            break;
        }
        case FindReplaceAction::DialogTerm:
            break;
    }
}

// The search starts from the current selection, so repeated calls step from match to match in the
// chosen direction. An empty find text returns false without searching.
bool FindReplaceController::FindNextInEditor(const QString& find, bool down, bool matchCase, bool wholeWord) {
    if (find.isEmpty()) {
        return false;
    }
    QPlainTextEdit* editor = frame.Editor();
    QTextCursor cursor = editor->textCursor();
    const std::optional<TextRange> match =
        FindNextMatch(frame.EditorText(), find, TextRange{cursor.selectionStart(), cursor.selectionEnd()}, down,
                      SearchOptions{matchCase, wholeWord});
    if (!match) {
        return false;
    }
    // The editor takes focus first so that the new selection is shown as active.
    editor->setFocus();
    cursor.setPosition(int(match->start));
    cursor.setPosition(int(match->end), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    return true;
}

// Replaces the selection only when SelectionMatchesFind accepts it against the find text;
// otherwise returns false and the text is left as it was.
bool FindReplaceController::ReplaceCurrentSelection(const QString& find, const QString& replace, bool matchCase) {
    QPlainTextEdit* editor = frame.Editor();
    QTextCursor cursor = editor->textCursor();
    if (find.isEmpty() || !cursor.hasSelection()) {
        return false;
    }
    // The start is read before insertText, which moves the cursor to the end of the inserted text.
    const int start = cursor.selectionStart();
    const QString selected = frame.EditorText().mid(start, cursor.selectionEnd() - start);
    if (!SelectionMatchesFind(selected, find, matchCase)) {
        return false;
    }
    cursor.insertText(replace);
    cursor.setPosition(start);
    // Reselects the inserted text. Example: "cat" selected at 10 and replaced by "tiger" leaves
    // 10..15 selected.
    cursor.setPosition(start + int(replace.size()), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    return true;
}

// Returns the number of replacements, which is 0 for an empty find text or when there are no
// matches.
int FindReplaceController::ReplaceAllInEditor(const QString& find, const QString& replace, bool matchCase,
                                              bool wholeWord) {
    if (find.isEmpty()) {
        return 0;
    }
    // The match starts are found once, on the text before any edit. Each match spans find.size()
    // characters.
    const std::vector<qsizetype> starts = FindAllMatches(frame.EditorText(), find, SearchOptions{matchCase, wholeWord});
    if (starts.empty()) {
        return 0;
    }
    QPlainTextEdit* editor = frame.Editor();
    // While loading is set, the frame's change handler leaves the modified state alone and focus
    // loss does not recolour, so the many inserts are handled once at the end.
    frame.loading = true;
    // One edit block keeps the earlier undo history and makes Replace All a
    // single undo step. Each match is replaced where it stands, from the
    // last to the first, so the text between the matches is not touched.
    QTextCursor cursor(editor->document());
    cursor.beginEditBlock();
    // Working backwards keeps every stored start valid. Example: find "ab", replace "xyz", matches
    // at 0 and 5: replacing at 5 first leaves the start at 0 unchanged.
    for (auto at = starts.rbegin(); at != starts.rend(); ++at) {
        cursor.setPosition(static_cast<int>(*at));
        cursor.setPosition(static_cast<int>(*at + find.size()), QTextCursor::KeepAnchor);
        cursor.insertText(replace);
    }
    cursor.endEditBlock();
    const int count = static_cast<int>(starts.size());
    // Colouring and line numbers are refreshed once here, because they were held back during the
    // edits.
    frame.HighlightSyntax();
    frame.UpdateLineNumbers(true);
    frame.loading = false;
    // modified is set directly because loading kept OnEditorChanged from tracking it.
    frame.modified = true;
    frame.UpdateWindowTitle();
    frame.UpdateCommandState();
    editor->setFocus();
    // The cursor goes to the start of the document, since the old selection's offsets no longer
    // mean anything after the edits.
    cursor.setPosition(0);
    editor->setTextCursor(cursor);
    return count;
}
