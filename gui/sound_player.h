#pragma once
// Sound playback for scripts: one audio device, one sound at a time. Starting
// a sound ends the one before; a sound plays on after the call returns.

#include <filesystem>

// Starts playing the WAV file at `path`. False for an empty path, a file that
// does not exist or cannot be read as WAV, or when there is no audio device.
bool PlaySoundFile(const std::filesystem::path& path);

// Ends whatever is playing. Does nothing when no sound was ever played.
void StopSoundPlayback();
