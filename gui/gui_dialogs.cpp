#include <optional>
#include <string>
#include <vector>

#include "gui/coordinates.h"
#include "gui/gui_dispatch.h"
#include "gui/gui_request.h"
#include "gui/script_callback.h"
#include "gui/script_prompts.h"
#include "host/ui_thread.h"

// Every dialog is shown on the UI thread, owned by the editor frame, while
// the script's thread waits for its answer.

namespace {

constexpr const char* PhotoFilter = "Image Files|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|All Files|*.*||";

Value StringArray(const std::vector<std::string>& texts) {
    Value array = MakeArrayValue(static_cast<int64_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) array.array()->elements[i] = Value(texts[i]);
    return array;
}

// A present key's text; "" when absent (nothing is added).
std::string PresentText(Value& request, const char* key) {
    return HasRequestKey(request, key) ? ReadRequestText(request, key) : std::string();
}

Value FileDialog(Value& request) {
    const std::string title = ReadRequestText(request, "title");
    std::vector<std::string> paths;
    if (HasRequestKey(request, "dir") && ReadRequestFlag(request, "dir")) {
        RunOnUiThread([&] {
            if (auto folder = CurrentScriptPrompts().ChooseFolder(title)) paths.push_back(*folder);
        });
        return StringArray(paths);
    }
    const bool multiple = HasRequestKey(request, "multisel") && ReadRequestFlag(request, "multisel");
    RunOnUiThread([&] { paths = CurrentScriptPrompts().ChooseFilesToOpen(title, multiple, "", ""); });
    return StringArray(paths);
}

Value SaveDialog(Value& request) {
    const std::string title = ReadRequestText(request, "title");
    const std::string folder = PresentText(request, "defaultdir");
    std::optional<std::string> path;
    RunOnUiThread([&] { path = CurrentScriptPrompts().ChooseFileToSave(title, folder); });
    return StringArray(path ? std::vector<std::string>{*path} : std::vector<std::string>{});
}

Value PickPhoto(Value& request) {
    const std::string folder = PresentText(request, "curdir");
    std::vector<std::string> paths;
    RunOnUiThread([&] { paths = CurrentScriptPrompts().ChooseFilesToOpen("", false, folder, PhotoFilter); });
    return Value(paths.empty() ? std::string() : paths.front());
}

// 0xRRGGBB from an ARGB colour and back into the colour text's reference.
uint32_t RgbOf(ArgbColour colour) { return colour & 0xFFFFFFu; }
RgbColourRef ColourRefOf(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

Value ColorDialog(Value& request) {
    uint32_t initial = 0;
    if (HasRequestKey(request, "defaultcolor")) initial = RgbOf(ParseColourText(ReadRequestText(request, "defaultcolor")));
    std::optional<uint32_t> chosen;
    RunOnUiThread([&] { chosen = CurrentScriptPrompts().ChooseColour(initial); });
    if (!chosen) return Value(0);
    // The one callback that runs on the script's own thread.
    const ScriptCallback callback = ReadScriptCallback(request, "command");
    InvokeScriptCallbackHere(callback, {Value(ColourToHexText(ColourRefOf(*chosen))), callback.param});
    return Value(1);
}

Value InputBox(Value& request) {
    const std::string title = ReadRequestText(request, "title");
    const std::string okText = ReadRequestText(request, "button1");
    std::string cancelText = "Cancel";
    if (HasRequestKey(request, "button2")) cancelText = ReadRequestText(request, "button2");
    const std::string defaultText = PresentText(request, "default");
    std::optional<std::string> entered;
    RunOnUiThread([&] { entered = CurrentScriptPrompts().AskText(title, okText, cancelText, defaultText); });
    return Value(entered.value_or(std::string()));
}

Value MessageBox(Value& request) {
    const bool second = HasRequestKey(request, "button2");
    const bool third = HasRequestKey(request, "button3");
    const std::string title = ReadRequestText(request, "title");
    const std::string message = ReadRequestText(request, "message");
    const MessageButtons buttons = third ? MessageButtons::YesNoCancel : second ? MessageButtons::OkCancel : MessageButtons::Ok;
    MessageAnswer answer = AnswerNone;
    RunOnUiThread([&] { answer = CurrentScriptPrompts().ShowMessage(title.empty() ? "Nerl" : title, message, buttons); });
    return Value(static_cast<int>(answer));
}

}  // namespace

void RegisterDialogOperations(GuiOperationTable& table) {
    table.Add("FileDialog", FileDialog);
    table.Add("SaveDialog", SaveDialog);
    table.Add("PickPhoto", PickPhoto);
    table.Add("ColorDialog", ColorDialog);
    table.Add("InputBox", InputBox);
    table.Add("MessageBox", MessageBox);
}
