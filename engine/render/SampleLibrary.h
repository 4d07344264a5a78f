// The sample-playback library ("bass.dll"), loaded at run time when its file lies in the
// program folder. Its functions are kept in process-wide pointers, one set for each of its two
// interfaces: the older one offers BASS_SamplePlayEx, the newer one plays samples on channels.
#pragma once

#include "platform/win/types.h"

#include <cstdint>

struct SampleLibraryFunctions {
    // Older interface.
    BOOL (*init1)(int device, DWORD freq, DWORD flags, HWND window);
    DWORD(*sampleLoad1)
    (BOOL mem, const void* file, DWORD offset, DWORD length, DWORD max, DWORD flags);
    DWORD (*samplePlayEx)(DWORD sample, DWORD start, int freq, int volume, int pan, BOOL loop);
    // Newer interface.
    BOOL (*init)(int device, DWORD freq, DWORD flags, HWND window, const void* classId);
    DWORD(*sampleLoad)
    (BOOL mem, const void* file, std::uint64_t offset, DWORD length, DWORD max, DWORD flags);
    DWORD (*sampleGetChannel)(DWORD sample, BOOL onlyNew);
    BOOL (*channelPlay)(DWORD channel, BOOL restart);
    // Both.
    BOOL (*start)();
    BOOL (*sampleFree)(DWORD sample);
    BOOL (*stop)();
    BOOL (*free)();
};

// The functions of the loaded library (all null while none is loaded).
const SampleLibraryFunctions& GetSampleLibrary();

// How the library is opened: LoadLibraryA, GetProcAddress and FreeLibrary of the platform, or
// (for tests) stand-ins with the same meaning. Null restores the platform's calls.
struct SampleLibraryLoader {
    HMODULE (*load)(const char* name);
    void* (*resolve)(HMODULE module, const char* name);
    BOOL (*unload)(HMODULE module);
};
void SetSampleLibraryLoaderForTesting(const SampleLibraryLoader* loader);

// The sample flags and limit every sample is loaded with: a further play takes over the
// playback that has played longest, at most 3 at once.
constexpr DWORD kSampleFlags = 0x20000;
constexpr DWORD kSampleMax = 3;
