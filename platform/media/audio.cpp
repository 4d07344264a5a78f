// The audio output and the one-at-a-time wave player of PlaySound and sndPlaySound.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/media/audio_internal.h"
#include "platform/media/media.h"
#include "platform/win/error.h"
#include "platform/win/files.h"
#include "platform/win/resource.h"

namespace tavo::audio {

namespace {
constexpr std::size_t kMaxSoundBytes = 64u << 20;
bool g_tried = false;
bool g_ready = false;
}  // namespace

std::recursive_mutex& Lock() {
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

bool Ready() {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (g_tried) return g_ready;
    g_tried = true;
    // SDL would otherwise take SIGINT and SIGTERM for an SDL quit event that nobody reads,
    // and the program would no longer end on them (the UI layer handles them instead).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "tavo: no audio device (%s); sounds stay silent\n", SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        std::fprintf(stderr, "tavo: no audio output (%s); sounds stay silent\n", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(32);
    Mix_ReserveChannels(1);  // channel 0 belongs to PlaySound
    g_ready = true;
    return true;
}

Mix_Chunk* Decode(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0 || size > kMaxSoundBytes || !Ready()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    return rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
}

bool ReadSoundFile(const char* programPath, std::vector<std::uint8_t>& out) {
    if (!programPath || !*programPath) return false;
    return ReadDiskFile(ToDiskPath(programPath), out, kMaxSoundBytes) && !out.empty();
}

}  // namespace tavo::audio

using namespace tavo::audio;

namespace {

Mix_Chunk* g_wave = nullptr;  // the chunk on the wave channel

void StopWave() {
    if (!g_wave) return;
    Mix_HaltChannel(kWaveChannel);
    Mix_FreeChunk(g_wave);
    g_wave = nullptr;
}

bool WavePlaying() {
    return g_wave && Mix_Playing(kWaveChannel);
}

// The bytes of a sound named the way PlaySound's flags say.
bool SoundBytes(LPCSTR sound, DWORD flags, std::vector<std::uint8_t>& out) {
    if ((flags & SND_RESOURCE) == SND_RESOURCE) {
        HRSRC res = FindResource(nullptr, sound, "WAVE");
        if (!res) res = FindResource(nullptr, sound, "sound");
        if (!res) return false;
        auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, res)));
        if (!p) return false;
        out.assign(p, p + SizeofResource(nullptr, res));
        return true;
    }
    if (flags & SND_MEMORY) {
        // A WAVE file image: its length is in its RIFF header.
        auto* p = reinterpret_cast<const std::uint8_t*>(sound);
        if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
        std::uint32_t size =
            p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<std::uint32_t>(p[7]) << 24);
        if (size > (64u << 20)) return false;
        out.assign(p, p + size + 8);
        return true;
    }
    return ReadSoundFile(sound, out);
}

}  // namespace

BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (!sound) {
        StopWave();
        return TRUE;
    }
    if ((flags & SND_NOSTOP) && WavePlaying()) return FALSE;
    std::vector<std::uint8_t> bytes;
    if (!SoundBytes(sound, flags, bytes)) return FALSE;
    if (!Ready()) return TRUE;  // silent: the sound counts as played
    Mix_Chunk* chunk = Decode(bytes.data(), bytes.size());
    if (!chunk) return FALSE;
    StopWave();
    g_wave = chunk;
    if (Mix_PlayChannel(kWaveChannel, chunk, (flags & SND_LOOP) ? -1 : 0) < 0) {
        StopWave();
        return FALSE;
    }
    if (!(flags & SND_ASYNC) && !(flags & SND_LOOP)) {
        // Synchronous: wait until the sound has played (bounded by its length).
        auto limit =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(chunk->alen / 176 + 1000);
        while (Mix_Playing(kWaveChannel) && std::chrono::steady_clock::now() < limit) {
            Lock().unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Lock().lock();
        }
    }
    return TRUE;
}

BOOL sndPlaySoundA(LPCSTR sound, UINT flags) {
    DWORD f = flags;
    if (!(f & SND_MEMORY) && !(f & SND_ALIAS)) f |= SND_FILENAME;
    return PlaySoundA(sound, nullptr, f);
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
    if (!longPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (GetFileAttributes(longPath) == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    DWORD len = static_cast<DWORD>(std::strlen(longPath));
    if (!shortPath || size <= len) return len + 1;
    if (shortPath != longPath) std::memmove(shortPath, longPath, len + 1);
    return len;
}
