// Sounds under the Windows multimedia names: PlaySound and sndPlaySound for effects, the MCI
// command strings for background music. Played through SDL2_mixer; without an audio device
// every call gives its usual answer and plays nothing (the first call says so once on stderr).
#pragma once

#include "platform/win/types.h"

// PlaySound / sndPlaySound flags (the Windows values).
constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_MEMORY = 0x0004;
constexpr DWORD SND_LOOP = 0x0008;
constexpr DWORD SND_NOSTOP = 0x0010;
constexpr DWORD SND_NOWAIT = 0x2000;
constexpr DWORD SND_ALIAS = 0x10000;
constexpr DWORD SND_FILENAME = 0x20000;
constexpr DWORD SND_RESOURCE = 0x40004;

// One sound at a time: a new one stops the one playing, unless SND_NOSTOP is given, in which
// case the new one is not played (FALSE) while another still plays. A null sound stops the
// one playing. SND_RESOURCE plays one of the program's sound resources (type "WAVE", or the
// program's own type "sound"), SND_MEMORY a WAVE file image in memory, SND_FILENAME (or no
// source flag) a file named by a program path. FALSE when the sound cannot be found or read.
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
inline BOOL PlaySound(LPCSTR sound, HMODULE module, DWORD flags) {
    return PlaySoundA(sound, module, flags);
}
BOOL sndPlaySoundA(LPCSTR sound, UINT flags);
inline BOOL sndPlaySound(LPCSTR sound, UINT flags) {
    return sndPlaySoundA(sound, flags);
}

// MCI command strings. The device is named by the file path it was opened with (compared
// without regard to case); paths may contain blanks. Understood:
//   "open <path>"                 loads the music file (WAV, OGG, MP3)
//   "play <path>"                 plays from the start, or from where "stop" left it
//   "stop <path>"                 stops
//   "seek <path> to start"        stops and goes back to the start
//   "status <path> length"        the length in milliseconds
//   "status <path> mode"          "playing" or "stopped"
//   "close <path>", "close all"   stops and frees
// Returns 0 or an MCIERR_ value; replies are copied into reply (cut to replyLength - 1).
using MCIERROR = DWORD;
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_UNRECOGNIZED_KEYWORD = MCIERR_BASE + 3;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_DEVICE_OPEN = MCIERR_BASE + 9;
constexpr MCIERROR MCIERR_PARAM_OVERFLOW = MCIERR_BASE + 12;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
MCIERROR mciSendStringA(LPCSTR command, LPSTR reply, UINT replyLength, HWND callback);
inline MCIERROR mciSendString(LPCSTR command, LPSTR reply, UINT replyLength, HWND callback) {
    return mciSendStringA(command, reply, replyLength, callback);
}

// File names are not shortened here (the MCI strings above accept blanks): the path is copied
// as it is. Returns its length, or the size needed when the buffer is too small; 0 (with
// ERROR_FILE_NOT_FOUND) when the file does not exist.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);
inline DWORD GetShortPathName(LPCSTR longPath, LPSTR shortPath, DWORD size) {
    return GetShortPathNameA(longPath, shortPath, size);
}

namespace tavo::audio {
// Test support. The audio output is open only while sounds play and for a while after the last
// one has ended (1 s unless set here); then it closes and SDL's audio thread ends. The wait
// returns whether the output became open (open true) or closed (false) within timeoutMs.
void SetOutputLingerForTesting(DWORD ms);
bool WaitForOutputForTesting(bool open, DWORD timeoutMs);
}  // namespace tavo::audio
