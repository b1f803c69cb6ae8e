/*
 * Answers a group of script operations with what the desktop offers. Audio handles map ids to file
 * paths for the sound player, the clipboard is reached on the UI thread, URLs and files go to the
 * desktop shell, and an image file can be copied into the Pictures folder. Notification and haptic
 * requests get fixed answers. StopAllSounds, the reset's first step, also ends timer and HTTP
 * deliveries.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QStandardPaths>

#include <filesystem>
#include <string>
#include <system_error>

#include "gui/desktop_shell.h"
#include "gui/gui_dispatch.h"
#include "gui/gui_http.h"
#include "gui/gui_registry.h"
#include "gui/gui_request.h"
#include "gui/gui_timers.h"
#include "gui/script_path.h"
#include "gui/sound_player.h"
#include "bridge/ui_thread.h"
#include "interpreter/make_value.h"

namespace fs = std::filesystem;

namespace {

// The value under `key` without adding it, or null when absent.
const Value* LookUpRequestKey(const Value& request, const char* key) {
    // Unlike ReadRequestValue, find leaves the script's DICT unchanged. The request must still be
    // a DICT.
    const auto found = request.dict()->pairs.find(Value(key));
    return found == request.dict()->pairs.end() ? nullptr : &found->second;
}

bool ExistsQuietly(const fs::path& path) {
    std::error_code error;
    // An empty path or a filesystem error counts as absent, and no exception is thrown.
    return !path.empty() && fs::exists(path, error) && !error;
}

// The option's sound operations on a registered audio id.
Value AudioOnHandle(const Value& request, const std::string& option) {
    const Value* handle = LookUpRequestKey(request, "handle");
    const GuiObjectId id = handle ? HandleValueId(*handle) : 0;
    // With no "handle" key, or with a value that is not a HANDLE, every option fails with 0.
    if (id == 0) return Value(0);
    if (option == "OpenAudio") {
        // OpenAudio stores the path only if the file exists now. It accepts any nonzero id,
        // including one that CreateAudio did not make.
        const fs::path path = ResolveScriptPath(request);
        if (!ExistsQuietly(path)) return Value(0);
        GuiRegistryGuard guard(GuiRegistryLock);
        AudioRegistry.insert_or_assign(id, path.string());
        return Value(1);
    }
    // The path is copied out so the lock is not held while the player starts.
    std::string path;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto found = AudioRegistry.find(id);
        if (found == AudioRegistry.end()) return Value(0);
        path = found->second;
    }
    if (option == "PlayAudio") {
        if (!PlaySoundFile(path)) return Value(0);
        GuiRegistryGuard guard(GuiRegistryLock);
        PlayingAudioId = id;
        return Value(1);
    }
    // Both options stop whatever is playing. PlayingAudioId is cleared only when it was this id.
    if (option == "StopAudio" || option == "PauseAudio") {
        StopSoundPlayback();
        GuiRegistryGuard guard(GuiRegistryLock);
        if (PlayingAudioId == id) PlayingAudioId = 0;
        return Value(1);
    }
    return Value(0);
}

Value AudioPlay(Value& request) {
    const Value* optionValue = LookUpRequestKey(request, "option");
    // An absent, non-string or empty option means PlayFile, which plays the resolved path directly
    // without a handle.
    std::string option = "PlayFile";
    if (optionValue && optionValue->type == ValueType::String && !optionValue->text().empty()) {
        option = optionValue->text();
    }
    if (option == "CreateAudio") {
        const GuiObjectId id = TakeGuiObjectId();
        GuiRegistryGuard guard(GuiRegistryLock);
        // The id is registered with an empty path until OpenAudio stores one for it.
        AudioRegistry.insert_or_assign(id, std::string());
        return MakePointerValue(id);
    }
    if (option == "PlayFile") return Value(PlaySoundFile(ResolveScriptPath(request)) ? 1 : 0);
    return AudioOnHandle(request, option);
}

// The clipboard belongs to the UI thread.
bool SetClipboardText(const std::string& text) {
    bool done = false;
    RunOnUiThread([&] {
        // Without a QGuiApplication, as in the plugin with no display, there is no clipboard. In
        // that case done stays false and the answer is 0.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        done = true;
    });
    return done;
}

Value SetClipboard(Value& request) { return Value(SetClipboardText(ReadRequestText(request, "text")) ? 1 : 0); }

Value GetClipboardText(Value&) {
    std::string text;
    RunOnUiThread([&] {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
        text = QGuiApplication::clipboard()->text().toUtf8().toStdString();
    });
    // The text is empty when there is no clipboard.
    return Value(std::move(text));
}

Value OpenUrl(Value& request) { return Value(CurrentDesktopShell().Open(ReadRequestText(request, "url")) ? 1 : 0); }

Value ShareFile(Value& request) {
    const fs::path path = ResolveScriptPath(request);
    if (!ExistsQuietly(path)) return Value(0);
    return Value(CurrentDesktopShell().ShowFile(path) ? 1 : 0);
}

// Copies a regular file into "NerlRun" under the user's Pictures folder,
// under a free name.
bool CopyToPicturesFolder(const fs::path& path) {
    std::error_code error;
    // Only regular files are copied, so a directory or a missing path gives false.
    if (path.empty() || !fs::is_regular_file(path, error) || error) return false;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) return false;
    const fs::path folder = fs::path(pictures.toStdString()) / "NerlRun";
    fs::create_directories(folder, error);
    if (error) return false;
    try {
        // A filesystem_error thrown while the name is chosen or the file is copied answers false.
        const fs::path target = MakeUniqueFileName(folder, path.filename());
        return fs::copy_file(path, target, fs::copy_options::overwrite_existing, error) && !error;
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

Value SaveImageToPhotos(Value& request) { return Value(CopyToPicturesFolder(ResolveScriptPath(request)) ? 1 : 0); }

// Nothing is scheduled; the answer is the identifier the script will cancel by.
Value ScheduleNotification(Value& request) {
    std::string identifier = ReadRequestText(request, "identifier");
    // A missing identifier gets a fresh one from the shared id space, such as nerl-linux-1042, so
    // each generated identifier is distinct.
    if (identifier.empty()) identifier = "nerl-linux-" + std::to_string(TakeGuiObjectId());
    return Value(std::move(identifier));
}

Value AnswerOne(Value&) { return Value(1); }
Value AnswerZero(Value&) { return Value(0); }
Value AnswerEmptyText(Value&) { return Value(""); }

}  // namespace

// The reset's first step. Timer ticks and replies still on their way belong
// to the run that ends here, so they are dropped with its sound.
void StopAllSounds() {
    StopSoundPlayback();
    EndTimerDeliveries();
    // Playback stops first, then the timer generation advances, then HTTP replies are dropped. All
    // of this happens before ResetGuiObjects first takes the registry lock.
    DropPendingHttpReplies();
}

void RegisterSoundOperations(GuiOperationTable& table) {
    table.Add("AudioPlay", AudioPlay);
    table.Add("OpenURL", OpenUrl);
    // ShareText and SetClipboardText share one handler, so sharing text puts it on the clipboard.
    table.Add("ShareText", SetClipboard);
    table.Add("ShareFile", ShareFile);
    table.Add("GetClipboardText", GetClipboardText);
    table.Add("SetClipboardText", SetClipboard);
    table.Add("Haptic", AnswerZero);
    table.Add("TakePhoto", AnswerEmptyText);
    table.Add("SaveImageToPhotos", SaveImageToPhotos);
    table.Add("RequestNotificationPermission", AnswerOne);
    table.Add("ScheduleNotification", ScheduleNotification);
    table.Add("CancelNotification", AnswerOne);
    table.Add("CancelAllNotifications", AnswerOne);
}
