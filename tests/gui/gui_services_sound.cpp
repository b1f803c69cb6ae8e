/*
 * Exercises the GUI service operations one request at a time: script path resolution, audio
 * playback handles, the clipboard, saving images into the Pictures folder, desktop-shell calls and
 * the fixed answers of phone-only operations. Each test builds a request DICT with `Request`,
 * passes it through `Dispatch` and checks the integer, text or handle that comes back. Some tests
 * also check which keys the operation left in the request. The suite shares one temporary folder
 * and one application, both set up once in `SetUpTestSuite`. HOME points into that folder, so
 * files the operations write stay inside it.
 */
#include <gtest/gtest.h>

#include <QStandardPaths>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/desktop_shell.h"
#include "gui/gui_registry.h"
#include "gui/gui_request.h"
#include "gui/script_path.h"
#include "gui_services_support.h"
#include "interpreter/make_value.h"

namespace {

namespace fs = std::filesystem;

// A valid 16-bit mono PCM WAV of a short silence.
void WriteWav(const fs::path& path) {
    // 800 samples at 8000 Hz give a tenth of a second of sound.
    const uint32_t samples = 800, rate = 8000;
    // Each 16-bit mono sample takes 2 bytes, so 800 samples fill 1600 data bytes.
    const uint32_t dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    // The helpers copy the integer's bytes as they lie in memory, and WAV headers are
    // little-endian.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size counts everything after this field: 4 for "WAVE", 24 for the fmt chunk, 8 for
    // the data chunk header and 1600 data bytes, which gives 36 + 1600 = 1636.
    u32(36 + dataBytes);
    out << "WAVEfmt ";
    // A PCM fmt chunk body is 16 bytes long, followed by format tag 1 (PCM) and 1 channel.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // The byte rate is rate × channels × bytes per sample, 8000 × 1 × 2 = 16000, and the block
    // align of 2 that follows is one sample frame.
    u32(rate * 2);
    u16(2);
    u16(16);
    out << "data";
    u32(dataBytes);
    // The zero bytes are silent samples.
    out << std::string(dataBytes, '\0');
}

// Suite fixture: the environment, the application and the test files are created once for every
// test in the suite and removed after the last one.
class ServicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps concurrent runs of the suite from sharing or deleting
        // each other's folder.
        folder = fs::temp_directory_path() / ("nerl_services_" + std::to_string(::getpid()));
        fs::create_directories(folder / "sounds");
        // The Pictures folder lives under this HOME for the whole program.
        setenv("HOME", folder.c_str(), 1);
        // Configuration lookups resolve inside the temporary folder too, so the run writes nothing
        // outside it.
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        // No sound card is needed: the dummy driver consumes the samples.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The environment is set before the application and its bindings are created.
        ServicesTestApplication();
        WriteWav(folder / "sounds" / "a.wav");
        // The file has a .wav name but text content, so opening it by name succeeds while decoding
        // fails.
        std::ofstream(folder / "not_a_sound.wav") << "plain text";
    }
    // Deleting the folder also removes the Pictures directory that SaveImageToPhotos filled under
    // the fake HOME.
    static void TearDownTestSuite() { fs::remove_all(folder); }
    // The path is static so that the static suite hooks and every test see the same folder.
    static inline fs::path folder;
};

// A relative path is joined onto curdir. An absolute path ignores curdir and is normalised, so
// "/tmp/x/../y.wav" becomes "/tmp/y.wav". An empty path yields curdir itself. A missing path key
// or a non-DICT argument yields an empty path.
TEST_F(ServicesTest, ResolveScriptPathJoinsCurdirOnlyForRelativePaths) {
    const std::string curdir = folder.string() + "/";
    EXPECT_EQ(ResolveScriptPath(Request({{"path", Value("sounds/a.wav")}, {"curdir", Value(curdir)}})),
              folder / "sounds" / "a.wav");
    EXPECT_EQ(ResolveScriptPath(Request({{"path", Value("/tmp/x/../y.wav")}, {"curdir", Value(curdir)}})),
              fs::weakly_canonical("/tmp/y.wav"));
    EXPECT_EQ(ResolveScriptPath(Request({{"path", Value("")}, {"curdir", Value(curdir)}})),
              fs::weakly_canonical(folder / ""));
    EXPECT_EQ(ResolveScriptPath(Request({{"curdir", Value(curdir)}})), fs::path());
    EXPECT_EQ(ResolveScriptPath(Value("a.wav")), fs::path());
    // Resolving must not write a curdir key into the caller's request when the request has none.
    const Value request = Request({{"path", Value("a.wav")}});
    ResolveScriptPath(request);
    EXPECT_FALSE(HasKey(request, "curdir"));
}

TEST_F(ServicesTest, AudioOptions) {
    const std::string curdir = folder.string() + "/";
    Value onlyPath =
        Request({{"type", Value("AudioPlay")}, {"path", Value("sounds/a.wav")}, {"curdir", Value(curdir)}});
    // With no option, AudioPlay opens and plays the file in one step and leaves the request
    // without option or handle keys.
    EXPECT_EQ(Dispatch(onlyPath).integer(), 1);
    EXPECT_FALSE(HasKey(onlyPath, "option"));
    EXPECT_FALSE(HasKey(onlyPath, "handle"));
    // An empty option string behaves the same as no option.
    EXPECT_EQ(Dispatch(Request({{"type", Value("AudioPlay")},
                                {"option", Value("")},
                                {"path", Value("sounds/a.wav")},
                                {"curdir", Value(curdir)}}))
                  .integer(),
              1);
    // A missing file and a file that fails to decode both answer 0.
    EXPECT_EQ(
        Dispatch(Request({{"type", Value("AudioPlay")}, {"path", Value("missing.wav")}, {"curdir", Value(curdir)}}))
            .integer(),
        0);
    EXPECT_EQ(
        Dispatch(Request({{"type", Value("AudioPlay")}, {"path", Value("not_a_sound.wav")}, {"curdir", Value(curdir)}}))
            .integer(),
        0);

    // Two CreateAudio calls in a row must return handles whose ids differ by exactly one.
    const Value first = Dispatch(Request({{"type", Value("AudioPlay")}, {"option", Value("CreateAudio")}}));
    const Value second = Dispatch(Request({{"type", Value("AudioPlay")}, {"option", Value("CreateAudio")}}));
    ASSERT_EQ(first.type, ValueType::Handle);
    EXPECT_EQ(HandleValueId(second), HandleValueId(first) + 1);
    // Each call sends the same file, so OpenAudio always has something to open.
    auto onHandle = [&](const char* option, const Value& handle) {
        return Dispatch(Request({{"type", Value("AudioPlay")},
                                 {"option", Value(option)},
                                 {"handle", handle},
                                 {"path", Value("sounds/a.wav")},
                                 {"curdir", Value(curdir)}}))
            .integer();
    };
    EXPECT_EQ(onHandle("PlayAudio", first), 0);  // no file opened yet
    EXPECT_EQ(onHandle("OpenAudio", first), 1);
    EXPECT_EQ(onHandle("PlayAudio", first), 1);
    EXPECT_EQ(onHandle("StopAudio", second), 1);  // stops what the other started
    // PauseAudio succeeds on the handle that opened the file, while Rewind answers 0 here.
    EXPECT_EQ(onHandle("PauseAudio", first), 1);
    EXPECT_EQ(onHandle("Rewind", first), 0);
    EXPECT_EQ(onHandle("StopAudio", Value(HandleValueId(first))), 0);  // an INT names nothing

    // An id CreateAudio never made still takes a file.
    const Value stranger = MakePointerValue(GuiObjectId{999999});
    // The stranger id cannot stop anything yet, but it can open the file and play it.
    EXPECT_EQ(onHandle("StopAudio", stranger), 0);
    EXPECT_EQ(onHandle("OpenAudio", stranger), 1);
    EXPECT_EQ(onHandle("PlayAudio", stranger), 1);
    {
        // The registry is read under its lock, and the playing id is the stranger's raw number.
        GuiRegistryGuard guard(GuiRegistryLock);
        EXPECT_EQ(PlayingAudioId, 999999);
    }
    // Clearing the GUI objects drops the opened file, so the stranger has nothing left to play.
    ResetGuiObjects();
    EXPECT_EQ(onHandle("PlayAudio", stranger), 0);
}

TEST_F(ServicesTest, ClipboardRoundTrip) {
    // Multi-byte UTF-8 text checks that the clipboard keeps the bytes unchanged in both
    // directions.
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC";
    EXPECT_EQ(Dispatch(Request({{"type", Value("SetClipboardText")}, {"text", Value(text)}})).integer(), 1);
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetClipboardText")}})).text(), text);

    // ShareText with no text answers 1 and writes an UNDEFINED "text" key into the caller's
    // request. The clipboard then reads back empty.
    Value share = Request({{"type", Value("ShareText")}});
    EXPECT_EQ(Dispatch(share).integer(), 1);
    EXPECT_TRUE(HasKey(share, "text"));
    EXPECT_EQ(Key(share, "text").type, ValueType::Undefined);
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetClipboardText")}})).text(), "");
}

TEST_F(ServicesTest, SaveImageToPhotosPicksAFreeName) {
    // Because HOME was redirected, the Pictures location lies inside the suite's temporary folder.
    const fs::path pictures =
        fs::path(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
    ASSERT_FALSE(pictures.empty());
    const fs::path target = pictures / "NerlRun";
    fs::create_directories(target);
    // With a.png and a_2.png already taken, the next free name for a copy of a.png is a_3.png.
    std::ofstream(target / "a.png") << "old";
    std::ofstream(target / "a_2.png") << "old";
    std::ofstream(folder / "a.png") << "new";
    const std::string curdir = folder.string() + "/";
    EXPECT_EQ(
        Dispatch(Request({{"type", Value("SaveImageToPhotos")}, {"path", Value("a.png")}, {"curdir", Value(curdir)}}))
            .integer(),
        1);
    // Reading "new" proves the copy came from the curdir file and did not overwrite an existing
    // one.
    std::ifstream copied(target / "a_3.png");
    std::string content;
    copied >> content;
    EXPECT_EQ(content, "new");
    // A directory as the path, and a request with no path at all, both answer 0.
    EXPECT_EQ(
        Dispatch(Request({{"type", Value("SaveImageToPhotos")}, {"path", Value("sounds")}, {"curdir", Value(curdir)}}))
            .integer(),
        0);
    EXPECT_EQ(Dispatch(Request({{"type", Value("SaveImageToPhotos")}})).integer(), 0);
}

TEST_F(ServicesTest, MakeUniqueFileNameKeepsTheExtension) {
    const fs::path place = folder / "unique";
    fs::create_directories(place);
    // The extension is only the part after the last dot, so "b.tar.gz" becomes "b.tar_2.gz". A
    // dot-file such as ".hidden" has no extension and gets "_2" at its end.
    EXPECT_EQ(MakeUniqueFileName(place, "b.tar.gz"), place / "b.tar.gz");
    std::ofstream(place / "b.tar.gz") << "x";
    EXPECT_EQ(MakeUniqueFileName(place, "b.tar.gz"), place / "b.tar_2.gz");
    std::ofstream(place / ".hidden") << "x";
    EXPECT_EQ(MakeUniqueFileName(place, ".hidden"), place / ".hidden_2");
}

// Desktop shell that records each address and file it is asked to handle and gives the same
// configurable answer to all of them.
class RecordingShell : public DesktopShell {
public:
    bool Open(const std::string& address) override {
        opened.push_back(address);
        return answer;
    }
    bool ShowFile(const fs::path& file) override {
        shown.push_back(file);
        return answer;
    }
    bool answer = true;
    std::vector<std::string> opened;
    std::vector<fs::path> shown;
};

TEST_F(ServicesTest, ShellOperations) {
    RecordingShell shell;
    // The operations reach the installed shell, so nothing is opened on the real desktop.
    InstallDesktopShell(&shell);
    const std::string curdir = folder.string() + "/";
    EXPECT_EQ(Dispatch(Request({{"type", Value("OpenURL")}, {"url", Value("https://example.org/")}})).integer(), 1);
    EXPECT_EQ(
        Dispatch(Request({{"type", Value("ShareFile")}, {"path", Value("sounds/a.wav")}, {"curdir", Value(curdir)}}))
            .integer(),
        1);
    // A file that does not exist answers 0 and never reaches the shell, so `shown` keeps only
    // a.wav.
    EXPECT_EQ(Dispatch(Request({{"type", Value("ShareFile")}, {"path", Value("gone.txt")}, {"curdir", Value(curdir)}}))
                  .integer(),
              0);
    shell.answer = false;
    // When the shell refuses, OpenURL answers 0, but the address is still recorded.
    EXPECT_EQ(Dispatch(Request({{"type", Value("OpenURL")}, {"url", Value("nowhere")}})).integer(), 0);
    // The shell is a local object, so it is uninstalled before the test returns and destroys it.
    InstallDesktopShell(nullptr);
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://example.org/", "nowhere"}));
    EXPECT_EQ(shell.shown, (std::vector<fs::path>{folder / "sounds" / "a.wav"}));
}

TEST_F(ServicesTest, FixedPhoneAnswers) {
    Value unnamed = Request({{"type", Value("ScheduleNotification")}});
    const std::string generated = Dispatch(unnamed).text();
    ASSERT_EQ(generated.rfind("nerl-linux-", 0), 0u);
    // The prefix "nerl-linux-" is 11 characters long, so the rest of the string is the generated
    // number.
    const int64_t number = std::stoll(generated.substr(11));
    const Value audio = Dispatch(Request({{"type", Value("AudioPlay")}, {"option", Value("CreateAudio")}}));
    // The test requires a handle created later to have a larger id than the generated number.
    EXPECT_GT(HandleValueId(audio), number);
    EXPECT_TRUE(HasKey(unnamed, "identifier"));
    EXPECT_EQ(Dispatch(Request({{"type", Value("ScheduleNotification")}, {"identifier", Value("x1")}})).text(), "x1");

    struct Case {
        const char* type;
        Value answer;
    };
    const Case cases[] = {{"RequestNotificationPermission", Value(1)},
                          {"CancelNotification", Value(1)},
                          {"CancelAllNotifications", Value(1)},
                          {"Haptic", Value(0)},
                          {"TakePhoto", Value("")}};
    // Each case checks type, integer and text, so a wrong type is caught even when the two values
    // compare equal. The type name labels any failure.
    for (const Case& c : cases) {
        const Value result = Dispatch(Request({{"type", Value(c.type)}}));
        EXPECT_EQ(result.type, c.answer.type) << c.type;
        EXPECT_EQ(result.integer(), c.answer.integer()) << c.type;
        EXPECT_EQ(result.text(), c.answer.text()) << c.type;
    }
}

}  // namespace
