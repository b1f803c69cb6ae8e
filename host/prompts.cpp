/*
 * Implements UserPrompts with Qt's modal message boxes and file dialogs, and with QDesktopServices
 * for web pages. MakeDialogPrompts returns the implementation only through the interface, so
 * callers can be given a different one. Each method blocks in its own dialog until the user
 * answers.
 */
#include "host/prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "host/documents.h"

namespace {

const QString AppCaption = QStringLiteral("Nerl Script Runner");

// Shared by the open and save dialogs: the script extension is appended to a typed name that lacks
// one, and a cancel or an empty selection gives nothing.
std::optional<QString> RunFileDialog(QFileDialog& dialog) {
    dialog.setDefaultSuffix(QString::fromLatin1(ScriptExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

class DialogPrompts : public UserPrompts {
public:
    SaveAnswer AskSaveChanges(QWidget* owner, const QString& text) override {
        const auto button = QMessageBox::question(
            owner, AppCaption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (button == QMessageBox::Yes) {
            return SaveAnswer::Yes;
        }
        // Any button other than Yes or No, including closing the box, counts as Cancel.
        return button == QMessageBox::No ? SaveAnswer::No : SaveAnswer::Cancel;
    }

    void ShowError(QWidget* owner, const QString& text, const QString& caption) override {
        QMessageBox::critical(owner, caption, text);
    }

    void ShowWarning(QWidget* owner, const QString& text, const QString& caption) override {
        QMessageBox::warning(owner, caption, text);
    }

    MalformedBytesAnswer AskKeepMalformedBytes(QWidget* owner, const QString& text) override {
        // Built by hand so that the buttons read Keep and Replace rather than the standard labels.
        QMessageBox box(QMessageBox::Warning, AppCaption, text, QMessageBox::NoButton, owner);
        QPushButton* keep = box.addButton(QStringLiteral("Keep"), QMessageBox::AcceptRole);
        QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(keep);
        box.exec();
        if (box.clickedButton() == keep) {
            return MalformedBytesAnswer::Keep;
        }
        // Closing the box or pressing Cancel leaves neither Keep nor Replace as the clicked
        // button, which gives Cancel.
        return box.clickedButton() == replace ? MalformedBytesAnswer::Replace : MalformedBytesAnswer::Cancel;
    }

    std::optional<QString> ChooseFileToOpen(QWidget* owner, const QString& folder) override {
        QFileDialog dialog(owner, QString(), folder, QString::fromLatin1(OpenDialogFilter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return RunFileDialog(dialog);
    }

    std::optional<QString> ChooseFileToSave(QWidget* owner, const QString& folder, const QString& fileName) override {
        QFileDialog dialog(owner, QString(), folder, QString::fromLatin1(SaveDialogFilter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Proposes the document's current name in the save dialog.
        dialog.selectFile(fileName);
        return RunFileDialog(dialog);
    }

    // Returns QDesktopServices' own result; the address is not checked here.
    bool OpenWebPage(const QString& address) override { return QDesktopServices::openUrl(QUrl(address)); }
};

}  // namespace

std::unique_ptr<UserPrompts> MakeDialogPrompts() { return std::make_unique<DialogPrompts>(); }
