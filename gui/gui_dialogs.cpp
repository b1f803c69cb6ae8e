/*
 * Each dialog operation reads its options from the request DICT, opens a prompt on the UI thread
 * through Ask, and blocks the script's thread until the prompt answers or the run stops. A run
 * that stops first closes the prompts and gets the operation's cancelled value. File and folder
 * choices come back as an ARRAY of paths, which is empty when cancelled. PickPhoto and InputBox
 * give text, ColorDialog gives 1 or 0, and MessageBox gives the answer's number.
 * RegisterDialogOperations puts all six into the dispatcher's table.
 */
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gui/coordinates.h"
#include "gui/gui_dispatch.h"
#include "gui/gui_request.h"
#include "gui/script_callback.h"
#include "gui/script_prompts.h"
#include "bridge/ui_thread.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"

// Every dialog is shown on the UI thread, owned by the editor frame, while
// the script's thread waits for its answer outside the interpreter lock, so
// that the run's other threads go on meanwhile.

namespace {

constexpr const char* PhotoFilter = "Image Files|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|All Files|*.*||";
// Nothing notifies the condition variable when the run stops, so the wait wakes this often to
// check StopRequested.
constexpr auto StopPoll = std::chrono::milliseconds(20);

// Shared between Ask and the answer callback; `answer` is set at most once.
template <class T>
struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<T> answer;
};

// Opens a dialog through `open` and waits for its answer. When the run
// stops first, the dialog is closed and the answer is `cancelled`.
template <class T>
T Ask(const std::function<void(ScriptPrompts&, PromptAnswer<T>)>& open, T cancelled) {
    // `done` holds its own reference, so an answer that arrives after Ask has returned still
    // writes to live storage.
    auto pending = std::make_shared<PendingAnswer<T>>();
    const PromptAnswer<T> done = [pending](T answer) {
        {
            std::lock_guard lock(pending->mutex);
            // Only the first answer is kept; any later call to `done` changes nothing.
            if (!pending->answer) pending->answer = std::move(answer);
        }
        pending->answered.notify_all();
    };
    // Opening and closing a dialog touch no Value: their steps run without
    // the lock, and the run's other threads go on meanwhile.
    WaitOutsideInterpreter outside;
    RunOnUiThread([&] { open(CurrentScriptPrompts(), done); });
    // Inside a callback, the run's other callbacks go on meanwhile.
    WaitServingCallbacks([&pending] {
        std::lock_guard lock(pending->mutex);
        return pending->answer.has_value();
    });
    std::unique_lock lock(pending->mutex);
    while (!pending->answer && !StopRequested()) pending->answered.wait_for(lock, StopPoll);
    // An answer that is already present wins over a stop.
    if (pending->answer) return std::move(*pending->answer);
    // The mutex is released before closing, because closing may make a dialog answer, and `done`
    // takes the same mutex; that late answer is ignored.
    lock.unlock();
    RunOnUiThread([] { CurrentScriptPrompts().CloseAll(); });
    return cancelled;
}

// The array has exactly one element per text, so an empty vector gives an empty ARRAY, the
// cancelled result of the path dialogs.
Value StringArray(const std::vector<std::string>& texts) {
    Value array = MakeArrayValue(static_cast<int64_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) array.array()->elements[i] = Value(texts[i]);
    return array;
}

// A present key's text; "" when absent (nothing is added).
std::string PresentText(Value& request, const char* key) {
    return HasRequestKey(request, key) ? ReadRequestText(request, key) : std::string();
}

using OptionalText = std::optional<std::string>;

Value FileDialog(Value& request) {
    const std::string title = ReadRequestText(request, "title");
    // A true "dir" flag switches to the folder chooser, whose single choice becomes a one-element
    // array.
    if (HasRequestKey(request, "dir") && ReadRequestFlag(request, "dir")) {
        const OptionalText folder = Ask<OptionalText>(
            [&](ScriptPrompts& prompts, PromptAnswer<OptionalText> done) { prompts.ChooseFolder(title, done); },
            std::nullopt);
        return StringArray(folder ? std::vector<std::string>{*folder} : std::vector<std::string>{});
    }
    // Without "multisel" at most one file can be chosen; no start folder and no filter are passed.
    const bool multiple = HasRequestKey(request, "multisel") && ReadRequestFlag(request, "multisel");
    return StringArray(Ask<std::vector<std::string>>(
        [&](ScriptPrompts& prompts, PromptAnswer<std::vector<std::string>> done) {
            prompts.ChooseFilesToOpen(title, multiple, "", "", done);
        },
        {}));
}

Value SaveDialog(Value& request) {
    const std::string title = ReadRequestText(request, "title");
    // "defaultdir" is optional; when it is absent, an empty folder is passed to the save chooser.
    const std::string folder = PresentText(request, "defaultdir");
    const OptionalText path = Ask<OptionalText>(
        [&](ScriptPrompts& prompts, PromptAnswer<OptionalText> done) { prompts.ChooseFileToSave(title, folder, done); },
        std::nullopt);
    return StringArray(path ? std::vector<std::string>{*path} : std::vector<std::string>{});
}

Value PickPhoto(Value& request) {
    const std::string folder = PresentText(request, "curdir");
    const std::vector<std::string> paths = Ask<std::vector<std::string>>(
        [&](ScriptPrompts& prompts, PromptAnswer<std::vector<std::string>> done) {
            prompts.ChooseFilesToOpen("", false, folder, PhotoFilter, done);
        },
        {});
    // Unlike the file dialogs, the result is text: the first chosen path, or "" when none was
    // chosen.
    return Value(paths.empty() ? std::string() : paths.front());
}

// 0xRRGGBB from an ARGB colour and back into the colour text's reference.
uint32_t RgbOf(ArgbColour colour) { return colour & 0xFFFFFFu; }
// Swaps the low and high bytes, for example 0x112233 gives 0x11 | 0x2200 | 0x330000 = 0x332211.
RgbColourRef ColourRefOf(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

Value ColorDialog(Value& request) {
    uint32_t initial = 0;
    // Without "defaultcolor" the chooser starts at 0.
    if (HasRequestKey(request, "defaultcolor"))
        initial = RgbOf(ParseColourText(ReadRequestText(request, "defaultcolor")));
    using OptionalColour = std::optional<uint32_t>;
    const OptionalColour chosen = Ask<OptionalColour>(
        [&](ScriptPrompts& prompts, PromptAnswer<OptionalColour> done) { prompts.ChooseColour(initial, done); },
        std::nullopt);
    // A cancelled or stopped choice returns 0 and never calls "command".
    if (!chosen) return Value(0);
    // The one callback that runs on the script's own thread.
    const ScriptCallback callback = ReadScriptCallback(request, "command");
    // The callback gets the chosen colour's hex text and its own parameter, and it finishes before
    // the 1 is returned.
    InvokeScriptCallbackHere(callback, {Value(ColourToHexText(ColourRefOf(*chosen))), callback.Param()});
    return Value(1);
}

Value InputBox(Value& request) {
    const std::string title = ReadRequestText(request, "title");
    const std::string okText = ReadRequestText(request, "button1");
    std::string cancelText = "Cancel";
    // A cancel or stop gives "", just as an empty entry does.
    if (HasRequestKey(request, "button2")) cancelText = ReadRequestText(request, "button2");
    const std::string defaultText = PresentText(request, "default");
    const OptionalText entered = Ask<OptionalText>(
        [&](ScriptPrompts& prompts, PromptAnswer<OptionalText> done) {
            prompts.AskText(title, okText, cancelText, defaultText, done);
        },
        std::nullopt);
    return Value(entered.value_or(std::string()));
}

Value MessageBox(Value& request) {
    const bool second = HasRequestKey(request, "button2");
    const bool third = HasRequestKey(request, "button3");
    const std::string title = ReadRequestText(request, "title");
    const std::string message = ReadRequestText(request, "message");
    // "button3" takes precedence: with both extra buttons the box is YesNoCancel, and with only
    // "button2" it is OkCancel.
    const MessageButtons buttons = third    ? MessageButtons::YesNoCancel
                                   : second ? MessageButtons::OkCancel
                                            : MessageButtons::Ok;
    const MessageAnswer answer = Ask<MessageAnswer>(
        [&](ScriptPrompts& prompts, PromptAnswer<MessageAnswer> done) {
            // An empty title shows "Nerl".
            prompts.ShowMessage(title.empty() ? "Nerl" : title, message, buttons, done);
        },
        AnswerCancel);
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
