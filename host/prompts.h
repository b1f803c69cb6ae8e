#pragma once
// The editor's modal prompts: the save question, error boxes, the file
// dialogs and opening a web page. The frame asks through this interface so
// that tests can answer in place of a person.

#include <memory>
#include <optional>

#include <QString>

class QWidget;

enum class SaveAnswer { Yes, No, Cancel };
// Whether a save writes a file's bytes that are not UTF-8 back as they were.
enum class MalformedBytesAnswer { Keep, Replace, Cancel };

class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // "Save changes to ...?" with Yes, No and Cancel.
    virtual SaveAnswer AskSaveChanges(QWidget* owner, const QString& text) = 0;
    virtual void ShowError(QWidget* owner, const QString& text, const QString& caption) = 0;
    virtual void ShowWarning(QWidget* owner, const QString& text, const QString& caption) = 0;
    // Keep, Replace and Cancel, before a save that would replace bytes of
    // the file that are not UTF-8.
    virtual MalformedBytesAnswer AskKeepMalformedBytes(QWidget* owner, const QString& text) = 0;
    // The chosen path, or nothing when the dialog is cancelled.
    virtual std::optional<QString> ChooseFileToOpen(QWidget* owner, const QString& folder) = 0;
    virtual std::optional<QString> ChooseFileToSave(QWidget* owner, const QString& folder, const QString& fileName) = 0;
    // False when the page could not be handed to a browser.
    virtual bool OpenWebPage(const QString& address) = 0;
};

// Message boxes, Qt's file dialogs and the desktop's browser.
std::unique_ptr<UserPrompts> MakeDialogPrompts();
