// Inside of platform/media: the SDL2_mixer output shared by the wave player, MCI and the
// sample library.
#pragma once

#include <SDL2/SDL_mixer.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavo::audio {

// Every call of this folder holds this lock while it touches the mixer or its own state.
std::recursive_mutex& Lock();

// Whether sounds can be heard: the audio subsystem starts on first use; false without an audio
// device (said once on stderr). The output itself opens only for playing (Open).
bool Ready();

// Whether SDL may probe ALSA given its SDL_AUDIODRIVER hint (null or empty when unset; else a
// comma-separated list of driver names that SDL tries in that order, matched without regard to
// case): unset, SDL tries every driver it has in its own order (PulseAudio first, then ALSA
// when that finds no server), so ALSA may be reached; set, only when the list names it.
bool AlsaMayBeProbed(const char* drivers);
// Whether this SDL has an ALSA driver built in.
bool SdlHasAlsa();

// Opens the output for a sound about to play (at once when it was closed). The output is
// closed again, and SDL's audio thread ends, once nothing has played for a while: a client at
// rest costs nothing. It always opens in the same format, so decoded chunks stay valid across a
// close. False when it cannot be opened.
bool Open();
// Whether the output is open now; the mixer's channel calls mean nothing while it is not.
bool IsOpen();

// Waits, with Lock() held once by the caller (released meanwhile), until the channel has
// stopped playing or the limit has passed. Woken by the mixer when a channel ends.
void WaitWhilePlaying(int channel, std::chrono::steady_clock::time_point limit);

// The mixer channel of PlaySound; the sample library plays on the others.
constexpr int kWaveChannel = 0;

// Decodes a sound file image (WAV, OGG, MP3...); null when it is none or there is no output.
Mix_Chunk* Decode(const std::uint8_t* data, std::size_t size);

// Reads a whole file named by a program path (bounded); false when it cannot be read.
bool ReadSoundFile(const char* programPath, std::vector<std::uint8_t>& out);

// Frees the loaded music of every MCI device (none plays): called before the output closes,
// the music is loaded again when it is next played (mci.cpp).
void ReleaseMusic();

}  // namespace tavo::audio
