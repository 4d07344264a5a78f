// Libraries loaded at run time by name. There are no loadable files here: every library the
// program asks for is built into it and registered under its file name by the platform library
// that provides it (platform_media: "bass.dll", which loads only when a file of that name lies
// where the caller looks for it, as the engine's loading rule expects; platform_ui:
// "riched20.dll"; platform_skin: "zuDuze.dll", functions by name or by ordinal). A name that no
// linked library registered fails with ERROR_MOD_NOT_FOUND, so a headless program that links
// only platform/win finds none of them.
#pragma once

#include "platform/win/types.h"

using FARPROC = void (*)();  // cast to the function's own type before calling
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// name: a file name or a path (its folder is only used by a module's presence test).
HMODULE LoadLibraryA(LPCSTR name);
inline HMODULE LoadLibrary(LPCSTR name) {
    return LoadLibraryA(name);
}
// A function of a loaded library by name, or by ordinal given as MAKEINTRESOURCE(n); null
// (ERROR_PROC_NOT_FOUND) when it has none, ERROR_INVALID_HANDLE for a module not given out.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

namespace tavo::win {

// A library built into the program.
struct BuiltinModule {
    const char* fileName;  // "bass.dll"; compared without regard to case, folders ignored
    // Whether LoadLibrary(path) finds it (null: always). path is the caller's text.
    bool (*present)(LPCSTR path);
    // A function by name, or by ordinal (IS_INTRESOURCE); null when there is none.
    FARPROC (*resolve)(LPCSTR nameOrOrdinal);
};

// Registers a library; a second registration of the same file name replaces the first.
// Platform libraries register theirs from a static initialiser in a file that their CMake
// target forces into every program that links it (see platform/CMakeLists.txt).
void RegisterBuiltinModule(const BuiltinModule& module);

// A function pointer of any type as FARPROC, for resolvers.
template <class F>
FARPROC AsFarProc(F f) {
    return reinterpret_cast<FARPROC>(f);
}

}  // namespace tavo::win
