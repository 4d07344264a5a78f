// The audio output and the one-at-a-time wave player of PlaySound and sndPlaySound.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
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
// The output's format, the same at every open (no change allowed: SDL converts for the device
// itself), so that chunks decoded while it was open play again after it has been reopened.
constexpr int kRate = 44100;
constexpr int kOutputChannels = 2;
constexpr int kBufferFrames = 1024;
constexpr int kMixChannels = 32;

bool g_tried = false;
bool g_ready = false;
bool g_reopenFailedSaid = false;
std::atomic<bool> g_open{false};
std::atomic<std::uint32_t> g_lingerMs{1000};

// What the closer and the waits of synchronous sounds wait on: sounds ending (told by the
// mixer, on its audio thread or inside a halt) and the output opening or closing. Its mutex is
// never held while the mixer is called, since the mixer tells of an end with its own lock held.
struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t ends = 0;                         // sounds ended so far
    std::chrono::steady_clock::time_point lastUse;  // the last open, play or end
    bool look = false;                              // the closer has something to look at
};

Signal& Sig() {
    static auto* s = new Signal;
    return *s;
}

void Used(bool ended) {
    Signal& s = Sig();
    {
        std::lock_guard<std::mutex> g(s.mutex);
        if (ended) ++s.ends;
        s.lastUse = std::chrono::steady_clock::now();
        s.look = true;
    }
    s.changed.notify_all();
}

void SDLCALL ChannelEnded(int) {
    Used(true);
}

void SDLCALL MusicEnded() {
    Used(true);
}

// Closes the output when nothing plays and nothing has been used for the linger.
void CloseIfQuiet() {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (!g_open || Mix_Playing(-1) > 0 || Mix_PlayingMusic()) return;
    Signal& s = Sig();
    {
        std::lock_guard<std::mutex> sg(s.mutex);
        if (std::chrono::steady_clock::now() - s.lastUse < std::chrono::milliseconds(g_lingerMs))
            return;
    }
    ReleaseMusic();
    Mix_CloseAudio();
    {
        std::lock_guard<std::mutex> sg(s.mutex);
        g_open = false;
    }
    s.changed.notify_all();
}

// The closer's thread: asleep until the output is used, then until it has been quiet for the
// linger (every use starts the linger again), then it closes the output if nothing plays. A
// sound that plays longer is looked at again when it ends.
void CloserLoop() {
    Signal& s = Sig();
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.look; });
        s.look = false;
        for (;;) {
            auto due = s.lastUse + std::chrono::milliseconds(g_lingerMs);
            if (s.changed.wait_until(lock, due, [&] { return s.look; })) {
                s.look = false;
                continue;
            }
            lock.unlock();
            CloseIfQuiet();
            lock.lock();
            break;
        }
    }
}

// libasound's own error lines. On a machine without a sound card it prints eight "ALSA lib ..."
// lines to stderr while SDL looks for a device, before our one-line notice that sounds stay
// silent; the notice says what matters, so the lines are kept out while SDL probes. libasound's
// error handler is a global of its own, read from any thread (SDL's audio thread and its
// device-watching thread too); its default handler first hands each message to the calling
// thread's own ("local") handler when one is set, which is how libasound keeps its device
// listing quiet, the listing SDL's device-watching thread runs every few seconds. So the global
// is never written here: the probing thread alone gets a quiet local handler for the length of
// the probe, and its previous one back afterwards. Errors of other threads, and any error
// after the probe, print as libasound prints them.
namespace alsa {
using LocalHandler = void (*)(const char* file, int line, const char* function, int error,
                              const char* format, std::va_list args);
using SetLocalHandler = LocalHandler (*)(LocalHandler);

void Quiet(const char*, int, const char*, int, const char*, std::va_list) {}

// libasound keeps quiet on the calling thread while this exists. Does nothing where SDL cannot
// reach ALSA (`probed` false) or libasound is missing, so that libasound is loaded only where
// SDL may load it too.
class QuietOnThisThread {
public:
    explicit QuietOnThisThread(bool probed) {
        if (!probed) return;
        library_ = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (!library_) return;
        set_ = reinterpret_cast<SetLocalHandler>(dlsym(library_, "snd_lib_error_set_local"));
        if (set_) previous_ = set_(Quiet);
    }
    ~QuietOnThisThread() {
        if (set_) set_(previous_);
        if (library_) dlclose(library_);  // libasound holds nothing of ours any more
    }
    QuietOnThisThread(const QuietOnThisThread&) = delete;
    QuietOnThisThread& operator=(const QuietOnThisThread&) = delete;

private:
    void* library_ = nullptr;
    SetLocalHandler set_ = nullptr;
    LocalHandler previous_ = nullptr;
};
}  // namespace alsa

bool OpenOutput() {
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, kOutputChannels, kBufferFrames, nullptr, 0) != 0)
        return false;
    Mix_AllocateChannels(kMixChannels);
    Mix_ReserveChannels(1);  // channel 0 belongs to PlaySound
    Mix_ChannelFinished(ChannelEnded);
    Mix_HookMusicFinished(MusicEnded);
    {
        std::lock_guard<std::mutex> g(Sig().mutex);
        g_open = true;
    }
    static const bool closer = [] {
        std::thread(CloserLoop).detach();
        return true;
    }();
    (void)closer;
    Used(false);
    return true;
}
}  // namespace

bool AlsaMayBeProbed(const char* drivers) {
    if (!drivers || !*drivers) return true;
    for (const char* p = drivers;;) {
        const char* end = std::strchr(p, ',');
        std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (n == 4 && SDL_strncasecmp(p, "alsa", 4) == 0) return true;
        if (!end) return false;
        p = end + 1;
    }
}

bool SdlHasAlsa() {
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
        if (SDL_strcasecmp(SDL_GetAudioDriver(i), "alsa") == 0) return true;
    return false;
}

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
    alsa::QuietOnThisThread quiet(SdlHasAlsa() &&
                                  AlsaMayBeProbed(SDL_GetHint(SDL_HINT_AUDIODRIVER)));
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "tavo: no audio device (%s); sounds stay silent\n", SDL_GetError());
        return false;
    }
    if (!OpenOutput()) {
        std::fprintf(stderr, "tavo: no audio output (%s); sounds stay silent\n", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    g_ready = true;
    return true;
}

bool Open() {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (!Ready()) return false;
    if (g_open) {
        Used(false);
        return true;
    }
    if (OpenOutput()) return true;
    if (!g_reopenFailedSaid) {
        std::fprintf(stderr, "tavo: the audio output did not open again (%s)\n", Mix_GetError());
        g_reopenFailedSaid = true;
    }
    return false;
}

bool IsOpen() {
    return g_open;
}

void WaitWhilePlaying(int channel, std::chrono::steady_clock::time_point limit) {
    Signal& s = Sig();
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard<std::mutex> g(s.mutex);
            seen = s.ends;
        }
        // An end after `seen` was read wakes the wait below.
        if (!g_open || !Mix_Playing(channel) || std::chrono::steady_clock::now() >= limit) return;
        Lock().unlock();
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.changed.wait_until(lock, limit, [&] { return s.ends != seen; });
        }
        Lock().lock();
    }
}

void SetOutputLingerForTesting(DWORD ms) {
    g_lingerMs = ms;
    Used(false);
}

bool WaitForOutputForTesting(bool open, DWORD timeoutMs) {
    Signal& s = Sig();
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return g_open == open; });
}

Mix_Chunk* Decode(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0 || size > kMaxSoundBytes || !Open()) return nullptr;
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
    if (IsOpen()) Mix_HaltChannel(kWaveChannel);
    Mix_FreeChunk(g_wave);
    g_wave = nullptr;
}

bool WavePlaying() {
    return g_wave && IsOpen() && Mix_Playing(kWaveChannel);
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
        WaitWhilePlaying(kWaveChannel, std::chrono::steady_clock::now() +
                                           std::chrono::milliseconds(chunk->alen / 176 + 1000));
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
