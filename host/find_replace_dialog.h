#pragma once
// The modeless Find and Replace dialog. It only gathers what the user
// asks for and reports each action to its owner; the editor frame does the
// searching.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the dialog shows and reports: both texts and the three options.
struct FindReplaceSettings {
    QString findText;
    QString replaceText;
    bool down = true;
    bool matchCase = false;
    bool wholeWord = false;
};

enum class FindReplaceAction { FindNext, Replace, ReplaceAll, DialogTerm };

class CFindReplaceDialog : public QDialog {
    Q_OBJECT

public:
    // A Find dialog, or a Replace dialog when `replace` is set, showing
    // `initial`. It deletes itself once closed.
    CFindReplaceDialog(QWidget* owner, bool replace, const FindReplaceSettings& initial);

    bool IsReplaceDialog() const { return replace; }
    // The texts and options as the user has set them now. What the dialog
    // does not show (a Find dialog's replace text, a Replace dialog's
    // direction) is reported as it was given.
    FindReplaceSettings Settings() const;

    QLineEdit* FindEdit() const { return findEdit; }
    QLineEdit* ReplaceEdit() const { return replaceEdit; }
    QPushButton* Button(FindReplaceAction action) const;

signals:
    // One user action; DialogTerm when the dialog closes.
    void notify(CFindReplaceDialog* sender, FindReplaceAction action);

private:
    bool replace;
    QString initialReplaceText;
    bool initialDown;
    QLineEdit* findEdit = nullptr;
    QLineEdit* replaceEdit = nullptr;
    QCheckBox* wholeWordBox = nullptr;
    QCheckBox* matchCaseBox = nullptr;
    QRadioButton* upButton = nullptr;
    QRadioButton* downButton = nullptr;
    QPushButton* findNextButton = nullptr;
    QPushButton* replaceButton = nullptr;
    QPushButton* replaceAllButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
