// The engine's process-wide registry of assets: files registered by name under 32-bit ids made
// from the name's string hashes, loaded on demand by category (images, scripts, palettes, raw
// bytes); also tracked memory blocks, named palettes, the default text renderer, the script
// interpreter pointer, the sample library's state and unique ids.
#pragma once

#include "engine/render/CriticalLock.h"
#include "engine/render/ImageRecord.h"
#include "engine/render/TextRenderer.h"
#include "platform/win/types.h"

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <vector>

constexpr std::uint32_t RES_PACKED = 4;   // the bytes lie in an open package file
constexpr std::uint32_t RES_LOADED = 16;  // loaded at registration and held

struct ResourceRecord {
    std::uint32_t id;
    std::uint32_t key1;  // the two name hashes not used as the id
    std::uint32_t key2;
    std::uint32_t extKey;       // RSHash of the file's extension, lower-cased, with its dot
    std::uint32_t categoryKey;  // RSHash of the category string
    std::uint32_t flags;
    std::string path;
    std::uint32_t offset;
    std::uint32_t size;  // 0: the whole file
    void* data;          // ImageRecord* for ".imge", else a buffer of size + 1 bytes ending in 0
};

struct MemBlock {
    void* block;
    std::uint32_t size;
    void (*deleter)(void*);  // null: delete[]
};

class ScriptInterpreter;
// Hands the text of a script file to the interpreter (the interpreter's LoadScripts on a string
// value); answers the number of scripts read, or -1 after a failed one. Set by the script
// interpreter's owner.
using ScriptTextLoader = std::int32_t (*)(ScriptInterpreter* interpreter, const char* text);

class ResourceManager {
public:
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    static ResourceManager* GetInstance();
    void AddRef();
    void Release();

    std::uint32_t AddRes(const char* path, const char* name, const char* category,
                         std::uint32_t preload, std::uint32_t relative);
    std::uint32_t AddResByName(const char* name, const char* path, std::uint32_t flags,
                               std::uint32_t categoryKey, std::uint32_t extKey,
                               std::uint32_t offset, std::uint32_t size);
    std::uint32_t InsertRes(std::uint32_t rsHash, std::uint32_t jsHash, std::uint32_t bkdrHash,
                            const char* path, std::uint32_t flags, std::uint32_t categoryKey,
                            std::uint32_t extKey, std::uint32_t offset, std::uint32_t size);

    std::uint32_t GetResCount() const { return static_cast<std::uint32_t>(m_resources.size()); }
    std::uint32_t FindRes(const char* name);
    std::uint32_t MatchRes(std::uint32_t id, std::uint32_t key1, std::uint32_t key2);
    bool HasRes(std::uint32_t id) const;
    std::uint32_t FindImage(const char* name);

    ResourceRecord* GetResRecord(std::uint32_t id);
    ResourceRecord* GetResRecordByName(const char* name);
    void* GetResData(std::uint32_t id);
    void* GetResDataByName(const char* name);
    ImageRecord* GetImage(std::uint32_t id);
    ImageRecord* GetImageByName(const char* name);

    int LoadRes(ResourceRecord* record);
    char* ReadResFile(const char* path, std::uint32_t flags, std::uint32_t offset,
                      std::uint32_t* size);
    void ReleaseRes(std::uint32_t id);
    void RemoveRes(std::uint32_t id);

    PaletteRecord* GetPalette(const char* name);
    std::uint32_t GetPaletteCount() const;
    HANDLE GetCursor(const char* name);

    void* NewMemRes(std::uint32_t size, void (*deleter)(void*), std::uint32_t unused);
    std::uint32_t FreeMemRes(void* block);
    void FreeAllMemRes();
    std::uint32_t GetMemResSize() const;

    std::uint32_t NewResId();
    void ClearResIds();

    void SetResPath(const char* directory);
    const char* GetResPath() const { return m_szResPath; }
    TextRenderer* GetTextRenderer() { return &m_textRenderer; }
    void SetInterpreter(ScriptInterpreter* interpreter) { m_pInterpreter = interpreter; }
    ScriptInterpreter* GetInterpreter() const { return m_pInterpreter; }
    void SetScriptLoader(ScriptTextLoader loader) { m_pfnLoadScripts = loader; }
    std::uint32_t GetBassFlags() const { return m_dwBassFlags; }

    // Logs the resource that cannot be loaded, empties the manager and ends the process (exit 0).
    [[noreturn]] void FatalResError(const char* text);

    // Image loading.
    int LoadImageRes(ResourceRecord* record);
    // Decodes a ".pps" file (bytes from ReadResFile, freed here) into image; the decoded size,
    // 0 on failure.
    std::uint32_t LoadPpsImage(char* bytes, std::uint32_t size, ImageRecord* image);

    // The sample library's state, written by the sound player's loader: its module, the state
    // word (bit 0 loaded, bit 1 the older play call), the samples by name, and the call that
    // stops, frees and unloads the library.
    HMODULE m_hBass = nullptr;
    std::uint32_t m_dwBassFlags = 0;
    std::map<std::string, std::uint32_t> m_samples;
    void (*m_pfnBassShutdown)() = nullptr;
    // Unloads the sample library and empties the sample cache.
    void FreeBass();
    // Loads the sample library when "bass.dll" lies in the program folder (null otherwise).
    HMODULE LoadBass();
    // A cached sample (0 while the library is not loaded or the name is not cached).
    std::uint32_t FindSample(const char* name);
    // A sample from a file (".wav", ".mp3", ".ogg", ".sound") or a registered ".sound"
    // resource (a name without extension), cached under the name; 0 on failure.
    std::uint32_t LoadSample(const char* name);
    // A sample of the program's own resource (id, type), cached under cacheKey.
    std::uint32_t LoadSystemSample(std::uint32_t resourceId, const char* cacheKey,
                                   const char* type);

private:
    ResourceManager();
    void AddExtension(const char* extension, const char* category);
    int LoadScriptRes(ResourceRecord* record);
    int LoadPaletteRes(ResourceRecord* record);
    // The record whose id is one of the name's hashes and whose keys are the two others.
    ResourceRecord* FindByName(const char* name);
    void ReleaseAll();

    std::map<std::uint32_t, ResourceRecord> m_resources;
    std::map<std::uint32_t, std::uint32_t> m_extensions;
    std::map<std::string, FILE*> m_packages;
    std::list<MemBlock> m_memBlocks;  // newest first
    std::map<std::string, PaletteRecord> m_palettes;
    std::map<std::string, HANDLE> m_cursors;
    std::vector<std::uint32_t> m_ids;
    TextRenderer m_textRenderer;
    char m_szResPath[MAX_PATH] = {};
    ScriptInterpreter* m_pInterpreter = nullptr;
    ScriptTextLoader m_pfnLoadScripts = nullptr;
    std::int32_t m_nRefCount = 0;
    CriticalLock m_lock;
    void (*m_pfnRelease)(ResourceRecord*);
};

// The default release callback: frees a record's data and clears RES_LOADED.
void FreeResData(ResourceRecord* record);

// GrowArray (engine/base/EngineUtil.h) with blocks of the resource manager's tracked memory.
void* GrowMemResArray(void* old, std::uint32_t elementSize, std::uint32_t* count,
                      std::uint32_t extra);
