#pragma once
// The modal dialogs that scripts open (file, folder, save, colour, input and
// message boxes). The GUI operations ask through this interface, on the UI
// thread, so that tests can answer in place of a person.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class MessageButtons { Ok, OkCancel, YesNoCancel };

// The platform's button codes that MessageBox answers; 0 when no box could be shown.
enum MessageAnswer : int { AnswerNone = 0, AnswerOk = 1, AnswerCancel = 2, AnswerYes = 6, AnswerNo = 7 };

class ScriptPrompts {
public:
    virtual ~ScriptPrompts() = default;

    // Full paths of the chosen files, in the dialog's order; empty when
    // cancelled. `folder` and `filter` may be empty (the dialog's defaults).
    virtual std::vector<std::string> ChooseFilesToOpen(const std::string& title, bool multiple,
                                                       const std::string& folder, const std::string& filter) = 0;
    virtual std::optional<std::string> ChooseFolder(const std::string& title) = 0;
    // Asks before an existing file is replaced.
    virtual std::optional<std::string> ChooseFileToSave(const std::string& title, const std::string& folder) = 0;
    // Colours as 0xRRGGBB.
    virtual std::optional<uint32_t> ChooseColour(uint32_t initial) = 0;
    // The input box: the entered text after OK, nothing after Cancel.
    virtual std::optional<std::string> AskText(const std::string& caption, const std::string& okText,
                                               const std::string& cancelText, const std::string& defaultText) = 0;
    virtual MessageAnswer ShowMessage(const std::string& caption, const std::string& message,
                                      MessageButtons buttons) = 0;
};

// The prompts in use: Qt's dialogs owned by the editor frame, unless a test
// has installed its own. Without a widget application (a run without the
// editor) no dialog can be shown: each answers as if cancelled, and the
// message box with AnswerNone. Set before any run; the object stays owned by the
// caller and must outlive its use.
ScriptPrompts& CurrentScriptPrompts();
void InstallScriptPrompts(ScriptPrompts* prompts);  // null: back to Qt's dialogs
