#include "gui/sound_player.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Guards the device; audio calls may come from several script threads.
std::mutex soundLock;
SDL_AudioDeviceID device = 0;
SDL_AudioSpec deviceSpec{};
bool deviceFailed = false;  // remembered: the device is tried once per process

// ALSA, which SDL loads when it looks for a device, prints its own
// complaints (no card, no default device) on standard error, where a run
// without the editor puts the run's error text: they go nowhere instead,
// as do SDL's own log lines. SDL reports failures by its results.
void DiscardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietSoundLibraries() {
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
    // Kept loaded: SDL opens the same library, and the handler stays set.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
        using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (auto setHandler = reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"))) {
            setHandler(DiscardAlsaMessage);
        }
    }
}

// Opens the device on first use. Called with soundLock held.
bool OpenDevice() {
    if (device != 0) return true;
    if (deviceFailed) return false;
    QuietSoundLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        deviceFailed = true;
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 4096;
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &deviceSpec, 0);
    if (device == 0) {
        deviceFailed = true;
        return false;
    }
    return true;
}

struct WavBuffer {
    Uint8* data = nullptr;
    ~WavBuffer() { SDL_FreeWAV(data); }
};

}  // namespace

bool PlaySoundFile(const fs::path& path) {
    if (path.empty()) return false;
    std::error_code error;
    if (!fs::exists(path, error) || error) return false;

    SDL_AudioSpec target;
    {
        std::lock_guard guard(soundLock);
        if (!OpenDevice()) return false;
        target = deviceSpec;
    }

    // Loading and converting happen outside the lock: they read a file.
    SDL_AudioSpec fileSpec{};
    WavBuffer wav;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &fileSpec, &wav.data, &length)) return false;

    SDL_AudioCVT conversion;
    if (SDL_BuildAudioCVT(&conversion, fileSpec.format, fileSpec.channels, fileSpec.freq, target.format,
                          target.channels, target.freq) < 0) {
        return false;
    }
    std::unique_ptr<Uint8, decltype(&std::free)> converted(nullptr, &std::free);
    const Uint8* samples = wav.data;
    Uint32 sampleBytes = length;
    if (conversion.needed) {
        converted.reset(static_cast<Uint8*>(std::malloc(static_cast<size_t>(length) * conversion.len_mult)));
        if (!converted) return false;
        std::memcpy(converted.get(), wav.data, length);
        conversion.buf = converted.get();
        conversion.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&conversion) != 0) return false;
        samples = converted.get();
        sampleBytes = static_cast<Uint32>(conversion.len_cvt);
    }

    std::lock_guard guard(soundLock);
    SDL_ClearQueuedAudio(device);
    if (SDL_QueueAudio(device, samples, sampleBytes) != 0) return false;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void StopSoundPlayback() {
    std::lock_guard guard(soundLock);
    if (device != 0) SDL_ClearQueuedAudio(device);
}
