#pragma once
// Find and Replace on the editor frame: the find state that outlives the
// dialog, the one modeless dialog, and what each of its actions does to the
// editor text.

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "host/find_replace_dialog.h"

class CMainFrame;
class QWidget;

class FindReplaceController : public QObject {
public:
    // Shows an information box; tests answer it in place of a person.
    using NoticeSink = std::function<void(QWidget* owner, const QString& text, const QString& caption)>;

    explicit FindReplaceController(CMainFrame& frame);

    // The Find command (false) and the Replace command (true).
    void ShowFindReplaceDialog(bool replace);

    // Selects the next match in the editor; false when there is none.
    bool FindNextInEditor(const QString& find, bool down, bool matchCase, bool wholeWord);
    // Replaces the selection when it is the find text, as one undoable edit,
    // and selects the inserted text.
    bool ReplaceCurrentSelection(const QString& find, const QString& replace, bool matchCase);
    // Replaces every match as one undoable edit and colours the text again;
    // returns the number of replacements.
    int ReplaceAllInEditor(const QString& find, const QString& replace, bool matchCase, bool wholeWord);

    // One action reported by a dialog.
    void OnFindReplaceMessage(CFindReplaceDialog* sender, FindReplaceAction action);

    // Closes the dialog if one is open.
    void CloseDialog();

    CFindReplaceDialog* Dialog() const { return dialog; }
    bool IsReplaceMode() const { return replaceMode; }
    const FindReplaceSettings& Settings() const { return settings; }
    void SetNoticeSink(NoticeSink sink) { notice = std::move(sink); }

private:
    CMainFrame& frame;
    QPointer<CFindReplaceDialog> dialog;
    bool replaceMode = false;
    FindReplaceSettings settings;
    NoticeSink notice;
};
