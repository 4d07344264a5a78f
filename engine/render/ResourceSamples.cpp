// The resource manager's part of the sample library: loading it, and loading and caching
// samples by name.
#include "engine/base/EngineUtil.h"
#include "engine/render/ResourceManager.h"
#include "engine/render/SampleLibrary.h"
#include "platform/win/module.h"
#include "platform/win/resource.h"

#include <cstring>
#include <string>

namespace {
// Shared state of the sample code: LoadBass fills this table, the load helpers below call through
// it, and ShutdownLibrary empties it again. A null entry means the function is not available, so
// each call is preceded by a test.
SampleLibraryFunctions g_functions{};
// The newer interface's further names are resolved and kept, never called.
void* g_unused[20] = {};

HMODULE PlatformLoad(const char* name) {
    return LoadLibraryA(name);
}
void* PlatformResolve(HMODULE module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}
BOOL PlatformUnload(HMODULE module) {
    return FreeLibrary(module);
}
const SampleLibraryLoader kPlatformLoader{PlatformLoad, PlatformResolve, PlatformUnload};
const SampleLibraryLoader* g_loader = &kPlatformLoader;
HMODULE g_module = nullptr;

// The cast takes its type from the slot, so the signature declared in the table is the one used
// for the call. An export that is not found leaves the slot null.
template <typename F>
void Resolve(F& slot, const char* name) {
    slot = reinterpret_cast<F>(g_loader->resolve(g_module, name));
}

// Stop and free run first because their code lives in the module; unloading it earlier would leave
// the calls pointing at unmapped memory. Clearing the table afterwards turns a second call into a
// no-op.
void ShutdownLibrary() {
    if (g_functions.stop) g_functions.stop();
    if (g_functions.free) g_functions.free();
    if (g_module) g_loader->unload(g_module);
    g_module = nullptr;
    g_functions = SampleLibraryFunctions{};
}
}  // namespace

const SampleLibraryFunctions& GetSampleLibrary() {
    return g_functions;
}

// Only the pointer is kept, so the loader must outlive its use here. The module should be unloaded
// through the same loader that opened it.
void SetSampleLibraryLoaderForTesting(const SampleLibraryLoader* loader) {
    g_loader = loader ? loader : &kPlatformLoader;
}

HMODULE ResourceManager::LoadBass() {
    // Bit 1 is set only at the end of a successful load, so later calls return early while a
    // failed load is tried again.
    if (m_dwBassFlags & 1) return m_hBass;
    if (!ProgramFileExists("bass.dll")) return nullptr;
    g_module = g_loader->load("bass.dll");
    m_hBass = g_module;
    if (!g_module) return nullptr;
    // Starting from nulls leaves the other interface's entries empty, which is how LoadFromMemory
    // and LoadFromFile tell the two apart.
    g_functions = SampleLibraryFunctions{};
    const EngineWindowCalls& window = GetEngineWindowCalls();
    HWND main = window.mainWindow ? window.mainWindow() : nullptr;
    // The functions both interfaces share.
    Resolve(g_functions.start, "BASS_Start");
    Resolve(g_functions.sampleFree, "BASS_SampleFree");
    Resolve(g_functions.stop, "BASS_Stop");
    Resolve(g_functions.free, "BASS_Free");
    // The interface must be known before BASS_Init and BASS_SampleLoad are resolved: both
    // interfaces export these names, but with different parameters (an extra classId, a 64-bit
    // offset). Bit 2 records the older one.
    if (g_loader->resolve(g_module, "BASS_SamplePlayEx")) {
        m_dwBassFlags |= 2;
        Resolve(g_functions.init1, "BASS_Init");
        Resolve(g_functions.sampleLoad1, "BASS_SampleLoad");
        Resolve(g_functions.samplePlayEx, "BASS_SamplePlayEx");
        if (g_functions.init1) g_functions.init1(-1, 44100, 0, main);
    } else {
        m_dwBassFlags &= ~2u;
        static const char* const kUnused[] = {
            "BASS_GetVersion",           "BASS_StreamCreateFile",    "BASS_StreamFree",
            "BASS_ChannelGetInfo",       "BASS_ChannelFlags",        "BASS_ChannelSetAttribute",
            "BASS_ChannelGetAttribute",  "BASS_ChannelIsSliding",    "BASS_ChannelGetData",
            "BASS_ChannelPause",         "BASS_ChannelStop",         "BASS_ChannelIsActive",
            "BASS_ChannelGetLength",     "BASS_ChannelGetPosition",  "BASS_ChannelSetPosition",
            "BASS_ChannelSeconds2Bytes", "BASS_ChannelBytes2Seconds"};
        // The list has 17 names, and g_unused must stay at least that long.
        for (std::size_t i = 0; i < sizeof(kUnused) / sizeof(kUnused[0]); ++i)
            g_unused[i] = g_loader->resolve(g_module, kUnused[i]);
        Resolve(g_functions.init, "BASS_Init");
        Resolve(g_functions.sampleGetChannel, "BASS_SampleGetChannel");
        Resolve(g_functions.channelPlay, "BASS_ChannelPlay");
        Resolve(g_functions.sampleLoad, "BASS_SampleLoad");
        if (g_functions.init) g_functions.init(-1, 44100, 0, main, nullptr);
    }
    if (g_functions.start) g_functions.start();
    m_pfnBassShutdown = ShutdownLibrary;
    m_dwBassFlags |= 1;
    return m_hBass;
}

std::uint32_t ResourceManager::FindSample(const char* name) {
    if (!(m_dwBassFlags & 1) || !name) return 0;
    auto found = m_samples.find(name);
    // Looking up with find adds no entry for an unknown name; 0 stands for "not cached".
    return found == m_samples.end() ? 0 : found->second;
}

namespace {
DWORD LoadFromMemory(const void* bytes, DWORD size) {
    if (g_functions.sampleLoad1)
        return g_functions.sampleLoad1(TRUE, bytes, 0, size, kSampleMax, kSampleFlags);
    if (g_functions.sampleLoad)
        return g_functions.sampleLoad(TRUE, bytes, 0, size, kSampleMax, kSampleFlags);
    return 0;
}

// With mem FALSE the pointer is a file name, and length 0 means the whole file.
DWORD LoadFromFile(const char* name) {
    if (g_functions.sampleLoad1)
        return g_functions.sampleLoad1(FALSE, name, 0, 0, kSampleMax, kSampleFlags);
    if (g_functions.sampleLoad)
        return g_functions.sampleLoad(FALSE, name, 0, 0, kSampleMax, kSampleFlags);
    return 0;
}
}  // namespace

// The extension picks the source: "hit.wav" is read only as a file, "hit.sound" as a file and then
// as a resource, and "hit" directly as the resource "hit.sound". Other extensions give 0.
std::uint32_t ResourceManager::LoadSample(const char* name) {
    if (!(m_dwBassFlags & 1) || !name) return 0;
    char ext[MAX_PATH], stem[MAX_PATH];
    GetFileExt(name, ext);
    GetFileStem(name, stem);
    std::uint32_t sample = 0;
    bool fromResource = false;
    if (!std::strcmp(ext, ".wav") || !std::strcmp(ext, ".mp3") || !std::strcmp(ext, ".ogg")) {
        sample = LoadFromFile(name);
    } else if (!std::strcmp(ext, ".sound")) {
        sample = LoadFromFile(name);
        fromResource = !sample;
    } else if (!ext[0]) {
        fromResource = true;
    } else {
        return 0;
    }
    if (fromResource) {
        std::string resource = std::string(stem) + ".sound";
        if (ResourceRecord* record = FindByName(resource.c_str())) {
            // The id is copied first because record is overwritten next and may become null, while
            // ReleaseRes still needs the id.
            std::uint32_t id = record->id;
            record = GetResRecord(id);
            if (record && record->data) sample = LoadFromMemory(record->data, record->size);
            ReleaseRes(id);
        }
    }
    // The key is the name as passed, not the stem, so FindSample must be asked with that same
    // name. Failures are not stored.
    if (sample) m_samples[name] = sample;
    return sample;
}

std::uint32_t ResourceManager::LoadSystemSample(std::uint32_t resourceId, const char* cacheKey,
                                                const char* type) {
    if (!(m_dwBassFlags & 1)) return 0;
    // Integer resource ids are 16 bits wide, hence the mask: 0x12345 becomes 0x2345. The null
    // module means the program's own executable.
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCE(resourceId & 0xFFFF), type);
    HGLOBAL data = found ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    DWORD size = found ? SizeofResource(nullptr, found) : 0;
    std::uint32_t sample = bytes && size ? LoadFromMemory(bytes, size) : 0;
    // Without a cacheKey the returned handle is not recorded, and the caller has to keep it.
    if (sample && cacheKey) m_samples[cacheKey] = sample;
    return sample;
}
