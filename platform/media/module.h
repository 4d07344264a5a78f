// Libraries loaded at run time by name. There are no loadable files here: the libraries the
// program asks for are built in. "bass.dll" (platform/media/bass.h) loads only when a file of
// that name lies in the program folder, as the engine's loading rule expects; "riched20.dll"
// (the rich edit control) and "zuDuze.dll" (the skin library, platform/skin/skin.h, functions
// by name or by ordinal) always load. Any other name fails with ERROR_MOD_NOT_FOUND.
#pragma once

#include "platform/win/types.h"

using FARPROC = void (*)();  // cast to the function's own type before calling
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

HMODULE LoadLibraryA(LPCSTR name);
inline HMODULE LoadLibrary(LPCSTR name) {
    return LoadLibraryA(name);
}
// A function of a loaded library by name, or by ordinal given as MAKEINTRESOURCE(n); null
// (ERROR_PROC_NOT_FOUND) when it has none.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
