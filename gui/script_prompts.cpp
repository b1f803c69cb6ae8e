/*
 * Puts Qt dialogs behind ScriptPrompts, with a fallback that answers without asking. Each Qt
 * method builds its dialog with the main window handle as owner and passes it to Show. Show makes
 * the dialog non-modal and deleted on close, and connects its finished signal to a handler that
 * reads the dialog's choice and hands it to `done`. Show also keeps guarded pointers to the
 * dialogs, so that CloseAll can reject them, which fires the same handlers with a rejected result.
 * CurrentScriptPrompts picks an installed object, the fallback or the Qt dialogs on each call.
 */
#include "gui/script_prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include <atomic>
#include <utility>

#include "gui/input_dialog.h"
#include "bridge/ui_thread.h"

namespace {

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

// Turns "Name|*.a;*.b|Other|*.*||" into Qt's "Name (*.a *.b);;Other (*.*)".
QString QtFilter(const std::string& filter) {
    // Empty parts are skipped, so "Text|*.txt;*.md|All|*.*||" splits into four parts and pairs up
    // as "Text (*.txt *.md);;All (*.*)". A trailing name with no patterns is dropped by the i + 1
    // bound, and an empty filter gives an empty string.
    const QStringList parts = ToQt(filter).split('|', Qt::SkipEmptyParts);
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        entries << parts[i] + " (" + patterns + ")";
    }
    return entries.join(";;");
}

class QtScriptPrompts final : public ScriptPrompts {
public:
    void ChooseFilesToOpen(const std::string& title, bool multiple, const std::string& folder,
                           const std::string& filter, PromptAnswer<std::vector<std::string>> done) override {
        auto* dialog = new QFileDialog(Owner(), ToQt(title), ToQt(folder), QtFilter(filter));
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        // The handler reads the captured dialog only from the dialog's own finished signal,
        // connected with the dialog as its context, so the connection ends with the dialog.
        Show(dialog, [dialog, done](bool accepted) {
            std::vector<std::string> paths;
            if (accepted) {
                for (const QString& path : dialog->selectedFiles()) paths.push_back(FromQt(path));
            }
            done(std::move(paths));
        });
    }

    void ChooseFolder(const std::string& title, PromptAnswer<std::optional<std::string>> done) override {
        auto* dialog = new QFileDialog(Owner(), ToQt(title));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        Show(dialog, [dialog, done](bool accepted) { done(FirstChosen(*dialog, accepted)); });
    }

    void ChooseFileToSave(const std::string& title, const std::string& folder,
                          PromptAnswer<std::optional<std::string>> done) override {
        auto* dialog = new QFileDialog(Owner(), ToQt(title), ToQt(folder));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        Show(dialog, [dialog, done](bool accepted) { done(FirstChosen(*dialog, accepted)); });
    }

    void ChooseColour(uint32_t initial, PromptAnswer<std::optional<uint32_t>> done) override {
        // QColor::fromRgb ignores the top byte of the value, so 0x336699 opens with red 0x33,
        // green 0x66 and blue 0x99.
        auto* dialog = new QColorDialog(QColor::fromRgb(initial), Owner());
        Show(dialog, [dialog, done](bool accepted) {
            const QColor chosen = dialog->selectedColor();
            if (!accepted || !chosen.isValid()) return done(std::nullopt);
            // rgb() gives 0xAARRGGBB; the mask drops the alpha byte, so an opaque 0xFF336699
            // answers 0x336699.
            done(static_cast<uint32_t>(chosen.rgb() & 0xFFFFFFu));
        });
    }

    void AskText(const std::string& caption, const std::string& okText, const std::string& cancelText,
                 const std::string& defaultText, PromptAnswer<std::optional<std::string>> done) override {
        auto* dialog = new CNerlInputDialog(ToQt(caption), ToQt(okText), ToQt(cancelText), ToQt(defaultText), Owner());
        Show(dialog, [dialog, done](bool accepted) {
            if (!accepted) return done(std::nullopt);
            done(FromQt(dialog->resultText()));
        });
    }

    void ShowMessage(const std::string& caption, const std::string& message, MessageButtons buttons,
                     PromptAnswer<MessageAnswer> done) override {
        QMessageBox::StandardButtons shown = QMessageBox::Ok;
        if (buttons == MessageButtons::OkCancel) shown = QMessageBox::Ok | QMessageBox::Cancel;
        if (buttons == MessageButtons::YesNoCancel) shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        auto* box = new QMessageBox(QMessageBox::Information, ToQt(caption), ToQt(message), shown, Owner());
        // The accepted flag is ignored because a message box answers with the button that closed
        // it. clickedButton is null when no button did, and standardButton maps that to NoButton,
        // which lands in the default case.
        Show(box, [box, buttons, done](bool) {
            switch (box->standardButton(box->clickedButton())) {
                case QMessageBox::Ok:
                    return done(AnswerOk);
                case QMessageBox::Yes:
                    return done(AnswerYes);
                case QMessageBox::No:
                    return done(AnswerNo);
                case QMessageBox::Cancel:
                    return done(AnswerCancel);
                // Closed without a button (its close box, Escape): a box
                // with OK alone answers OK, any other Cancel.
                default:
                    return done(buttons == MessageButtons::Ok ? AnswerOk : AnswerCancel);
            }
        });
    }

    void CloseAll() override {
        // The list is taken out before any dialog is rejected. reject emits finished, which runs
        // its answer, and an answer that shows another dialog adds it to the new list rather than
        // to the one being walked.
        for (const QPointer<QDialog>& dialog : std::exchange(open, {})) {
            if (dialog) dialog->reject();
        }
    }

private:
    static QWidget* Owner() { return MainWindowHandle.load(); }

    // An accepted dialog with no selection, or with an empty first path, answers nothing, just as
    // a cancel does.
    static std::optional<std::string> FirstChosen(QFileDialog& dialog, bool accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (!accepted || chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
        return FromQt(chosen.front());
    }

    // Shows the dialog without making it modal, so that the editor (and its
    // Stop) and the script's windows stay usable; `answer` reads it once it
    // has closed, by a button or by CloseAll.
    void Show(QDialog* dialog, std::function<void(bool accepted)> answer) {
        // The dialog lives only until it is closed; the QPointer kept in `open` turns null once it
        // is deleted.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::NonModal);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
        // Pointers to dialogs already deleted are pruned here, so the list holds only dialogs that
        // may still be open.
        std::erase_if(open, [](const QPointer<QDialog>& shown) { return shown.isNull(); });
        open.push_back(dialog);
        dialog->show();
    }

    std::vector<QPointer<QDialog>> open;
};

// Used when there is no widget application: every method calls `done` before returning, with an
// empty or absent answer, or AnswerNone for a message.
class NoScriptPrompts final : public ScriptPrompts {
public:
    void ChooseFilesToOpen(const std::string&, bool, const std::string&, const std::string&,
                           PromptAnswer<std::vector<std::string>> done) override {
        done({});
    }
    void ChooseFolder(const std::string&, PromptAnswer<std::optional<std::string>> done) override {
        done(std::nullopt);
    }
    void ChooseFileToSave(const std::string&, const std::string&,
                          PromptAnswer<std::optional<std::string>> done) override {
        done(std::nullopt);
    }
    void ChooseColour(uint32_t, PromptAnswer<std::optional<uint32_t>> done) override { done(std::nullopt); }
    void AskText(const std::string&, const std::string&, const std::string&, const std::string&,
                 PromptAnswer<std::optional<std::string>> done) override {
        done(std::nullopt);
    }
    void ShowMessage(const std::string&, const std::string&, MessageButtons,
                     PromptAnswer<MessageAnswer> done) override {
        done(AnswerNone);
    }
};

// Atomic, so InstallScriptPrompts and CurrentScriptPrompts need no other lock to share it.
std::atomic<ScriptPrompts*> installedPrompts{nullptr};

}  // namespace

ScriptPrompts& CurrentScriptPrompts() {
    static QtScriptPrompts qtPrompts;
    static NoScriptPrompts noPrompts;
    // An installed object wins even with no QApplication. qobject_cast gives null when there is no
    // application instance or it is only a QCoreApplication.
    if (ScriptPrompts* installed = installedPrompts.load()) return *installed;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return noPrompts;
    return qtPrompts;
}

void InstallScriptPrompts(ScriptPrompts* prompts) { installedPrompts.store(prompts); }
