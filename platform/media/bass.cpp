// The sample library: samples decoded by SDL2_mixer, each with up to "max" channels that play
// on the mixer's channels 1 and up.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/media/audio_internal.h"
#include "platform/media/bass.h"
#include "platform/win/files.h"
#include "platform/win/module.h"

using namespace tavo::audio;

namespace {

// Keeps two tables, samples and channels by handle, and turns library calls into mixer calls while
// holding the shared audio lock. Loading decodes bytes into a chunk, asking for a channel gives a
// handle tied to that sample, and playing puts the chunk on a mixer channel. A channel handle is
// thus not a mixer channel: it only remembers the last one used, and Active asks the mixer whether
// this sample's chunk still plays there. At program start the functions are registered as the
// built-in module bass.dll, to be looked up by name.
struct Sample {
    Mix_Chunk* chunk = nullptr;  // null when the output is closed (silent)
    DWORD max = 1;
    DWORD flags = 0;
    // Handles made for this sample, in order of creation. Each also has an entry in
    // State::channels, and the two must be added and removed together.
    std::vector<HCHANNEL> channels;
};

struct Channel {
    HSAMPLE sample = 0;
    int mixChannel = -1;  // the mixer channel it last played on
    // Value of State::plays at the last start: the smallest among a sample's channels marks the
    // one started first.
    std::uint64_t started = 0;
};

struct State {
    std::map<HSAMPLE, Sample> samples;
    std::map<HCHANNEL, Channel> channels;
    DWORD nextSample = 0x10000;
    DWORD nextChannel = 0x20000;
    std::uint64_t plays = 0;
};

// Allocated on first use and not destroyed, so it stays usable whatever the order of static
// destruction.
State& S() {
    static auto* s = new State;
    return *s;
}

// The mixer gives a finished channel to other sounds, so Mix_Playing alone is not enough. If this
// handle ended on mixer channel 3 and another sample now plays there, the chunks differ and the
// handle counts as idle.
bool Active(const Channel& c) {
    if (c.mixChannel < 0 || !IsOpen()) return false;
    auto it = S().samples.find(c.sample);
    return it != S().samples.end() && it->second.chunk && Mix_Playing(c.mixChannel) &&
           Mix_GetChunk(c.mixChannel) == it->second.chunk;
}

// Halts only when Active, since the remembered mixer channel may by now carry another sample.
void StopChannel(Channel& c) {
    if (Active(c)) Mix_HaltChannel(c.mixChannel);
    c.mixChannel = -1;
}

}  // namespace

BOOL BASS_Init(int, DWORD, DWORD, HWND, const void*) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    return Ready() ? TRUE : FALSE;
}

BOOL BASS_Start() {
    return TRUE;
}

BOOL BASS_Stop() {
    std::lock_guard<std::recursive_mutex> g(Lock());
    for (auto& [h, c] : S().channels)
        StopChannel(c);
    return TRUE;
}

BOOL BASS_Free() {
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Takes the lock a second time, which the recursive mutex allows. It runs before the tables
    // are cleared because Active looks up each chunk there.
    BASS_Stop();
    for (auto& [h, s] : S().samples) {
        if (s.chunk) Mix_FreeChunk(s.chunk);
    }
    S().samples.clear();
    S().channels.clear();
    return TRUE;
}

DWORD BASS_GetVersion() {
    return 0x02040000;
}

HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max,
                        DWORD flags) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (!file) return 0;
    std::vector<std::uint8_t> bytes;
    if (mem) {
        // Memory carries no end mark, so a length is required here; it counts from offset.
        if (length == 0) return 0;
        auto* p = static_cast<const std::uint8_t*>(file) + offset;
        bytes.assign(p, p + length);
    } else {
        if (!ReadSoundFile(static_cast<const char*>(file), bytes)) return 0;
        if (offset >= bytes.size()) return 0;
        // For a 1000-byte file with offset 200, length 300 keeps bytes 200 to 499, while length 0
        // or 900 keeps all the remaining 800.
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        if (length && length < bytes.size()) bytes.resize(length);
    }
    Sample s;
    // A max of 0 becomes 1, so every sample can have at least one channel.
    s.max = std::clamp<DWORD>(max, 1, 65535);
    s.flags = flags;
    // Without a device the sample is still handed out, with a null chunk; with one, data that
    // cannot be decoded fails the load.
    if (Ready()) {
        s.chunk = Decode(bytes.data(), bytes.size());
        if (!s.chunk) return 0;
    }
    HSAMPLE h = S().nextSample++;
    S().samples[h] = s;
    return h;
}

BOOL BASS_SampleFree(HSAMPLE sample) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto it = S().samples.find(sample);
    if (it == S().samples.end()) return FALSE;
    for (HCHANNEL ch : it->second.channels) {
        // Must come before the sample is erased, or Active would no longer find the chunk and
        // would halt nothing.
        StopChannel(S().channels[ch]);
        S().channels.erase(ch);
    }
    if (it->second.chunk) Mix_FreeChunk(it->second.chunk);
    S().samples.erase(it);
    return TRUE;
}

HCHANNEL BASS_SampleGetChannel(HSAMPLE sample, BOOL onlyNew) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto it = S().samples.find(sample);
    if (it == S().samples.end()) return 0;
    Sample& s = it->second;
    if (!onlyNew) {
        // An idle handle is not reserved by returning it: two calls with no play between them can
        // give the same one.
        for (HCHANNEL ch : s.channels) {
            if (!Active(S().channels[ch])) return ch;
        }
    }
    if (s.channels.size() < s.max) {
        HCHANNEL ch = S().nextChannel++;
        S().channels[ch] = Channel{sample, -1, 0};
        s.channels.push_back(ch);
        return ch;
    }
    // With onlyNew set this point is reached without trying idle channels. The list is not empty
    // here, because max is at least 1.
    if (!(s.flags & BASS_SAMPLE_OVER_POS)) return 0;
    // Every channel is busy: the one that has played longest is taken over.
    HCHANNEL oldest = s.channels.front();
    // With started values 7, 4 and 9 the channel holding 4 is chosen.
    for (HCHANNEL ch : s.channels) {
        if (S().channels[ch].started < S().channels[oldest].started) oldest = ch;
    }
    StopChannel(S().channels[oldest]);
    return oldest;
}

BOOL BASS_ChannelPlay(DWORD channel, BOOL restart) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto it = S().channels.find(channel);
    if (it == S().channels.end()) return FALSE;
    Channel& c = it->second;
    if (Active(c)) {
        if (!restart) return TRUE;
        StopChannel(c);
    }
    // Counted for silent plays too, and across all samples, so the order of starts is known
    // without a clock.
    c.started = ++S().plays;
    Mix_Chunk* chunk = S().samples[c.sample].chunk;
    if (!chunk) return TRUE;  // silent
    if (!Open()) return FALSE;
    // The -1 lets the mixer pick a free channel. When it has none it returns -1, which is also the
    // idle mark, so a failed play leaves the handle idle.
    c.mixChannel = Mix_PlayChannel(-1, chunk, 0);
    return c.mixChannel >= 0;
}

BOOL BASS_ChannelStop(DWORD channel) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto it = S().channels.find(channel);
    if (it == S().channels.end()) return FALSE;
    StopChannel(it->second);
    return TRUE;
}

DWORD BASS_ChannelIsActive(DWORD channel) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto it = S().channels.find(channel);
    return it != S().channels.end() && Active(it->second) ? BASS_ACTIVE_PLAYING
                                                          : BASS_ACTIVE_STOPPED;
}

// The library "bass.dll": present only when a file of that name lies where the caller looks
// (the program folder for a bare name), as on the system the engine was written for.
// Named by platform/CMakeLists.txt so that every program linking platform_media keeps it.
extern "C" const int tavo_link_media_modules = 0;

namespace {

bool BassPresent(LPCSTR path) {
    return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

FARPROC BassProc(LPCSTR name) {
    using tavo::win::AsFarProc;
    // A caller may pass a small number in place of a name; strcmp would read it as an address.
    if (IS_INTRESOURCE(name)) return nullptr;
    struct Entry {
        const char* name;
        FARPROC proc;
    };
    const Entry table[] = {
        {"BASS_Init", AsFarProc(&BASS_Init)},
        {"BASS_Start", AsFarProc(&BASS_Start)},
        {"BASS_Stop", AsFarProc(&BASS_Stop)},
        {"BASS_Free", AsFarProc(&BASS_Free)},
        {"BASS_GetVersion", AsFarProc(&BASS_GetVersion)},
        {"BASS_SampleLoad", AsFarProc(&BASS_SampleLoad)},
        {"BASS_SampleFree", AsFarProc(&BASS_SampleFree)},
        {"BASS_SampleGetChannel", AsFarProc(&BASS_SampleGetChannel)},
        {"BASS_ChannelPlay", AsFarProc(&BASS_ChannelPlay)},
        {"BASS_ChannelStop", AsFarProc(&BASS_ChannelStop)},
        {"BASS_ChannelIsActive", AsFarProc(&BASS_ChannelIsActive)},
    };
    for (const Entry& e : table) {
        if (std::strcmp(e.name, name) == 0) return e.proc;
    }
    return nullptr;
}

// The variable exists only so that its initializer registers the module during static
// initialization.
const bool g_registered = [] {
    tavo::win::RegisterBuiltinModule({"bass.dll", &BassPresent, &BassProc});
    return true;
}();

}  // namespace
