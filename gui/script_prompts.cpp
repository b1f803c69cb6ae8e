#include "gui/script_prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

#include <atomic>

#include "gui/input_dialog.h"
#include "host/ui_thread.h"

namespace {

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

// Turns "Name|*.a;*.b|Other|*.*||" into Qt's "Name (*.a *.b);;Other (*.*)".
QString QtFilter(const std::string& filter) {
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
    std::vector<std::string> ChooseFilesToOpen(const std::string& title, bool multiple, const std::string& folder,
                                               const std::string& filter) override {
        std::vector<std::string> paths;
        if (multiple) {
            for (const QString& path : QFileDialog::getOpenFileNames(Owner(), ToQt(title), ToQt(folder), QtFilter(filter))) {
                paths.push_back(FromQt(path));
            }
        } else {
            const QString path = QFileDialog::getOpenFileName(Owner(), ToQt(title), ToQt(folder), QtFilter(filter));
            if (!path.isEmpty()) paths.push_back(FromQt(path));
        }
        return paths;
    }

    std::optional<std::string> ChooseFolder(const std::string& title) override {
        const QString path = QFileDialog::getExistingDirectory(Owner(), ToQt(title));
        if (path.isEmpty()) return std::nullopt;
        return FromQt(path);
    }

    std::optional<std::string> ChooseFileToSave(const std::string& title, const std::string& folder) override {
        const QString path = QFileDialog::getSaveFileName(Owner(), ToQt(title), ToQt(folder));
        if (path.isEmpty()) return std::nullopt;
        return FromQt(path);
    }

    std::optional<uint32_t> ChooseColour(uint32_t initial) override {
        const QColor chosen = QColorDialog::getColor(QColor::fromRgb(initial), Owner());
        if (!chosen.isValid()) return std::nullopt;
        return static_cast<uint32_t>(chosen.rgb() & 0xFFFFFFu);
    }

    std::optional<std::string> AskText(const std::string& caption, const std::string& okText,
                                       const std::string& cancelText, const std::string& defaultText) override {
        CNerlInputDialog dialog(ToQt(caption), ToQt(okText), ToQt(cancelText), ToQt(defaultText), Owner());
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return FromQt(dialog.resultText());
    }

    MessageAnswer ShowMessage(const std::string& caption, const std::string& message,
                              MessageButtons buttons) override {
        QMessageBox::StandardButtons shown = QMessageBox::Ok;
        if (buttons == MessageButtons::OkCancel) shown = QMessageBox::Ok | QMessageBox::Cancel;
        if (buttons == MessageButtons::YesNoCancel) shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        QMessageBox box(QMessageBox::Information, ToQt(caption), ToQt(message), shown, Owner());
        switch (box.exec()) {
            case QMessageBox::Ok: return AnswerOk;
            case QMessageBox::Yes: return AnswerYes;
            case QMessageBox::No: return AnswerNo;
            default: return AnswerCancel;
        }
    }

private:
    static QWidget* Owner() { return MainWindowHandle.load(); }
};

class NoScriptPrompts final : public ScriptPrompts {
public:
    std::vector<std::string> ChooseFilesToOpen(const std::string&, bool, const std::string&, const std::string&) override {
        return {};
    }
    std::optional<std::string> ChooseFolder(const std::string&) override { return std::nullopt; }
    std::optional<std::string> ChooseFileToSave(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<uint32_t> ChooseColour(uint32_t) override { return std::nullopt; }
    std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&,
                                       const std::string&) override {
        return std::nullopt;
    }
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageButtons) override { return AnswerNone; }
};

std::atomic<ScriptPrompts*> installedPrompts{nullptr};

}  // namespace

ScriptPrompts& CurrentScriptPrompts() {
    static QtScriptPrompts qtPrompts;
    static NoScriptPrompts noPrompts;
    if (ScriptPrompts* installed = installedPrompts.load()) return *installed;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return noPrompts;
    return qtPrompts;
}

void InstallScriptPrompts(ScriptPrompts* prompts) { installedPrompts.store(prompts); }
