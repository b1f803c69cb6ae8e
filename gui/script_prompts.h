#pragma once
// The modal dialogs that scripts open (file, folder, save, colour, input and
// message boxes). The GUI operations ask through this interface, on the UI
// thread, so that tests can answer in place of a person.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class MessageButtons { Ok, OkCancel, YesNoCancel };

// The platform's button codes that MessageBox answers; 0 when no box could be shown.
enum MessageAnswer : int { AnswerNone = 0, AnswerOk = 1, AnswerCancel = 2, AnswerYes = 6, AnswerNo = 7 };

// What a dialog answers, handed over on the UI thread.
template <class T>
using PromptAnswer = std::function<void(T)>;

// Each call opens its dialog on the UI thread and returns at once: the
// dialog blocks neither the editor nor the script windows, and `done`
// receives the answer once it closes (at once from prompts that answer
// without asking).
class ScriptPrompts {
public:
    virtual ~ScriptPrompts() = default;

    // Full paths of the chosen files, in the dialog's order; empty when
    // cancelled. `folder` and `filter` may be empty (the dialog's defaults).
    virtual void ChooseFilesToOpen(const std::string& title, bool multiple, const std::string& folder,
                                   const std::string& filter, PromptAnswer<std::vector<std::string>> done) = 0;
    virtual void ChooseFolder(const std::string& title, PromptAnswer<std::optional<std::string>> done) = 0;
    // Asks before an existing file is replaced.
    virtual void ChooseFileToSave(const std::string& title, const std::string& folder,
                                  PromptAnswer<std::optional<std::string>> done) = 0;
    // Colours as 0xRRGGBB.
    virtual void ChooseColour(uint32_t initial, PromptAnswer<std::optional<uint32_t>> done) = 0;
    // The input box: the entered text after OK, nothing after Cancel.
    virtual void AskText(const std::string& caption, const std::string& okText, const std::string& cancelText,
                         const std::string& defaultText, PromptAnswer<std::optional<std::string>> done) = 0;
    virtual void ShowMessage(const std::string& caption, const std::string& message, MessageButtons buttons,
                             PromptAnswer<MessageAnswer> done) = 0;
    // Closes every dialog still open; each answers as if cancelled.
    virtual void CloseAll() {}
};

// The prompts in use: Qt's dialogs owned by the editor frame, unless a test
// has installed its own. Without a widget application (a run without the
// editor) no dialog can be shown: each answers as if cancelled, and the
// message box with AnswerNone. Set before any run; the object stays owned by the
// caller and must outlive its use.
ScriptPrompts& CurrentScriptPrompts();
void InstallScriptPrompts(ScriptPrompts* prompts);  // null: back to Qt's dialogs
