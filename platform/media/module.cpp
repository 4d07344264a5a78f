// Libraries built into the program, loaded by name.
#include <strings.h>

#include <cstring>
#include <string>

#include "platform/media/bass.h"
#include "platform/media/module.h"
#include "platform/skin/skin.h"
#include "platform/win/error.h"
#include "platform/win/files.h"

namespace {

// Answers library loading for three libraries built into the program. Each is represented by a
// fixed number used as its handle: LoadLibraryA picks it by file name, and the other two functions
// only compare against these values. The handles point at nothing and must not be dereferenced.
const HMODULE kBass = reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x7B000000));
const HMODULE kRichEdit = reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x7B010000));
const HMODULE kSkin = reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x7B020000));

// The file name of a library path, without its folder.
std::string BaseName(LPCSTR name) {
    // Both separators count: "data\bass.dll" and "data/bass.dll" give "bass.dll".
    std::string s(name);
    std::size_t cut = s.find_last_of("\\/");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

template <class F>
FARPROC Proc(F f) {
    // The signature is lost here, so a caller must cast back to the function's real type before
    // calling.
    return reinterpret_cast<FARPROC>(f);
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string base = BaseName(name);
    // If the file is absent, control leaves the chain and reaches ERROR_MOD_NOT_FOUND below. The
    // other two names need no file.
    if (strcasecmp(base.c_str(), "bass.dll") == 0) {
        // Present only when its file is there, as on the system the engine was written for.
        if (GetFileAttributes(name) != INVALID_FILE_ATTRIBUTES) return kBass;
    } else if (strcasecmp(base.c_str(), "riched20.dll") == 0) {
        return kRichEdit;
    } else if (strcasecmp(base.c_str(), "zuDuze.dll") == 0) {
        return kSkin;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (module == kSkin) {
        if (FARPROC proc = zdskinProcAddress(name)) return proc;
    } else if (module == kBass && name && !IS_INTRESOURCE(name)) {
        // Numbers passed in place of a name were excluded above, as strcmp would read them as
        // addresses.
        struct Entry {
            const char* name;
            FARPROC proc;
        };
        const Entry table[] = {
            {"BASS_Init", Proc(&BASS_Init)},
            {"BASS_Start", Proc(&BASS_Start)},
            {"BASS_Stop", Proc(&BASS_Stop)},
            {"BASS_Free", Proc(&BASS_Free)},
            {"BASS_GetVersion", Proc(&BASS_GetVersion)},
            {"BASS_SampleLoad", Proc(&BASS_SampleLoad)},
            {"BASS_SampleFree", Proc(&BASS_SampleFree)},
            {"BASS_SampleGetChannel", Proc(&BASS_SampleGetChannel)},
            {"BASS_ChannelPlay", Proc(&BASS_ChannelPlay)},
            {"BASS_ChannelStop", Proc(&BASS_ChannelStop)},
            {"BASS_ChannelIsActive", Proc(&BASS_ChannelIsActive)},
        };
        // Function names must match in case, unlike the library names.
        for (const Entry& e : table) {
            if (std::strcmp(e.name, name) == 0) return e.proc;
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

// Nothing is unloaded or counted: a known handle gives TRUE however often it is freed, and keeps
// working afterwards.
BOOL FreeLibrary(HMODULE module) {
    return module == kBass || module == kRichEdit || module == kSkin;
}
