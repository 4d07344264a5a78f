// The sample-playback library that the engine loads at run time when "bass.dll" lies in the
// program folder: LoadLibrary("bass.dll") (platform/win/module.h) then GetProcAddress of
// these names. Samples are decoded and mixed by SDL2_mixer.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

using QWORD = std::uint64_t;
using HSAMPLE = DWORD;
using HCHANNEL = DWORD;

constexpr DWORD BASS_SAMPLE_OVER_POS = 0x20000;  // a further play takes the longest-playing
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;

// Opens the audio output (device -1: the default). FALSE without an audio device; the other
// calls then still hand out samples and channels and play nothing.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND window, const void* classId);
BOOL BASS_Start();
BOOL BASS_Stop();  // stops every channel
BOOL BASS_Free();  // stops and frees every sample
DWORD BASS_GetVersion();
// A sample from a file (mem FALSE: file is a program path) or from memory (mem TRUE: file
// points at length bytes). max: how many plays of it may sound at once. 0 on failure.
HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max,
                        DWORD flags);
BOOL BASS_SampleFree(HSAMPLE sample);
// A channel of the sample: an idle one, or with BASS_SAMPLE_OVER_POS the one that has played
// longest when all are busy. 0 when none is free.
HCHANNEL BASS_SampleGetChannel(HSAMPLE sample, BOOL onlyNew);
BOOL BASS_ChannelPlay(DWORD channel, BOOL restart);
BOOL BASS_ChannelStop(DWORD channel);
DWORD BASS_ChannelIsActive(DWORD channel);
