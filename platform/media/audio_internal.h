// Inside of platform/media: the SDL2_mixer output shared by the wave player, MCI and the
// sample library.
#pragma once

#include <SDL2/SDL_mixer.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavo::audio {

// Every call of this folder holds this lock while it touches the mixer or its own state.
std::recursive_mutex& Lock();

// Opens the output on first use; false without an audio device (said once on stderr).
bool Ready();

// The mixer channel of PlaySound; the sample library plays on the others.
constexpr int kWaveChannel = 0;

// Decodes a sound file image (WAV, OGG, MP3...); null when it is none or the output is closed.
Mix_Chunk* Decode(const std::uint8_t* data, std::size_t size);

// Reads a whole file named by a program path (bounded); false when it cannot be read.
bool ReadSoundFile(const char* programPath, std::vector<std::uint8_t>& out);

}  // namespace tavo::audio
